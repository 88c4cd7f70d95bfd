/*
 * Writes single entries into zip archives and extracts whole archives through minizip, guarding
 * extraction against entries that leave the target folder or grow too large. CreateZipFile opens
 * or creates the archive, hands the entry to AddFileToZip and closes the archive, which writes its
 * central directory. ExtractZipFile walks the entries in archive order and gives each to
 * ExtractEntry, which checks the name with SafeEntryParts and the size with BrokenBound, both
 * before and while writing. The Extraction record shared across the walk counts the bytes written
 * and lists the files and folders made, so RemoveWritten can take them back after a refusal. An
 * archive minizip cannot open still counts as extracted when IsEmptyArchive finds that it is only
 * an end record.
 */
#include "foundation/ZipUtils.h"

#include "foundation/FileUtils.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Files are added in 100 KiB reads; extraction reads at most 4 KiB at a time, so the bounds are
// checked at least once per 4 KiB written.
constexpr size_t kWriteChunk = 102'400;
constexpr size_t kReadChunk = 4'096;
// General purpose flag: the name is UTF-8 (foreign zip tools set it; our own entries are GBK).
constexpr unsigned long kUtf8NameFlag = 0x800;

// Closes the file when the owning FilePtr is destroyed; ExtractEntry releases its output handle
// and closes it itself so that the fclose result can fail the entry.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

bool IsSeparator(char16_t c) {
    return c == u'/' || c == u'\\';
}

// Gives the source's modification time as a zip date in local time; a failed stat or conversion,
// or a year before 1980, leaves every field zero. Months keep struct tm's 0-based count, and the
// year is stored as years since 1980, so a file changed in 2024 gets tm_year 44.
tm_zip EntryTime(const fs::path& source) {
    tm_zip date{};
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0) {
        return date;
    }
    std::tm local{};
    if (!localtime_r(&st.st_mtime, &local)) {
        return date;
    }
    const int year = local.tm_year + 1900;
    if (year < 1980) {
        return date; // the zip date record starts in 1980
    }
    date.tm_sec = static_cast<uInt>(local.tm_sec);
    date.tm_min = static_cast<uInt>(local.tm_min);
    date.tm_hour = static_cast<uInt>(local.tm_hour);
    date.tm_mday = static_cast<uInt>(local.tm_mday);
    date.tm_mon = static_cast<uInt>(local.tm_mon);
    date.tm_year = static_cast<uInt>(year - 1980);
    return date;
}

// The parts of an entry name below the target folder; false when the name would leave it.
bool SafeEntryParts(std::u16string_view name, std::vector<std::u16string>& parts) {
    // An empty name, or one starting with either separator (such as "/etc" or "\\share"), is
    // refused outright.
    if (name.empty() || IsSeparator(name.front())) {
        return false;
    }
    // A drive letter followed by a colon, as in "C:x" or "d:\\tmp", is refused even when no
    // separator follows it.
    if (name.size() >= 2 && name[1] == u':' &&
        ((name[0] >= u'A' && name[0] <= u'Z') || (name[0] >= u'a' && name[0] <= u'z'))) {
        return false;
    }
    std::u16string current;
    // Closes the segment collected so far: ".." refuses the whole name, while "." and empty
    // segments (from "a//b" or a trailing separator) are dropped. For "a/./b\\c" the parts become
    // a, b, c; for "a/../b" the result is false.
    auto endPart = [&]() -> bool {
        if (current == u"..") {
            return false;
        }
        if (!current.empty() && current != u".") {
            parts.push_back(current);
        }
        current.clear();
        return true;
    };
    for (const char16_t c : name) {
        if (IsSeparator(c)) {
            if (!endPart()) {
                return false;
            }
        } else {
            current += c;
        }
    }
    // The last segment has no separator after it, so it is closed here.
    return endPart();
}

// An archive of no entries is only its end record; minizip refuses to open it, but it is a valid
// (empty) archive.
bool IsEmptyArchive(const fs::path& archive) {
    // Reads the first 22 bytes, the size of a zip end-of-central-directory record without its
    // comment.
    FilePtr in(std::fopen(archive.c_str(), "rb"));
    unsigned char record[22];
    if (!in || std::fread(record, 1, sizeof record, in.get()) != sizeof record) {
        return false;
    }
    // The record starts with the signature "PK\5\6"; offsets 10 and 20 hold the little-endian
    // total entry count and comment length.
    const bool endRecord = record[0] == 'P' && record[1] == 'K' && record[2] == 5 && record[3] == 6;
    const unsigned entries = record[10] | (record[11] << 8);
    const unsigned commentLength = record[20] | (record[21] << 8);
    std::error_code ec;
    // The file must be exactly the record plus its comment, so a record followed by other data is
    // not taken as empty; an error while reading the size also gives false.
    return endRecord && entries == 0 && fs::file_size(archive, ec) == sizeof record + commentLength && !ec;
}

} // namespace

