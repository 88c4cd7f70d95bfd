#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// Files and paths. Wide paths may use "\" or "/" as separator; paths that travel to the service
// or other clients keep their "\" form, and ToFsPath turns any of them into a native path.

std::filesystem::path ToFsPath(std::u16string_view path);
std::u16string FromFsPath(const std::filesystem::path& path);

// Existence and size.
bool PathExists(std::u16string_view path);
bool FileExists(std::u16string_view path);
bool FolderExists(std::u16string_view folder);
// -1 when the path does not exist or cannot be measured.
int64_t GetFileSize64(std::u16string_view path);
bool FileNotEmpty(std::u16string_view path);
// The source-file window of the AI reply generator: 5 B to 50 MiB inclusive.
bool IsFileSizeOutOfRange(int64_t size);
// "1023 B", "1.0 KB", "1.5 MB", "1.0 GB".
std::u16string FormatFileSize(int64_t size);

// Path parts and names.
std::u16string GetFileExt(std::u16string_view path);
std::u16string GetFileName(std::u16string_view path);
std::u16string GetFileBaseName(std::u16string_view path);
std::u16string GetParentFolder(std::u16string_view path);
// Resolves "." and ".." parts; gives the path unchanged unless the result exists.
std::u16string NormalizePath(std::u16string_view path);
// The one sanitiser through which names from outside become file names.
std::u16string SanitizeFileName(std::u16string_view name);
bool IsCloudFilePath(std::u16string_view path);
// MD5 of the source's GBK bytes, ".", and its extension ("dat" when it has none or an unsafe one).
std::u16string MakeCacheFileName(std::u16string_view source);
bool IsThumbnailFile(std::u16string_view path);
std::u16string GetThumbnailPath(std::u16string_view path);
std::u16string StripThumbnailPrefix(std::u16string_view path);

// File types by extension.
bool IsVideoFile(std::u16string_view path);
bool IsImageFile(std::u16string_view path);
bool IsImageExt(std::u16string_view ext);
bool IsGifFile(std::u16string_view path);

// True when the folder exists or was made with every missing folder along it.
bool CreateDirectories(std::u16string_view folder);
// The whole file as read in text mode (CR LF becomes LF, Ctrl-Z ends the text); empty on failure.
// For small configuration files only.
std::string ReadFileToString(std::u16string_view path);
// Digest text of the file's bytes (UTF-8 path), read in 64 KiB pieces; empty on any error.
std::string GetFileMd5(std::string_view utf8Path);

