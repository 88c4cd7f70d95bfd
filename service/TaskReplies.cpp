/*
 * Takes the reply records of the task handlers into the UI thread's caches: template groups, files
 * and answers, the AI status, and the ids chosen for a stream request. Names and remarks arrive as
 * UTF-8 and are stored as UTF-16. The file and answer steps rebuild their target's list in reply
 * order. When the group or file they name is not in the cache, they return false and leave it as
 * it was.
 */
#include "service/TaskReplies.h"

#include "foundation/TextUtils.h"

#include <algorithm>
#include <memory>

void ApplyTemplateGroups(TemplateConf& cache, const TemplateGroupsReply& reply) {
    cache.Clear(false);
    for (const CateRow& row : reply.groups) {
        // A negative id never looks anything up, so such a row always adds a new group, as does an
        // id the cache does not hold.
        TemplateGroup* group = row.id >= 0 ? cache.FindGroup(row.id) : nullptr;
        if (!group) {
            cache.groups.push_back(std::make_unique<TemplateGroup>());
            group = cache.groups.back().get();
        }
        group->id = row.id;
        group->name = Utf8ToUtf16(row.name);
        group->type = 0;
    }
    // Only ids that IsSelected does not already report are appended.
    for (const int32_t id : reply.used) {
        if (!cache.IsSelected(id)) {
            cache.usedIds.push_back(id);
        }
    }
}

bool ApplyTemplateFiles(TemplateConf& cache, const TemplateFilesReply& reply) {
    TemplateGroup* group = cache.FindGroup(reply.groupId);
    if (!group) {
        return false;
    }
    group->Clear();
    for (const TemplateFileRow& row : reply.files) {
        auto file = std::make_unique<TemplateFile>();
        file->id = row.templateFileId;
        file->groupId = row.templateGroupId;
        file->replyCount = row.faqCount;
        file->name = Utf8ToUtf16(row.templateFileName);
        file->remark = Utf8ToUtf16(row.remark);
        group->files.push_back(std::move(file));
    }
    return true;
}

bool ApplyTemplateAnswers(TemplateConf& cache, const TemplateAnswersReply& reply) {
    TemplateFile* file = cache.FindTemplateFile(reply.fileId);
    if (!file) {
        return false;
    }
    file->replies.clear();
    for (const TemplateFaq& answer : reply.answers) {
        auto copy = std::make_unique<TemplateFaq>();
        // Only the question and the answer are carried into the cache's copy.
        copy->question = answer.question;
        copy->answer = answer.answer;
        file->replies.push_back(std::move(copy));
    }
    return true;
}

void ApplyAiStatus(std::u16string& tip, std::vector<AiPrompt>& prompts, const AiStatusReply& reply) {
    if (!reply.tip.empty()) {
        tip = reply.tip;
    }
    prompts.clear();
    for (const IdName& row : reply.prompts) {
        AiPrompt prompt;
        prompt.id = row.id;
        prompt.prompt = Utf8ToUtf16(row.name);
        prompts.push_back(std::move(prompt));
    }
}

void AppendChosenIds(StreamRequest& request, const std::vector<int32_t>& ids) {
    for (const int32_t id : ids) {
        // This also skips repeats within ids: values {3, 5} with ids {5, 7, 7} become {3, 5, 7}.
        if (std::find(request.values.begin(), request.values.end(), id) == request.values.end()) {
            request.values.push_back(id);
        }
    }
}
