/*
 * Provides Windows-style system helpers from Linux sources. Window facts come from the desktop
 * window service, the program path from /proc/self/exe, the system text from os-release and uname,
 * and the hardware address from the network class folder. Auto-run is an XDG autostart desktop
 * entry: GetAutoRunEntryPath locates it, SetAutoRun writes or removes it, and IsAutoRunEnabled
 * compares its Exec line with ExecValueFor's text for the running program. Writer and checker must
 * therefore build that text identically.
 */
#include "foundation/SystemUtils.h"

#include "foundation/AtomicFile.h"
#include "foundation/Constants.h"
#include "foundation/DateTime.h"
#include "foundation/FileUtils.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "foundation/UiTexts.h"
#include "platform/desktop/DesktopWindows.h"
#include "platform/win/Shell.h"
#include "platform/win/WinTime.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxClassName = 127;
constexpr int kLoopbackType = 772;      // ARPHRD_LOOPBACK
constexpr unsigned kLoopbackFlag = 0x8; // IFF_LOOPBACK

std::string HandleText(HWND hwnd) {
    char text[32];
    // Formats the handle's numeric value in lower-case hex, e.g. "0x3a00007", for the log lines.
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hwnd)));
    return text;
}

// Only the first line is read, trimmed of blanks and line ends; a missing file gives an empty
// text.
std::string FirstLine(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return TrimString(line, " \t\r\n");
}

std::optional<long long> ReadNumber(const fs::path& path, int base) {
    const std::string text = FirstLine(path);
    if (text.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, base);
    // The whole trimmed text must be a number: "1", or "0x1003" in base 16 (strtoll accepts the 0x
    // prefix), passes, while "12abc" or an empty file gives nullopt.
    if (end == text.c_str() || *end != '\0') {
        return std::nullopt;
    }
    return value;
}

// "aa:bb:cc:dd:ee:ff" to 12 upper-case digits; nullopt for any other form and for all zeros.
std::optional<std::string> ParseHardwareAddress(const std::string& text) {
    unsigned bytes[6];
    char tail = 0;
    // Exactly six fields must match with nothing after: a trailing character lands in tail and
    // makes the count 7. %2x also accepts single digits, so the length check of 17 rejects forms
    // like "a:b:c:d:e:f".
    if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &bytes[0], &bytes[1], &bytes[2], &bytes[3], &bytes[4],
                    &bytes[5], &tail) != 6 ||
        text.size() != 17) {
        return std::nullopt;
    }
    if ((bytes[0] | bytes[1] | bytes[2] | bytes[3] | bytes[4] | bytes[5]) == 0) {
        return std::nullopt;
    }
    char out[13];
    // Example: "00:1a:2b:3c:4d:5e" becomes "001A2B3C4D5E".
    std::snprintf(out, sizeof out, "%02X%02X%02X%02X%02X%02X", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4],
                  bytes[5]);
    return std::string(out);
}

std::string Unquote(std::string_view value) {
    // Only a value wrapped in a matching pair of ' or " is unquoted; anything else comes back
    // unchanged.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        const char quote = value.front();
        value = value.substr(1, value.size() - 2);
        std::string out;
        for (size_t i = 0; i < value.size(); ++i) {
            // Inside double quotes a backslash makes the next character literal, so "a\"b" yields
            // a"b; single quotes keep every character as is.
            if (quote == '"' && value[i] == '\\' && i + 1 < value.size()) {
                ++i;
            }
            out += value[i];
        }
        return out;
    }
    return std::string(value);
}

fs::path ConfigHome() {
    // XDG_CONFIG_HOME counts only when it is an absolute path. Otherwise HOME/.config is used, and
    // with neither the result is an empty path, which the auto-run functions treat as failure.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        return fs::path(xdg);
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return fs::path(home) / ".config";
    }
    return {};
}

