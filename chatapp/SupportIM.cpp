/*
 * Matches a window to the chat-app profile that describes it and holds helpers that operate on
 * profiles. FindSupportIMForWindow gathers the window's process name, class, class instance and
 * title into an ImWindowInfo. MatchSupportIM walks the configured profiles with exe, description,
 * class and title filters. Dialogs and ignored titles are then sent to the no-IM profile.
 * MatchPattern is the shared title and class test, and its regex form compiles each pattern once
 * into a process-wide cache. The parse functions turn a profile's comma-separated text fields into
 * lists and offset arrays.
 */
#include "chatapp/SupportIM.h"

#include "data/ConfigManager.h"
#include "foundation/Constants.h"
#include "foundation/FileUtils.h"
#include "foundation/FileVersionInfo.h"
#include "foundation/Logger.h"
#include "foundation/SystemUtils.h"
#include "foundation/TextUtils.h"
#include "platform/desktop/Desktop.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <regex>

int PauseTable::Get(Row row, int level, const PauseTable& fallback) const {
    // A level outside 0..3 is treated as 1. If the profile's row is too short for the level, the
    // fallback table's row is used, and 0 if that is short too. For example, level 7 with
    // rows[row]={100} reads fallback.rows[row][1].
    if (level < 0 || level > 3) {
        level = 1;
    }
    const auto& values = rows[row];
    if (static_cast<size_t>(level) < values.size()) {
        return values[static_cast<size_t>(level)];
    }
    const auto& backup = fallback.rows[row];
    return static_cast<size_t>(level) < backup.size() ? backup[static_cast<size_t>(level)] : 0;
}

bool PauseTable::Empty() const {
    for (const auto& row : rows) {
        if (!row.empty()) {
            return false;
        }
    }
    return true;
}

std::u16string SupportIM::ToString() const {
    return u"{ id: " + id + u", hook: " + AsciiToUtf16(std::to_string(hook)) + u", sorb: " + (sorb ? u"1" : u"0") +
           u", name: " + name + u", exe: " + exe + u", desc: " + desc + u", class: " + classPattern + u", title: " +
           title + u" }";
}

// Exact entries are compared first, and an empty title can match only an exact empty entry.
// Fragments are searched only in non-empty titles.
bool SupportIM::IsIgnoredTitle(std::u16string_view windowTitle) const {
    if (ignoreMatch.empty() && ignoreFuzzy.empty()) {
        return false;
    }
    for (const auto& exact : ignoreMatch) {
        if (windowTitle == exact) {
            return true;
        }
    }
    if (!windowTitle.empty()) {
        for (const auto& fragment : ignoreFuzzy) {
            if (windowTitle.find(fragment) != std::u16string_view::npos) {
                return true;
            }
        }
    }
    return false;
}

namespace {

std::wstring ToWide(std::u16string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A high surrogate followed by a low one is combined into one code point, e.g. D83D DE00
        // gives 0x1F600. A lone surrogate is copied unchanged.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        out += static_cast<wchar_t>(c);
    }
    return out;
}

// Patterns come from the table and never change after it is loaded, so each is compiled once.
const std::wregex* CompiledPattern(std::u16string_view pattern) {
    static std::mutex lock;
    // A pattern that fails to compile is cached as an empty optional, so it is logged once and
    // later returns null at once. Map entries are never erased and std::map nodes do not move, so
    // returned pointers stay valid.
    static std::map<std::u16string, std::optional<std::wregex>, std::less<>> cache;
    std::lock_guard guard(lock);
    auto it = cache.find(pattern);
    if (it == cache.end()) {
        std::optional<std::wregex> compiled;
        try {
            compiled.emplace(ToWide(pattern), std::regex::ECMAScript);
        } catch (const std::regex_error& e) {
            Logger::GetInstance().Warn("invalid window pattern " + Utf16ToUtf8(pattern) + ": " + e.what());
        }
        it = cache.emplace(std::u16string(pattern), std::move(compiled)).first;
    }
    // The regex itself is used after the lock is released; only the lookup and insertion are
    // locked.
    return it->second ? &*it->second : nullptr;
}

} // namespace

