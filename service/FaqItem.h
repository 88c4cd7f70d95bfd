#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <vector>

// One attachment of a reply (a cloud document, a video or an audio file), referred to by its id.
struct Media {
    std::string id;
    int32_t type = 0;
};

// One knowledge-base reply as the service sends it: in the reply sync pages, in the replies to
// reply edits, in the answers of a template and in the results of the AI generator.
struct FaqItem {
    int32_t type = 0; // scope: 1 public, 2 private, 3 group
    int32_t groupId = 0;
    std::string userId;
    int32_t id = 0;
    int32_t delFlag = 0; // only 1 marks a deletion
    int32_t showOrder = 0;
    std::string updateDate;
    std::string question;
    std::string questionColor;
    std::string answer; // holds "#图n#" where the n-th image goes
    std::vector<std::string> images;
    std::vector<Media> medias;
    int32_t categoryId = 0;

    // The answer with the tag of every image from 1 to 9 that it lacks appended at its end.
    std::u16string GetAnswerWithImageTags() const;
};

void from_json(const nlohmann::json& value, Media& media);
void from_json(const nlohmann::json& value, FaqItem& item);

// A record read from a JSON value by the reply reading rules; throws the library's type error on a
// member of the wrong type.
FaqItem ParseFaqItem(const nlohmann::json& value);

// The media list as stored in the database: a compact JSON array of {"id":..,"type":..} objects,
// non-ASCII characters kept as UTF-8.
std::string MediaListToJson(const std::vector<Media>& medias);
// The stored form read back; an empty or unreadable text gives an empty list.
std::vector<Media> MediaListFromJson(const std::string& text);
