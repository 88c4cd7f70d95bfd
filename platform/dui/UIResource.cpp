/*
 * Loads skin resources from a folder, or from a zip held in memory, through one process-wide
 * instance. The archive is unpacked in full by minizip through in-memory stream callbacks, and
 * each entry is stored under its NormaliseResourceName key. Read and Exists use that map while an
 * archive is open and otherwise search the folder without regard to case. Names beginning with "/"
 * are read straight from the disk. SetFolder, a successful OpenArchive and CloseArchive each bump
 * the generation, so that image caches can tell they are stale.
 */
#include "platform/dui/UIResource.h"

#include "platform/win/PlatformLog.h"
#include "platform/win/QtText.h"

#include <minizip/ioapi.h>
#include <minizip/unzip.h>

#include <QFile>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// An entry larger than this is not a layout or an image of ours; refusing it keeps a damaged or
// hostile archive from exhausting memory.
constexpr uint64_t kMaxEntrySize = 64ull << 20;
// Cap on the sum of the uncompressed sizes of all file entries, checked before each entry is read.
constexpr uint64_t kMaxArchiveTotal = 256ull << 20;

// The zip bytes as minizip sees them. data is not owned, so the bytes must outlive the unz handle,
// which OpenArchive closes before it returns.
struct MemoryStream {
    const char* data = nullptr;
    uint64_t size = 0;
    uint64_t pos = 0;
};

// minizip's opaque pointer is the MemoryStream itself, so it becomes the stream passed to every
// other callback; the file name is ignored.
voidpf ZCALLBACK MemOpen(voidpf opaque, const void* /*filename*/, int /*mode*/) {
    return opaque;
}

uLong ZCALLBACK MemRead(voidpf /*opaque*/, voidpf stream, void* buf, uLong size) {
    auto* s = static_cast<MemoryStream*>(stream);
    // Reads are clipped to what is left, so a read at or past the end copies nothing and returns
    // 0.
    const uint64_t left = s->pos < s->size ? s->size - s->pos : 0;
    const uint64_t n = std::min<uint64_t>(left, size);
    std::memcpy(buf, s->data + s->pos, static_cast<size_t>(n));
    s->pos += n;
    return static_cast<uLong>(n);
}

uLong ZCALLBACK MemWrite(voidpf, voidpf, const void*, uLong) {
    return 0;
}

ZPOS64_T ZCALLBACK MemTell(voidpf /*opaque*/, voidpf stream) {
    return static_cast<MemoryStream*>(stream)->pos;
}

long ZCALLBACK MemSeek(voidpf /*opaque*/, voidpf stream, ZPOS64_T offset, int origin) {
    auto* s = static_cast<MemoryStream*>(stream);
    uint64_t base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
        base = 0;
        break;
    case ZLIB_FILEFUNC_SEEK_CUR:
        base = s->pos;
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        base = s->size;
        break;
    default:
        return -1;
    }
    // A target beyond the end is refused and pos is left unchanged.
    if (base + offset > s->size) {
        return -1;
    }
    s->pos = base + offset;
    return 0;
}

int ZCALLBACK MemClose(voidpf, voidpf) {
    return 0;
}

int ZCALLBACK MemError(voidpf, voidpf) {
    return 0;
}

std::optional<std::string> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only a stream error fails; an empty file gives an empty string.
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

// The folder's file for a relative name, matching each part without regard to case when the exact
// spelling is not there.
std::optional<fs::path> FindInFolder(const fs::path& folder, std::string_view normalised) {
    // The exact spelling is tried first; the folders are listed part by part only when that is not
    // a regular file.
    fs::path exact = folder / fs::path(std::string(normalised));
    std::error_code ec;
    if (fs::is_regular_file(exact, ec)) {
        return exact;
    }
    fs::path at = folder;
    size_t i = 0;
    while (i <= normalised.size()) {
        const size_t slash = normalised.find('/', i);
        const std::string part(
            normalised.substr(i, slash == std::string_view::npos ? std::string_view::npos : slash - i));
        bool found = false;
        for (fs::directory_iterator it(at, ec), end; !ec && it != end; it.increment(ec)) {
            std::string name = it->path().filename().string();
            // Only the names on the disk are lowered, because the key is already lower case from
            // NormaliseResourceName; so "images/btn.png" finds "Images/Btn.PNG".
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (name == part) {
                at = it->path();
                found = true;
                break;
            }
        }
        if (!found) {
            return std::nullopt;
        }
        if (slash == std::string_view::npos) {
            break;
        }
        i = slash + 1;
    }
    // A last part that names a folder rather than a file is not a resource.
    if (fs::is_regular_file(at, ec)) {
        return at;
    }
    return std::nullopt;
}