bool MatchPattern(std::u16string_view pattern, std::u16string_view text, int kind) {
    if (pattern.empty()) {
        return false;
    }
    // An exact match succeeds for every kind, the unknown ones included. An empty pattern never
    // matches.
    if (text == pattern) {
        return true;
    }
    switch (kind) {
    // Kind 1 requires the regex to match the whole text, not a part of it. Kinds 2, 3 and 4 are
    // substring, prefix and suffix tests.
    case 1: {
        const std::wregex* re = CompiledPattern(pattern);
        if (!re) {
            return false;
        }
        try {
            return std::regex_match(ToWide(text), *re);
        } catch (const std::regex_error&) {
            return false; // too complex for the matcher: no match rather than a crash
        }
    }
    case 2:
        return text.size() >= pattern.size() && text.find(pattern) != std::u16string_view::npos;
    case 3:
        return text.size() >= pattern.size() && text.starts_with(pattern);
    case 4:
        return text.size() >= pattern.size() && text.ends_with(pattern);
    default:
        return false;
    }
}

void ParseSupportImLists(SupportIM& profile) {
    profile.exeList.clear();
    profile.descList.clear();
    // Each exe entry is lowercased and given ".exe" unless it already ends with it, e.g. "QQ"
    // becomes "qq.exe" and "WeChat.EXE" becomes "wechat.exe". This matches the lowercased name
    // built in FindSupportIMForWindow. Description entries are kept as written.
    SplitW(profile.exeList, profile.exe, u",", true, false);
    for (std::u16string& name : profile.exeList) {
        name = ToLowerW(name);
        if (name.size() < 4 || !name.ends_with(u".exe")) {
            name += u".exe";
        }
    }
    SplitW(profile.descList, profile.desc, u",", true, false);
}

namespace {

template <size_t N> void ParseOffsets(const std::string& text, std::array<int, N>& offsets) {
    // Missing positions stay 0, non-numeric pieces give 0 through atoi, and pieces beyond N are
    // ignored. With N=2, "12,-5,9" gives {12,-5} and "7" gives {7,0}.
    offsets.fill(0);
    std::vector<std::string> pieces;
    SplitString(text, ",", pieces);
    for (size_t i = 0; i < N && i < pieces.size(); ++i) {
        offsets[i] = std::atoi(pieces[i].c_str());
    }
}

} // namespace

void ParseSupportImOffsets(SupportIM& profile) {
    ParseOffsets(profile.offsetf, profile.faqOffset);
    ParseOffsets(profile.offsetm, profile.miniOffset);
    ParseOffsets(profile.offsetc, profile.clickOffset);
}

namespace {

// The open, choose and save dialogs chat apps show; the system never docks beside them.
constexpr std::array<std::u16string_view, 6> kFileDialogTitles = {
    u"打开", u"请选择", u"选择文件夹", u"选择文件/文件夹", u"另存为...", u"保存"};
constexpr std::u16string_view kDialogClass = u"#32770";

bool ListHolds(const std::vector<std::u16string>& list, std::u16string_view value) {
    for (const std::u16string& entry : list) {
        // An empty list entry never matches, even an empty value.
        if (!entry.empty() && entry == value) {
            return true;
        }
    }
    return false;
}

bool ClassAccepted(const SupportIM& profile, const ImWindowInfo& info) {
    // A profile without a class pattern accepts every window. So does a window with neither a
    // class name nor an instance. Otherwise either of the two may match, using the profile's
    // cstyle.
    if (profile.classPattern.empty() || (info.className.empty() && info.classInstance.empty())) {
        return true;
    }
    for (const std::u16string* part : {&info.className, &info.classInstance}) {
        if (!part->empty() && MatchPattern(profile.classPattern, *part, profile.cstyle)) {
            return true;
        }
    }
    return false;
}

} // namespace