// The Exec value that starts program: one quoted argument (desktop entry quoting), then the
// file's own escaping of backslashes, and "%" doubled so no field code is read into it.
std::optional<std::string> ExecValueFor(const fs::path& program) {
    const std::string path = program.string();
    if (path.empty()) {
        return std::nullopt;
    }
    std::string quoted = "\"";
    for (const char c : path) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return std::nullopt; // no line breaks or controls in a desktop entry value
        }
        // First layer: characters special inside a quoted Exec argument get a backslash.
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    quoted += '"';
    std::string value;
    // Second layer: each backslash is doubled for the file's string escaping, and each % is
    // doubled. For /opt/x$y/50%app the stored value is "/opt/x\\$y/50%%app", with its quotes.
    for (const char c : quoted) {
        if (c == '\\') {
            value += "\\\\";
        } else if (c == '%') {
            value += "%%";
        } else {
            value += c;
        }
    }
    return value;
}

bool LooksLikeUrl(std::u16string_view text) {
    // Text containing "://" or starting with "mailto:" is passed on unchanged as a URL; anything
    // else is converted as a local path.
    return text.find(u"://") != std::u16string_view::npos || text.starts_with(u"mailto:");
}

std::string NativeArgument(std::u16string_view path) {
    return ToFsPath(path).string();
}

} // namespace

std::u16string GetClassNameOfWindow(HWND hwnd) {
    if (!hwnd) {
        return {};
    }
    std::u16string name = GetDesktopWindows()->ClassName(hwnd);
    // Names longer than 127 characters are cut to that length.
    if (name.size() > kMaxClassName) {
        name.resize(kMaxClassName);
    }
    return name;
}

std::u16string GetWindowTextString(HWND hwnd) {
    if (!hwnd) {
        return {};
    }
    return GetDesktopWindows()->Title(hwnd);
}

bool IsOwnProcessWindow(HWND hwnd) {
    if (!hwnd) {
        return false;
    }
    // Handles this process created itself are recognised first. Otherwise the owner's process id
    // decides, and an unknown id (0) never counts as own.
    if (IsOwnWindowHandle(hwnd)) {
        return true;
    }
    const uint32_t pid = GetDesktopWindows()->ProcessId(hwnd);
    return pid != 0 && pid == static_cast<uint32_t>(::getpid());
}

std::u16string GetProcessNameOfWindow(HWND hwnd) {
    Logger& log = Logger::GetInstance();
    const auto desktop = GetDesktopWindows();
    // A null handle is not queried; it takes the pid-0 path, is logged as a warning and gives an
    // empty name.
    const uint32_t pid = hwnd ? desktop->ProcessId(hwnd) : 0;
    const std::string prefix = "hwnd " + HandleText(hwnd);
    const std::string pidLine = prefix + " GetWindowThreadProcessId process id " + std::to_string(pid);
    if (pid == 0) {
        log.Warn(pidLine);
        return {};
    }
    log.Info(pidLine);
    std::u16string name = desktop->ProgramPath(hwnd);
    const std::string nameLine = prefix + " GetModuleFileNameEx process name " + Utf16ToUtf8(name);
    if (name.empty()) {
        log.Warn(nameLine);
    } else {
        log.Info(nameLine);
    }
    return name;
}

fs::path GetProgramFilePath() {
    std::error_code ec;
    // On error the path is empty, which GetModuleFolder turns into an empty folder and
    // ExecValueFor into nullopt.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe;
}

std::u16string GetModuleFolder() {
    const fs::path exe = GetProgramFilePath();
    if (exe.empty() || !exe.has_parent_path()) {
        return {};
    }
    std::u16string folder = FromFsPath(exe.parent_path());
    if (folder.empty() || folder.back() != u'/') {
        folder += u'/';
    }
    return folder;
}

std::string GetLocalTimeText() {
    return FormatDateTime(GetLocalTime());
}

std::u16string GetTickText() {
    // The monotonic clock counts from boot, as the tick count did.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    // Milliseconds are cut to 32 bits, so the text wraps to 0 after about 49.7 days of uptime.
    return AsciiToUtf16(std::to_string(static_cast<uint32_t>(ms.count())));
}