bool IsAbsoluteName(std::u16string_view name) {
    // Only a leading "/" marks a path that is read from the disk as it is.
    return !name.empty() && name.front() == u'/';
}

} // namespace

std::string NormaliseResourceName(std::u16string_view name) {
    std::string utf8 = ToQString(name).toStdString();
    // Backslashes become slashes, and then empty and "." parts are dropped: "\Skin\\Img.PNG"
    // becomes "skin/img.png".
    std::replace(utf8.begin(), utf8.end(), '\\', '/');
    std::string out;
    size_t i = 0;
    while (i <= utf8.size()) {
        const size_t slash = utf8.find('/', i);
        const std::string part = utf8.substr(i, slash == std::string::npos ? std::string::npos : slash - i);
        if (!part.empty() && part != ".") {
            if (!out.empty()) {
                out += '/';
            }
            out += part;
        }
        if (slash == std::string::npos) {
            break;
        }
        i = slash + 1;
    }
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
        // Only ASCII bytes are lowered, so the bytes of multi-byte UTF-8 characters are kept as
        // they are.
        return c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c);
    });
    return out;
}

UIResources& UIResources::Get() {
    // Created on first use and shared by every caller.
    static UIResources resources;
    return resources;
}

void UIResources::SetFolder(std::u16string_view folder) {
    std::u16string path(folder);
    std::replace(path.begin(), path.end(), u'\\', u'/');
    // Windows name their skin folder in their own spelling ("Skins\Default\"): the folder on the
    // disk is found without regard to case.
    std::error_code ec;
    const fs::path wanted(ToQString(path).toStdString());
    // When the path is not a folder as spelt, each part is matched without regard to case against
    // the listing of the folder found so far. The search starts from the root, or from the working
    // folder for a relative path.
    if (!path.empty() && !fs::is_directory(wanted, ec)) {
        fs::path at = wanted.root_path();
        bool found = true;
        for (const fs::path& part : wanted.relative_path()) {
            if (part.empty() || part == ".") {
                continue;
            }
            std::string lower = part.string();
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            bool matched = false;
            for (fs::directory_iterator it(at.empty() ? fs::path(".") : at, ec), end; !ec && it != end;
                 it.increment(ec)) {
                std::string name = it->path().filename().string();
                std::transform(name.begin(), name.end(), name.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                if (name == lower) {
                    at = it->path();
                    matched = true;
                    break;
                }
            }
            if (!matched) {
                found = false;
                break;
            }
        }
        // If any part has no match, the path is kept as it was given.
        if (found) {
            path = QString::fromStdString(at.string()).toStdU16String();
        }
    }
    m_folder = path;
    // Bumped even when the folder is unchanged, so image caches always drop.
    ++m_generation;
}

bool UIResources::OpenArchive(std::string_view zipBytes) {
    MemoryStream stream{zipBytes.data(), zipBytes.size(), 0};
    zlib_filefunc64_def funcs{};
    funcs.zopen64_file = MemOpen;
    funcs.zread_file = MemRead;
    funcs.zwrite_file = MemWrite;
    funcs.ztell64_file = MemTell;
    funcs.zseek64_file = MemSeek;
    funcs.zclose_file = MemClose;
    funcs.zerror_file = MemError;
    funcs.opaque = &stream;
    // The name is only a label: MemOpen ignores it and returns the stream.
    unzFile zip = unzOpen2_64("skin", &funcs);
    if (!zip) {
        PlatformLog(PlatformLogLevel::Error, "skin archive is not a readable zip");
        return false;
    }
    // Entries are collected in a local map, so a failure below leaves the previous archive and the
    // generation in place.
    std::map<std::string, std::string> entries;
    uint64_t total = 0;
    bool ok = true;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        char rawName[1024] = {};
        // One byte of the zeroed buffer is held back, so the name stays terminated even when it is
        // cut at the buffer size.
        if (unzGetCurrentFileInfo64(zip, &info, rawName, sizeof(rawName) - 1, nullptr, 0, nullptr, 0) != UNZ_OK) {
            ok = false;
            break;
        }
        const std::string name(rawName);
        if (name.empty() || name.back() == '/' || name.back() == '\\') {
            continue; // folder entry
        }
        // The declared uncompressed sizes are checked, per entry and in total, before anything is
        // allocated.
        total += info.uncompressed_size;
        if (info.uncompressed_size > kMaxEntrySize || total > kMaxArchiveTotal) {
            PlatformLog(PlatformLogLevel::Error, "skin archive entry too large: " + name);
            ok = false;
            break;
        }
        if (unzOpenCurrentFile(zip) != UNZ_OK) {
            ok = false;
            break;
        }
        std::string bytes(static_cast<size_t>(info.uncompressed_size), '\0');
        const int got = bytes.empty() ? 0 : unzReadCurrentFile(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
        const int closed = unzCloseCurrentFile(zip);
        // A short read or a failed close fails the whole archive, not just this entry.
        if (got != static_cast<int>(bytes.size()) || closed != UNZ_OK) {
            PlatformLog(PlatformLogLevel::Error, "skin archive entry unreadable: " + name);
            ok = false;
            break;
        }
        // Names that normalise alike share one key, and the later entry replaces the earlier one.
        entries[NormaliseResourceName(QString::fromUtf8(name.c_str()).toStdU16String())] = std::move(bytes);
    }
    unzClose(zip);
    if (!ok) {
        return false;
    }
    // Only a fully read archive replaces the entries and makes Read stop consulting the folder.
    m_entries = std::move(entries);
    m_hasArchive = true;
    ++m_generation;
    return true;
}

bool UIResources::OpenArchiveFile(std::u16string_view path) {
    const std::optional<std::string> bytes = ReadFile(fs::path(ToQString(path).toStdString()));
    if (!bytes) {
        PlatformLog(PlatformLogLevel::Error, "skin archive cannot be read: " + ToUtf8Text(path));
        return false;
    }
    return OpenArchive(*bytes);
}

void UIResources::CloseArchive() {
    // Read and Exists fall back to the folder from now on.
    m_entries.clear();
    m_hasArchive = false;
    ++m_generation;
}

std::vector<std::u16string> UIResources::GetArchiveNames() const {
    std::vector<std::u16string> names;
    names.reserve(m_entries.size());
    for (const auto& [name, bytes] : m_entries) {
        // The names come back as normalised keys in the map's sorted order, not as they are spelt
        // in the zip.
        names.push_back(QString::fromUtf8(name.c_str()).toStdU16String());
    }
    return names;
}

std::optional<std::string> UIResources::Read(std::u16string_view name) const {
    if (name.empty()) {
        return std::nullopt;
    }
    if (IsAbsoluteName(name)) {
        return ReadFile(fs::path(ToQString(name).toStdString()));
    }
    const std::string key = NormaliseResourceName(name);
    // While an archive is open the folder is never searched, even for a name the archive lacks.
    if (m_hasArchive) {
        auto it = m_entries.find(key);
        if (it == m_entries.end()) {
            return std::nullopt;
        }
        return it->second;
    }
    if (m_folder.empty()) {
        return std::nullopt;
    }
    const std::optional<fs::path> file = FindInFolder(fs::path(ToQString(m_folder).toStdString()), key);
    if (!file) {
        return std::nullopt;
    }
    return ReadFile(*file);
}

bool UIResources::Exists(std::u16string_view name) const {
    if (name.empty()) {
        return false;
    }
    // Follows the same order as Read: an absolute path, then the archive, then the folder.
    if (IsAbsoluteName(name)) {
        std::error_code ec;
        return fs::is_regular_file(fs::path(ToQString(name).toStdString()), ec);
    }
    const std::string key = NormaliseResourceName(name);
    if (m_hasArchive) {
        return m_entries.count(key) > 0;
    }
    return !m_folder.empty() && FindInFolder(fs::path(ToQString(m_folder).toStdString()), key).has_value();
}
