/*
 * Checks the AES, IDEA and password ciphers against known vectors and against OpenSSL's EVP, and
 * checks that the file ciphers replace their target only when they succeed. OracleCbc reads the
 * same key and IV settings as the code under test, so a test that changes a setting must reset it
 * before the oracle or later tests rely on it. The file tests cut each case from one shared random
 * buffer. FaultReset turns off an injected write failure even when an assertion ends a test early.
 */
#include "foundation/Ciphers.h"

#include "TestSupport.h"
#include "foundation/AppSettings.h"
#include "foundation/AtomicFile.h"
#include "foundation/Digest.h"
#include "foundation/FileUtils.h"
#include "foundation/TextUtils.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <vector>

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// OpenSSL's EVP as the reference for AES-256-CBC under the configured key and IV.
std::string OracleCbc(const std::string& input, bool encrypt, bool padding) {
    // The settings are read on every call, so a key set by a test is seen here too; EVP takes 32
    // key bytes and 16 IV bytes from the start of these strings.
    const std::string key = AppSettings::Get(settings::kAesKey);
    const std::string iv = AppSettings::Get(settings::kAesIv);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                      reinterpret_cast<const unsigned char*>(iv.data()), encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx, padding ? 1 : 0);
    // Update and Final together can write up to the input length plus one block when padding, so
    // 32 spare bytes cover both calls; the string is cut to what was actually written below.
    std::string out(input.size() + 32, '\0');
    int written = 0;
    int final = 0;
    EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &written,
                     reinterpret_cast<const unsigned char*>(input.data()), static_cast<int>(input.size()));
    EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + written, &final);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<size_t>(written + final));
    return out;
}

// Converts test paths into the UTF-16 strings that the cipher functions take.
std::u16string U(const fs::path& path) {
    return FromFsPath(path);
}

// The destructor also runs when an ASSERT returns from the test body, so an injected failure
// cannot leak into later tests; -1 turns injection off.
struct FaultReset {
    ~FaultReset() { AtomicFileWriter::InjectWriteFailureAfter(-1); }
};

} // namespace

// Enciphers one block under key bytes 0 to 31 with an all-zero IV, so the CBC step reduces to a
// single AES block; a fresh object then deciphers it, which checks the decryption key schedule on
// its own.
TEST(Aes, MatchesTheFips197Aes256Example) {
    uint8_t key[32];
    for (int i = 0; i < 32; ++i) {
        key[i] = static_cast<uint8_t>(i);
    }
    const uint8_t iv[16] = {};
    const uint8_t plain[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                               0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    const uint8_t expected[16] = {0x8e, 0xa2, 0xb7, 0xca, 0x51, 0x67, 0x45, 0xbf,
                                  0xea, 0xfc, 0x49, 0x90, 0x4b, 0x49, 0x60, 0x89};
    AES aes;
    aes.MakeKey(key, iv);
    uint8_t out[16];
    aes.EncryptCBC(plain, out, 16);
    EXPECT_EQ(0, memcmp(out, expected, 16));
    AES back;
    back.MakeKey(key, iv);
    uint8_t again[16];
    back.DecryptCBC(out, again, 16);
    EXPECT_EQ(0, memcmp(again, plain, 16));
}

// Output staying 0 shows that nothing was written: an AES without a key writes nothing, a null IV
// leaves the object without a key, and a length of 15, not a multiple of 16, is refused.
TEST(Aes, DoesNothingWithoutKeyOrWholeBlocks) {
    uint8_t in[32] = {1, 2, 3};
    uint8_t out[32] = {};
    AES noKey;
    noKey.EncryptCBC(in, out, 32);
    EXPECT_EQ(0, out[0]);
    const std::string key(32, 'k');
    const std::string iv(16, 'i');
    AES aes;
    aes.MakeKey(reinterpret_cast<const uint8_t*>(key.data()), nullptr);
    EXPECT_FALSE(aes.HasKey());
    aes.MakeKey(reinterpret_cast<const uint8_t*>(key.data()), reinterpret_cast<const uint8_t*>(iv.data()));
    aes.EncryptCBC(in, out, 15);
    EXPECT_EQ(0, out[0]);
}

// Lengths around the block and around the 1 MiB pieces, where the carry and the held-back block
// change hands.
TEST(AesFile, AgreesWithOpenSslAndRoundTripsOverManyLengths) {
    TempDir dir;
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 64; ++n) {
        lengths.push_back(n);
    }
    constexpr size_t kMiB = 1'048'576;
    // Each base gets offsets from -17 to +17, e.g. 1'048'559 up to 1'048'593, so piece ends fall
    // before, on and after a block border.
    for (const size_t base : {kMiB, 2 * kMiB}) {
        for (const int delta : {-17, -16, -15, -1, 0, 1, 15, 16, 17}) {
            lengths.push_back(base + delta);
        }
    }
    lengths.push_back(3 * kMiB + 5);
    // One buffer of the largest length with seed 7; each case takes a prefix, so all lengths share
    // the same leading bytes.
    const std::string all = testsupport::RandomBytes(3 * kMiB + 5, 7);
    const fs::path plain = dir / "plain.bin";
    const fs::path cipher = dir / "cipher.kalvendo";
    const fs::path back = dir / "back.bin";
    for (const size_t n : lengths) {
        SCOPED_TRACE(n);
        const std::string data = all.substr(0, n);
        WriteFile(plain, data);
        ASSERT_TRUE(AesEncryptFile(U(plain), U(cipher)));
        const std::string enciphered = ReadFile(cipher);
        // PKCS#7 always adds 1 to 16 bytes: n = 0 gives 16, n = 15 gives 16, n = 16 gives 32.
        EXPECT_EQ(16 * (n / 16 + 1), enciphered.size());
        EXPECT_TRUE(enciphered == OracleCbc(data, true, true));
        ASSERT_TRUE(AesDecryptFile(U(cipher), U(back)));
        EXPECT_TRUE(ReadFile(back) == data);
    }
    // The three are plain, cipher and back, each overwritten on every pass.
    EXPECT_EQ(3u, testsupport::CountEntries(dir.Path())); // no temporary files left
}

