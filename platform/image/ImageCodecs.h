#pragma once

// The codecs behind Image; internal to the image layer.

#include "platform/image/Image.h"

#include <cstdio>
#include <string>

namespace imagecodec {

// Each decoder reads from the stream's current position (the start of the file's data), checks
// the size its library reports against the limits before asking Image::Allocate, and reports
// failures through Image::Fail.
bool DecodeBmp(std::FILE* file, const ImageLimits& limits, Image& out);
bool DecodeGif(std::FILE* file, const ImageLimits& limits, Image& out);
bool DecodeJpeg(std::FILE* file, const ImageLimits& limits, Image& out);
bool DecodePng(std::FILE* file, const ImageLimits& limits, Image& out);

// Encoders write the whole picture to the open stream; false with a text on failure.
bool EncodeBmp(const Image& image, std::FILE* file, std::string& error);
bool EncodeGif(const Image& image, std::FILE* file, std::string& error);
bool EncodeJpeg(const Image& image, std::FILE* file, int quality, bool progressive, std::string& error);
bool EncodePng(const Image& image, std::FILE* file, std::string& error);

// The orientation tag (1 to 8) of an APP1 "Exif" segment's payload; 1 when absent or malformed.
int ParseExifOrientation(const uint8_t* data, size_t size);

// Channel of a pixel laid on white, for formats without alpha.
inline uint8_t OnWhite(uint8_t channel, uint8_t alpha) {
    return static_cast<uint8_t>((channel * alpha + 255 * (255 - alpha) + 127) / 255);
}

} // namespace imagecodec
