#pragma once

#include <cstdint>
#include <string>

// Image size, thumbnails and upload recompression, shared by every part that handles pictures.
// No state is kept between calls; each call has its own picture and work files, so any thread
// may call them. Failures are results and log lines, never messages to the agent.

// Width and height in pixels; (-1, -1) when unknown.
struct ImageSize {
    int32_t width = -1;
    int32_t height = -1;

    bool IsKnown() const { return width >= 1 && height >= 1; }
    bool operator==(const ImageSize&) const = default;
};

// Results of CompressThumbnailImage.
enum ThumbnailResult : int {
    kThumbnailWritten = 1,       // the work file's path is in the output
    kThumbnailNotImage = 10,     // the extension is not an image extension
    kThumbnailEmptyFile = 20,    // the file is empty or missing
    kThumbnailRefused = 30,      // above 20 MiB, undecodable, or its sides are out of bounds
    kThumbnailNotWritten = 40,   // the work file was not written
    kThumbnailWrittenEmpty = 50, // the work file came out empty (it is deleted)
};

// The thumbnail fits into this square.
inline constexpr int kThumbnailSide = 128;
// Largest source file a thumbnail is made of.
inline constexpr int64_t kThumbnailMaxFileSize = 20'971'520;
// Bounds of the picture a thumbnail is made of: each side at most 16380, and
// width <= 167,000,000 / height.
bool IsThumbnailSizeAllowed(int64_t width, int64_t height);

// Upload recompression: files below this size (not BMP) go up unchanged.
inline constexpr int64_t kUploadRecompressFrom = 512'000;

// Read from the file's header, whatever its format; nothing is decoded. Never fails.
ImageSize GetImageSize(std::u16string path);

// Writes a thumbnail of the source, in the source's format, into a work file of its own in the
// work folder and puts that file's path into out (emptied first). The caller owns the work file.
int CompressThumbnailImage(std::u16string source, std::u16string& out);

// 1: upload the file at out, or the source itself when out is empty; -1: failure (the caller
// uploads the source itself). A recompressed file is a JPEG without an orientation tag.
int CompressUploadImage(std::u16string source, std::u16string& out);

// True when the destination holds a thumbnail afterwards or already did (it is never rebuilt).
// The thumbnail is moved into place whole; a failed move is a failure.
bool CreateThumbnailFile(std::u16string source, std::u16string destination);
// The "thumbnail_" file beside the image.
bool CreateImageThumbnail(std::u16string path);
