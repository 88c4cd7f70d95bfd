#include "platform/desktop/ProcessInfo.h"

#include "platform/win/QtText.h"

#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> SplitAtNul(const std::string& bytes) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\0', start);
        if (end == std::string::npos) {
            end = bytes.size();
        }
        parts.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool EndsWithExe(std::string_view text) {
    if (text.size() < 4) {
        return false;
    }
    std::string tail(text.substr(text.size() - 4));
    for (char& c : tail) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return tail == ".exe";
}

bool HasDrive(std::string_view path) {
    return path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
           path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

std::string EnvironValue(const std::vector<std::string>& environ, std::string_view name) {
    for (const std::string& entry : environ) {
        if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=') {
            return entry.substr(name.size() + 1);
        }
    }
    return {};
}

// "C:\Program Files\x.exe" inside the prefix: dosdevices holds one link per drive.
fs::path FileInPrefix(const fs::path& processDir, std::string_view windowsPath) {
    const std::vector<std::string> environ = SplitAtNul(ReadWhole(processDir / "environ"));
    fs::path prefix = EnvironValue(environ, "WINEPREFIX");
    if (prefix.empty()) {
        const std::string home = EnvironValue(environ, "HOME");
        if (home.empty()) {
            return {};
        }
        prefix = fs::path(home) / ".wine";
    }
    std::string drive(1, static_cast<char>(windowsPath[0] | 0x20));
    drive += ':';
    std::string rest(windowsPath.substr(3));
    for (char& c : rest) {
        if (c == '\\') {
            c = '/';
        }
    }
    fs::path file = prefix / "dosdevices" / drive / rest;
    std::error_code ec;
    return fs::is_regular_file(file, ec) ? file : fs::path();
}

} // namespace

bool IsWineLoaderName(std::string_view name) {
    return name == "wine" || name == "wine64" || name == "wine-preloader" || name == "wine64-preloader";
}

ProcessProgram ReadProcessProgram(uint32_t pid, const fs::path& procRoot) {
    ProcessProgram program;
    if (pid == 0) {
        return program;
    }
    const fs::path processDir = procRoot / std::to_string(pid);
    std::error_code ec;
    fs::path exe = fs::read_symlink(processDir / "exe", ec);
    if (ec) {
        return program;
    }
    std::string exeText = exe.string();
    constexpr std::string_view kDeleted = " (deleted)";
    if (exeText.ends_with(kDeleted)) {
        exeText.resize(exeText.size() - kDeleted.size());
        exe = exeText;
    }
    if (!IsWineLoaderName(exe.filename().string())) {
        program.path = FromQString(QString::fromStdString(exeText));
        program.file = exe;
        return program;
    }
    program.wine = true;
    program.path = FromQString(QString::fromStdString(exeText));
    // Wine puts the Windows program's own path where its command line starts; older loaders keep
    // it as an argument.
    for (const std::string& arg : SplitAtNul(ReadWhole(processDir / "cmdline"))) {
        if (!EndsWithExe(arg)) {
            continue;
        }
        program.path = FromQString(QString::fromStdString(arg));
        if (HasDrive(arg)) {
            program.file = FileInPrefix(processDir, arg);
        } else {
            fs::path file = arg;
            if (file.is_relative()) {
                const fs::path cwd = fs::read_symlink(processDir / "cwd", ec);
                file = ec ? fs::path() : cwd / file;
            }
            program.file = !file.empty() && fs::is_regular_file(file, ec) ? file : fs::path();
        }
        break;
    }
    return program;
}
