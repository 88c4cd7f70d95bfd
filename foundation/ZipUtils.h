#pragma once

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Zip archives of the export and import packages and of the log upload, over minizip. Paths are
// wide and may use "/" or "\"; entry names are stored in the ANSI code page (GBK), as every other
// client of the package format writes and reads them.

// Adds one entry to the archive, creating the archive when it does not exist. An empty source
// makes a folder entry (the name with "\" appended).
bool CreateZipFile(std::u16string_view archivePath, std::u16string_view entryName, std::u16string_view sourcePath);
// Adds one entry to an open archive: deflate at the default level, the source's modification time
// in local time. False when the entry cannot be opened or written or the source cannot be read
// to its end.
bool AddFileToZip(zipFile archive, std::u16string_view entryName, std::u16string_view sourcePath);

// Bounds on what one extraction writes, counted in the bytes it actually writes: the sizes an
// archive declares may lie. The defaults leave room for a package of hundreds of megabytes of
// pictures and stop an archive of a few megabytes from filling the disk.
struct ZipExtractLimits {
    uint64_t maxEntryBytes = uint64_t{512} << 20; // one entry
    uint64_t maxTotalBytes = uint64_t{2} << 30;   // all entries of the extraction
    // An entry larger than ratioFromBytes may be at most maxRatio times its compressed size. Off
    // by default: one layer of deflate expands at most about 1032 times, and a plain picture or a
    // CSV of similar lines comes close to that, so only the two bounds above tell a bomb.
    uint64_t maxRatio = 200;
    uint64_t ratioFromBytes = UINT64_MAX;
};

// Extracts every entry, in archive order, into the folder part of destination (the text before
// its last "/" or "\", or all of it when it has none); stops with false at the first entry that
// fails, removing that entry's unfinished file. Entries that would land outside that folder
// (absolute names, drive names, "..") fail. An entry that breaks a bound fails the extraction
// and every file and folder it made is removed again; error (when given) and the log say which
// bound. An entry that stays inside the folder but that accept (when given) turns down is
// skipped, written nowhere.
using ZipEntryFilter = std::function<bool(std::u16string_view entryName)>;
bool ExtractZipFile(std::u16string_view archivePath, std::u16string_view destination,
                    const ZipExtractLimits& limits = {}, std::string* error = nullptr,
                    const ZipEntryFilter& accept = {});
// The entry the archive is positioned on, into folder, within the default bounds. A file
// entry needs its parent folder to exist already (archives list folder entries before their files).
bool ExtractZipEntry(unzFile archive, std::u16string_view folder);
