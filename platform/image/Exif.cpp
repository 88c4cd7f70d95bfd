/*
 * Finds the orientation tag in a TIFF-structured Exif block and returns its value from 1 to 8. Any
 * short, malformed or tag-less block yields 1.
 */
#include "platform/image/ImageCodecs.h"

namespace imagecodec {

int ParseExifOrientation(const uint8_t* data, size_t size) {
    if (size < 8) {
        return 1;
    }
    // "II" marks little-endian and "MM" big-endian. Every later field is read in that order.
    const bool little = data[0] == 'I' && data[1] == 'I';
    if (!little && !(data[0] == 'M' && data[1] == 'M')) {
        return 1;
    }
    auto u16 = [&](size_t at) -> uint32_t {
        return little ? (uint32_t{data[at]} | (uint32_t{data[at + 1]} << 8))
                      : ((uint32_t{data[at]} << 8) | data[at + 1]);
    };
    auto u32 = [&](size_t at) -> uint32_t {
        return little ? (u16(at) | (u16(at + 2) << 16)) : ((u16(at) << 16) | u16(at + 2));
    };
    // Bytes 2 and 3 must hold 42, and bytes 4 to 7 give the first directory's offset from the
    // block's start.
    if (u16(2) != 42) {
        return 1;
    }
    const size_t ifd = u32(4);
    if (ifd > size || size - ifd < 2) {
        return 1;
    }
    const size_t entries = u16(ifd);
    // Only the first directory is searched. Each entry is 12 bytes: tag, type, count and a 4-byte
    // value field. The scan stops at the first entry that would run past the end.
    for (size_t i = 0; i < entries; ++i) {
        const size_t at = ifd + 2 + i * 12;
        if (at > size || size - at < 12) {
            break;
        }
        // Tag 0x0112 is the orientation, one SHORT held in the entry itself.
        if (u16(at) == 0x0112 && u16(at + 2) == 3) {
            // A SHORT fits in the first two bytes of the value field, in the block's byte order.
            const uint32_t value = u16(at + 8);
            return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
        }
    }
    return 1;
}

} // namespace imagecodec
