/*
 * Turns the "items" object of each client-interface reply into its payload record, one from_json
 * overload per record, mostly key by key through ReadJsonKey. The library reaches these by
 * argument-dependent lookup when ReadApiResult reads the envelope, so each record type needs its
 * own overload here. Records built on CategorySync read their own keys and then hand the same
 * object to the base overload, so the shared sync fields are read once, in one place.
 * UploadPolicyItems reads its expiry by hand, because it is the one 64-bit field and a boolean is
 * also taken there.
 */
#include "service/ApiResult.h"

using json = nlohmann::json;

void from_json(const json& value, Dummy& items) {
    ReadJsonKey(value, "dummy", items.dummy);
}

void from_json(const json& value, AiToken& items) {
    ReadJsonKey(value, "token", items.token);
}

// The base reader for every sync reply: EmoticonCategorySync and NetworkEmoticonGroups end by
// calling it on the same JSON object, so these four keys come from the top level of their items
// too.
void from_json(const json& value, CategorySync& items) {
    ReadJsonKey(value, "categories", items.categories);
    ReadJsonKey(value, "lastChangeDate", items.lastChangeDate);
    ReadJsonKey(value, "syncStartDate", items.syncStartDate);
    ReadJsonKey(value, "categoryId", items.categoryId);
}

void from_json(const json& value, AnswerPage& items) {
    ReadJsonKey(value, "answers", items.answers);
    ReadJsonKey(value, "totalNum", items.totalNum);
}

void from_json(const json& value, EmoticonPage& items) {
    ReadJsonKey(value, "emoticons", items.emoticons);
    ReadJsonKey(value, "totalNum", items.totalNum);
}

void from_json(const json& value, EmoticonCategorySync& items) {
    ReadJsonKey(value, "emoticonGroups", items.emoticonGroups);
    // The cast picks the CategorySync overload; without it the call would pick this overload again
    // and recurse without end.
    from_json(value, static_cast<CategorySync&>(items));
}

void from_json(const json& value, NetworkEmoticonGroups& items) {
    ReadJsonKey(value, "groups", items.groups);
    ReadJsonKey(value, "type", items.type);
    // Same cast as for EmoticonCategorySync, so the base keys are read and this overload is not
    // called again.
    from_json(value, static_cast<CategorySync&>(items));
}

void from_json(const json& value, NetworkEmoticonPage& items) {
    ReadJsonKey(value, "groupId", items.groupId);
    ReadJsonKey(value, "emoticons", items.emoticons);
    ReadJsonKey(value, "totalNum", items.totalNum);
}

void from_json(const json& value, ChangedScopes& items) {
    ReadJsonKey(value, "pub", items.pub);
    ReadJsonKey(value, "pri", items.pri);
    ReadJsonKey(value, "grp", items.grp);
}

// "changed" is a nested object read through the ChangedScopes overload above.
void from_json(const json& value, SyncCheck& items) {
    ReadJsonKey(value, "changed", items.changed);
    ReadJsonKey(value, "syncStartDate", items.syncStartDate);
}

void from_json(const json& value, CloudList& items) {
    ReadJsonKey(value, "clouds", items.clouds);
    ReadJsonKey(value, "lastChangeDate", items.lastChangeDate);
}

void from_json(const json& value, PhraseList& items) {
    ReadJsonKey(value, "phrases", items.phrases);
}

void from_json(const json& value, AnswerIds& items) {
    ReadJsonKey(value, "answerIds", items.answerIds);
}

void from_json(const json& value, AiSearchResult& items) {
    ReadJsonKey(value, "ids", items.ids);
}

void from_json(const json& value, AiStatus& items) {
    ReadJsonKey(value, "tip", items.tip);
    ReadJsonKey(value, "prompts", items.prompts);
}

void from_json(const json& value, TemplateGroups& items) {
    ReadJsonKey(value, "groups", items.groups);
    ReadJsonKey(value, "used", items.used);
}

void from_json(const json& value, TemplateFiles& items) {
    ReadJsonKey(value, "files", items.files);
    ReadJsonKey(value, "id", items.id);
}

void from_json(const json& value, TemplateAnswers& items) {
    ReadJsonKey(value, "answers", items.answers);
    ReadJsonKey(value, "id", items.id);
}

void from_json(const json& value, ImportResult& items) {
    ReadJsonKey(value, "errorNum", items.errorNum);
    ReadJsonKey(value, "successNum", items.successNum);
    ReadJsonKey(value, "duplicateNum", items.duplicateNum);
    ReadJsonKey(value, "importResult", items.importResult);
}

void from_json(const json& value, ImageMd5Check& items) {
    ReadJsonKey(value, "md5", items.md5);
    ReadJsonKey(value, "objectName", items.objectName);
}

void from_json(const json& value, ImageObjectName& items) {
    ReadJsonKey(value, "objectName", items.objectName);
}

void from_json(const json& value, MissingImages& items) {
    ReadJsonKey(value, "missingImages", items.missingImages);
}

void from_json(const json& value, NewPhraseId& items) {
    ReadJsonKey(value, "phraseId", items.phraseId);
}

void from_json(const json& value, SmsTicket& items) {
    ReadJsonKey(value, "smsId", items.smsId);
}

void from_json(const json& value, RegisterSession& items) {
    ReadJsonKey(value, "sessionId", items.sessionId);
}

void from_json(const json& value, UploadedFileName& items) {
    ReadJsonKey(value, "fileName", items.fileName);
}

void from_json(const json& value, UploadedObjectKey& items) {
    ReadJsonKey(value, "objectKey", items.objectKey);
}

// One element of the "hotkeys" array; FaqHotkeyList below reads the array through this overload.
void from_json(const json& value, FaqHotkey& row) {
    ReadJsonKey(value, "id", row.id);
    ReadJsonKey(value, "faqId", row.faqId);
    ReadJsonKey(value, "hotkey", row.hotkey);
}

void from_json(const json& value, FaqHotkeyList& items) {
    ReadJsonKey(value, "hotkeys", items.hotkeys);
}

void from_json(const json& value, ClickNumPage& items) {
    ReadJsonKey(value, "clickNums", items.clickNums);
    ReadJsonKey(value, "totalNum", items.totalNum);
}

// The five text fields go through ReadJsonKey; only "expire" is handled by hand below.
void from_json(const json& value, UploadPolicyItems& items) {
    ReadJsonKey(value, "accessId", items.accessId);
    ReadJsonKey(value, "policyBase64", items.policyBase64);
    ReadJsonKey(value, "signature", items.signature);
    ReadJsonKey(value, "host", items.host);
    ReadJsonKey(value, "dir", items.dir);
    // The expiry is the one 64-bit number of the replies (seconds since 1970).
    if (value.is_object()) {
        if (const auto found = value.find("expire"); found != value.end()) {
            // A boolean is accepted as a number: {"expire": true} gives 1, false gives 0.
            if (found->is_boolean()) {
                items.expire = found->get<bool>() ? 1 : 0;
            } else if (found->is_number()) {
                // A floating value is converted by the library to int64_t, dropping the fraction,
                // so 1.5e9 gives 1500000000.
                items.expire = found->get<int64_t>();
            } else {
                // A string, null, array or object is rejected, naming "number" as the type that
                // was expected.
                ThrowJsonTypeError(*found, "number");
            }
        }
    }
}

void from_json(const json& value, ObjectNames& items) {
    ReadJsonKey(value, "objectNames", items.objectNames);
}
