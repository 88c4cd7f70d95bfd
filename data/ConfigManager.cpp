/*
 * Loads and saves the per-account settings file and the shared last-login file, and owns the
 * built-in pause table and the two fallback app profiles. Each account key is described once in
 * the AccountKeys table by a reader and a writer, so LoadLoginConfig and SaveLoginConfig walk the
 * same list; a reader falls back to the default SystemSetting value when its key is missing or
 * unreadable. The raw text of a file goes through RepairIniText before SimpleIni parses it. Each
 * save first loads the file as it is, so keys the table does not know stay in it, and then writes
 * through an atomic writer with mode 0600.
 */
#include "data/ConfigManager.h"

#include "chatapp/HotkeyManager.h"
#include "foundation/AtomicFile.h"
#include "foundation/Constants.h"
#include "foundation/Csv.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"

// Our settings files are UTF-8 throughout: no wide-character conversion layer is needed.
#define SI_NO_CONVERSION
// Debian's SimpleIni keeps the template bodies behind this switch; this is the one user.
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

namespace {

// Bools as the settings files have always spelled them: 1/t/y or "on" true, 0/f/n or "off" false.
std::optional<bool> ParseIniBool(const char* raw) {
    // Only the first character decides, so "yes", "true" and "1x" are all true; after 'o' the
    // second decides, "on" true and "off" false. A null or empty value, or any other start, gives
    // no value, and the caller uses its default.
    if (!raw || !*raw) {
        return std::nullopt;
    }
    switch (raw[0]) {
    case '1':
    case 't':
    case 'T':
    case 'y':
    case 'Y':
        return true;
    case '0':
    case 'f':
    case 'F':
    case 'n':
    case 'N':
        return false;
    case 'o':
    case 'O':
        if (raw[1] == 'n' || raw[1] == 'N') {
            return true;
        }
        if (raw[1] == 'f' || raw[1] == 'F') {
            return false;
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// Decimal, or hexadecimal after "0x"; at most 63 characters and nothing else in the value.
std::optional<long> ParseIniInt(const char* raw) {
    // "0x1F" gives 31 and "12" gives 12. A trailing blank, a bare "0x", a value beyond long's
    // range or more than 63 characters gives none. strtol skips leading blanks and accepts a sign.
    if (!raw || !*raw || std::string_view(raw).size() > 63) {
        return std::nullopt;
    }
    const bool hex = raw[0] == '0' && (raw[1] == 'x' || raw[1] == 'X');
    char* end = nullptr;
    // errno is cleared first because strtol sets it only on overflow, and a stale ERANGE would
    // reject a good value.
    errno = 0;
    const long value = std::strtol(hex ? raw + 2 : raw, &end, hex ? 16 : 10);
    if (end == (hex ? raw + 2 : raw) || *end != '\0' || errno == ERANGE) {
        return std::nullopt;
    }
    return value;
}

// Out-of-range values are clamped, not wrapped: 3000000000 in a 64-bit long becomes INT_MAX.
int ToInt(long value) {
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

// One key of the account's settings file: how it is read and how it is written. The table is in
// the order the keys are written, which is the order new files show them in.
struct IniKey {
    std::string_view key;
    std::function<void(SystemSetting&, const char* raw)> read; // raw is null when the key is missing
    std::function<std::string(const SystemSetting&)> write;
};

// One default-constructed record, built on first use, is what every reader falls back to.
const SystemSetting& Defaults() {
    static const SystemSetting defaults;
    return defaults;
}

// onOff only picks the spelling that is written, "on"/"off" instead of "1"/"0"; ParseIniBool reads
// both spellings either way.
IniKey BoolKey(std::string_view key, bool SystemSetting::*field, bool onOff = false) {
    return {key,
            [field](SystemSetting& s, const char* raw) { s.*field = ParseIniBool(raw).value_or(Defaults().*field); },
            [field, onOff](const SystemSetting& s) -> std::string {
                return onOff ? (s.*field ? "on" : "off") : (s.*field ? "1" : "0");
            }};
}

IniKey IntKey(std::string_view key, int SystemSetting::*field) {
    return {key,
            [field](SystemSetting& s, const char* raw) {
                const auto value = ParseIniInt(raw);
                s.*field = value ? ToInt(*value) : Defaults().*field;
            },
            [field](const SystemSetting& s) { return std::to_string(s.*field); }};
}

// A missing key takes the default text, while a key that is present but empty reads as empty text.
IniKey TextKey(std::string_view key, std::u16string SystemSetting::*field) {
    return {key, [field](SystemSetting& s, const char* raw) { s.*field = raw ? Utf8ToUtf16(raw) : Defaults().*field; },
            [field](const SystemSetting& s) { return Utf16ToUtf8(s.*field); }};
}

// A key whose value lives outside the record.
IniKey ExternalBool(std::string_view key, bool* target) {
    // The value lives in a HotkeyManager flag outside the record; a missing or unreadable value
    // turns the flag on.
    return {key, [target](SystemSetting&, const char* raw) { *target = ParseIniBool(raw).value_or(true); },
            [target](const SystemSetting&) -> std::string { return *target ? "1" : "0"; }};
}

// A missing key takes the fallback, but a present word other than public, private or group gives
// 0, which ScopeText writes back as an empty value.
int ScopeWord(const char* raw, int fallbackWordValue) {
    if (!raw) {
        return fallbackWordValue;
    }
    const std::string_view word(raw);
    return word == "public" ? 1 : word == "private" ? 2 : word == "group" ? 3 : 0;
}

std::string ScopeText(int scope) {
    switch (scope) {
    case 1:
        return "public";
    case 2:
        return "private";
    case 3:
        return "group";
    default:
        return "";
    }
}

IniKey TagOrderKey(std::string_view key, int SystemSetting::*field) {
    return {key, [field](SystemSetting& s, const char* raw) { s.*field = ScopeWord(raw, Defaults().*field); },
            [field](const SystemSetting& s) { return ScopeText(s.*field); }};
}

// Built once, on the first call, capturing the singletons by reference; the order of the push_back
// calls is the order in which keys are read and written.
const std::vector<IniKey>& AccountKeys() {
    static const std::vector<IniKey> keys = [] {
        HotkeyManager& hotkeys = HotkeyManager::GetInstance();
        GlobalData& data = GlobalData::GetInstance();
        std::vector<IniKey> k;
        k.push_back(BoolKey(kIni_layoutleft, &SystemSetting::layoutleft));
        k.push_back(BoolKey(kIni_showFloat, &SystemSetting::showFloat));
        k.push_back(TextKey(kIni_publicupdatedate, &SystemSetting::publicupdatedate));
        k.push_back(TextKey(kIni_privateupdatedate, &SystemSetting::privateupdatedate));
        k.push_back(TextKey(kIni_groupupdatedate, &SystemSetting::groupupdatedate));
        k.push_back(TextKey(kIni_cloudupdatedate, &SystemSetting::cloudupdatedate));
        k.push_back(TextKey(kIni_emoticonpublicupdatedate, &SystemSetting::emoticonpublicupdatedate));
        k.push_back(TextKey(kIni_emoticonprivateupdatedate, &SystemSetting::emoticonprivateupdatedate));
        k.push_back(TextKey(kIni_emoticongroupupdatedate, &SystemSetting::emoticongroupupdatedate));
        k.push_back(BoolKey(kIni_sendctrl, &SystemSetting::sendctrl));
        k.push_back(BoolKey(kIni_senddirect, &SystemSetting::senddirect));
        k.push_back(BoolKey(kIni_senddirecticon, &SystemSetting::senddirecticon));
        k.push_back(BoolKey(kIni_senddirecthotkey, &SystemSetting::senddirecthotkey));
        k.push_back(BoolKey(kIni_restoreclipboard, &SystemSetting::restoreclipboard));
        k.push_back(ExternalBool(kIni_enablehotkeyfocusmini, &hotkeys.enableFocusMini));
        k.push_back(ExternalBool(kIni_enablehotkeyfocusside, &hotkeys.enableFocusSide));
        k.push_back(ExternalBool(kIni_enablehotkeyshowhideside, &hotkeys.enableShowHideSide));
        k.push_back(BoolKey(kIni_showphrase, &SystemSetting::showphrase));
        k.push_back(IntKey(kIni_showphraselen, &SystemSetting::showphraselen));
        k.push_back(IntKey(kIni_showphraseline, &SystemSetting::showphraseline));
        k.push_back(BoolKey(kIni_emoticonautokeyword, &SystemSetting::emoticonautokeyword));
        k.push_back(BoolKey(kIni_SorbBottom, &SystemSetting::SorbBottom));
        k.push_back(BoolKey(kIni_SorbRight, &SystemSetting::SorbRight));
        k.push_back(BoolKey(kIni_FaqAttachLeft, &SystemSetting::FaqAttachLeft));
        k.push_back(IntKey(kIni_tagHeightPub, &SystemSetting::tagHeightPub));
        k.push_back(IntKey(kIni_tagHeightPri, &SystemSetting::tagHeightPri));
        k.push_back(IntKey(kIni_tagHeightGrp, &SystemSetting::tagHeightGrp));
        k.push_back(IntKey(kIni_tagHeightEmoticonPub, &SystemSetting::tagHeightEmoticonPub));
        k.push_back(IntKey(kIni_tagHeightEmoticonPri, &SystemSetting::tagHeightEmoticonPri));
        k.push_back(IntKey(kIni_tagHeightEmoticonGrp, &SystemSetting::tagHeightEmoticonGrp));
        k.push_back(IntKey(kIni_tagHeightEmoticonNet, &SystemSetting::tagHeightEmoticonNet));
        // The panel width is kept on GlobalData, not on the record; a missing or unreadable value
        // gives 360.
        k.push_back({kIni_winWidth,
                     [&data](SystemSetting&, const char* raw) {
                         const auto value = ParseIniInt(raw);
                         data.panelWidth = value ? ToInt(*value) : 360;
                     },
                     [&data](const SystemSetting&) { return std::to_string(data.panelWidth); }});
        k.push_back(IntKey(kIni_winMode, &SystemSetting::winMode));
        k.push_back({kIni_cateMode,
                     [](SystemSetting& s, const char* raw) {
                         const auto value = ParseIniInt(raw);
                         // Both fields start from the same value, but only cateModeToStore is
                         // written back.
                         s.cateMode = s.cateModeToStore = value ? ToInt(*value) : 1;
                     },
                     [](const SystemSetting& s) { return std::to_string(s.cateModeToStore); }});
        k.push_back(BoolKey(kIni_cateIcon, &SystemSetting::cateIcon));
        k.push_back(IntKey(kIni_cateColorPub, &SystemSetting::cateColorPub));
        k.push_back(IntKey(kIni_cateColorPri, &SystemSetting::cateColorPri));
        k.push_back(IntKey(kIni_cateColorGrp, &SystemSetting::cateColorGrp));
        k.push_back(BoolKey(kIni_cateColorAdapt, &SystemSetting::cateColorAdapt));
        k.push_back(BoolKey(kIni_topmost, &SystemSetting::topmost));
        // Written only: nothing reads the remembered login back from the account file.
        k.push_back({kIni_userlist, nullptr,
                     [](const SystemSetting&) { return Utf16ToUtf8(ConfigManager::GetInstance().BuildUserList()); }});
        k.push_back(IntKey(kIni_groupId, &SystemSetting::groupId));
        k.push_back({kIni_firstRun,
                     [](SystemSetting& s, const char* raw) {
                         // firstRunAtStart keeps the value read at load, while firstRun is what
                         // gets written.
                         s.firstRun = s.firstRunAtStart = ParseIniBool(raw).value_or(true);
                     },
                     [](const SystemSetting& s) -> std::string { return s.firstRun ? "1" : "0"; }});
        k.push_back({kIni_fontSize,
                     [](SystemSetting& s, const char* raw) {
                         // A missing key and any word other than huge, max, small or min give the
                         // big size, and the writer maps the size back to one of the same five
                         // words.
                         const std::string_view word = raw ? raw : "big";
                         if (word == "huge") {
                             s.SetFontSizeHuge();
                         } else if (word == "max") {
                             s.SetFontSizeMax();
                         } else if (word == "small") {
                             s.SetFontSizeSmall();
                         } else if (word == "min") {
                             s.SetFontSizeMin();
                         } else {
                             s.SetFontSizeBig();
                         }
                     },
                     [](const SystemSetting& s) -> std::string {
                         return s.IsFontSizeHuge()    ? "huge"
                                : s.IsFontSizeMax()   ? "max"
                                : s.IsFontSizeSmall() ? "small"
                                : s.IsFontSizeMin()   ? "min"
                                                      : "big";
                     }});
        k.push_back({kIni_unsupportim,
                     [](SystemSetting& s, const char* raw) {
                         // Reading splits the comma list into excludedApps, but the writer does
                         // not read excludedApps. It lists the ids of loaded profiles whose sorb
                         // is false, so what is saved follows the profiles.
                         if (raw && *raw) {
                             SplitString(raw, ",", s.excludedApps);
                         }
                     },
                     [](const SystemSetting&) {
                         std::vector<std::string> ids;
                         for (const auto& profile : ConfigManager::GetInstance().GetProfiles()) {
                             if (!profile->sorb) {
                                 ids.push_back(Utf16ToUtf8(profile->id));
                             }
                         }
                         return JoinStrings(ids, ",");
                     }});
        k.push_back(TextKey(kIni_usedemoji, &SystemSetting::usedemoji));
        k.push_back({kIni_sendinterval,
                     [](SystemSetting& s, const char* raw) {
                         // A missing key and unknown words read as level 1; the writer prints
                         // "normal" for any level other than 0, 2 and 3. These are the levels
                         // PauseTable::Get indexes by.
                         const std::string_view word = raw ? raw : "normal";
                         s.sendInterval = word == "short" ? 0 : word == "long" ? 2 : word == "longer" ? 3 : 1;
                     },
                     [](const SystemSetting& s) -> std::string {
                         switch (s.sendInterval) {
                         case 0:
                             return "short";
                         case 2:
                             return "long";
                         case 3:
                             return "longer";
                         default:
                             return "normal";
                         }
                     }});
        k.push_back({kIni_sendmodeqn,
                     [](SystemSetting& s, const char* raw) {
                         // Only the exact word "normal" gives 2; anything else, a missing key
                         // included, gives 1, which is written as "fast".
                         s.sendModeQn = (raw && std::string_view(raw) == "normal") ? 2 : 1;
                     },
                     [](const SystemSetting& s) -> std::string { return s.sendModeQn == 2 ? "normal" : "fast"; }});
        k.push_back(BoolKey(kIni_simulateclick, &SystemSetting::simulateclick, true));
        k.push_back(BoolKey(kIni_addaslocalfile, &SystemSetting::addaslocalfile));
        k.push_back(BoolKey(kIni_searchscopepub, &SystemSetting::searchscopepub));
        k.push_back(BoolKey(kIni_searchscopepri, &SystemSetting::searchscopepri));
        k.push_back(BoolKey(kIni_searchscopegrp, &SystemSetting::searchscopegrp));
        k.push_back({kIni_catefoldmode,
                     [](SystemSetting& s, const char* raw) {
                         s.catefoldmode = s.catefoldmodeToStore = ParseIniBool(raw).value_or(true);
                     },
                     [](const SystemSetting& s) -> std::string { return s.catefoldmodeToStore ? "1" : "0"; }});
        // Reads into storedDepartments but writes currentDepartments, so after a save the file
        // holds the current list, and IsGroupChanged compares the two.
        k.push_back({kIni_usergroupid,
                     [](SystemSetting& s, const char* raw) { s.storedDepartments = raw ? Utf8ToUtf16(raw) : u""; },
                     [](const SystemSetting& s) { return Utf16ToUtf8(s.currentDepartments); }});
        k.push_back({kIni_globalsearchhotkey,
                     [&hotkeys](SystemSetting&, const char* raw) {
                         // A stored "none" clears the hotkey, while an empty or missing value
                         // takes the default hotkey. The writer writes "none" for an item with no
                         // stored value, so a cleared hotkey reads back cleared and not as the
                         // default.
                         HotkeyItem& item = hotkeys.EnsureGlobalSearchItem();
                         const std::u16string value = Utf8ToUtf16(raw ? raw : "");
                         if (value == u"none") {
                             item.Parse(u"");
                         } else {
                             item.Parse(value.empty() ? kDefaultGlobalSearchHotkey : std::u16string_view(value));
                         }
                     },
                     [&hotkeys](const SystemSetting&) -> std::string {
                         const HotkeyItem* item = hotkeys.GetGlobalSearchItem();
                         return item && !item->storedValue.empty() ? Utf16ToUtf8(item->storedValue) : "none";
                     }});
        k.push_back({kIni_globalsearchscope,
                     [](SystemSetting& s, const char* raw) {
                         // Only the exact word "ai" selects scope 1; anything else is 0, written
                         // back as "local".
                         s.globalSearchScope = (raw && std::string_view(raw) == "ai") ? 1 : 0;
                     },
                     [](const SystemSetting& s) -> std::string { return s.globalSearchScope == 1 ? "ai" : "local"; }});
        k.push_back(TagOrderKey(kIni_tagorderfirst, &SystemSetting::tagOrderFirst));
        k.push_back(TagOrderKey(kIni_tagordersecond, &SystemSetting::tagOrderSecond));
        k.push_back(TagOrderKey(kIni_tagorderthird, &SystemSetting::tagOrderThird));
        k.push_back(BoolKey(kIni_showfaqimage, &SystemSetting::showfaqimage, true));
        k.push_back(BoolKey(kIni_videocover, &SystemSetting::videocover, true));
        k.push_back(BoolKey(kIni_keywordviewlimit, &SystemSetting::keywordviewlimit, true));
        return k;
    }();
    return keys;
}

// The settings text without the lines the INI reader skips, so that what is saved reads back as
// it was read. The reader is not trusted with them: after a "[" line without "]" it lets the
// section name run on into the next key, and each save writes that name one line longer. Also
// dropped: byte-order marks and blanks at line starts (files appended to each other) and blank
// lines at the top; a 0 byte ends a line, not the file. A nameless section header ("[]") goes: the
// save writes none, only blank lines, and its lines move to the top, where the save writes them.
std::string RepairIniText(std::string_view raw) {
    // Kept lines go to one of two parts, the top part and the part after the first named header,
    // which are joined at the end. For example, a BOM then "[user]", "foo" and "a=1" gives
    // "[user]", an empty line and "a=1", because the line "foo" has no "=".
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    std::string unnamed;
    std::string named;
    std::string* target = &unnamed;
    size_t start = 0;
    for (;;) {
        // Lines end at CR, LF or a 0 byte; the explicit length 3 keeps the 0 byte in the set.
        size_t end = raw.find_first_of(std::string_view("\r\n\0", 3), start);
        if (end == std::string_view::npos) {
            end = raw.size();
        }
        std::string_view line = raw.substr(start, end - start);
        // Strips any mix of BOMs, blanks and tabs from the line start, so a BOM followed by "
        // key=1" becomes "key=1".
        for (;;) {
            if (line.starts_with(kBom)) {
                line.remove_prefix(kBom.size());
            } else if (line.starts_with(' ') || line.starts_with('\t')) {
                line.remove_prefix(1);
            } else {
                break;
            }
        }
        bool keep = true;
        // A "[" line without "]" is dropped and keeps the current target. A nameless header such
        // as "[ ]" is dropped and sends the lines after it to the top part, and a named header is
        // kept and sends them to the named part.
        if (line.starts_with('[')) {
            const size_t close = line.find(']');
            keep = false;
            if (close != std::string_view::npos) {
                const bool nameless = line.find_first_not_of(" \t", 1) == close;
                target = nameless ? &unnamed : &named;
                keep = !nameless;
            }
        } else if (!line.empty() && line[0] != ';' && line[0] != '#') {
            keep = line[0] != '=' && line.find('=') != std::string_view::npos;
        }
        if (keep) {
            *target += line;
        }
        // The line's ending is copied even when the line itself was dropped, so a dropped line
        // leaves an empty line; a 0 byte is written as LF.
        if (end == raw.size()) {
            break;
        }
        *target += raw[end] == '\0' ? '\n' : raw[end];
        start = end + 1;
    }
    // The top part is made to end in a line break, so the first named header starts on a line of
    // its own.
    if (!unnamed.empty() && unnamed.back() != '\n' && unnamed.back() != '\r') {
        unnamed += '\n';
    }
    std::string text = unnamed + named;
    // Leading line breaks are removed, so "\n\n[user]\n" becomes "[user]\n".
    text.erase(0, text.find_first_not_of("\r\n"));
    return text;
}

// Unicode mode and spacing are set before any check, so an object whose file is missing still
// saves as UTF-8 with spaces around "=". A missing or unreadable file returns false and leaves the
// object empty.
bool LoadIni(CSimpleIniA& ini, std::u16string_view path) {
    ini.SetUnicode(true);
    ini.SetSpaces(true);
    if (!FileExists(path)) {
        return false;
    }
    std::ifstream in(ToFsPath(path), std::ios::binary);
    if (!in) {
        return false;
    }
    const std::string raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return false;
    }
    const std::string text = RepairIniText(raw);
    // LoadData returns an SI_Error, where negative values are failures.
    return ini.LoadData(text.data(), text.size()) >= 0;
}

// Both settings files may hold the remembered password, so they are private to the user.
void SaveIni(CSimpleIniA& ini, std::u16string_view path) {
    std::string bytes;
    // The true argument asks SimpleIni for a UTF-8 signature, the byte-order mark that
    // RepairIniText strips again on the next load. A failed serialisation writes nothing.
    if (ini.Save(bytes, true) < 0) {
        return;
    }
    // Commit is called only after Open and Write have both succeeded.
    AtomicFileWriter writer(ToFsPath(path), 0600);
    if (writer.Open() && writer.Write(bytes.data(), bytes.size())) {
        writer.Commit();
    }
}

} // namespace

ConfigManager& ConfigManager::GetInstance() {
    static ConfigManager manager;
    return manager;
}

ConfigManager::ConfigManager() {
    Construct();
}

// Resets every owned part to its start state; ResetForTest runs it again. In the built-in table,
// level 1 gives 50 ms focus, 50 ms click, 200 ms paste and 100 ms message pauses. Both fallback
// profiles point at that table, which this object owns.
void ConfigManager::Construct() {
    m_profiles.clear();
    m_appPauses.clear();
    m_lastLogin = std::make_unique<LastLoginConfig>();
    m_setting = std::make_unique<SystemSetting>();
    ClearUpdateDates();
    m_builtinPause = std::make_unique<PauseTable>();
    m_builtinPause->rows[PauseTable::kFocus] = {50, 50, 100, 400};
    m_builtinPause->rows[PauseTable::kClick] = {50, 50, 100, 400};
    m_builtinPause->rows[PauseTable::kPaste] = {100, 200, 400, 800};
    m_builtinPause->rows[PauseTable::kMsg] = {50, 100, 400, 800};
    // The file default table starts with no rows.
    m_fileDefaultPause = std::make_unique<PauseTable>();
    m_genericIm = std::make_unique<SupportIM>();
    m_genericIm->hook = 98;
    m_genericIm->sorb = true;
    m_genericIm->pauseTable = m_builtinPause.get();
    // The no-app profile has hook -1 and sorb false, while the generic one has hook 98 and sorb
    // true.
    m_noIm = std::make_unique<SupportIM>();
    m_noIm->hook = -1;
    m_noIm->sorb = false;
    m_noIm->pauseTable = m_builtinPause.get();
}

void ConfigManager::ResetForTest() {
    Construct();
}

void ConfigManager::ClearUpdateDates() {
    SystemSetting& s = *m_setting;
    s.publicupdatedate.clear();
    s.privateupdatedate.clear();
    s.groupupdatedate.clear();
    s.emoticonprivateupdatedate.clear();
    s.emoticonpublicupdatedate.clear();
    s.emoticongroupupdatedate.clear();
    s.cloudupdatedate.clear();
}

std::u16string ConfigManager::GetUserPath() const {
    // The account name comes from the service: it names a folder only through the sanitiser.
    return GlobalData::GetInstance().systemConf.GetUsersPath() + SanitizeFileName(GlobalData::GetInstance().account) +
           u"/";
}

std::u16string ConfigManager::GetUserConfPath() const {
    return GetUserPath() + std::u16string(kConfFileName);
}
std::u16string ConfigManager::GetUserDbPath() const {
    return GetUserPath() + std::u16string(kDbFileName);
}
std::u16string ConfigManager::GetUserOldDbPath() const {
    return GetUserPath() + std::u16string(kPlainDbFileName);
}
std::u16string ConfigManager::GetUserLocalFilePath() const {
    return GetUserPath() + std::u16string(kLocalFileListName);
}

// A missing or unreadable file leaves the record as it was. Otherwise every key that has a reader
// is read, missing keys included so that they take their defaults, and Validate then runs once
// over the whole record.
void ConfigManager::LoadLoginConfig() {
    try {
        CSimpleIniA ini;
        if (!LoadIni(ini, GetUserConfPath())) {
            return;
        }
        const std::string section(kIniSectionUser);
        for (const IniKey& key : AccountKeys()) {
            if (key.read) {
                key.read(*m_setting, ini.GetValue(section.c_str(), std::string(key.key).c_str(), nullptr));
            }
        }
        m_setting->Validate();
    } catch (const std::exception& e) {
        Logger::GetInstance().LogMsgException(e.what(), 0, 0, 0, "ConfigManager::LoadLoginConfig");
    } catch (...) {
        Logger::GetInstance().LogMsgException("Unknown exception", 0, 0, 0, "ConfigManager::LoadLoginConfig");
    }
}

void ConfigManager::SaveLoginConfig() {
    // Nothing is saved while the record has no account.
    if (m_setting->account.empty()) {
        return;
    }
    try {
        CSimpleIniA ini;
        // The existing file is loaded first so its other keys are kept; a missing file just starts
        // empty.
        LoadIni(ini, GetUserConfPath());
        const std::string section(kIniSectionUser);
        for (const IniKey& key : AccountKeys()) {
            // Every key is written, including the write-only userlist, because each table entry
            // has a writer.
            ini.SetValue(section.c_str(), std::string(key.key).c_str(), key.write(*m_setting).c_str());
        }
        CreateDirectories(GetUserPath());
        SaveIni(ini, GetUserConfPath());
    } catch (const std::exception& e) {
        Logger::GetInstance().LogMsgException(e.what(), 0, 0, 0, "ConfigManager::SaveLoginConfig");
    } catch (...) {
        Logger::GetInstance().LogMsgException("Unknown exception", 0, 0, 0, "ConfigManager::SaveLoginConfig");
    }
}

// The layout is saved first, through the optional callback, then the account file, then the shared
// file.
void ConfigManager::SaveAll() {
    if (m_layoutSaver) {
        m_layoutSaver();
    }
    SaveLoginConfig();
    SaveLastLoginConfig();
}

// Equal texts return at once. Otherwise both lists are split on commas and sorted, so order does
// not count ("3,1" equals "1,3"), and only a real difference is logged.
bool ConfigManager::IsGroupChanged() {
    const SystemSetting& s = *m_setting;
    if (s.currentDepartments == s.storedDepartments) {
        return false;
    }
    std::vector<std::u16string> current;
    std::vector<std::u16string> stored;
    SplitW(current, s.currentDepartments, u",", true, true);
    SplitW(stored, s.storedDepartments, u",", true, true);
    std::sort(current.begin(), current.end());
    std::sort(stored.begin(), stored.end());
    if (current == stored) {
        return false;
    }
    Logger::GetInstance().Info("group changed " + Utf16ToUtf8(s.storedDepartments) + " -> " +
                               Utf16ToUtf8(s.currentDepartments));
    return true;
}

// The shared file holds the remembered login in the user section and the DPI choice in the system
// section; adaptDpiSaved starts as the value read, and it is what SaveLastLoginConfig writes.
void ConfigManager::LoadLastLoginConfig() {
    try {
        CSimpleIniA ini;
        if (!LoadIni(ini, GlobalData::GetInstance().systemConf.GetConfPath())) {
            return;
        }
        ParseUserList(ini.GetValue(std::string(kIniSectionUser).c_str(), "userlist", ""));
        GlobalData& data = GlobalData::GetInstance();
        data.adaptDpi =
            ParseIniBool(ini.GetValue(std::string(kIniSectionSystem).c_str(), "adaptdpi", nullptr)).value_or(true);
        data.adaptDpiSaved = data.adaptDpi;
    } catch (const std::exception& e) {
        Logger::GetInstance().LogMsgException(e.what(), 0, 0, 0, "ConfigManager::LoadLastLoginConfig");
    } catch (...) {
        Logger::GetInstance().LogMsgException("Unknown exception", 0, 0, 0, "ConfigManager::LoadLastLoginConfig");
    }
}

void ConfigManager::SaveLastLoginConfig() {
    try {
        CSimpleIniA ini;
        const std::u16string path = GlobalData::GetInstance().systemConf.GetConfPath();
        LoadIni(ini, path);
        ini.SetValue(std::string(kIniSectionUser).c_str(), "userlist", Utf16ToUtf8(BuildUserList()).c_str());
        ini.SetValue(std::string(kIniSectionSystem).c_str(), "adaptdpi",
                     GlobalData::GetInstance().adaptDpiSaved ? "1" : "0");
        CreateDirectories(GetParentFolder(path));
        SaveIni(ini, path);
    } catch (const std::exception& e) {
        Logger::GetInstance().LogMsgException(e.what(), 0, 0, 0, "ConfigManager::SaveLastLoginConfig");
    } catch (...) {
        Logger::GetInstance().LogMsgException("Unknown exception", 0, 0, 0, "ConfigManager::SaveLastLoginConfig");
    }
}

// The raw text is always kept in entryText. Only the first CSV field is read, split at ':': the
// first part sets autologin, the second the lower-cased account, and a third part becomes the
// password and marks it as saved. With two parts the password is cleared; with fewer, only
// saveinfo is reset.
void ConfigManager::ParseUserList(std::string_view entry) {
    LastLoginConfig& login = *m_lastLogin;
    login.entryText = Utf8ToUtf16(entry);
    std::vector<std::string> fields;
    // Anything but exactly one CSV field leaves the login fields as they were.
    if (CsvSplitLine(fields, entry) != 1) {
        return;
    }
    std::vector<std::string> parts;
    SplitString(fields[0], ":", parts);
    login.saveinfo = false;
    if (parts.size() >= 2) {
        login.autologin = parts[0] == "1";
        login.account = ToLowerW(Utf8ToUtf16(parts[1]));
        login.password.clear();
    }
    if (parts.size() >= 3) {
        login.saveinfo = true;
        login.password = Utf8ToUtf16(parts[2]);
    }
}

// An empty account writes nothing. The password is appended only when autologin or saveinfo is on;
// with autologin off, saveinfo on, account "a" and password "p" the entry is "0::a::p".
std::u16string ConfigManager::BuildUserList() const {
    const LastLoginConfig& login = *m_lastLogin;
    if (login.account.empty()) {
        return {};
    }
    std::u16string entry = (login.autologin ? u"1" : u"0") + std::u16string(u"::") + login.account;
    if (login.autologin || login.saveinfo) {
        entry += u"::" + login.password;
    }
    return entry;
}
