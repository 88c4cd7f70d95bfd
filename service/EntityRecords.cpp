/*
 * Fills the entity records of the sync and list replies from their JSON objects, with one
 * from_json per record type that nlohmann::json finds by argument-dependent lookup when a reply is
 * read. Each reader takes its own keys through ReadJsonKey. The three types built on EntityHead
 * then read the seven shared fields through ReadHead, so the key names of the head are written in
 * one place only.
 */
#include "service/EntityRecords.h"

#include "service/JsonReading.h"

using json = nlohmann::json;

namespace {

// Receives the EntityHead part of a category, emoticon or file row through the derived-to-base
// conversion. Because keys are looked up by name, reading the head last does not depend on where
// the keys stand in the object.
void ReadHead(const json& value, EntityHead& head) {
    ReadJsonKey(value, "type", head.type);
    ReadJsonKey(value, "groupId", head.groupId);
    ReadJsonKey(value, "userId", head.userId);
    ReadJsonKey(value, "id", head.id);
    ReadJsonKey(value, "delFlag", head.delFlag);
    ReadJsonKey(value, "showOrder", head.showOrder);
    ReadJsonKey(value, "updateDate", head.updateDate);
}

} // namespace

// The one reader for every kind of category row (reply categories, emoticon groups, cloud-document
// categories, template groups), since they share one shape.
void from_json(const json& value, CateRow& row) {
    ReadJsonKey(value, "name", row.name);
    ReadJsonKey(value, "parentId", row.parentId);
    ReadHead(value, row);
}

void from_json(const json& value, EmoticonRow& row) {
    ReadJsonKey(value, "title", row.title);
    ReadJsonKey(value, "path", row.path);
    ReadJsonKey(value, "parentId", row.parentId);
    ReadHead(value, row);
}

void from_json(const json& value, FileRow& row) {
    ReadJsonKey(value, "mediaId", row.mediaId);
    ReadJsonKey(value, "mediaType", row.mediaType);
    ReadJsonKey(value, "encodedMediaId", row.encodedMediaId);
    ReadJsonKey(value, "title", row.title);
    ReadJsonKey(value, "objectName", row.objectName);
    ReadJsonKey(value, "categoryId", row.categoryId);
    ReadHead(value, row);
}

void from_json(const json& value, ClickNum& row) {
    ReadJsonKey(value, "answerId", row.answerId);
    ReadJsonKey(value, "clickNum", row.clickNum);
    ReadJsonKey(value, "lastClickDate", row.lastClickDate);
}

void from_json(const json& value, PhraseRow& row) {
    ReadJsonKey(value, "id", row.id);
    ReadJsonKey(value, "phrase", row.phrase);
}

void from_json(const json& value, TemplateFileRow& row) {
    ReadJsonKey(value, "templateFileId", row.templateFileId);
    ReadJsonKey(value, "templateGroupId", row.templateGroupId);
    ReadJsonKey(value, "faqCount", row.faqCount);
    ReadJsonKey(value, "templateFileName", row.templateFileName);
    ReadJsonKey(value, "remark", row.remark);
}

void from_json(const json& value, IdName& row) {
    ReadJsonKey(value, "id", row.id);
    ReadJsonKey(value, "name", row.name);
}