TEST(AesFile, EmptySourceGivesOneBlockOfSixteens) {
    TempDir dir;
    WriteFile(dir / "empty", "");
    ASSERT_TRUE(AesEncryptFile(U(dir / "empty"), U(dir / "out")));
    EXPECT_EQ(OracleCbc("", true, true), ReadFile(dir / "out"));
    // Deciphering with padding left in shows the whole padding block that an empty source gets.
    EXPECT_EQ(std::string(16, '\x10'), OracleCbc(ReadFile(dir / "out"), false, false));
}

TEST(AesFile, EnciphersInPlace) {
    TempDir dir;
    const std::string data = testsupport::RandomBytes(5000, 3);
    WriteFile(dir / "f", data);
    // Source and target are the same path; the round trip giving back the data shows the source
    // was read in full before the target was replaced.
    ASSERT_TRUE(AesEncryptFile(U(dir / "f"), U(dir / "f")));
    ASSERT_TRUE(AesDecryptFile(U(dir / "f"), U(dir / "f")));
    EXPECT_TRUE(ReadFile(dir / "f") == data);
}

TEST(AesFile, DecipheringRefusesWhatNoCipherWrote) {
    TempDir dir;
    struct Case {
        const char* what;
        std::string source;
    };
    // One block whose last byte claims two padding bytes while the byte before it is 03.
    std::string badPadding(13, 'x');
    badPadding += "\x03\x03\x02";
    // Ciphertexts are made with padding off, so the deciphered last block holds exactly the bytes
    // chosen here; 0, 15 and 33 bytes are not whole blocks, and padding bytes of 0 or 17 are
    // outside 1 to 16.
    const std::vector<Case> cases = {
        {"empty", ""},
        {"15 bytes", std::string(15, 'a')},
        {"33 bytes", std::string(33, 'a')},
        {"last block ends 03 03 02", OracleCbc(badPadding, true, false)},
        {"padding byte 0", OracleCbc(std::string(16, '\0'), true, false)},
        {"padding byte 17", OracleCbc(std::string(32, '\x11'), true, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(dir / "src", c.source);
        EXPECT_FALSE(AesDecryptFile(U(dir / "src"), U(dir / "new")));
        // A failed decipher must not create a new target.
        EXPECT_FALSE(fs::exists(dir / "new"));
        // An existing target stays as it was.
        WriteFile(dir / "old", "previous");
        EXPECT_FALSE(AesDecryptFile(U(dir / "src"), U(dir / "old")));
        EXPECT_EQ("previous", ReadFile(dir / "old"));
    }
    // Only src and old remain: new was never created and no temporary file was left.
    EXPECT_EQ(2u, testsupport::CountEntries(dir.Path()));
}

TEST(AesFile, FailuresLeaveTheTargetAsItWas) {
    TempDir dir;
    FaultReset reset;
    // Three million bytes span three 1 MiB pieces, so a failure can be injected part-way through
    // the file.
    const std::string data = testsupport::RandomBytes(3'000'000, 11);
    WriteFile(dir / "plain", data);
    WriteFile(dir / "target", "previous");

    // A missing source, a target in a missing folder and empty paths all fail; the target's old
    // content is checked after the next step.
    EXPECT_FALSE(AesEncryptFile(U(dir / "missing"), U(dir / "target")));
    EXPECT_FALSE(AesEncryptFile(U(dir / "plain"), U(dir / "no-such-folder" / "target")));
    EXPECT_FALSE(AesEncryptFile(u"", U(dir / "target")));
    EXPECT_FALSE(AesEncryptFile(U(dir / "plain"), u""));

    // A full disk in the middle of the second piece.
    AtomicFileWriter::InjectWriteFailureAfter(1'500'000);
    EXPECT_FALSE(AesEncryptFile(U(dir / "plain"), U(dir / "target")));
    AtomicFileWriter::InjectWriteFailureAfter(-1);
    EXPECT_EQ("previous", ReadFile(dir / "target"));

    ASSERT_TRUE(AesEncryptFile(U(dir / "plain"), U(dir / "cipher")));
    // On the decipher side 2'000'000 also falls in the second piece, which runs from 1'048'576 to
    // 2'097'151.
    AtomicFileWriter::InjectWriteFailureAfter(2'000'000);
    EXPECT_FALSE(AesDecryptFile(U(dir / "cipher"), U(dir / "target")));
    AtomicFileWriter::InjectWriteFailureAfter(-1);
    EXPECT_EQ("previous", ReadFile(dir / "target"));

    // A target that cannot be replaced (a folder with something in it).
    fs::create_directories(dir / "busy" / "inside");
    // The folder has an entry, so it cannot be replaced, and its contents stay.
    EXPECT_FALSE(AesDecryptFile(U(dir / "cipher"), U(dir / "busy")));
    EXPECT_TRUE(fs::is_directory(dir / "busy" / "inside"));
    // plain, target, cipher and busy; the failed runs left nothing behind.
    EXPECT_EQ(4u, testsupport::CountEntries(dir.Path()));
}

TEST(AesFile, UnusableKeySettingFails) {
    TempDir dir;
    WriteFile(dir / "plain", "data");
    // A five-byte key cannot serve as an AES-256 key, so encryption fails; the setting is reset
    // before the checks so that later tests use the default key.
    AppSettings::Set(settings::kAesKey, "short");
    EXPECT_FALSE(AesEncryptFile(U(dir / "plain"), U(dir / "out")));
    AppSettings::Reset(settings::kAesKey);
    EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST(AesDecryptBase64, AppliesThePaddingRules) {
    struct Case {
        const char* what;
        std::string plain; // enciphered as is, no padding added
        std::string expected;
    };
    const std::string json = R"({"apps":[{"id":"WeChat"}]})"; // 26 bytes
    // Each plaintext is already whole blocks and is enciphered with padding off, so its trailing
    // bytes reach AesDecryptBase64 exactly as written. The expectations show its rules: a run of
    // 16 or 20 trailing bytes equal to that count is stripped, a last byte 5 whose fifth-last byte
    // differs gives an empty result, a last byte of '}' is kept as data, and the text stops at its
    // first zero byte.
    const std::vector<Case> cases = {
        {"PKCS#7 padding", json + std::string(6, '\x06'), json},
        {"a whole block of sixteens", std::string(16, 'a') + std::string(16, '\x10'), std::string(16, 'a')},
        {"twenty bytes of 20 count as padding", std::string(12, 'b') + std::string(20, '\x14'), std::string(12, 'b')},
        {"last byte 5, fifth-last not 5", std::string(27, 'c') + "\x01\x05\x05\x05\x05", ""},
        {"last byte above 22 is data", std::string(31, 'd') + "}", std::string(31, 'd') + "}"},
        {"the text ends at its first zero", std::string("abc\0def", 7) + std::string(9, '\x09'), "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(0u, c.plain.size() % 16);
        EXPECT_EQ(c.expected, AesDecryptBase64(Base64Encode(OracleCbc(c.plain, true, false))));
    }
    // Empty input, text that is not Base64, and 20 decoded bytes that are not whole blocks all
    // give an empty string.
    EXPECT_EQ("", AesDecryptBase64(""));
    EXPECT_EQ("", AesDecryptBase64("!!!!"));
    EXPECT_EQ("", AesDecryptBase64(Base64Encode(std::string(20, 'x')))); // not whole blocks
}

// Key words 1 to 8 and a block of the 16-bit words 0 to 3, stored high byte first; the context
// holds separate encrypt and decrypt subkeys, and deciphering with the second restores the block.
TEST(Idea, MatchesThePublishedTestVector) {
    const uint16_t key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    IdeaContext context;
    IdeaMakeKey(context, key);
    uint8_t block[8] = {0, 0, 0, 1, 0, 2, 0, 3};
    IdeaCipherBlock(block, context.encrypt);
    const uint8_t expected[8] = {0x11, 0xFB, 0xED, 0x2B, 0x01, 0x98, 0x6D, 0xE5};
    EXPECT_EQ(0, memcmp(block, expected, 8));
    IdeaCipherBlock(block, context.decrypt);
    const uint8_t plain[8] = {0, 0, 0, 1, 0, 2, 0, 3};
    EXPECT_EQ(0, memcmp(block, plain, 8));
}

TEST(Password, HexLengthFollowsTheUtf8ByteCount) {
    struct Case {
        std::u16string password;
        size_t hexLength;
    };
    // 16 hex digits per 8-byte block, and padding always adds one: n UTF-8 bytes give 16 * (n / 8
    // + 1), e.g. 7 bytes give 16, 8 give 32, 16 give 48, and the 6 bytes of 密码 give 16.
    const std::vector<Case> cases = {
        {u"", 16},         {u"1234567", 16}, {u"12345678", 32}, {u"123456789012345", 32}, {u"1234567890123456", 48},
        {u"密码", 16},     // 6 UTF-8 bytes
        {u"中文密码", 32}, // 12 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.password));
        const std::u16string hex = EncryptPassword(c.password);
        EXPECT_EQ(c.hexLength, hex.size());
        // The output contains only lower-case hex digits.
        EXPECT_EQ(std::u16string::npos, hex.find_first_not_of(u"0123456789abcdef"));
        EXPECT_EQ(c.password, DecryptPassword(hex));
    }
}

TEST(Password, RoundTripsAnyText) {
    // Includes a character outside the BMP, which is a surrogate pair in UTF-16, as well as a tab,
    // a quote and a backslash.
    for (const std::u16string password : {u"p@ss word!", u"客服聊天助手2024", u"\U0001F600 emoji", u"a\tb\"c\\"}) {
        EXPECT_EQ(password, DecryptPassword(EncryptPassword(password)));
    }
    // A change of case alone changes the ciphertext.
    EXPECT_NE(EncryptPassword(u"same"), EncryptPassword(u"Same"));
}

TEST(Password, ForeignTextsGiveNothing) {
    // Empty, odd-length and non-hex input, and 18 hex digits (9 bytes, not whole 8-byte blocks),
    // all give an empty string.
    EXPECT_EQ(u"", DecryptPassword(u""));
    EXPECT_EQ(u"", DecryptPassword(u"a"));
    EXPECT_EQ(u"", DecryptPassword(u"zz00000000000000"));
    EXPECT_EQ(u"", DecryptPassword(u"0123456789abcdef01")); // not whole blocks
    const std::u16string hex = EncryptPassword(u"secret");
    // Another valid key deciphers to some other text, a key that is not hex makes encryption
    // return empty, and after Reset the default key deciphers the earlier text again, so the key
    // setting is read on each call.
    AppSettings::Set(settings::kPasswordKey, "00112233445566778899aabbccddeeff");
    EXPECT_NE(u"secret", DecryptPassword(hex));
    AppSettings::Set(settings::kPasswordKey, "not hex");
    EXPECT_EQ(u"", EncryptPassword(u"secret"));
    AppSettings::Reset(settings::kPasswordKey);
    EXPECT_EQ(u"secret", DecryptPassword(hex));
}
