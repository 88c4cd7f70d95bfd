/*
 * Checks the MD5, app-token signing and Base64 helpers. MD5 is compared with known digests, with
 * the same data fed in uneven pieces, and with a repeated Finalize. Signing is checked against MD5
 * of the text followed by the token. Base64 is checked in both directions and for the points where
 * decoding stops.
 */
#include "foundation/Digest.h"

#include "foundation/AppSettings.h"

#include <gtest/gtest.h>

namespace {

// The inputs run from empty to 80 bytes, so both single-block and two-block messages are covered.
TEST(Digest, Md5MatchesRfc1321Vectors) {
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [input, digest] : vectors) {
        EXPECT_EQ(Md5Hex(input), digest) << input;
    }
}

TEST(Digest, Md5OfPiecesEqualsMd5OfWhole) {
    // Lengths around the 56- and 64-byte block edges, fed in uneven pieces.
    for (size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u}) {
        // Each byte is i * 7 + 3 truncated to char, which gives varied, non-repeating content at
        // every length.
        std::string data(length, '\0');
        for (size_t i = 0; i < length; ++i) {
            data[i] = static_cast<char>(i * 7 + 3);
        }
        MD5 pieces;
        // Fixed 13-byte pieces, with substr clamping the last one: for length 55 that is four full
        // pieces and a final 3 bytes.
        for (size_t pos = 0; pos < length; pos += 13) {
            pieces.Update(data.substr(pos, 13));
        }
        EXPECT_EQ(pieces.HexDigest(), Md5Hex(data)) << length;
    }
    // One million 'a' characters, fed as 1000 updates of 1000 bytes each.
    MD5 million;
    const std::string block(1000, 'a');
    for (int i = 0; i < 1000; ++i) {
        million.Update(block);
    }
    EXPECT_EQ(million.HexDigest(), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(Digest, FinalizeTwiceKeepsTheDigest) {
    MD5 md5;
    md5.Update("abc");
    md5.Finalize();
    // A second Finalize must not pad or count the data again, or the digest would change.
    md5.Finalize();
    EXPECT_EQ(md5.HexDigest(), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Digest, SigningUsesTheConfiguredAppToken) {
    AppSettings::Set(settings::kAppToken, "TOKEN-FOR-THIS-TEST-0001");
    // The token is appended directly after the text with no separator, and the result is hashed.
    EXPECT_EQ(SignWithAppToken("1700000000"), Md5Hex("1700000000TOKEN-FOR-THIS-TEST-0001"));
    AppSettings::Reset(settings::kAppToken);
    // After Reset, signing falls back to the setting's default token.
    EXPECT_EQ(SignWithAppToken("1700000000"), Md5Hex("1700000000" + std::string(settings::kAppToken.defaultValue)));
    EXPECT_EQ(settings::kAppToken.defaultValue.size(), 24u);
    // The Unix time text is expected to be 10 characters long.
    EXPECT_EQ(GetUnixTimeText().size(), 10u);
}

// Each pair is checked both ways, encode then decode, so padding of one and two '=' is covered.
TEST(Digest, Base64Encode) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xFF\xFE\x00", 3), "//4A"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(Base64Encode(bytes), text);
        EXPECT_EQ(Base64Decode(text), bytes);
    }
}

// Decoding stops at the first character outside the alphabet and keeps the bytes decoded before
// it.
TEST(Digest, Base64DecodeStopRules) {
    EXPECT_EQ(Base64Decode("Zm9v\nYmFy"), "foo"); // a line break ends decoding
    EXPECT_EQ(Base64Decode("Zm9vYm"), "foob");    // 6 characters, no padding: 4 bytes
    EXPECT_EQ(Base64Decode("Zm9vY"), "foo");      // a last single character gives nothing
    EXPECT_EQ(Base64Decode("Zg==Zm9v"), "f");     // "=" ends decoding
    // A space ends decoding just as a line break does.
    EXPECT_EQ(Base64Decode("Zm9v Zm9v"), "foo");
    EXPECT_EQ(Base64Decode(""), "");
    EXPECT_EQ(Base64Decode("!!!"), "");
}

} // namespace
