#pragma once

#include <cstddef>
#include <cstdint>

// The picture formats the image layer reads and writes.
enum class ImageFormat { Unknown, Bmp, Gif, Jpeg, Png };

// The format named by a file's leading bytes (at least 8 are needed for PNG); Unknown otherwise.
ImageFormat DetectImageFormat(const uint8_t* head, size_t count);

// Bounds a picture must keep before any decoder allocates for it: both sides between 1 and
// maxSide, and width <= maxPixels / height (integer division), which bounds the area.
struct ImageLimits {
    int64_t maxSide = 32768;
    int64_t maxPixels = 167'000'000;

    bool Allows(int64_t width, int64_t height) const {
        return width >= 1 && height >= 1 && width <= maxSide && height <= maxSide && width <= maxPixels / height;
    }
};