// Opens a new entry in the already open archive, streams the source into it and closes the entry;
// each failure after zipOpenNewFileInZip64 is called still closes the entry before returning
// false.
bool AddFileToZip(zipFile archive, std::u16string_view entryName, std::u16string_view sourcePath) {
    Logger::GetInstance().Info("AddFileToZip, zip file = " + Utf16ToUtf8(entryName) +
                               ", local file = " + Utf16ToUtf8(sourcePath));
    if (!archive || entryName.empty()) {
        return false;
    }
    // An empty source path makes a folder entry, which has no data and keeps the zeroed date.
    const bool folderEntry = sourcePath.empty();
    const fs::path source = folderEntry ? fs::path() : ToFsPath(sourcePath);
    zip_fileinfo info{};
    if (!folderEntry) {
        info.tmz_date = EntryTime(source);
    }
    std::u16string storedName(entryName);
    if (folderEntry) {
        storedName += u'\\';
    }
    // The stored name is converted to the ANSI code page; a folder name first gets a trailing
    // backslash, so "docs" is stored as "docs\\".
    const std::string name = Utf16ToAnsi(storedName);
    std::error_code ec;
    // The size only decides zip64: a file of 0xFFFFFFFF bytes or more needs 64-bit size fields,
    // and a size lookup error leaves the entry as plain zip.
    const auto size = folderEntry ? 0 : fs::file_size(source, ec);
    const int zip64 = (!ec && size >= 0xFFFFFFFFull) ? 1 : 0;
    if (zipOpenNewFileInZip64(archive, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, zip64) != ZIP_OK) {
        zipCloseFileInZip(archive);
        return false;
    }
    if (folderEntry) {
        return zipCloseFileInZip(archive) == ZIP_OK;
    }
    FilePtr in(std::fopen(source.c_str(), "rb"));
    if (!in) {
        Logger::GetInstance().Info("Open source file failed.");
        zipCloseFileInZip(archive);
        return false;
    }
    std::vector<char> buffer(kWriteChunk);
    bool ok = true;
    // Each full 100 KiB read is written and the loop goes on; the first short read ends it. A 250
    // KiB file takes reads of 100, 100 and 50 KiB, the last one ending the loop.
    for (;;) {
        const size_t got = std::fread(buffer.data(), 1, buffer.size(), in.get());
        if (got > 0 && zipWriteInFileInZip(archive, buffer.data(), static_cast<unsigned>(got)) != ZIP_OK) {
            ok = false;
            break;
        }
        if (got < buffer.size()) {
            // A short read is the end of the file or a read error; an error must not pass as a
            // complete entry.
            ok = !std::ferror(in.get());
            break;
        }
    }
    in.reset();
    // The entry is closed even after a write or read error; the result is true only when both the
    // data and the close succeeded.
    const bool closed = zipCloseFileInZip(archive) == ZIP_OK;
    return ok && closed;
}

bool CreateZipFile(std::u16string_view archivePath, std::u16string_view entryName, std::u16string_view sourcePath) {
    const fs::path path = ToFsPath(archivePath);
    // Whether the path exists picks append or create, so a second call with the same archive path
    // adds another entry instead of replacing the archive.
    const int mode = PathExists(archivePath) ? APPEND_STATUS_ADDINZIP : APPEND_STATUS_CREATE;
    zipFile archive = archivePath.empty() ? nullptr : zipOpen64(path.c_str(), mode);
    if (!archive) {
        Logger::GetInstance().Info("create zip file failed :  " + Utf16ToUtf8(archivePath));
        return false;
    }
    // The archive is closed whether or not the entry was added.
    const bool added = AddFileToZip(archive, entryName, sourcePath);
    // Without its central directory the archive is unreadable, so a failed close fails the add.
    const bool closed = zipClose(archive, nullptr) == ZIP_OK;
    return added && closed;
}

namespace {

// What one extraction has written so far, for its bounds and for taking it back.
struct Extraction {
    // limits is kept by reference, so the bounds object must live until the extraction ends;
    // filter may be null, and a non-null filter holding no function accepts every entry.
    explicit Extraction(const ZipExtractLimits& bounds, const ZipEntryFilter* filter = nullptr)
        : limits(bounds), accept(filter) {}

