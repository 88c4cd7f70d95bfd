/*
 * Reads knowledge-base replies and their attachments from the service's JSON, builds the answer
 * text with its image tags, and turns the attachment list into and back from the compact JSON text
 * kept in the database. MediaListToJson writes the same "id" and "type" keys that from_json(Media)
 * reads, so a stored list reads back to entries with equal ids and types.
 */
#include "service/FaqItem.h"

#include "foundation/TextUtils.h"
#include "service/JsonReading.h"

#include <nlohmann/json.hpp>

using json = nlohmann::json;

namespace {
constexpr int kMaxImageTags = 9;
}

// Tags are numbered from 1 and capped at kMaxImageTags. For example, an answer holding only #图2#
// with three images gets #图1# and then #图3# appended after its text, while an answer with twelve
// images gets tags only up to 9.
std::u16string FaqItem::GetAnswerWithImageTags() const {
    std::u16string text = Utf8ToUtf16(answer);
    const int count = std::min<int>(static_cast<int>(images.size()), kMaxImageTags);
    for (int i = 1; i <= count; ++i) {
        const std::u16string tag = u"#图" + AsciiToUtf16(std::to_string(i)) + u"#";
        if (text.find(tag) == std::u16string::npos) {
            text += tag;
        }
    }
    return text;
}

void from_json(const json& value, Media& media) {
    ReadJsonKey(value, "id", media.id);
    ReadJsonKey(value, "type", media.type);
}

void from_json(const json& value, FaqItem& item) {
    ReadJsonKey(value, "question", item.question);
    ReadJsonKey(value, "questionColor", item.questionColor);
    ReadJsonKey(value, "answer", item.answer);
    ReadJsonKey(value, "images", item.images);
    ReadJsonKey(value, "medias", item.medias);
    ReadJsonKey(value, "categoryId", item.categoryId);
    ReadJsonKey(value, "type", item.type);
    ReadJsonKey(value, "groupId", item.groupId);
    ReadJsonKey(value, "userId", item.userId);
    ReadJsonKey(value, "id", item.id);
    ReadJsonKey(value, "delFlag", item.delFlag);
    ReadJsonKey(value, "showOrder", item.showOrder);
    ReadJsonKey(value, "updateDate", item.updateDate);
}

FaqItem ParseFaqItem(const json& value) {
    FaqItem item;
    from_json(value, item);
    return item;
}

std::string MediaListToJson(const std::vector<Media>& medias) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Media& media : medias) {
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        entry["id"] = media.id;
        entry["type"] = media.type;
        list.push_back(std::move(entry));
    }
    // An id that is not valid UTF-8 is written with replacement characters instead of throwing.
    return list.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::vector<Media> MediaListFromJson(const std::string& text) {
    std::vector<Media> medias;
    if (text.empty()) {
        return medias;
    }
    // Both a parse error and a member of the wrong type end up in the catch below. The partly
    // filled list is then emptied, so a damaged text never yields only some of its entries.
    try {
        ReadJsonValue(json::parse(text), medias);
    } catch (const std::exception&) {
        medias.clear();
    }
    return medias;
}
