/*
 * Path and file helpers over std::filesystem for paths held as UTF-16 text. Every filesystem query
 * first converts the path through ToFsPath, which turns backslashes into slashes and encodes the
 * text as UTF-8. Each query passes an error_code, so a filesystem failure becomes false or -1
 * rather than an exception. The name helpers work on the text alone: they split at the last
 * separator or dot, build sanitized and cache names, and add or strip the thumbnail prefix. Type
 * checks compare a trimmed, lower-cased extension against fixed tables, and the two readers stream
 * a file through a FILE handle that FilePtr closes on every return.
 */
#include "foundation/FileUtils.h"

#include "foundation/Constants.h"
#include "foundation/Digest.h"
#include "foundation/TextUtils.h"

#include <array>
#include <cstdio>
#include <memory>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool IsSeparator(char16_t c) {
    return c == u'\\' || c == u'/';
}

size_t LastSeparator(std::u16string_view path) {
    return path.find_last_of(u"\\/");
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Returns a null FilePtr when fopen fails, and each caller tests for that before reading.
FilePtr OpenRead(const fs::path& path) {
    return FilePtr(std::fopen(path.c_str(), "rb"));
}

// The extension is converted to UTF-8, trimmed of spaces and lower-cased before an exact match, so
// " PNG " matches "png"; an empty key never matches.
bool ExtInTable(std::u16string_view ext, std::initializer_list<std::string_view> table) {
    const std::string key = ToLowerA(TrimString(Utf16ToUtf8(ext), " "));
    if (key.empty()) {
        return false;
    }
    for (const std::string_view entry : table) {
        if (key == entry) {
            return true;
        }
    }
    return false;
}

} // namespace

// Every backslash becomes a slash, so "C:\a\b.txt" yields the path "C:/a/b.txt".
fs::path ToFsPath(std::u16string_view path) {
    std::u16string native(path);
    for (char16_t& c : native) {
        if (c == u'\\') {
            c = u'/';
        }
    }
    return fs::path(Utf16ToUtf8(native));
}

std::u16string FromFsPath(const fs::path& path) {
    return Utf8ToUtf16(path.string());
}

bool PathExists(std::u16string_view path) {
    if (path.empty()) {
        return false;
    }
    std::error_code ec;
    return fs::exists(ToFsPath(path), ec);
}

bool FileExists(std::u16string_view path) {
    return PathExists(path);
}

bool FolderExists(std::u16string_view folder) {
    if (folder.empty()) {
        return false;
    }
    std::error_code ec;
    return fs::is_directory(ToFsPath(folder), ec);
}

// Folders and other non-regular entries give -1, just as missing paths do, so FileNotEmpty is
// false for them.
int64_t GetFileSize64(std::u16string_view path) {
    if (path.empty()) {
        return -1;
    }
    std::error_code ec;
    const fs::path native = ToFsPath(path);
    if (!fs::is_regular_file(native, ec)) {
        return -1;
    }
    const auto size = fs::file_size(native, ec);
    return ec ? -1 : static_cast<int64_t>(size);
}

bool FileNotEmpty(std::u16string_view path) {
    return GetFileSize64(path) > 0;
}

// The limits are 5 and 52,428,800 bytes (50 × 1,048,576), and both end values count as in range.
bool IsFileSizeOutOfRange(int64_t size) {
    return size < 5 || size > 52'428'800;
}

// Thresholds are powers of 1024, and each unit above bytes is shown with one decimal: 1023 gives
// "1023 B" and 1536 gives "1.5 KB".
std::u16string FormatFileSize(int64_t size) {
    char text[64];
    if (size < 1024) {
        std::snprintf(text, sizeof text, "%lld B", static_cast<long long>(size));
    } else if (size < 1'048'576) {
        std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(size) / 1024.0);
    } else if (size < 1'073'741'824) {
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(size) / 1'048'576.0);
    } else {
        std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(size) / 1'073'741'824.0);
    }
    return AsciiToUtf16(text);
}

// Takes the text after the last dot, so "a.tar.gz" gives "gz"; a path with no dot gives an empty
// string.
std::u16string GetFileExt(std::u16string_view path) {
    const size_t dot = path.rfind(u'.');
    return dot == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(dot + 1));
}