SupportIM& MatchSupportIM(const ImWindowInfo& info) {
    ConfigManager& config = ConfigManager::GetInstance();
    // Profiles are tried in the configured order and the first that passes all four filters is
    // returned. Each filter is skipped when the window's value or the profile's value is empty, so
    // a profile with no filters matches any window. If none passes, the no-IM profile is returned.
    for (const std::unique_ptr<SupportIM>& profile : config.GetProfiles()) {
        if (!info.exe.empty() && !profile->exeList.empty() && !ListHolds(profile->exeList, info.exe)) {
            continue;
        }
        // The description is compared exactly with std::find, so an empty list entry can match
        // here, unlike the exe test.
        if (!info.desc.empty() && !profile->descList.empty() &&
            std::find(profile->descList.begin(), profile->descList.end(), info.desc) == profile->descList.end()) {
            continue;
        }
        if (!ClassAccepted(*profile, info)) {
            continue;
        }
        if (!info.title.empty() && !profile->title.empty() &&
            !MatchPattern(profile->title, info.title, profile->tstyle)) {
            continue;
        }
        return *profile;
    }
    return config.GetNoIm();
}

std::unique_ptr<FollowEntry> FindSupportIMForWindow(HWND hwnd) {
    ConfigManager& config = ConfigManager::GetInstance();
    const std::shared_ptr<Desktop> desktop = GetDesktop();
    const std::u16string path = GetProcessNameOfWindow(hwnd);
    const std::u16string baseName = GetFileBaseName(path);
    const ProcessProgram program = desktop->Program(hwnd);

    ImWindowInfo info;
    // Only the Windows program has a version block; native programs have no description.
    if (baseName == kAppAliWorkbench && program.wine && !program.file.empty()) {
        info.desc = GetFileDescription(FromFsPath(program.file));
    }
    info.className = GetClassNameOfWindow(hwnd);
    info.classInstance = desktop->ClassHint(hwnd).instance;
    info.title = GetWindowTextString(hwnd);

    // The entry is returned to the caller to own. topHwnd starts as the window itself, and paths
    // use the Wine style when the program runs under Wine.
    auto entry = std::make_unique<FollowEntry>();
    entry->hwnd = hwnd;
    entry->topHwnd = hwnd;
    entry->pathStyle = program.wine ? FormatPathStyle::Wine : FormatPathStyle::Native;
    // With nothing known about the window, no profile is tried and the no-IM profile is used.
    if (path.empty() && baseName.empty() && info.className.empty() && info.classInstance.empty() &&
        info.title.empty()) {
        entry->app = &config.GetNoIm();
        return entry;
    }
    // The exe name is rebuilt from the base name plus the suffix and lowercased, to compare with
    // the lowercased exeList.
    info.exe = ToLowerW(baseName + std::u16string(kExeSuffix));
    SupportIM* app = &MatchSupportIM(info);

    // A dialog is recognised by the standard dialog class on either the class name or the
    // instance, or by the desktop's own test. Only dialogs whose title exactly matches one of the
    // file dialog titles are dropped.
    const bool dialog = info.className == kDialogClass || info.classInstance == kDialogClass || desktop->IsDialog(hwnd);
    const bool fileDialog =
        dialog && std::find(kFileDialogTitles.begin(), kFileDialogTitles.end(), info.title) != kFileDialogTitles.end();
    if (fileDialog || (app != &config.GetNoIm() && app->IsIgnoredTitle(info.title))) {
        app = &config.GetNoIm();
    }
    entry->app = app;
    if (app->id == kAppWeChat || app->id == kAppWeixin) {
        // For the two WeChat ids, panels dock to the root ancestor window. If GetAncestor returns
        // null, topHwnd stays the window itself.
        if (const HWND root = GetAncestor(hwnd, GA_ROOT)) {
            entry->topHwnd = root;
        }
    }
    return entry;
}
