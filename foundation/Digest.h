#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// MD5 (RFC 1321), Base64 (RFC 4648) and the signing of the login and sign-up requests.

class MD5 {
public:
    MD5();
    void Update(const void* data, size_t count);
    void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
    // Pads and closes the digest; a second call does nothing.
    void Finalize();
    // Finalizes, then 32 lowercase hex digits.
    std::string HexDigest();

private:
    void Transform();
    void Reset();

    uint32_t m_a, m_b, m_c, m_d;
    uint32_t m_bitsLow = 0;
    uint32_t m_bitsHigh = 0;
    unsigned char m_buffer[64] = {};
    size_t m_bufferCount = 0;
    bool m_finalized = false;
    unsigned char m_digest[16] = {};
};

// Digest text of the bytes (an empty text has a digest too).
std::string Md5Hex(std::string_view bytes);
// MD5 of the text directly followed by the application token.
std::string SignWithAppToken(std::string_view text);
// Seconds since 1970-01-01 UTC in decimal.
std::string GetUnixTimeText();

std::string Base64Encode(const void* data, size_t count);
inline std::string Base64Encode(std::string_view bytes) {
    return Base64Encode(bytes.data(), bytes.size());
}
// Stops at the first "=" or non-alphabet character; never reports an error.
std::string Base64Decode(std::string_view text);
