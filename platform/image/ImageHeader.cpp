/*
 * Reads just enough of an image file's start to learn its format, its stored width and height,
 * and, for JPEG, whether the frame is progressive, without decoding any pixels. DetectImageFormat
 * names the format from the leading signature bytes. ReadImageHeader peeks at those bytes, rewinds
 * to where the stream stood, and hands it to the reader for that format. Each reader consumes the
 * stream from there and returns nullopt when a required field cannot be read. Image's decode path
 * uses the result to refuse oversized pictures before any decoder allocates.
 */
#include "platform/image/ImageHeader.h"

#include <array>
#include <cstring>
#include <memory>

namespace {

// The eight leading bytes a PNG file must match exactly.
constexpr std::array<uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

bool ReadBytes(std::FILE* file, uint8_t* out, size_t count) {
    // True only when all count bytes arrive; a short read at end of file counts as failure.
    return std::fread(out, 1, count, file) == count;
}

uint32_t Be16(const uint8_t* p) {
    return (uint32_t{p[0]} << 8) | p[1];
}
uint32_t Be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint32_t Le16(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8);
}
// Assembles two little-endian halves, so the bytes 01 02 03 04 give 0x04030201.
uint32_t Le32(const uint8_t* p) {
    return Le16(p) | (Le16(p + 2) << 16);
}

std::optional<ImageHeader> ReadPng(std::FILE* file) {
    // Signature (8), IHDR length and type (8), width and height (8).
    uint8_t head[24];
    // After the signature comes the first chunk, whose type must be IHDR. Its width and height are
    // big-endian at offsets 16 and 20.
    if (!ReadBytes(file, head, sizeof head) || std::memcmp(head + 12, "IHDR", 4) != 0) {
        return std::nullopt;
    }
    return ImageHeader{ImageFormat::Png, Be32(head + 16), Be32(head + 20), false};
}

bool SkipBytes(std::FILE* file, long count) {
    return std::fseek(file, count, SEEK_CUR) == 0;
}

// The size of the first frame, found by walking the records before it.
bool ReadGifFrameSize(std::FILE* file, uint8_t screenFlags, ImageHeader& header) {
    // When the flags' high bit is set, a global colour table of 3 * 2^(n + 1) bytes follows, where
    // n is the flags' low three bits; with n = 7 that is 768 bytes.
    if ((screenFlags & 0x80) && !SkipBytes(file, 3L << ((screenFlags & 0x07) + 1))) { // global colour table
        return false;
    }
    for (;;) {
        const int record = std::fgetc(file);
        // An image descriptor holds left, top, width and height as 16-bit little-endian values, so
        // the size is at offsets 4 and 6.
        if (record == 0x2C) {
            uint8_t frame[8];
            if (!ReadBytes(file, frame, sizeof frame)) {
                return false;
            }
            header.width = Le16(frame + 4);
            header.height = Le16(frame + 6);
            return true;
        }
        // Only an extension introducer may come before the frame, and its label byte is skipped.
        // Any other byte, including the trailer or end of file, ends the walk with failure.
        if (record != 0x21 || std::fgetc(file) == EOF) {
            return false;
        }
        // An extension's data is a chain of sized blocks ending in an empty one.
        for (int size = std::fgetc(file); size != 0; size = std::fgetc(file)) {
            if (size == EOF || !SkipBytes(file, size)) {
                return false;
            }
        }
    }
}

std::optional<ImageHeader> ReadGif(std::FILE* file) {
    // Signature and the whole screen descriptor.
    uint8_t head[13];
    if (!ReadBytes(file, head, sizeof head)) {
        return std::nullopt;
    }
    // The logical screen size is at offsets 6 and 8, and the flags byte at offset 10.
    ImageHeader header{ImageFormat::Gif, Le16(head + 6), Le16(head + 8), false};
    if (header.width == 0 || header.height == 0) {
        // Without a screen size the decoder takes the first frame's; when the records before it
        // cannot be read, the screen size stays and the decoder answers for the file.
        ImageHeader frame = header;
        if (ReadGifFrameSize(file, head[10], frame)) {
            return frame;
        }
    }
    return header;
}

