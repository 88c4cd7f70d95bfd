#pragma once

// The codecs behind Image; internal to the image layer.

#include "platform/image/Image.h"

#include <cstdio>
#include <string>

namespace imagecodec {

// Where a decoder puts the rows of the stored picture, RGBA, in any order of rows. Begin comes
// first, once, with the stored size and EXIF orientation; it refuses a size its bounds do not
// allow before anything is allocated for the picture.
class RowSink {
public:
    virtual ~RowSink() = default;
    virtual bool Begin(int64_t width, int64_t height, int orientation, std::string& error) = 0;
    // A buffer of width * 4 bytes for stored row y, handed back with Commit(y).
    virtual uint8_t* Row(int y) = 0;
    virtual void Commit(int y) = 0;
};

// Each decoder reads from the stream's current position (the start of the file's data), checks
// what its library reports against the limits before allocating, and leaves a text on failure.
bool DecodeBmp(std::FILE* file, const ImageLimits& limits, RowSink& sink, std::string& error);
bool DecodeGif(std::FILE* file, const ImageLimits& limits, RowSink& sink, std::string& error);
bool DecodeJpeg(std::FILE* file, const ImageLimits& limits, RowSink& sink, std::string& error);
bool DecodePng(std::FILE* file, const ImageLimits& limits, RowSink& sink, std::string& error);

// Encoders write the whole picture to the open stream; false with a text on failure.
bool EncodeBmp(const Image& image, std::FILE* file, std::string& error);
bool EncodeGif(const Image& image, std::FILE* file, std::string& error);
bool EncodeJpeg(const Image& image, std::FILE* file, int quality, bool progressive, std::string& error);
bool EncodePng(const Image& image, std::FILE* file, bool interlaced, std::string& error);

// The orientation tag (1 to 8) of an APP1 "Exif" segment's payload; 1 when absent or malformed.
int ParseExifOrientation(const uint8_t* data, size_t size);

inline std::string OutOfBounds(int64_t width, int64_t height) {
    return "image size " + std::to_string(width) + "x" + std::to_string(height) + " is out of bounds";
}

// Channel of a pixel laid on white, for formats without alpha.
inline uint8_t OnWhite(uint8_t channel, uint8_t alpha) {
    return static_cast<uint8_t>((channel * alpha + 255 * (255 - alpha) + 127) / 255);
}

} // namespace imagecodec
