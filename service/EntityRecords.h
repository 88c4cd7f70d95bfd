#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

// The entity records inside the "items" of the sync and list replies, read by the reply reading
// rules (service/JsonReading.h). Texts stay UTF-8 as received; a new record holds 0 and empty
// texts.

// The seven fields that categories, emoticons and cloud documents start with.
struct EntityHead {
    int32_t type = 0; // for categories and emoticons the scope: 1 public, 2 private, 3 group
    int32_t groupId = 0;
    std::string userId;
    int32_t id = 0;
    int32_t delFlag = 0; // 1: deleted on the service
    int32_t showOrder = 0;
    std::string updateDate;
};

// A reply category, emoticon group, cloud-document category or template group.
struct CateRow : EntityHead {
    std::string name;
    int32_t parentId = 0; // 0: top level
};

struct EmoticonRow : EntityHead {
    std::string title;
    std::string path;     // the service address of the image file
    int32_t parentId = 0; // the emoticon group
};

// A cloud document.
struct FileRow : EntityHead {
    int32_t mediaId = 0;
    int32_t mediaType = 0;
    std::string encodedMediaId;
    std::string title;
    std::string objectName; // the object's name in object storage
    int32_t categoryId = 0;
};

// One entry of the send-count list.
struct ClickNum {
    int32_t answerId = 0;
    int32_t clickNum = 0;
    std::string lastClickDate;
};

struct PhraseRow {
    int32_t id = 0;
    std::string phrase;
};

struct TemplateFileRow {
    int32_t templateFileId = 0;
    int32_t templateGroupId = 0;
    int32_t faqCount = 0;
    std::string templateFileName;
    std::string remark;
};

// An AI prompt, or a department of the login reply.
struct IdName {
    int32_t id = 0;
    std::string name;
};

void from_json(const nlohmann::json& value, CateRow& row);
void from_json(const nlohmann::json& value, EmoticonRow& row);
void from_json(const nlohmann::json& value, FileRow& row);
void from_json(const nlohmann::json& value, ClickNum& row);
void from_json(const nlohmann::json& value, PhraseRow& row);
void from_json(const nlohmann::json& value, TemplateFileRow& row);
void from_json(const nlohmann::json& value, IdName& row);
