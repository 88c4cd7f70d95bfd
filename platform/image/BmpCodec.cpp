/*
 * Decodes an uncompressed or bit-field BMP into rows of R, G, B, A bytes handed to a RowSink, and
 * encodes an image as a bottom-up 24-bit BMP. DecodeBmp reads the 14-byte file header and an info
 * header of 12 or 40 to 124 bytes, then masks or a colour table, then the pixel rows.
 * Little-endian readers and writers pull the fields. A Channel per colour turns a masked 16- or
 * 32-bit pixel into one byte. All offsets in the file are taken from the position the stream had
 * on entry, so a BMP embedded at a later offset decodes the same way.
 */
#include "platform/image/ImageCodecs.h"

#include <array>
#include <bit>
#include <vector>

namespace imagecodec {

namespace {

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiAlphaBitfields = 6;

// Little-endian reads from a byte pointer; for example, bytes 0x36 0x00 0x00 0x00 give 54.
uint32_t Le16(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8);
}
uint32_t Le32(const uint8_t* p) {
    return Le16(p) | (Le16(p + 2) << 16);
}

void PutLe16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void PutLe32(uint8_t* p, uint32_t v) {
    PutLe16(p, v);
    PutLe16(p + 2, v >> 16);
}

bool ReadExact(std::FILE* file, uint8_t* out, size_t count) {
    return std::fread(out, 1, count, file) == count;
}

// One colour channel stored under a bit mask, widened to 8 bits.
struct Channel {
    // The mask as stored, the index of its lowest set bit, and the width of the run of bits above
    // it.
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    explicit Channel(uint32_t m = 0) : mask(m) {
        if (m != 0) {
            shift = std::countr_zero(m);
            bits = std::popcount(m >> shift);
        }
    }
    // Scales the masked value to 0..255. A 5-bit channel stretches by 255/31, so 16 gives
    // 16*255/31 = 131. A 10-bit channel keeps its top eight bits, so 1023 >> 2 gives 255. An
    // absent mask reads as 0.
    uint8_t Get(uint32_t value) const {
        if (bits == 0) {
            return 0;
        }
        const uint32_t v = (value & mask) >> shift;
        if (bits >= 8) {
            return static_cast<uint8_t>(v >> (bits - 8));
        }
        return static_cast<uint8_t>(v * 255 / ((1u << bits) - 1));
    }
};

} // namespace

