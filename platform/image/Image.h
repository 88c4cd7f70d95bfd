#pragma once

#include "platform/image/ImageFormat.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace imagecodec {
class RowSink;
}

// One picture in memory, 8-bit RGBA, top row first; the image toolkit of the system. It decodes
// BMP, GIF (first frame), JPEG and PNG, turns pictures upright by their EXIF orientation,
// resamples nearest-pixel and encodes the four formats. A failed call leaves a text in
// GetLastError and, for a decode, an invalid picture. Not shared between threads.
class Image {
public:
    Image() = default;

    // A new picture of the size, every pixel the colour (0xAARRGGBB); false when the limits refuse it.
    bool Create(int width, int height, uint32_t argb = 0xFF000000, const ImageLimits& limits = {});

    // Decode with format detection from the stream's current position.
    bool Decode(std::FILE* file, const ImageLimits& limits = {});
    bool Decode(const std::filesystem::path& path, const ImageLimits& limits = {});
    // Decode as the given format; a file of another format fails.
    bool Load(const std::filesystem::path& path, ImageFormat format, const ImageLimits& limits = {});
    // Load, RotateExif and Resample in one pass that keeps only the rows the result samples, so a
    // small picture of a large one never holds the large one. The function gets the upright size
    // and gives the new size (a side of 0 keeps the upright size). The same pixels as the three
    // calls give.
    using FitFunction = std::function<std::pair<int, int>(int width, int height)>;
    bool LoadFitted(const std::filesystem::path& path, ImageFormat format, const ImageLimits& limits,
                    const FitFunction& fit);

    bool IsValid() const { return m_width > 0 && m_height > 0; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    // The format the picture was decoded from; Unknown for a picture made in memory.
    ImageFormat GetSourceFormat() const { return m_sourceFormat; }
    const std::string& GetLastError() const { return m_lastError; }

    // The EXIF orientation of a decoded JPEG (1 to 8; 1 when there is none).
    int GetExifOrientation() const { return m_orientation; }
    // Turns and mirrors the picture as its orientation says; the orientation is 1 afterwards.
    void RotateExif();

    // Nearest-pixel; a side of 0 leaves the picture unchanged. False when the limits refuse the size.
    bool Resample(int width, int height, const ImageLimits& limits = {});

    // JPEG quality in percent (1 to 100) for Save; 75 until set.
    void SetJpegQuality(float quality) { m_jpegQuality = quality; }
    float GetJpegQuality() const { return m_jpegQuality; }
    void SetJpegProgressive(bool progressive) { m_jpegProgressive = progressive; }
    // PNG rows in seven interlaced passes (Adam7) for Save.
    void SetPngInterlaced(bool interlaced) { m_pngInterlaced = interlaced; }

    // Encodes to a work file beside the path and renames it into place, so that the path never
    // holds a partly written picture. JPEG and BMP have no alpha: such pixels are laid on white.
    bool Save(const std::filesystem::path& path, ImageFormat format);

    uint32_t GetPixel(int x, int y) const; // 0xAARRGGBB; 0 outside the picture
    void SetPixel(int x, int y, uint32_t argb);
    uint8_t* GetBits() { return m_pixels.data(); }
    const uint8_t* GetBits() const { return m_pixels.data(); }
    size_t GetStride() const { return static_cast<size_t>(m_width) * 4; }

    // For the decoders: a zero-filled buffer of the size once the limits allow it.
    bool Allocate(int64_t width, int64_t height, const ImageLimits& limits);
    void SetExifOrientation(int orientation) { m_orientation = orientation; }

private:
    bool DecodeInto(std::FILE* file, const ImageLimits& limits, imagecodec::RowSink& sink);
    void Clear();
    void Fail(std::string text);

    int m_width = 0;
    int m_height = 0;
    std::vector<uint8_t> m_pixels;
    ImageFormat m_sourceFormat = ImageFormat::Unknown;
    int m_orientation = 1;
    float m_jpegQuality = 75.0f;
    bool m_jpegProgressive = false;
    bool m_pngInterlaced = false;
    std::string m_lastError;
};

// The quality (1 to 100) whose standard luminance table the JPEG file carries, -1 when it
// carries none of them. Lets tests and tools see which quality a file was written with.
int EstimateJpegQuality(const std::filesystem::path& path);