std::u16string GetWindowsBuildText(uint32_t build) {
    std::string text = "Win BuildNumer " + std::to_string(build);
    auto release = [&](const char* family, const char* version) {
        text += family;
        text += version;
        text += "]";
    };
    // Known builds get their release tag: 22621 gives "Win BuildNumer 22621 [Win11 22H2]".
    switch (build) {
    case 22621:
        release(" [Win11", " 22H2");
        break;
    case 22631:
        release(" [Win11", " 23H2");
        break;
    case 26100:
        release(" [Win11", " 24H2");
        break;
    case 19041:
        release(" [Win10", " 20H1");
        break;
    case 19042:
        release(" [Win10", " 20H2");
        break;
    case 19043:
        release(" [Win10", " 21H1");
        break;
    case 19044:
        release(" [Win10", " 21H2");
        break;
    case 19045:
        release(" [Win10", " 22H2");
        break;
    case 7601:
        release(" [Win7", " SP1");
        break;
    case 7600:
        release(" [Win7", "");
        break;
    default:
        // Other builds from 22000 up are tagged Win11, and builds from 10240 to 19045 Win10.
        // Anything else, e.g. 19500 or 9600, gets no tag.
        if (build >= 22000) {
            release(" [Win11", "");
        } else if (build >= 10240 && build <= 19045) {
            release(" [Win10", "");
        }
        break;
    }
    return AsciiToUtf16(text);
}

std::u16string BuildOsVersionText(std::string_view osRelease, std::string_view kernelRelease) {
    std::string pretty;
    std::string name;
    std::string version;
    std::vector<std::string> lines;
    SplitString(osRelease, "\n", lines);
    for (const std::string& line : lines) {
        const size_t eq = line.find('=');
        // The '=' test runs first, so front() is never read on an empty line. Comment lines are
        // skipped, and a repeated key overwrites the earlier value.
        if (eq == std::string::npos || line.front() == '#') {
            continue;
        }
        const std::string key = TrimString(line.substr(0, eq), " \t");
        // "\r" is trimmed before unquoting, so files with CRLF line ends parse the same.
        const std::string value = Unquote(TrimString(line.substr(eq + 1), " \t\r"));
        if (key == "PRETTY_NAME") {
            pretty = value;
        } else if (key == "NAME") {
            name = value;
        } else if (key == "VERSION_ID") {
            version = value;
        }
    }
    // PRETTY_NAME wins. Without it, NAME (or "Linux") plus VERSION_ID is used: NAME=Debian,
    // VERSION_ID="12" and kernel "6.1.0" give "Debian 12 [6.1.0]".
    std::string text = pretty;
    if (text.empty()) {
        text = name.empty() ? "Linux" : name;
        if (!version.empty()) {
            text += " " + version;
        }
    }
    const std::string kernel = TrimString(kernelRelease, " \t\r\n");
    if (!kernel.empty()) {
        text += " [" + kernel + "]";
    }
    return Utf8ToUtf16(text);
}

std::u16string GetOsVersionText(const fs::path& osReleasePath) {
    std::string content;
    {
        std::ifstream in(osReleasePath);
        std::string line;
        // A missing or unreadable file gives empty content, so the text falls back to "Linux" plus
        // the kernel release.
        while (std::getline(in, line)) {
            content += line + "\n";
        }
    }
    utsname info{};
    // A failing uname leaves the kernel empty, so no bracket is added.
    const std::string kernel = ::uname(&info) == 0 ? info.release : "";
    return BuildOsVersionText(content, kernel);
}

std::u16string GetMacAddress(const fs::path& sysClassNet) {
    std::error_code ec;
    fs::directory_iterator it(sysClassNet, ec);
    if (ec) {
        return {};
    }
    std::optional<long long> bestIndex;
    std::string best;
    for (const fs::directory_entry& entry : it) {
        const fs::path dir = entry.path();
        const auto type = ReadNumber(dir / "type", 10);
        const auto flags = ReadNumber(dir / "flags", 16);
        // An interface is skipped when either its type or its flags mark it as loopback; an
        // unreadable file alone does not skip it.
        if ((type && *type == kLoopbackType) || (flags && (*flags & kLoopbackFlag))) {
            continue;
        }
        const auto index = ReadNumber(dir / "ifindex", 10);
        const auto address = ParseHardwareAddress(FirstLine(dir / "address"));
        // Interfaces without a readable index or a valid, non-zero address are ignored.
        if (!index || !address) {
            continue;
        }
        // The lowest interface index wins, and on equal indexes the first one seen stays. The
        // result is empty when no interface qualifies.
        if (!bestIndex || *index < *bestIndex) {
            bestIndex = index;
            best = *address;
        }
    }
    return AsciiToUtf16(best);
}

