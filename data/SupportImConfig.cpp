/*
 * Builds the list of supported chat-program profiles in m_profiles and keeps their follow settings
 * in step with the user's settings. LoadSupportImConfig sets the order: profiles come first from
 * the service through m_supportImFetcher, whose reply is a quoted, encrypted Base64 text, or else
 * from the built-in JSON; then the saved send mode is matched with the AliWorkbench profile; last,
 * the send-interval file links pause tables to the profiles. UpdateFollowClickMode,
 * UpdateFollowSorb and ApplyFollowConfig change profiles found by id and log each real change.
 */
#include "data/ConfigManager.h"

#include "foundation/Ciphers.h"
#include "foundation/Constants.h"
#include "foundation/Endpoints.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"

#include <nlohmann/json.hpp>

using json = nlohmann::json;

namespace {

// Members of another JSON type count as missing.
std::string StringMember(const json& entry, const char* key) {
    const auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Trims spaces only, then converts to UTF-16.
std::u16string TextMember(const json& entry, const char* key) {
    return Utf8ToUtf16(TrimString(StringMember(entry, key), " "));
}

// A missing or non-integer member reads as 0.
int IntMember(const json& entry, const char* key) {
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_number_integer()) {
        return 0;
    }
    return it->is_number_unsigned() ? static_cast<int>(it->get<uint64_t>()) : static_cast<int>(it->get<int64_t>());
}

std::string LogFlag(bool value) {
    return value ? "1" : "0";
}

} // namespace

void ConfigManager::LoadSupportImConfig() {
    FetchSupportImConfig();
    // An empty list means the fetch was skipped, failed or gave no usable entry; only then is the
    // built-in JSON parsed.
    if (m_profiles.empty()) {
        ParseSupportImJson(BuiltinSupportImJson());
    }
    SystemSetting& setting = *m_setting;
    // A saved send mode above 0 overrides the profile's click, while 0 (not read yet) takes the
    // profile's value: sendModeQn 2 with click 1 sets click 2; sendModeQn 0 with click 1 sets
    // sendModeQn 1.
    if (setting.sendModeQn > 0) {
        UpdateFollowClickMode(setting.sendModeQn, u"AliWorkbench");
    } else if (const SupportIM* profile = FindProfileById(u"AliWorkbench")) {
        setting.sendModeQn = profile->click;
    }
    // Read after the profiles exist, since the send-interval loading links tables only to profiles
    // already in m_profiles.
    const std::u16string path = GlobalData::GetInstance().systemConf.GetAppPath() + std::u16string(kSendIntervalFile);
    LoadSendIntervalConfig(ReadFileToString(path));
}

void ConfigManager::FetchSupportImConfig() {
    if (m_supportImFetcher) {
        ApplyServiceSupportIm(m_supportImFetcher());
    }
}

void ConfigManager::ApplyServiceSupportIm(const ResultData& reply) {
    Logger& log = Logger::GetInstance();
    if (!reply.success) {
        log.Warn("fail to server follow config (enc), code " + std::to_string(reply.transportCode) + "-" +
                 std::to_string(reply.httpStatus));
        return;
    }
    std::string body = reply.body;
    // The service sends the cipher text as a JSON string, so one quote is stripped from each end;
    // e.g. "\"xyz\"" becomes xyz.
    if (!body.empty() && body.front() == '"') {
        body.erase(0, 1);
    }
    if (!body.empty() && body.back() == '"') {
        body.pop_back();
    }
    if (body.empty()) {
        log.Warn("server follow config (enc) is empty");
        return;
    }
    const std::string text = AesDecryptBase64(body);
    log.Info("decry support im json : " + text);
    if (text.empty()) {
        log.Warn("server follow config (dec) is empty");
        return;
    }
    // Only the first and last characters are checked; the parse below still catches text that
    // merely looks like an object.
    if (text.front() != '{' || text.back() != '}') {
        log.Warn("server follow config (dec) is not json");
        return;
    }
    ParseSupportImJson(text);
}