std::optional<ImageHeader> ReadBmp(std::FILE* file) {
    uint8_t head[26];
    // The 14-byte file header plus the 4-byte info header size.
    if (!ReadBytes(file, head, 18)) {
        return std::nullopt;
    }
    const uint32_t infoSize = Le32(head + 14);
    // A 12-byte core header carries 16-bit sides; larger headers carry signed 32-bit sides.
    if (infoSize == 12) {
        if (!ReadBytes(file, head + 18, 4)) {
            return std::nullopt;
        }
        return ImageHeader{ImageFormat::Bmp, Le16(head + 18), Le16(head + 20), false};
    }
    if (infoSize < 40 || !ReadBytes(file, head + 18, 8)) {
        return std::nullopt;
    }
    const int64_t width = static_cast<int32_t>(Le32(head + 18));
    const int64_t height = static_cast<int32_t>(Le32(head + 22));
    // A negative height marks rows stored top first.
    return ImageHeader{ImageFormat::Bmp, width, height < 0 ? -height : height, false};
}

std::optional<ImageHeader> ReadJpeg(std::FILE* file) {
    uint8_t soi[2];
    // A JPEG must open with the start-of-image marker; segments are walked from there until a
    // frame header appears.
    if (!ReadBytes(file, soi, 2) || soi[0] != 0xFF || soi[1] != 0xD8) {
        return std::nullopt;
    }
    for (;;) {
        int c = std::fgetc(file);
        if (c != 0xFF) {
            return std::nullopt;
        }
        // Any number of fill bytes may stand before a marker code.
        do {
            c = std::fgetc(file);
        } while (c == 0xFF);
        if (c == EOF) {
            return std::nullopt;
        }
        const auto marker = static_cast<uint8_t>(c);
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            continue; // no length follows
        }
        if (marker == 0xD9 || marker == 0xDA) {
            return std::nullopt; // end of image or scan data before any frame header
        }
        uint8_t len[2];
        // The length counts its own two bytes, so a value below 2 is malformed; other segments are
        // skipped by length minus 2.
        if (!ReadBytes(file, len, 2) || Be16(len) < 2) {
            return std::nullopt;
        }
        const uint32_t length = Be16(len);
        // Frame headers use C0 to CF, except C4, C8 and CC, which those codes do not cover. The
        // payload is precision (1 byte), height (2) and width (2).
        const bool isFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (isFrame) {
            uint8_t frame[5];
            if (length < 7 || !ReadBytes(file, frame, sizeof frame)) {
                return std::nullopt;
            }
            const bool progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            return ImageHeader{ImageFormat::Jpeg, Be16(frame + 3), Be16(frame + 1), progressive};
        }
        if (std::fseek(file, static_cast<long>(length) - 2, SEEK_CUR) != 0) {
            return std::nullopt;
        }
    }
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

ImageFormat DetectImageFormat(const uint8_t* head, size_t count) {
    // Shorter heads skip the checks that need more bytes; a head too short for every signature
    // gives Unknown.
    if (count >= 8 && std::memcmp(head, kPngSignature.data(), 8) == 0) {
        return ImageFormat::Png;
    }
    if (count >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) {
        return ImageFormat::Jpeg;
    }
    if (count >= 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0)) {
        return ImageFormat::Gif;
    }
    if (count >= 2 && head[0] == 'B' && head[1] == 'M') {
        return ImageFormat::Bmp;
    }
    return ImageFormat::Unknown;
}

std::optional<ImageHeader> ReadImageHeader(std::FILE* file) {
    const long start = std::ftell(file);
    uint8_t head[8] = {};
    const size_t got = std::fread(head, 1, sizeof head, file);
    // Rewinds after the peek, so each reader sees the file from its signature on.
    if (start < 0 || std::fseek(file, start, SEEK_SET) != 0) {
        return std::nullopt;
    }
    switch (DetectImageFormat(head, got)) {
    case ImageFormat::Png:
        return ReadPng(file);
    case ImageFormat::Jpeg:
        return ReadJpeg(file);
    case ImageFormat::Gif:
        return ReadGif(file);
    case ImageFormat::Bmp:
        return ReadBmp(file);
    case ImageFormat::Unknown:
        break;
    }
    return std::nullopt;
}

std::optional<ImageHeader> ReadImageHeader(const std::filesystem::path& path) {
    // The stream is closed when file leaves scope, whichever way the read ends.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return std::nullopt;
    }
    return ReadImageHeader(file.get());
}