bool ShellOpen(std::u16string_view path) {
    if (path.empty()) {
        return false;
    }
    const std::string target = LooksLikeUrl(path) ? Utf16ToUtf8(path) : NativeArgument(path);
    return ShellOpenTarget(target);
}

bool RunProgram(const std::vector<std::u16string>& argv) {
    if (argv.empty() || argv.front().empty()) {
        return false;
    }
    std::vector<std::string> args;
    args.reserve(argv.size());
    // Only the program is converted as a file path; the other arguments go out as UTF-8 text.
    args.push_back(NativeArgument(argv.front()));
    for (size_t i = 1; i < argv.size(); ++i) {
        args.push_back(Utf16ToUtf8(argv[i]));
    }
    if (StartProcess(args)) {
        return true;
    }
    // When the start fails, the program is handed to the shell opener as a fallback, but the
    // result stays false either way.
    ShellOpen(argv.front());
    return false;
}

fs::path GetAutoRunEntryPath() {
    const fs::path config = ConfigHome();
    if (config.empty()) {
        return {};
    }
    return config / "autostart" / (Utf16ToUtf8(kRunValueName) + ".desktop");
}

bool IsAutoRunEnabled() {
    const fs::path entry = GetAutoRunEntryPath();
    const auto expected = ExecValueFor(GetProgramFilePath());
    if (entry.empty() || !expected) {
        return false;
    }
    std::ifstream in(entry);
    if (!in) {
        return false;
    }
    bool inMainGroup = false;
    std::optional<std::string> exec;
    std::string line;
    while (std::getline(in, line)) {
        line = TrimString(line, " \t\r");
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            // Only keys in the [Desktop Entry] group count; any other group header switches
            // reading off until that group appears again.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const size_t eq = line.find('=');
        if (!inMainGroup || eq == std::string::npos) {
            continue;
        }
        const std::string key = TrimString(line.substr(0, eq), " \t");
        const std::string value = TrimString(line.substr(eq + 1), " \t");
        // An entry that is hidden or disables GNOME autostart counts as off at once, whatever its
        // Exec line says.
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false")) {
            return false;
        }
        if (key == "Exec") {
            exec = value;
        }
    }
    // The last Exec line wins and must equal ExecValueFor's text exactly, so an entry written for
    // another program path reads as disabled.
    return exec && *exec == *expected;
}

int SetAutoRun(bool on) {
    Logger& log = Logger::GetInstance();
    const fs::path entry = GetAutoRunEntryPath();
    if (entry.empty()) {
        log.Warn("fail to find the autostart folder for auto-run");
        return -1;
    }
    if (!on) {
        std::error_code ec;
        // Removing an absent entry is not an error: fs::remove then returns false without setting
        // ec, and the call still returns 1.
        const bool removed = fs::remove(entry, ec);
        if (ec) {
            log.Warn("fail to remove autostart entry for auto-run, error " + ec.message());
            return -1;
        }
        log.Info(removed ? "autostart entry removed" : "no autostart entry to remove");
        return 1;
    }
    const auto exec = ExecValueFor(GetProgramFilePath());
    // No Exec value (program path unknown or holding control characters) or no autostart folder
    // fails before anything is written.
    if (!exec || !CreateDirectories(FromFsPath(entry.parent_path()))) {
        log.Warn("fail to open autostart folder for auto-run");
        return -1;
    }
    // X-GNOME-Autostart-enabled=true is written so IsAutoRunEnabled reads the entry as on.
    const std::string content = "[Desktop Entry]\nType=Application\nName=" + Utf16ToUtf8(kProductCaption) +
                                "\nExec=" + *exec + "\nX-GNOME-Autostart-enabled=true\n";
    AtomicFileWriter writer(entry);
    // Open, Write and Commit run in that order and stop at the first failure, which returns -1
    // after a warning.
    if (!writer.Open() || !writer.Write(content.data(), content.size()) || !writer.Commit()) {
        log.Warn("fail to write autostart entry for auto-run");
        return -1;
    }
    log.Info("autostart entry written");
    return 1;
}