    const ZipExtractLimits& limits;
    const ZipEntryFilter* accept;
    // Caps the compressed size an entry declares, so that a declared size larger than the whole
    // archive cannot hide an entry's expansion.
    uint64_t archiveBytes = UINT64_MAX;
    // Bytes written by all entries handled so far, checked against maxTotalBytes.
    uint64_t written = 0;
    // Files and folders this extraction created, in creation order, for RemoveWritten.
    std::vector<fs::path> files;
    std::vector<fs::path> folders;
    // Set by a broken bound; non-empty means the extraction was refused rather than failed for
    // another reason.
    std::string refusal;
};

std::string Quoted(const std::u16string& name) {
    return "\"" + Utf16ToUtf8(name) + "\"";
}

// The bound the entry breaks once it holds entryBytes; empty while it keeps them all.
std::string BrokenBound(const std::u16string& name, uint64_t entryBytes, uint64_t compressed, const Extraction& run) {
    const ZipExtractLimits& limits = run.limits;
    // The bounds are checked in order: one entry's size, the running total, then the ratio; the
    // first one broken is the one reported.
    if (entryBytes > limits.maxEntryBytes) {
        return "zip entry " + Quoted(name) + " is larger than " + std::to_string(limits.maxEntryBytes) + " bytes";
    }
    // What was written so far never exceeds the total bound.
    if (entryBytes > limits.maxTotalBytes - run.written) {
        return "zip archive holds more than " + std::to_string(limits.maxTotalBytes) + " bytes at entry " +
               Quoted(name);
    }
    // The compressed size is capped by the archive's file size; ExtractZipEntry leaves that cap at
    // UINT64_MAX, so there the declared size is used as it stands.
    const uint64_t packed = std::min(compressed, run.archiveBytes);
    // The ratio applies only above ratioFromBytes; with maxRatio 0 any entry above that size is
    // refused. With maxRatio 200 and 1000 packed bytes, an entry reaching 250000 bytes gives
    // 250000 / 200 = 1250 > 1000 and is refused.
    if (entryBytes > limits.ratioFromBytes && (limits.maxRatio == 0 || entryBytes / limits.maxRatio > packed)) {
        return "zip entry " + Quoted(name) + " expands more than " + std::to_string(limits.maxRatio) +
               " times its compressed size of " + std::to_string(packed) + " bytes";
    }
    return {};
}

// Removes every recorded file first, ignoring errors so each remaining path is still tried, then
// the recorded folders.
void RemoveWritten(const Extraction& run) {
    std::error_code ec;
    for (const fs::path& file : run.files) {
        fs::remove(file, ec);
    }
    // Innermost first; a folder that holds something else stays.
    for (auto folder = run.folders.rbegin(); folder != run.folders.rend(); ++folder) {
        fs::remove(*folder, ec);
    }
}

// Extracts the entry the archive is positioned on into folder. False means the walk stops: an
// unreadable or unsafe name, a file entry with no parts, a broken bound (run.refusal set) or an
// open, read, write, CRC or close failure. True covers a written file, a folder entry and an entry
// the filter skipped.
bool ExtractEntry(unzFile archive, std::u16string_view folder, Extraction& run) {
    // The first call only learns the name's length; the second fetches the name into a buffer one
    // byte longer, so it always ends with a null byte.
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
        info.size_filename == 0) {
        return false;
    }
    std::vector<char> rawName(info.size_filename + 1, '\0');
    if (unzGetCurrentFileInfo64(archive, &info, rawName.data(), static_cast<uLong>(rawName.size()), nullptr, 0, nullptr,
                                0) != UNZ_OK) {
        return false;
    }
    const std::string_view bytes(rawName.data(), info.size_filename);
    // The name is decoded as UTF-8 when the entry's flag says so, otherwise from the ANSI code
    // page.
    const std::u16string name = (info.flag & kUtf8NameFlag) ? Utf8ToUtf16(bytes) : AnsiToUtf16(bytes);
    if (name.empty()) {
        return false;
    }
    std::vector<std::u16string> parts;
    if (!SafeEntryParts(name, parts)) {
        Logger::GetInstance().Warn("zip entry refused, it leaves the target folder: " + Utf16ToUtf8(name));
        return false;
    }
    // The filter sees an entry only after its name is known to stay inside the folder; an entry it
    // turns down counts as success.
    if (run.accept && *run.accept && !(*run.accept)(name)) {
        Logger::GetInstance().Info("zip entry skipped: " + Utf16ToUtf8(name));
        return true;
    }
    fs::path target = ToFsPath(folder);
    for (const std::u16string& part : parts) {
        target /= ToFsPath(part);
    }
    // A name ending in a separator is a folder entry: only its last level is created, and only a
    // folder newly created here is recorded, so RemoveWritten never removes a folder that existed
    // before.
    if (IsSeparator(name.back())) {
        std::error_code ec;
        if (fs::create_directory(target, ec)) { // an existing folder is fine
            run.folders.push_back(target);
        }
        return true;
    }
    // A file entry whose name reduces to no parts, such as ".", has nothing to write to.
    if (parts.empty()) {
        return false;
    }
    // What the entry declares is refused before anything is written; what it writes is counted
    // below, whatever it declared.
    run.refusal = BrokenBound(name, info.uncompressed_size, info.compressed_size, run);
    if (!run.refusal.empty()) {
        return false;
    }
    // The file is recorded as soon as it exists, so RemoveWritten takes it back even when a later
    // entry is refused.
    FilePtr out(std::fopen(target.c_str(), "wb"));
    if (!out) {
        return false;
    }
    run.files.push_back(target);
    bool ok = unzOpenCurrentFile(archive) == UNZ_OK;
    uint64_t entryBytes = 0;
    std::vector<char> buffer(kReadChunk);
    // Each chunk is counted and checked before it is written, so a refused entry never writes the
    // chunk that broke the bound.
    while (ok) {
        const int got = unzReadCurrentFile(archive, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (got <= 0) {
            // A zero read is the end of the entry; a negative one is a read or decompression
            // error.
            ok = got == 0;
            break;
        }
        entryBytes += static_cast<uint64_t>(got);
        run.refusal = BrokenBound(name, entryBytes, info.compressed_size, run);
        if (!run.refusal.empty()) {
            ok = false;
            break;
        }
        if (std::fwrite(buffer.data(), 1, static_cast<size_t>(got), out.get()) != static_cast<size_t>(got)) {
            ok = false;
            break;
        }
    }
    // Closing checks the CRC once the whole entry was read.
    if (unzCloseCurrentFile(archive) != UNZ_OK) {
        ok = false;
    }
    // Releasing the handle lets its fclose result count, so a failed final flush fails the entry.
    if (std::fclose(out.release()) != 0) {
        ok = false;
    }
    // written grows by what this entry read, whether it succeeded or not.
    run.written += entryBytes;
    if (!ok) {
        // An unfinished file is no part of the archive.
        std::error_code ec;
        fs::remove(target, ec);
        // On failure the partial file is removed at once and dropped from the list, so a later
        // RemoveWritten does not see it.
        run.files.pop_back();
    }
    return ok;
}

} // namespace