// Cuts at the last backslash, and uses a slash only when the path has no backslash at all.
std::u16string GetFileName(std::u16string_view path) {
    size_t pos = path.rfind(u'\\');
    if (pos == std::u16string_view::npos) {
        pos = path.rfind(u'/');
    }
    return std::u16string(pos == std::u16string_view::npos ? path : path.substr(pos + 1));
}

std::u16string GetFileBaseName(std::u16string_view path) {
    std::u16string name = GetFileName(path);
    if (const size_t dot = name.rfind(u'.'); dot != std::u16string::npos) {
        name.erase(dot);
    }
    return name;
}

// The result keeps its trailing separator, so "C:\a\b.txt" gives "C:\a\"; a bare name gives an
// empty string.
std::u16string GetParentFolder(std::u16string_view path) {
    const size_t pos = LastSeparator(path);
    return pos == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(0, pos + 1));
}

// Splits on either separator, takes the text before a colon as the drive, and lets each ".." drop
// the last kept part (or nothing at the top). For example, "C:\a\x\..\b" keeps a, then x, then
// pops x on "..", then keeps b, and is rebuilt as "C:\a\b".
std::u16string NormalizePath(std::u16string_view path) {
    std::vector<std::u16string> parts;
    std::u16string drive;
    bool hasDrive = false;
    std::u16string current;
    auto endPart = [&] {
        if (current.empty()) {
            return;
        }
        if (current == u"..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else {
            parts.push_back(current);
        }
        current.clear();
    };
    for (const char16_t c : path) {
        if (IsSeparator(c)) {
            endPart();
        } else if (c == u':') {
            drive = current;
            hasDrive = true;
            current.clear();
        } else {
            current += c;
        }
    }
    endPart();
    std::u16string result;
    if (hasDrive) {
        result = drive + u":";
    }
    for (const std::u16string& part : parts) {
        result += u"\\" + part;
    }
    // The rebuilt path is returned only if it exists; otherwise the input comes back unchanged.
    return PathExists(result) ? result : std::u16string(path);
}

std::u16string SanitizeFileName(std::u16string_view name) {
    std::u16string out;
    out.reserve(name.size());
    for (const char16_t c : name) {
        // Separators, the other reserved punctuation and control characters below 0x20 are each
        // replaced by one '_', so the length in characters is kept.
        const bool forbidden = c == u'\\' || c == u'/' || c == u':' || c == u'*' || c == u'?' || c == u'"' ||
                               c == u'<' || c == u'>' || c == u'|' || c < 0x20;
        out += forbidden ? u'_' : c;
    }
    // A name of dots alone would name this folder or its parent.
    if (out.find_first_not_of(u'.') == std::u16string::npos) {
        out.assign(out.size(), u'_');
    }
    // Linux allows 255 bytes per name; keep the extension when the stem has to be cut.
    constexpr size_t kMaxBytes = 240;
    // The limit counts UTF-8 bytes, so 80 CJK characters (240 bytes) still fit while 81 do not.
    if (Utf16ToUtf8(out).size() > kMaxBytes) {
        const size_t dot = out.rfind(u'.');
        // The extension is kept only when the dot and what follows take at most 17 UTF-16 units;
        // otherwise the whole name is treated as stem and cut.
        std::u16string ext = (dot != std::u16string::npos && out.size() - dot <= 17) ? out.substr(dot) : u"";
        std::u16string stem = out.substr(0, out.size() - ext.size());
        while (!stem.empty() && Utf16ToUtf8(stem + ext).size() > kMaxBytes) {
            stem.pop_back();
            // When the dropped unit was a low surrogate, its high surrogate is dropped too, so a
            // surrogate pair is never split.
            if (!stem.empty() && stem.back() >= 0xD800 && stem.back() <= 0xDBFF) {
                stem.pop_back();
            }
        }
        out = stem + ext;
    }
    return out;
}

bool IsCloudFilePath(std::u16string_view path) {
    return path.starts_with(kCloudFileFolder);
}

