/*
 * Reads two JSON texts into the configuration: the send-interval file, which gives each supported
 * chat program a table of four pause rows (focus, click, paste, msg), and the emoji list, which
 * fills the application data object's emoji list and its lookup by code. LoadSendIntervalConfig
 * links tables to the profiles already in m_profiles, so it has to run after they are parsed. Each
 * profile keeps a plain pointer into a table owned by the manager, either one kept in m_appPauses
 * or m_fileDefaultPause.
 */
#include "data/ConfigManager.h"

#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

using json = nlohmann::json;

namespace {

// The order matters: row n of every PauseTable is read from the member named kRowNames[n].
constexpr const char* kRowNames[4] = {"focus", "click", "paste", "msg"};

// The sender reads every row at the levels 0 to 3; a row that is not at least four integers
// would leave it reading past the end, so such a row counts as missing.
bool ReadRow(const json& object, const char* name, std::vector<int>& row) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_array() || it->size() < 4) {
        return false;
    }
    // Values collect in a local list, so a row with a non-integer element leaves the caller's row
    // as it was.
    std::vector<int> values;
    for (const json& value : *it) {
        if (!value.is_number_integer()) {
            return false;
        }
        values.push_back(value.is_number_unsigned() ? static_cast<int>(value.get<uint64_t>())
                                                    : static_cast<int>(value.get<int64_t>()));
    }
    row = std::move(values);
    return true;
}

// Splits a comma list such as "3,5" into "3" and "5". A missing, non-string or empty member yields
// one empty string, which the matching below treats as matching every profile, so the loop still
// runs once.
std::vector<std::string> Selectors(const json& element, const char* key) {
    std::vector<std::string> list;
    const auto it = element.find(key);
    if (it != element.end() && it->is_string()) {
        SplitString(it->get<std::string>(), ",", list);
    }
    if (list.empty()) {
        list.emplace_back();
    }
    return list;
}

} // namespace

void ConfigManager::LoadSendIntervalConfig(std::string_view text) {
    json root;
    try {
        root = json::parse(text);
    } catch (const json::parse_error& e) {
        Logger::GetInstance().Warn("fail to parse send interval json cfg, error code=" + std::to_string(e.id) +
                                   ", offset=" + std::to_string(e.byte));
        // Text that is not JSON leaves every profile's pauseTable as it was, null included; the
        // same holds for each early return below.
        return;
    }
    if (!root.is_object()) {
        return;
    }
    const auto profile = root.find("profile");
    if (profile == root.end() || !profile->is_object() || !profile->contains("supportim") ||
        !profile->contains("default") || !(*profile)["default"].is_object()) {
        return;
    }
    const json& defaults = (*profile)["default"];
    for (int row = 0; row < 4; ++row) {
        std::vector<int> values;
        if (ReadRow(defaults, kRowNames[row], values)) {
            auto& target = m_fileDefaultPause->rows[static_cast<size_t>(row)];
            // A default row is appended to whatever m_fileDefaultPause already holds in that row,
            // not put in its place.
            target.insert(target.end(), values.begin(), values.end());
        }
    }
    const json& list = (*profile)["supportim"];
    if (list.is_array()) {
        for (const json& element : list) {
            if (!element.is_object()) {
                continue;
            }
            auto table = std::make_unique<PauseTable>();
            for (int row = 0; row < 4; ++row) {
                auto& target = table->rows[static_cast<size_t>(row)];
                // A fresh table starts with empty rows, so a row missing from the element is
                // copied whole from the file default, as it stands after the appends above.
                if (!ReadRow(element, kRowNames[row], target)) {
                    target = m_fileDefaultPause->rows[static_cast<size_t>(row)];
                }
            }
            bool linked = false;
            for (const std::string& id : Selectors(element, "id")) {
                const std::u16string wideId = Utf8ToUtf16(id);
                for (const std::string& hookText : Selectors(element, "hook")) {
                    // atoi gives 0 for the empty selector and for text that is no number, and a
                    // hook not above zero matches any profile's hook.
                    const int hook = std::atoi(hookText.c_str());
                    for (const auto& im : m_profiles) {
                        // Only profiles without a table are linked, so the first matching element
                        // in the list wins; e.g. elements {id "a"} then {hook "3"} give profile a
                        // the first table even when its hook is 3.
                        if ((id.empty() || im->id == wideId) && (hook <= 0 || im->hook == hook) && !im->pauseTable) {
                            im->pauseTable = table.get();
                            linked = true;
                        }
                    }
                }
            }
            // A table that linked no profile is freed at the end of this iteration; kept tables
            // live in m_appPauses, where the profiles point.
            if (linked) {
                m_appPauses.push_back(std::move(table));
            }
        }
    }
    // Once the file parsed, every profile still unmatched falls back to the file's default rows.
    for (const auto& im : m_profiles) {
        if (!im->pauseTable) {
            im->pauseTable = m_fileDefaultPause.get();
        }
    }
}

void ConfigManager::LoadSupportEmojiConfig(std::string_view text) {
    GlobalData& data = GlobalData::GetInstance();
    try {
        const json root = json::parse(text);
        if (!root.is_object()) {
            return;
        }
        const auto profile = root.find("profile");
        if (profile == root.end() || !profile->is_object()) {
            return;
        }
        const auto list = profile->find("emoticons");
        if (list == profile->end() || !list->is_array()) {
            return;
        }
        const std::u16string programFolder = data.systemConf.GetAppPath();
        for (const json& element : *list) {
            if (!element.is_object()) {
                continue;
            }
            const auto code = element.find("emoji");
            const auto id = element.find("id");
            if (code == element.end() || !code->is_string() || id == element.end() || !id->is_number_integer()) {
                continue;
            }
            Emoji emoji;
            emoji.id =
                id->is_number_unsigned() ? static_cast<int>(id->get<uint64_t>()) : static_cast<int>(id->get<int64_t>());
            emoji.code = Utf8ToUtf16(code->get<std::string>());
            if (const auto name = element.find("name"); name != element.end() && name->is_string()) {
                emoji.name = Utf8ToUtf16(name->get<std::string>());
            }
            if (const auto file = element.find("file"); file != element.end() && file->is_string()) {
                std::u16string relative = Utf8ToUtf16(file->get<std::string>());
                // The file member uses forward slashes and is joined straight onto the program
                // folder with no separator added, e.g. "emoji/a.png" becomes programFolder +
                // "emoji\a.png".
                ReplaceAllW(relative, u"/", u"\\");
                emoji.filePath = programFolder + relative;
            }
            data.emojis.push_back(emoji);
            // emplace keeps the first emoji of a given code in the lookup, while the list gets
            // every entry, duplicates included.
            data.emojiByCode.emplace(emoji.code, emoji);
        }
    } catch (const json::exception& e) {
        Logger::GetInstance().Warn(std::string("fail to parse support emoji json cfg, error message=") + e.what());
    }
}