// Runs ExtractEntry once with default bounds and no filter; run is local, so the total bound
// covers this single entry, and a refusal is only logged.
bool ExtractZipEntry(unzFile archive, std::u16string_view folder) {
    const ZipExtractLimits limits;
    Extraction run{limits};
    if (ExtractEntry(archive, folder, run)) {
        return true;
    }
    if (!run.refusal.empty()) {
        Logger::GetInstance().Warn("zip extraction refused: " + run.refusal);
    }
    return false;
}

// Opens the archive, shares one Extraction across all entries and removes everything written when
// a bound is broken.
bool ExtractZipFile(std::u16string_view archivePath, std::u16string_view destination, const ZipExtractLimits& limits,
                    std::string* error, const ZipEntryFilter& accept) {
    if (archivePath.empty()) {
        return false;
    }
    const fs::path path = ToFsPath(archivePath);
    unzFile archive = unzOpen64(path.c_str());
    if (!archive) {
        // When minizip cannot open the file, success depends only on whether it is a bare end
        // record of an empty archive.
        return IsEmptyArchive(path);
    }
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(archive, &global) != UNZ_OK) {
        unzClose(archive);
        return false;
    }
    Extraction run{limits, &accept};
    std::error_code ec;
    // The archive's own size caps each entry's declared compressed size for the ratio bound; when
    // it cannot be read the cap stays at UINT64_MAX.
    if (const uintmax_t size = fs::file_size(path, ec); !ec) {
        run.archiveBytes = size;
    }
    // Only the folder part of destination is used: "C:\\out\\pkg" gives "C:\\out", "pkg" with no
    // separator is used whole, and "/pkg" gives an empty folder, which becomes "/" below.
    const size_t cut = destination.find_last_of(u"/\\");
    const std::u16string_view folder = cut == std::u16string_view::npos ? destination : destination.substr(0, cut);
    bool ok = true;
    // Moves to the next entry only after a successful one and never past the last; the first
    // failure ends the loop with ok false.
    for (ZPOS64_T i = 0; ok && i < global.number_entry; ++i) {
        ok = ExtractEntry(archive, folder.empty() ? std::u16string_view(u"/") : folder, run) &&
             (i + 1 == global.number_entry || unzGoToNextFile(archive) == UNZ_OK);
    }
    unzClose(archive);
    // Files are removed only on a refusal; any other failure leaves the earlier entries in place.
    if (!run.refusal.empty()) {
        RemoveWritten(run);
        Logger::GetInstance().Warn("zip extraction refused, what it wrote is removed: " + run.refusal);
        if (error) {
            *error = run.refusal;
        }
    }
    return ok;
}
