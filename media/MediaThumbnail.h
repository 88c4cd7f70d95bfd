#pragma once

#include "platform/image/ImageFormat.h"

#include <cstdint>
#include <string>

// Preview pictures of media files: a video gets a cover picture from one of its frames, a picture
// a cached copy; both get a "thumbnail_" copy beside them. Runs on the caller's thread.

// Makes what the file needs. The media name identifies the file wherever it lies: the server
// path of a cloud document, else the absolute path. Nothing for a missing or empty file.
void CreateMediaThumbnail(const std::u16string& path, const std::u16string& mediaName);

// Writes the cover picture of the video (a frame at CoverSeekPosition); true when it was written.
bool ExtractVideoCover(const std::u16string& videoPath, const std::u16string& coverPath);

// Where the cover frame is taken, in 100-ns units: 1 s, or half of a shorter length; 0 when the
// length is unknown (0).
int64_t CoverSeekPosition(uint64_t duration);

// The picture format for an output path: the first of ".jpg", ".jpeg", ".bmp" and ".gif" found
// anywhere in the lower-cased path decides; PNG otherwise.
ImageFormat GetContainerFormatForPath(const std::u16string& path);

// The cover picture of a media name, and the cached copy of a picture.
std::u16string GetVideoCoverPath(const std::u16string& mediaName);
std::u16string GetCachedPicturePath(const std::u16string& mediaName);