bool DecodeBmp(std::FILE* file, const ImageLimits& limits, RowSink& sink, std::string& error) {
    // Offsets in the headers count from this position, so it is kept for every later seek, and the
    // file size is measured from it.
    const long start = std::ftell(file);
    if (start < 0 || std::fseek(file, 0, SEEK_END) != 0) {
        error = "BMP: cannot measure the file";
        return false;
    }
    const int64_t fileSize = std::ftell(file) - start;
    std::fseek(file, start, SEEK_SET);

    // Room for the file header and the largest info header (124 bytes).
    uint8_t head[14 + 124] = {};
    // Eighteen bytes cover the file header plus the info header's own size field, which decides
    // how much more to read.
    if (!ReadExact(file, head, 18) || head[0] != 'B' || head[1] != 'M') {
        error = "BMP: bad file header";
        return false;
    }
    const uint32_t dataOffset = Le32(head + 10);
    const uint32_t infoSize = Le32(head + 14);
    const bool core = infoSize == 12;
    if (!core && (infoSize < 40 || infoSize > 124)) {
        error = "BMP: unsupported header size " + std::to_string(infoSize);
        return false;
    }
    // The size field is already in, hence infoSize - 4.
    if (!ReadExact(file, head + 18, infoSize - 4)) {
        error = "BMP: truncated header";
        return false;
    }
    const uint8_t* info = head + 14;
    int64_t width = 0;
    int64_t height = 0;
    uint32_t bits = 0;
    uint32_t compression = kBiRgb;
    uint32_t coloursUsed = 0;
    if (core) {
        width = Le16(info + 4);
        height = Le16(info + 6);
        bits = Le16(info + 10);
    } else {
        // Only the 40-byte and larger headers carry a signed height, where a negative value marks
        // rows stored top to bottom.
        width = static_cast<int32_t>(Le32(info + 4));
        height = static_cast<int32_t>(Le32(info + 8));
        bits = Le16(info + 14);
        compression = Le32(info + 16);
        coloursUsed = Le32(info + 32);
    }
    const bool topDown = height < 0;
    height = topDown ? -height : height;
    if (!limits.Allows(width, height)) {
        error = OutOfBounds(width, height);
        return false;
    }
    const bool masked = compression == kBiBitfields || compression == kBiAlphaBitfields;
    const bool supported =
        (compression == kBiRgb && (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32)) ||
        (masked && (bits == 16 || bits == 32));
    if (!supported) {
        error =
            "BMP: unsupported bit count " + std::to_string(bits) + " with compression " + std::to_string(compression);
        return false;
    }

    // Masks sit in the larger headers, or right after the 40-byte one.
    uint32_t masks[4] = {0, 0, 0, 0};
    if (masked) {
        // Alpha bit fields add a fourth mask: 16 bytes instead of 12. When the header is shorter
        // than 40 plus that, the masks follow the header in the file.
        const uint32_t wanted = compression == kBiAlphaBitfields ? 16 : 12;
        const uint8_t* at = info + 40;
        uint8_t extra[16] = {};
        if (infoSize < 40 + wanted) {
            if (!ReadExact(file, extra, wanted)) {
                error = "BMP: truncated masks";
                return false;
            }
            at = extra;
        }
        for (uint32_t i = 0; i < wanted / 4; ++i) {
            masks[i] = Le32(at + i * 4);
        }
        // Headers of 56 bytes or more hold an alpha mask at offset 52, which is taken even under
        // plain bit fields.
        if (infoSize >= 56) {
            masks[3] = Le32(info + 52);
        }
    } else if (bits == 16) {
        // Without masks, 16 bits default to 5-5-5 and 32 bits to 8-8-8 with no alpha, so those
        // pixels come out opaque.
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else if (bits == 32) {
        masks[0] = 0x00FF0000;
        masks[1] = 0x0000FF00;
        masks[2] = 0x000000FF;
    }
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);

    std::array<uint32_t, 256> palette{};
    if (bits <= 8) {
        const uint32_t most = 1u << bits;
        const size_t entry = core ? 3 : 4;
        // A count of 0 or above 2^bits means a full table. For example, an 8-bit file has 256
        // entries.
        uint32_t count = coloursUsed == 0 || coloursUsed > most ? most : coloursUsed;
        // Writers that leave the count at 0 with a shorter table: the pixel data's offset tells.
        const int64_t tableEnd = 14 + static_cast<int64_t>(infoSize);
        // For example, a 40-byte header (table from 54) with data at 310 fits (310-54)/4 = 64
        // entries, so 64 are read even when the header claims 256.
        if (dataOffset > tableEnd && static_cast<int64_t>((dataOffset - tableEnd) / entry) < count) {
            count = static_cast<uint32_t>((dataOffset - tableEnd) / entry);
        }
        // The table starts right after the info header. Core files use 3-byte BGR entries, and the
        // others use 4-byte entries.
        std::fseek(file, start + 14 + static_cast<long>(infoSize), SEEK_SET);
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t c[4] = {};
            if (!ReadExact(file, c, entry)) {
                error = "BMP: truncated colour table";
                return false;
            }
            palette[i] = 0xFF000000u | (uint32_t{c[2]} << 16) | (uint32_t{c[1]} << 8) | c[0];
        }
        // Entries past the table read as opaque black, so any index up to 255 stays within the
        // array.
        for (uint32_t i = count; i < 256; ++i) {
            palette[i] = 0xFF000000u;
        }
    }

    // Rows are padded to four bytes. For example, 3 pixels at 24 bits give (72+31)/32*4 = 12
    // bytes.
    const int64_t rowBytes = (width * bits + 31) / 32 * 4;
    // Checked before sink.Begin so a short file fails before any row is delivered. Dividing rather
    // than multiplying keeps rowBytes*height from growing.
    if (dataOffset > fileSize || (fileSize - dataOffset) / rowBytes < height) {
        error = "BMP: pixel data is shorter than the picture";
        return false;
    }
    if (!sink.Begin(width, height, 1, error)) {
        return false;
    }
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    std::fseek(file, start + static_cast<long>(dataOffset), SEEK_SET);
    for (int64_t i = 0; i < height; ++i) {
        if (!ReadExact(file, row.data(), row.size())) {
            error = "BMP: truncated pixel data";
            return false;
        }
        // Bottom-up files store the last picture row first: i = 0 lands on y = height-1.
        const int y = static_cast<int>(topDown ? i : height - 1 - i);
        uint8_t* target = sink.Row(y);
        for (int x = 0; x < width; ++x) {
            uint32_t argb = 0xFF000000u;
            switch (bits) {
            case 1:
                // Leftmost pixel in the high bit; for example, x = 10 reads byte 1 shifted right
                // by 5.
                argb = palette[(row[x / 8] >> (7 - x % 8)) & 1];
                break;
            case 4:
                // Even x takes the high nibble.
                argb = palette[(row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F];
                break;
            case 8:
                argb = palette[row[x]];
                break;
            case 24:
                // Stored as B, G, R.
                argb |= (uint32_t{row[x * 3 + 2]} << 16) | (uint32_t{row[x * 3 + 1]} << 8) | row[x * 3];
                break;
            default: {
                const uint32_t value = bits == 16 ? Le16(row.data() + x * 2) : Le32(row.data() + x * 4);
                // Pixels are opaque unless an alpha mask was found.
                const uint32_t a = alpha.bits ? alpha.Get(value) : 0xFF;
                argb =
                    (a << 24) | (uint32_t{red.Get(value)} << 16) | (uint32_t{green.Get(value)} << 8) | blue.Get(value);
                break;
            }
            }
            // The sink receives R, G, B, A in that byte order.
            uint8_t* p = target + static_cast<size_t>(x) * 4;
            p[0] = static_cast<uint8_t>(argb >> 16);
            p[1] = static_cast<uint8_t>(argb >> 8);
            p[2] = static_cast<uint8_t>(argb);
            p[3] = static_cast<uint8_t>(argb >> 24);
        }
        sink.Commit(y);
    }
    return true;
}

