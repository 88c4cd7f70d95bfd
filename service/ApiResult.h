#pragma once

#include "service/EntityRecords.h"
#include "service/FaqItem.h"
#include "service/JsonReading.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The envelope of every reply of the client interface, {"code", "message", "items"}, and the
// payload records that "items" holds, one per kind of reply. Code 1 means the service carried the
// request out; the message is UTF-8 for the agent.

template <class T> struct ApiResult {
    ApiResult() = default;
    // A failure of our own (transport or reading): code 0, the message, default items.
    explicit ApiResult(std::string failureMessage) : message(std::move(failureMessage)) {}

    int32_t code = 0;
    std::string message;
    T items{};
};

template <class T> void from_json(const nlohmann::json& value, ApiResult<T>& result) {
    ReadJsonKey(value, "code", result.code);
    ReadJsonKey(value, "message", result.message);
    ReadJsonKey(value, "items", result.items);
}

// Parses a reply body into a fresh result; throws the library's parse or type error, so nothing
// of a failed reply is ever half-filled into the caller's value.
template <class T> ApiResult<T> ReadApiResult(std::string_view body) {
    const nlohmann::json value = nlohmann::json::parse(body, nullptr, true, false);
    ApiResult<T> result;
    from_json(value, result);
    return result;
}

// Payloads whose items carry nothing the client uses.
struct Dummy {
    int32_t dummy = 0;
};

// The largest number of source characters the AI generator accepts.
struct AiToken {
    int32_t token = 0;
};

struct CategorySync {
    std::vector<CateRow> categories;
    std::string lastChangeDate; // sent back by the next sync of the same kind
    std::string syncStartDate;
    int32_t categoryId = 0; // after a category add, the new category
};

struct AnswerPage {
    std::vector<FaqItem> answers;
    int32_t totalNum = 0;
};

struct EmoticonPage {
    std::vector<EmoticonRow> emoticons;
    int32_t totalNum = 0;
};

struct EmoticonCategorySync : CategorySync {
    std::vector<CateRow> emoticonGroups;
};

struct NetworkEmoticonGroups : CategorySync {
    std::vector<CateRow> groups;
    int32_t type = 0;
};

struct NetworkEmoticonPage {
    std::vector<EmoticonRow> emoticons;
    int32_t totalNum = 0;
    int32_t groupId = 0;
};

struct ChangedScopes {
    int32_t pub = 0;
    int32_t pri = 0;
    int32_t grp = 0;
};

struct SyncCheck {
    ChangedScopes changed;
    std::string syncStartDate;
};

struct CloudList {
    std::vector<FileRow> clouds;
    std::string lastChangeDate;
};

struct PhraseList {
    std::vector<PhraseRow> phrases;
};

// The quick-reply ids as one comma-separated text.
struct AnswerIds {
    std::string answerIds;
};

struct AiSearchResult {
    std::vector<int32_t> ids;
};

struct AiStatus {
    std::string tip;
    std::vector<IdName> prompts;
};

struct TemplateGroups {
    std::vector<CateRow> groups;
    std::vector<int32_t> used;
};

struct TemplateFiles {
    std::vector<TemplateFileRow> files;
    int32_t id = 0;
};

struct TemplateAnswers {
    std::vector<FaqItem> answers;
    int32_t id = 0;
};

struct ImportResult {
    int32_t errorNum = 0;
    int32_t successNum = 0;
    int32_t duplicateNum = 0;
    std::string importResult;
};

struct ImageMd5Check {
    std::string md5;
    std::string objectName;
};

struct ImageObjectName {
    std::string objectName;
};

struct MissingImages {
    std::string missingImages;
};

struct NewPhraseId {
    int32_t phraseId = 0;
};

struct SmsTicket {
    std::string smsId;
};

struct RegisterSession {
    std::string sessionId;
};

struct UploadedFileName {
    std::string fileName;
};

struct UploadedObjectKey {
    std::string objectKey;
};

// One reply hotkey of the hotkey sync.
struct FaqHotkey {
    int32_t id = 0;
    int32_t faqId = 0;
    std::string hotkey; // the stored key text, such as "Alt_32"
};

struct FaqHotkeyList {
    std::vector<FaqHotkey> hotkeys;
};

// One page of the send statistics.
struct ClickNumPage {
    std::vector<ClickNum> clickNums;
    int32_t totalNum = 0;
};

// An object-storage upload policy as the policy reply carries it.
struct UploadPolicyItems {
    std::string accessId;
    std::string policyBase64;
    std::string signature;
    std::string host;
    std::string dir;
    int64_t expire = 0;
};

// The object names the service chose for a batch of cloud documents.
struct ObjectNames {
    std::vector<std::string> objectNames;
};

void from_json(const nlohmann::json& value, FaqHotkey& row);
void from_json(const nlohmann::json& value, FaqHotkeyList& items);
void from_json(const nlohmann::json& value, ClickNumPage& items);
void from_json(const nlohmann::json& value, UploadPolicyItems& items);
void from_json(const nlohmann::json& value, ObjectNames& items);

void from_json(const nlohmann::json& value, Dummy& items);
void from_json(const nlohmann::json& value, AiToken& items);
void from_json(const nlohmann::json& value, CategorySync& items);
void from_json(const nlohmann::json& value, AnswerPage& items);
void from_json(const nlohmann::json& value, EmoticonPage& items);
void from_json(const nlohmann::json& value, EmoticonCategorySync& items);
void from_json(const nlohmann::json& value, NetworkEmoticonGroups& items);
void from_json(const nlohmann::json& value, NetworkEmoticonPage& items);
void from_json(const nlohmann::json& value, ChangedScopes& items);
void from_json(const nlohmann::json& value, SyncCheck& items);
void from_json(const nlohmann::json& value, CloudList& items);
void from_json(const nlohmann::json& value, PhraseList& items);
void from_json(const nlohmann::json& value, AnswerIds& items);
void from_json(const nlohmann::json& value, AiSearchResult& items);
void from_json(const nlohmann::json& value, AiStatus& items);
void from_json(const nlohmann::json& value, TemplateGroups& items);
void from_json(const nlohmann::json& value, TemplateFiles& items);
void from_json(const nlohmann::json& value, TemplateAnswers& items);
void from_json(const nlohmann::json& value, ImportResult& items);
void from_json(const nlohmann::json& value, ImageMd5Check& items);
void from_json(const nlohmann::json& value, ImageObjectName& items);
void from_json(const nlohmann::json& value, MissingImages& items);
void from_json(const nlohmann::json& value, NewPhraseId& items);
void from_json(const nlohmann::json& value, SmsTicket& items);
void from_json(const nlohmann::json& value, RegisterSession& items);
void from_json(const nlohmann::json& value, UploadedFileName& items);
void from_json(const nlohmann::json& value, UploadedObjectKey& items);