// An empty digest gives an empty name, which callers have to check for.
std::u16string MakeCacheFileName(std::u16string_view source) {
    const std::u16string digest = Md5Name(source);
    if (digest.empty()) {
        return {};
    }
    std::u16string ext = GetFileExt(source);
    // Names from outside must not leave their folder: an extension that could carry a path, or is
    // no extension at all (a URL query), falls back to "dat".
    const bool unsafe = ext.size() > 16 ||
                        ext.find_first_of(std::u16string_view(u"/\\:\0", 4)) != std::u16string::npos ||
                        ext.find(u"..") != std::u16string::npos;
    if (ext.empty() || unsafe) {
        ext = u"dat";
    }
    return digest + u"." + ext;
}

bool IsThumbnailFile(std::u16string_view path) {
    return GetFileName(path).starts_with(kThumbnailPrefix);
}

// Inserts kThumbnailPrefix before the file name. A path with no separator, or whose name already
// has the prefix, comes back unchanged, so calling this twice adds the prefix only once.
std::u16string GetThumbnailPath(std::u16string_view path) {
    const size_t pos = LastSeparator(path);
    if (pos == std::u16string_view::npos || path.substr(pos + 1).starts_with(kThumbnailPrefix)) {
        return std::u16string(path);
    }
    return std::u16string(path.substr(0, pos + 1)) + std::u16string(kThumbnailPrefix) +
           std::u16string(path.substr(pos + 1));
}

// Undoes GetThumbnailPath by removing the prefix right after the last separator; any other path
// comes back unchanged.
std::u16string StripThumbnailPrefix(std::u16string_view path) {
    const size_t pos = LastSeparator(path);
    if (pos == std::u16string_view::npos || !path.substr(pos + 1).starts_with(kThumbnailPrefix)) {
        return std::u16string(path);
    }
    return std::u16string(path.substr(0, pos + 1)) + std::u16string(path.substr(pos + 1 + kThumbnailPrefix.size()));
}

bool IsVideoFile(std::u16string_view path) {
    return ExtInTable(GetFileExt(path), {"mp4", "webm", "avi", "mkv", "flv", "mov", "mpg", "mpeg", "3gp", "vob"});
}

bool IsImageExt(std::u16string_view ext) {
    return ExtInTable(ext, {"jpg", "png", "jpeg", "bmp", "gif", "jfif"});
}

bool IsImageFile(std::u16string_view path) {
    return IsImageExt(GetFileExt(path));
}

bool IsGifFile(std::u16string_view path) {
    // Case-sensitive on purpose: only "gif" counts as animated.
    return TrimW(GetFileExt(path), u" ") == u"gif";
}

// An existing folder returns true at once; otherwise success requires both no error and the folder
// being present afterwards.
bool CreateDirectories(std::u16string_view folder) {
    if (folder.empty()) {
        return false;
    }
    std::error_code ec;
    const fs::path native = ToFsPath(folder);
    if (fs::is_directory(native, ec)) {
        return true;
    }
    fs::create_directories(native, ec);
    return !ec && fs::is_directory(native, ec);
}

// Reads the raw bytes in 64 KiB pieces until fread returns nothing, then copies them with only
// CR-LF pairs collapsed, so a lone CR is kept. Everything after the first Ctrl-Z (0x1A) is
// dropped.
std::string ReadFileToString(std::u16string_view path) {
    FilePtr file = OpenRead(ToFsPath(path));
    if (!file) {
        return {};
    }
    std::string raw;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        raw.append(buffer, n);
    }
    std::string text;
    text.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\x1A') {
            break;
        }
        if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') {
            continue;
        }
        text += c;
    }
    return text;
}

// Unlike the other helpers, the path is used as UTF-8 exactly as given, with no separator
// conversion.
std::string GetFileMd5(std::string_view utf8Path) {
    FilePtr file = OpenRead(fs::path(std::string(utf8Path)));
    if (!file) {
        return {};
    }
    MD5 md5;
    std::vector<char> buffer(65536);
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0) {
        md5.Update(buffer.data(), n);
    }
    // A read error after partial hashing returns an empty string rather than a digest of part of
    // the file.
    if (std::ferror(file.get())) {
        return {};
    }
    return md5.HexDigest();
}