void ConfigManager::ParseSupportImJson(std::string_view text) {
    Logger& log = Logger::GetInstance();
    try {
        const json root = json::parse(text);
        const auto profile = root.is_object() ? root.find("profile") : root.end();
        if (!root.is_object() || profile == root.end() || !profile->is_object()) {
            log.Warn("support im json error : profile field not exist");
            return;
        }
        const auto list = profile->find("supportim");
        if (list == profile->end()) {
            log.Warn("support im json error : supportim field not exist");
            return;
        }
        if (!list->is_array()) {
            log.Warn("support im json error : supportim is not array");
            return;
        }
        // Profiles are appended and never cleared here; an exception partway through keeps the
        // profiles already appended and loses the rest.
        for (const json& entry : *list) {
            if (!entry.is_object()) {
                continue;
            }
            const std::string id = TrimString(StringMember(entry, "id"), " ");
            auto im = std::make_unique<SupportIM>();
            im->classPattern = TextMember(entry, "class");
            im->exe = TextMember(entry, "exe");
            im->desc = TextMember(entry, "desc");
            // An entry needs a non-blank id and at least one of class, exe or desc; any other
            // entry is skipped without a log.
            if (id.empty() || (im->classPattern.empty() && im->exe.empty() && im->desc.empty())) {
                continue;
            }
            im->id = Utf8ToUtf16(id);
            // At this point only id, class, exe and desc have been read from the entry; the other
            // members follow.
            ParseSupportImLists(*im);
            im->name = TextMember(entry, "name");
            im->cstyle = IntMember(entry, "cstyle");
            im->tstyle = IntMember(entry, "tstyle");
            im->hook = IntMember(entry, "hook");
            im->title = TextMember(entry, "title");
            im->offsetf = TrimString(StringMember(entry, "offsetf"), " ");
            im->offsetm = TrimString(StringMember(entry, "offsetm"), " ");
            im->offsetc = TrimString(StringMember(entry, "offsetc"), " ");
            im->click = IntMember(entry, "click");
            const auto& excluded = m_setting->excludedApps;
            // A program starts followed unless its trimmed UTF-8 id is in excludedApps, the same
            // rule ApplyFollowConfig applies later.
            im->sorb = std::find(excluded.begin(), excluded.end(), id) == excluded.end();
            im->isWeWork = im->name == u"企业微信";
            // Runs after the three offset strings are read and trimmed.
            ParseSupportImOffsets(*im);
            if (const auto ignore = entry.find("ignoreTitle"); ignore != entry.end() && ignore->is_object()) {
                SplitW(im->ignoreMatch, TextMember(*ignore, "match"), u",", true, true);
                SplitW(im->ignoreFuzzy, TextMember(*ignore, "fuzzy"), u",", true, false);
            }
            m_profiles.push_back(std::move(im));
        }
        log.Info("support im json successfully parsed");
    } catch (const json::exception& e) {
        log.Warn(std::string("fail to parse support im json cfg, error message=") + e.what());
    }
}

// Linear search. With duplicate ids, the first profile in list order is returned, so only that one
// is changed by the Update methods.
SupportIM* ConfigManager::FindProfileById(std::u16string_view id) {
    for (const auto& profile : m_profiles) {
        if (profile->id == id) {
            return profile.get();
        }
    }
    return nullptr;
}

void ConfigManager::UpdateFollowClickMode(int clickMode, std::u16string_view id) {
    // Click modes below 1 are ignored, as are an unknown id and an unchanged mode; nothing is
    // logged for these.
    if (id.empty() || clickMode < 1) {
        return;
    }
    SupportIM* profile = FindProfileById(id);
    if (!profile || profile->click == clickMode) {
        return;
    }
    Logger::GetInstance().Info("update follow setting, im id = " + Utf16ToUtf8(id) + ", click mode " +
                               std::to_string(profile->click) + " -> " + std::to_string(clickMode) +
                               ", class=" + Utf16ToUtf8(profile->classPattern) +
                               ", exe = " + Utf16ToUtf8(profile->exe) + ", desc = " + Utf16ToUtf8(profile->desc));
    profile->click = clickMode;
}

void ConfigManager::UpdateFollowSorb(bool sorb, std::u16string_view id) {
    if (id.empty()) {
        return;
    }
    SupportIM* profile = FindProfileById(id);
    if (!profile || profile->sorb == sorb) {
        return;
    }
    Logger::GetInstance().Info("update follow setting, im id = " + Utf16ToUtf8(id) + ", sorb " +
                               LogFlag(profile->sorb) + " -> " + LogFlag(sorb) +
                               ", class=" + Utf16ToUtf8(profile->classPattern) +
                               ", exe = " + Utf16ToUtf8(profile->exe) + ", desc = " + Utf16ToUtf8(profile->desc));
    profile->sorb = sorb;
}

void ConfigManager::ApplyFollowConfig() {
    Logger::GetInstance().Info("update follow config");
    for (const auto& profile : m_profiles) {
        // Every profile is reset to followed first, so an id taken off excludedApps since the last
        // call is followed again; then each excluded id is switched off.
        profile->sorb = true;
    }
    for (const std::string& id : m_setting->excludedApps) {
        UpdateFollowSorb(false, Utf8ToUtf16(id));
    }
}
