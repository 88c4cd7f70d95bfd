/*
 * Computes MD5 as a stream. Update fills a 64-byte buffer and calls Transform on each full block,
 * which mixes the block into four state words and adds 512 to a 64-bit bit count. Finalize appends
 * the padding and the length through Update, writes the digest bytes and resets the state, and
 * HexDigest prints them. The file also holds Base64 encoding and decoding, signing of text with
 * the application token, and the current Unix time as text.
 */
#include "foundation/Digest.h"

#include "foundation/AppSettings.h"
#include "foundation/Constants.h"

#include <cstring>
#include <ctime>

namespace {

// The four starting state words of MD5; Reset restores them before each message.
constexpr uint32_t kInitA = 0x67452301;
constexpr uint32_t kInitB = 0xefcdab89;
constexpr uint32_t kInitC = 0x98badcfe;
constexpr uint32_t kInitD = 0x10325476;

// MD5's 64 per-step additive constants, one for each step of Transform.
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// The left-rotation amount for each step; each of the four rounds repeats its own four amounts.
constexpr int kShift[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                            14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                            4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};

uint32_t RotateLeft(uint32_t x, int n) {
    // kShift only holds values from 4 to 23, so neither shift is ever by 32.
    return (x << n) | (x >> (32 - n));
}

} // namespace

MD5::MD5() {
    Reset();
}

void MD5::Reset() {
    m_a = kInitA;
    m_b = kInitB;
    m_c = kInitC;
    m_d = kInitD;
}

void MD5::Transform() {
    uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
        // The block is read as sixteen little-endian 32-bit words.
        m[i] = uint32_t(m_buffer[i * 4]) | (uint32_t(m_buffer[i * 4 + 1]) << 8) |
               (uint32_t(m_buffer[i * 4 + 2]) << 16) | (uint32_t(m_buffer[i * 4 + 3]) << 24);
    }
    uint32_t a = m_a, b = m_b, c = m_c, d = m_d;
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        // There are four rounds of 16 steps, each with its own mixing function and message-word
        // order; for example, step 17 uses word (5*17+1)%16 = 6.
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        const uint32_t next = b + RotateLeft(a + f + kSine[i] + m[g], kShift[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    m_a += a;
    m_b += b;
    m_c += c;
    m_d += d;
    // The bit count is kept as two 32-bit halves, and a wrap of the low half carries into the high
    // half.
    const uint32_t before = m_bitsLow;
    m_bitsLow += 512;
    if (m_bitsLow < before) {
        ++m_bitsHigh;
    }
}

void MD5::Update(const void* data, size_t count) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (count > 0) {
        // Takes only as much as fills the buffer; a partial block waits for the next Update or for
        // Finalize.
        const size_t take = std::min(count, sizeof(m_buffer) - m_bufferCount);
        std::memcpy(m_buffer + m_bufferCount, bytes, take);
        m_bufferCount += take;
        bytes += take;
        count -= take;
        if (m_bufferCount == sizeof(m_buffer)) {
            Transform();
            m_bufferCount = 0;
        }
    }
}

void MD5::Finalize() {
    if (m_finalized) {
        return;
    }
    // Bits of the whole message: the full blocks already counted plus what waits in the buffer.
    uint64_t bits = (uint64_t(m_bitsHigh) << 32 | m_bitsLow) + uint64_t(m_bufferCount) * 8;
    // The padding starts with the byte 0x80 and continues with zeros.
    unsigned char tail[72] = {0x80};
    // The padded tail ends on a block boundary. With 10 bytes buffered, padding is 46, and 46 + 8
    // = 54 bytes brings the block to 64. With 60 bytes buffered, 60 + 8 = 68 bytes reach 128. Its
    // largest size is 72, at 56 bytes buffered.
    const size_t padding = (m_bufferCount < 56 ? 56 : 120) - m_bufferCount;
    // The length goes in little-endian. It was computed before this Update because the tail's own
    // Transform calls also add 512 to the counter.
    for (int i = 0; i < 8; ++i) {
        tail[padding + i] = static_cast<unsigned char>(bits >> (8 * i));
    }
    Update(tail, padding + 8);
    const uint32_t words[4] = {m_a, m_b, m_c, m_d};
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 4; ++k) {
            m_digest[i * 4 + k] = static_cast<unsigned char>(words[i] >> (8 * k));
        }
    }
    // The digest bytes survive the reset, and m_finalized keeps a later HexDigest from finalizing
    // them again.
    Reset();
    m_bitsLow = m_bitsHigh = 0;
    m_bufferCount = 0;
    m_finalized = true;
}

std::string MD5::HexDigest() {
    Finalize();
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text(32, '0');
    for (int i = 0; i < 16; ++i) {
        // Two characters per byte, high nibble first.
        text[2 * i] = kHex[m_digest[i] >> 4];
        text[2 * i + 1] = kHex[m_digest[i] & 0x0F];
    }
    return text;
}

std::string Md5Hex(std::string_view bytes) {
    MD5 md5;
    md5.Update(bytes);
    return md5.HexDigest();
}

std::string SignWithAppToken(std::string_view text) {
    // The token is appended with no separator.
    return Md5Hex(std::string(text) + AppSettings::Get(settings::kAppToken));
}

std::string GetUnixTimeText() {
    // The current time in seconds, as returned by std::time.
    return std::to_string(static_cast<long long>(std::time(nullptr)));
}

std::string Base64Encode(const void* data, size_t count) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string out;
    // Every started 3-byte group becomes 4 characters, e.g. 4 bytes take 8.
    out.reserve((count + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= count; i += 3) {
        const uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += kBase64Alphabet[(v >> 6) & 63];
        out += kBase64Alphabet[v & 63];
    }
    // One leftover byte gives two characters plus "=="; two leftover bytes give three characters
    // plus "=".
    if (const size_t rest = count - i; rest > 0) {
        uint32_t v = uint32_t(bytes[i]) << 16;
        if (rest == 2) {
            v |= uint32_t(bytes[i + 1]) << 8;
        }
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string Base64Decode(std::string_view text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') {
            return c - 'A';
        }
        if (c >= 'a' && c <= 'z') {
            return c - 'a' + 26;
        }
        if (c >= '0' && c <= '9') {
            return c - '0' + 52;
        }
        if (c == '+') {
            return 62;
        }
        if (c == '/') {
            return 63;
        }
        return -1;
    };
    std::string out;
    out.reserve(text.size() / 4 * 3);
    uint32_t group = 0;
    int filled = 0;
    for (const char c : text) {
        const int v = value(c);
        // An "=", whitespace or any other character outside the alphabet ends decoding, and what
        // came before is still returned.
        if (v < 0) {
            break;
        }
        group = (group << 6) | static_cast<uint32_t>(v);
        if (++filled == 4) {
            out += static_cast<char>(group >> 16);
            out += static_cast<char>((group >> 8) & 0xFF);
            out += static_cast<char>(group & 0xFF);
            group = 0;
            filled = 0;
        }
    }
    // Leftover characters carry 6 bits each: two give 12 bits and one byte, three give 18 bits and
    // two bytes, and a single one is dropped.
    if (filled == 2) {
        out += static_cast<char>(group >> 4);
    } else if (filled == 3) {
        out += static_cast<char>(group >> 10);
        out += static_cast<char>((group >> 2) & 0xFF);
    }
    return out;
}
