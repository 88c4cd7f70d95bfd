#pragma once

#include "platform/image/ImageFormat.h"

#include <cstdio>
#include <filesystem>
#include <optional>

// Picture sizes read from the first bytes of a file, without decoding anything. Every decoder of
// the layer asks this first, so that a size the caller's bounds refuse is never allocated.
struct ImageHeader {
    ImageFormat format = ImageFormat::Unknown;
    // A GIF's size is its screen's, or its first frame's when the screen has none (as decoded).
    int64_t width = 0;
    int64_t height = 0;
    // JPEG only: the frame is progressive (SOF2, SOF6, SOF10, SOF14).
    bool progressive = false;
};

// Reads from the stream's current position and leaves the position where it stopped.
std::optional<ImageHeader> ReadImageHeader(std::FILE* file);
std::optional<ImageHeader> ReadImageHeader(const std::filesystem::path& path);
