#pragma once

#include "foundation/ModelRecords.h"
#include "platform/win/MessageData.h"
#include "service/EntityRecords.h"

#include <cstdint>
#include <string>
#include <vector>

// What the task handlers hand to the window that queued a task: one record moved into the result
// message (take it with TakeMessageData<TaskReply>, or the derived record named beside the message
// in foundation/WindowMessages.h). Each result lives in its own message, so a second task of the
// same kind can never overwrite the text a window is about to show, and the worker never writes
// anything the UI thread reads: the window applies what it got (the Apply functions below).

struct TaskReply : MessageData {
    int32_t kind = 0;       // the task type
    int32_t code = 0;       // the service's code; 1 means success
    std::u16string message; // the service's (or the transport's) message, shown after a failure
};

// One text of the reply: the SMS id (40), the session id (41), the missing-image list (20), the
// uploaded file name (16).
struct TextReply : TaskReply {
    std::u16string text;
};

// The bulk upload result (17, 21, 89).
struct ImportReply : TaskReply {
    int32_t successNum = 0;
    int32_t errorNum = 0;
    int32_t duplicateNum = 0;
    std::u16string importResult;
};

// The new phrase's id (31); 0 after a failure.
struct PhraseAddReply : TaskReply {
    int32_t phraseId = 0;
};

// The object key of the AI generator's source file (101), UTF-8.
struct AiFileReply : TaskReply {
    std::string objectKey;
};

// The AI status (91, 95): the tip ("" keeps the previous one) and the prompt list that replaces
// the previous one.
struct AiStatusReply : TaskReply {
    std::u16string tip;
    std::vector<IdName> prompts;
};

// The replies the AI search chose (93, 96).
struct AiSearchReply : TaskReply {
    std::vector<int32_t> ids;
};

struct TemplateGroupsReply : TaskReply {
    std::vector<CateRow> groups;
    std::vector<int32_t> used;
};

struct TemplateFilesReply : TaskReply {
    int32_t groupId = 0;
    std::vector<TemplateFileRow> files;
};

struct TemplateAnswersReply : TaskReply {
    int32_t fileId = 0;
    std::vector<TemplateFaq> answers;
};

// --- Taken in on the UI thread ---

// Replaces the template groups: the group list emptied (the "全部模板" group stays), one group per
// row in order (a row whose id names a group already in the list reuses it), the used ids added.
void ApplyTemplateGroups(TemplateConf& cache, const TemplateGroupsReply& reply);
// The files of one group; false (nothing changed) when the cache holds no such group.
bool ApplyTemplateFiles(TemplateConf& cache, const TemplateFilesReply& reply);
// The replies of one template file; false (nothing changed) when the cache holds no such file.
bool ApplyTemplateAnswers(TemplateConf& cache, const TemplateAnswersReply& reply);
// An empty tip keeps the previous one; the prompt list is replaced, even by an empty one.
void ApplyAiStatus(std::u16string& tip, std::vector<AiPrompt>& prompts, const AiStatusReply& reply);
// Appends the ids the request does not hold yet.
void AppendChosenIds(StreamRequest& request, const std::vector<int32_t>& ids);