bool EncodeBmp(const Image& image, std::FILE* file, std::string& error) {
    const uint32_t width = static_cast<uint32_t>(image.GetWidth());
    const uint32_t height = static_cast<uint32_t>(image.GetHeight());
    // 24-bit rows padded to four bytes; for example, width 5 gives 15 rounded up to 16.
    const uint32_t rowBytes = (width * 3 + 3) / 4 * 4;
    const uint64_t dataSize = uint64_t{rowBytes} * height;
    // The file-size field is 32 bits, so the header plus pixel data must fit in it.
    if (dataSize + 54 > 0xFFFFFFFFu) {
        error = "picture too large for BMP";
        return false;
    }
    // Bytes not set stay zero: plain RGB compression, no colour table, no important colours.
    uint8_t head[54] = {'B', 'M'};
    PutLe32(head + 2, static_cast<uint32_t>(dataSize + 54));
    PutLe32(head + 10, 54);
    PutLe32(head + 14, 40);
    PutLe32(head + 18, width);
    // A positive height means rows are written bottom-up, hence the source row height-1-i below.
    PutLe32(head + 22, height);
    PutLe16(head + 26, 1);
    PutLe16(head + 28, 24);
    PutLe32(head + 34, static_cast<uint32_t>(dataSize));
    // 2835 pixels per metre.
    PutLe32(head + 38, 2835); // 72 dpi
    PutLe32(head + 42, 2835);
    if (std::fwrite(head, 1, sizeof head, file) != sizeof head) {
        error = "write failed";
        return false;
    }
    // Only width*3 bytes of each row are rewritten, so the padding stays zero.
    std::vector<uint8_t> row(rowBytes, 0);
    for (uint32_t i = 0; i < height; ++i) {
        const uint8_t* src = image.GetBits() + (height - 1 - i) * image.GetStride();
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t a = src[x * 4 + 3];
            // Each channel goes through OnWhite with the pixel's alpha. The source's R, G, B are
            // written as B, G, R.
            row[x * 3] = OnWhite(src[x * 4 + 2], a);
            row[x * 3 + 1] = OnWhite(src[x * 4 + 1], a);
            row[x * 3 + 2] = OnWhite(src[x * 4], a);
        }
        if (std::fwrite(row.data(), 1, row.size(), file) != row.size()) {
            error = "write failed";
            return false;
        }
    }
    return true;
}

} // namespace imagecodec
