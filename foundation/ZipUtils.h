#pragma once

#include <minizip/unzip.h>
#include <minizip/zip.h>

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

// Extracts every entry, in archive order, into the folder part of destination (the text before
// its last "/" or "\", or all of it when it has none); stops with false at the first entry that
// fails. Entries that would land outside that folder (absolute names, drive names, "..") fail.
bool ExtractZipFile(std::u16string_view archivePath, std::u16string_view destination);
// The entry the archive is positioned on, into folder. A file entry needs its parent folder to
// exist already (archives list folder entries before their files).
bool ExtractZipEntry(unzFile archive, std::u16string_view folder);
