/*
 * Implements the two ciphers declared beside it: AES-256 in CBC mode over whole files and texts,
 * and IDEA in ECB mode for the remembered password. The AES lookup tables are generated at compile
 * time into kAes, which MakeKey, EncryptBlock and DecryptBlock read. Each AES object carries its
 * own round keys and CBC chain, and MakeKey must run before EncryptCBC or DecryptCBC do anything.
 * The file routines stream 1 MiB pieces through one object into an AtomicFileWriter, and they
 * commit only after the padding has been written or checked. The IDEA functions build 52 subkeys
 * each way from a 128-bit key and use one block routine for both directions.
 */
#include "foundation/Ciphers.h"

#include "foundation/AppSettings.h"
#include "foundation/AtomicFile.h"
#include "foundation/Digest.h"
#include "foundation/FileUtils.h"
#include "foundation/TextUtils.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// ---- AES tables, built at compile time from the field arithmetic of FIPS 197 ----

constexpr uint8_t XTime(uint8_t x) {
    // Doubles x in GF(2^8). It shifts left, and when the top bit falls off it reduces by xoring
    // 0x1B, the low byte of the FIPS 197 polynomial x^8+x^4+x^3+x+1. For example, 0x80 gives 0x00
    // ^ 0x1B = 0x1B.
    return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0x00));
}

// Shift-and-add multiplication. For each set bit of b, it xors in the current multiple of a, then
// doubles a. For example, GfMul(s, 3) is s ^ XTime(s). The loop runs at most eight times.
constexpr uint8_t GfMul(uint8_t a, uint8_t b) {
    uint8_t product = 0;
    while (b) {
        if (b & 1) {
            product ^= a;
        }
        a = XTime(a);
        b >>= 1;
    }
    return product;
}

constexpr uint8_t Rotl8(uint8_t x, int shift) {
    return static_cast<uint8_t>((x << shift) | (x >> (8 - shift)));
}
// The shift must be 1 to 31, because shifting a 32-bit value by 32 is undefined. MakeAesTables
// therefore skips the call for k == 0.
constexpr uint32_t Rotr32(uint32_t x, int shift) {
    return (x >> shift) | (x << (32 - shift));
}

// te[k][i] folds SubBytes and MixColumns for one input byte position k. td does the same with the
// inverse S-box and InvMixColumns, so that a round becomes four lookups and xors per column.
struct AesTables {
    uint8_t sbox[256] = {};
    uint8_t inverseSbox[256] = {};
    uint32_t te[4][256] = {};
    uint32_t td[4][256] = {};
};

constexpr AesTables MakeAesTables() {
    AesTables t;
    // Walk the multiplicative group with generator 3 (p) and its inverse (q) together.
    uint8_t p = 1;
    uint8_t q = 1;
    // p steps through the powers of 3, which reach all 255 non-zero bytes before returning to 1. q
    // steps by the inverse of 3, so q stays the multiplicative inverse of p, and the S-box entry
    // is the affine transform of that inverse.
    do {
        p = static_cast<uint8_t>(p ^ (p << 1) ^ ((p & 0x80) ? 0x1B : 0));
        q ^= static_cast<uint8_t>(q << 1);
        q ^= static_cast<uint8_t>(q << 2);
        q ^= static_cast<uint8_t>(q << 4);
        if (q & 0x80) {
            q ^= 0x09;
        }
        const uint8_t affine = q ^ Rotl8(q, 1) ^ Rotl8(q, 2) ^ Rotl8(q, 3) ^ Rotl8(q, 4);
        t.sbox[p] = affine ^ 0x63;
    } while (p != 1);
    // Zero has no inverse and is never visited by p, so its entry is set directly.
    t.sbox[0] = 0x63;
    for (int i = 0; i < 256; ++i) {
        t.inverseSbox[t.sbox[i]] = static_cast<uint8_t>(i);
    }
    for (int i = 0; i < 256; ++i) {
        const uint8_t s = t.sbox[i];
        // The column (2s, s, s, 3s) packs the MixColumns products of one S-box output, with the
        // first row in the top byte.
        const uint32_t e = (uint32_t(GfMul(s, 2)) << 24) | (uint32_t(s) << 16) | (uint32_t(s) << 8) | GfMul(s, 3);
        const uint8_t v = t.inverseSbox[i];
        const uint32_t d = (uint32_t(GfMul(v, 14)) << 24) | (uint32_t(GfMul(v, 9)) << 16) |
                           (uint32_t(GfMul(v, 13)) << 8) | GfMul(v, 11);
        for (int k = 0; k < 4; ++k) {
            // k == 0 is taken apart because Rotr32 by 0 would shift by 32. Rows 1 to 3 are the
            // same column rotated right by 8, 16 and 24 bits.
            t.te[k][i] = k == 0 ? e : Rotr32(e, 8 * k);
            t.td[k][i] = k == 0 ? d : Rotr32(d, 8 * k);
        }
    }
    return t;
}

// Built entirely at compile time, so no code at start-up fills the tables and none depends on
// initialisation order.
constexpr AesTables kAes = MakeAesTables();
// Three entries are checked against the standard's table, so a broken generator stops the build
// instead of producing wrong ciphertext.
static_assert(kAes.sbox[0x00] == 0x63 && kAes.sbox[0x53] == 0xED && kAes.sbox[0xFF] == 0x16);

// AES state words are big-endian: byte 0 of the block becomes the top byte of the word.
uint32_t LoadBe(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void StoreBe(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

uint32_t SubWord(uint32_t w) {
    return (uint32_t(kAes.sbox[w >> 24]) << 24) | (uint32_t(kAes.sbox[(w >> 16) & 0xFF]) << 16) |
           (uint32_t(kAes.sbox[(w >> 8) & 0xFF]) << 8) | kAes.sbox[w & 0xFF];
}

// 1 MiB is 65,536 AES blocks. A full piece is therefore whole blocks, which DecryptCBC needs,
// since it ignores any length that is not a multiple of 16.
constexpr size_t kPieceSize = 1'048'576;

// std::unique_ptr calls its deleter only for a non-null pointer, so fclose is never handed null
// when fopen failed.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

FilePtr OpenForReading(std::u16string_view path) {
    // Binary mode, so that no newline translation changes the bytes that are enciphered or
    // deciphered.
    return FilePtr(std::fopen(ToFsPath(path).c_str(), "rb"));
}

// Reads up to count bytes; false only on a read error (a short count at the end is fine).
bool ReadPiece(FILE* file, uint8_t* buffer, size_t count, size_t& got) {
    // fread returns fewer bytes than asked at end of file as well as on error, so ferror is what
    // tells the two apart.
    got = std::fread(buffer, 1, count, file);
    return !std::ferror(file);
}

// ---- IDEA arithmetic ----

// Multiplication modulo 65537, where 0 stands for 65536.
uint16_t IdeaMul(uint16_t a, uint16_t b) {
    // 0 is mapped to 65536 before multiplying. For example, IdeaMul(0, 2) is 131072 mod 65537 =
    // 65535, and IdeaMul(0, 0) is 65536² mod 65537 = 1.
    const uint32_t x = a ? a : 0x10000u;
    const uint32_t y = b ? b : 0x10000u;
    const uint64_t product = static_cast<uint64_t>(x) * y % 0x10001u;
    return static_cast<uint16_t>(product); // 65536 wraps to 0
}

uint16_t IdeaMulInverse(uint16_t a) {
    if (a <= 1) {
        return a; // 0 (65536) and 1 are their own inverses
    }
    // Fermat: a^(p-2) mod p with p = 65537.
    uint64_t result = 1;
    uint64_t base = a;
    uint32_t exponent = 0x10001u - 2;
    // Square-and-multiply over the exponent 65535, which has sixteen 1 bits, so the loop runs
    // sixteen times. Each product of two values below 65537 fits in 64 bits.
    while (exponent) {
        if (exponent & 1) {
            result = result * base % 0x10001u;
        }
        base = base * base % 0x10001u;
        exponent >>= 1;
    }
    return static_cast<uint16_t>(result);
}

uint16_t IdeaAddInverse(uint16_t a) {
    // Negation mod 65536, computed through 32 bits and truncated. For example, 1 gives 65535, and
    // 0 gives 0x10000, which truncates to 0.
    return static_cast<uint16_t>(0x10000u - a);
}

} // namespace

// ---- AES ----

AES::~AES() = default;

// Both pointers are read without a length. The key must point at 32 bytes and the iv at 16.
void AES::MakeKey(const uint8_t* key, const uint8_t* iv) {
    if (!key || !iv) {
        return;
    }
    m_keyLength = static_cast<int>(kKeyLength);
    m_blockSize = static_cast<int>(kBlockSize);
    // 14 rounds is the AES-256 count and is fixed here. EncryptBlock and DecryptBlock loop on
    // m_rounds, so they run 13 table rounds and then a final round.
    m_rounds = 14;
    // 60 words: 4 for each of the 15 round keys, the initial xor included.
    constexpr int kWords = 4 * (14 + 1);
    uint32_t* w = m_encryptKeys;
    for (int i = 0; i < 8; ++i) {
        w[i] = LoadBe(key + 4 * i);
    }
    uint8_t rcon = 1;
    for (int i = 8; i < kWords; ++i) {
        uint32_t temp = w[i - 1];
        // Every eighth word gets RotWord, SubWord and the round constant. rcon doubles through
        // XTime, giving 1, 2, 4 … 0x40 for i = 8, 16 … 56.
        if (i % 8 == 0) {
            temp = SubWord((temp << 8) | (temp >> 24)) ^ (uint32_t(rcon) << 24);
            rcon = XTime(rcon);
        } else if (i % 8 == 4) {
            temp = SubWord(temp);
        }
        w[i] = w[i - 8] ^ temp;
    }
    // Round keys of the equivalent inverse cipher: reversed, inner rounds through InvMixColumns.
    uint32_t* d = m_decryptKeys;
    // The decryption schedule is the encryption schedule with its round keys in reverse order,
    // which is what DecryptBlock walks from the front.
    for (int round = 0; round <= m_rounds; ++round) {
        for (int j = 0; j < 4; ++j) {
            d[4 * round + j] = w[4 * (m_rounds - round) + j];
        }
    }
    // Only inner round keys, words 4 to 55, go through InvMixColumns; the first and last keys stay
    // plain. Looking up td at sbox[x] cancels the inverse S-box built into td, so only
    // InvMixColumns of x is left.
    for (int i = 4; i < 4 * m_rounds; ++i) {
        const uint32_t v = d[i];
        d[i] = kAes.td[0][kAes.sbox[v >> 24]] ^ kAes.td[1][kAes.sbox[(v >> 16) & 0xFF]] ^
               kAes.td[2][kAes.sbox[(v >> 8) & 0xFF]] ^ kAes.td[3][kAes.sbox[v & 0xFF]];
    }
    // Both chains start at the IV. EncryptCBC and DecryptCBC update m_chain, so calling MakeKey
    // again restarts the stream.
    std::memcpy(m_initialChain, iv, kBlockSize);
    std::memcpy(m_chain, iv, kBlockSize);
    m_keySet = true;
}

void AES::EncryptBlock(const uint8_t* in, uint8_t* out) const {
    const uint32_t* rk = m_encryptKeys;
    uint32_t s0 = LoadBe(in) ^ rk[0];
    uint32_t s1 = LoadBe(in + 4) ^ rk[1];
    uint32_t s2 = LoadBe(in + 8) ^ rk[2];
    uint32_t s3 = LoadBe(in + 12) ^ rk[3];
    const auto& te = kAes.te;
    // Each table round picks byte 0 from s_i, byte 1 from s_(i+1), byte 2 from s_(i+2) and byte 3
    // from s_(i+3). That rotation is ShiftRows, and the tables add SubBytes and MixColumns.
    for (int round = 1; round < m_rounds; ++round) {
        rk += 4;
        const uint32_t t0 =
            te[0][s0 >> 24] ^ te[1][(s1 >> 16) & 0xFF] ^ te[2][(s2 >> 8) & 0xFF] ^ te[3][s3 & 0xFF] ^ rk[0];
        const uint32_t t1 =
            te[0][s1 >> 24] ^ te[1][(s2 >> 16) & 0xFF] ^ te[2][(s3 >> 8) & 0xFF] ^ te[3][s0 & 0xFF] ^ rk[1];
        const uint32_t t2 =
            te[0][s2 >> 24] ^ te[1][(s3 >> 16) & 0xFF] ^ te[2][(s0 >> 8) & 0xFF] ^ te[3][s1 & 0xFF] ^ rk[2];
        const uint32_t t3 =
            te[0][s3 >> 24] ^ te[1][(s0 >> 16) & 0xFF] ^ te[2][(s1 >> 8) & 0xFF] ^ te[3][s2 & 0xFF] ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    // The last round has no MixColumns, so it uses the plain S-box bytes with the same ShiftRows
    // pattern and the final round key.
    rk += 4;
    const uint8_t* s = kAes.sbox;
    auto last = [s](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t k) {
        return ((uint32_t(s[a >> 24]) << 24) | (uint32_t(s[(b >> 16) & 0xFF]) << 16) |
                (uint32_t(s[(c >> 8) & 0xFF]) << 8) | uint32_t(s[d & 0xFF])) ^
               k;
    };
    StoreBe(out, last(s0, s1, s2, s3, rk[0]));
    StoreBe(out + 4, last(s1, s2, s3, s0, rk[1]));
    StoreBe(out + 8, last(s2, s3, s0, s1, rk[2]));
    StoreBe(out + 12, last(s3, s0, s1, s2, rk[3]));
}

void AES::DecryptBlock(const uint8_t* in, uint8_t* out) const {
    const uint32_t* rk = m_decryptKeys;
    uint32_t s0 = LoadBe(in) ^ rk[0];
    uint32_t s1 = LoadBe(in + 4) ^ rk[1];
    uint32_t s2 = LoadBe(in + 8) ^ rk[2];
    uint32_t s3 = LoadBe(in + 12) ^ rk[3];
    const auto& td = kAes.td;
    // The inverse rounds take the bytes from s_(i-1), s_(i-2), s_(i-3) instead. This is
    // InvShiftRows, the mirror of the pattern in EncryptBlock.
    for (int round = 1; round < m_rounds; ++round) {
        rk += 4;
        const uint32_t t0 =
            td[0][s0 >> 24] ^ td[1][(s3 >> 16) & 0xFF] ^ td[2][(s2 >> 8) & 0xFF] ^ td[3][s1 & 0xFF] ^ rk[0];
        const uint32_t t1 =
            td[0][s1 >> 24] ^ td[1][(s0 >> 16) & 0xFF] ^ td[2][(s3 >> 8) & 0xFF] ^ td[3][s2 & 0xFF] ^ rk[1];
        const uint32_t t2 =
            td[0][s2 >> 24] ^ td[1][(s1 >> 16) & 0xFF] ^ td[2][(s0 >> 8) & 0xFF] ^ td[3][s3 & 0xFF] ^ rk[2];
        const uint32_t t3 =
            td[0][s3 >> 24] ^ td[1][(s2 >> 16) & 0xFF] ^ td[2][(s1 >> 8) & 0xFF] ^ td[3][s0 & 0xFF] ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk += 4;
    const uint8_t* si = kAes.inverseSbox;
    auto last = [si](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t k) {
        return ((uint32_t(si[a >> 24]) << 24) | (uint32_t(si[(b >> 16) & 0xFF]) << 16) |
                (uint32_t(si[(c >> 8) & 0xFF]) << 8) | uint32_t(si[d & 0xFF])) ^
               k;
    };
    StoreBe(out, last(s0, s3, s2, s1, rk[0]));
    StoreBe(out + 4, last(s1, s0, s3, s2, rk[1]));
    StoreBe(out + 8, last(s2, s1, s0, s3, rk[2]));
    StoreBe(out + 12, last(s3, s2, s1, s0, rk[3]));
}

void AES::EncryptCBC(const uint8_t* in, uint8_t* out, size_t n) {
    if (!m_keySet || n == 0 || n % kBlockSize != 0) {
        return;
    }
    uint8_t block[kBlockSize];
    // Each plaintext block is first copied, xored with the chain, into block. For that reason in
    // may equal out here.
    for (size_t offset = 0; offset < n; offset += kBlockSize) {
        for (size_t i = 0; i < kBlockSize; ++i) {
            block[i] = in[offset + i] ^ m_chain[i];
        }
        EncryptBlock(block, out + offset);
        // The ciphertext just written becomes the chain for the next block and for the next call,
        // so pieces encrypted in separate calls join into one CBC stream.
        std::memcpy(m_chain, out + offset, kBlockSize);
    }
}

void AES::DecryptCBC(const uint8_t* in, uint8_t* out, size_t n) {
    if (!m_keySet || n == 0 || n % kBlockSize != 0) {
        return;
    }
    for (size_t offset = 0; offset < n; offset += kBlockSize) {
        // out is written before m_chain is read from in. If in and out overlapped, the chain would
        // pick up plaintext, which is why the header forbids it.
        DecryptBlock(in + offset, out + offset);
        for (size_t i = 0; i < kBlockSize; ++i) {
            out[offset + i] ^= m_chain[i];
        }
        std::memcpy(m_chain, in + offset, kBlockSize);
    }
}

bool MakeConfigurationCipher(AES& aes) {
    // The setting strings are used as raw bytes, with no hex or Base64 decoding. Their lengths
    // must be exactly 32 and 16.
    const std::string key = AppSettings::Get(settings::kAesKey);
    const std::string iv = AppSettings::Get(settings::kAesIv);
    if (key.size() != AES::kKeyLength || iv.size() != AES::kBlockSize) {
        return false;
    }
    aes.MakeKey(reinterpret_cast<const uint8_t*>(key.data()), reinterpret_cast<const uint8_t*>(iv.data()));
    // MakeKey only refuses null pointers, so with both strings present this reports true.
    return aes.HasKey();
}

// ---- AES files and texts ----

bool MakeSkinCipher(AES& aes) {
    const std::string password = AppSettings::Get(settings::kSkinPassword);
    if (password.empty()) {
        return false;
    }
    // The key is the 32 characters of the hex digest text, not the 16 raw digest bytes, which
    // makes it exactly kKeyLength long.
    const std::string key = Md5Hex(password);
    const std::string iv = Md5Hex(key).substr(0, AES::kBlockSize);
    aes.MakeKey(reinterpret_cast<const uint8_t*>(key.data()), reinterpret_cast<const uint8_t*>(iv.data()));
    return aes.HasKey();
}

bool AesEncryptFile(std::u16string_view source, std::u16string_view target) {
    AES aes;
    // A fresh object is keyed for each call, so the chain starts at the configured IV every time.
    return MakeConfigurationCipher(aes) && AesEncryptFile(source, target, aes);
}

bool AesEncryptFile(std::u16string_view source, std::u16string_view target, AES& aes) {
    if (source.empty() || target.empty() || !aes.HasKey()) {
        return false;
    }
    FilePtr in = OpenForReading(source);
    if (!in) {
        return false;
    }
    // On every early return below, out goes out of scope uncommitted and, per AtomicFileWriter,
    // removes its temporary file.
    AtomicFileWriter out(ToFsPath(target));
    if (!out.Open()) {
        return false;
    }
    constexpr size_t kBlock = AES::kBlockSize;
    // Carry (under 16 bytes) and the next piece side by side, enciphered in place of a copy.
    std::vector<uint8_t> plain(kPieceSize + kBlock);
    std::vector<uint8_t> cipher(kPieceSize + kBlock);
    size_t carry = 0;
    for (;;) {
        size_t got = 0;
        if (!ReadPiece(in.get(), plain.data() + carry, kPieceSize, got)) {
            return false;
        }
        if (got == 0) {
            break;
        }
        const size_t total = carry + got;
        // Example: a 40-byte file reads 40 bytes, so whole is 32 and those two blocks are
        // enciphered. The carry of 8 is moved to the front and waits for more data or the final
        // padding.
        const size_t whole = total - total % kBlock;
        if (whole >= kBlock) {
            aes.EncryptCBC(plain.data(), cipher.data(), whole);
            if (!out.Write(cipher.data(), whole)) {
                return false;
            }
        }
        carry = total - whole;
        // Moves the trailing partial block to the start; memmove because when whole is 0 the
        // ranges coincide.
        std::memmove(plain.data(), plain.data() + whole, carry);
    }
    // PKCS#7: pad is 1 to 16 and is always written. With 8 carried bytes, eight bytes of value 8
    // are added. A carry of 0 gives a full block of sixteen 16s, and an empty file yields just
    // that one block.
    const uint8_t pad = static_cast<uint8_t>(kBlock - carry);
    std::memset(plain.data() + carry, pad, pad);
    aes.EncryptCBC(plain.data(), cipher.data(), kBlock);
    return out.Write(cipher.data(), kBlock) && out.Commit();
}

bool AesDecryptFile(std::u16string_view source, std::u16string_view target) {
    if (source.empty() || target.empty()) {
        return false;
    }
    // The size is taken before opening, and the loop requires each read to return exactly what
    // this size predicts.
    const int64_t size = GetFileSize64(source);
    constexpr int64_t kBlock = static_cast<int64_t>(AES::kBlockSize);
    // A positive size that is a multiple of 16 also makes every piece whole blocks, and it
    // guarantees the loop below fills held at least once.
    if (size <= 0 || size % kBlock != 0) {
        return false;
    }
    FilePtr in = OpenForReading(source);
    if (!in) {
        return false;
    }
    AES aes;
    if (!MakeConfigurationCipher(aes)) {
        return false;
    }
    AtomicFileWriter out(ToFsPath(target));
    if (!out.Open()) {
        return false;
    }
    std::vector<uint8_t> cipher(kPieceSize);
    std::vector<uint8_t> plain(kPieceSize);
    // The last block is held back until the end, where its padding decides what of it is data.
    uint8_t held[AES::kBlockSize];
    bool holding = false;
    int64_t remaining = size;
    // Each piece's last block is kept in held and written only when another piece follows. The
    // final block therefore reaches the padding check before any of its bytes are written.
    while (remaining > 0) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(remaining, static_cast<int64_t>(kPieceSize)));
        size_t got = 0;
        if (!ReadPiece(in.get(), cipher.data(), want, got) || got != want) {
            return false; // the file changed under us or cannot be read
        }
        aes.DecryptCBC(cipher.data(), plain.data(), got);
        // The block held from the previous piece goes out first, which keeps the output in file
        // order.
        if (holding && !out.Write(held, sizeof held)) {
            return false;
        }
        if (got > AES::kBlockSize && !out.Write(plain.data(), got - AES::kBlockSize)) {
            return false;
        }
        std::memcpy(held, plain.data() + got - AES::kBlockSize, AES::kBlockSize);
        holding = true;
        remaining -= static_cast<int64_t>(got);
    }
    // PKCS#7 check: the last byte gives the count, 1 to 16, and that many trailing bytes must all
    // equal it. Example: a final block ending in 03 03 03 writes its first 13 bytes.
    const uint8_t pad = held[AES::kBlockSize - 1];
    if (pad < 1 || pad > AES::kBlockSize) {
        return false;
    }
    for (size_t i = AES::kBlockSize - pad; i < AES::kBlockSize; ++i) {
        if (held[i] != pad) {
            return false;
        }
    }
    return out.Write(held, AES::kBlockSize - pad) && out.Commit();
}

std::optional<std::string> AesDecryptBytes(AES& aes, std::string_view cipherText) {
    // Zero or partial-block lengths are refused before anything is decrypted, so plain.back()
    // below always exists.
    if (!aes.HasKey() || cipherText.empty() || cipherText.size() % AES::kBlockSize != 0) {
        return std::nullopt;
    }
    std::string plain(cipherText.size(), '\0');
    aes.DecryptCBC(reinterpret_cast<const uint8_t*>(cipherText.data()), reinterpret_cast<uint8_t*>(plain.data()),
                   cipherText.size());
    // pad is at most 16 and the text holds at least 16 bytes, so plain.size() - pad never goes
    // below zero.
    const auto pad = static_cast<uint8_t>(plain.back());
    if (pad < 1 || pad > AES::kBlockSize) {
        return std::nullopt;
    }
    for (size_t i = plain.size() - pad; i < plain.size(); ++i) {
        if (static_cast<uint8_t>(plain[i]) != pad) {
            return std::nullopt;
        }
    }
    plain.resize(plain.size() - pad);
    return plain;
}

std::string AesDecryptBase64(std::string_view base64) {
    if (base64.empty()) {
        return {};
    }
    // The key is set up only after the decoded length passes, so an empty or malformed input
    // returns without reading settings.
    const std::string data = Base64Decode(base64);
    const size_t n = data.size();
    if (n == 0 || n % AES::kBlockSize != 0) {
        return {};
    }
    AES aes;
    if (!MakeConfigurationCipher(aes)) {
        return {};
    }
    // One extra zero byte past the data ends the C string below even when no byte of the data is
    // zero.
    std::vector<uint8_t> buffer(n + 1, 0);
    aes.DecryptCBC(reinterpret_cast<const uint8_t*>(data.data()), buffer.data(), n);
    // The service's padding has always been read leniently: up to 22 repeated bytes count.
    const int p = static_cast<int8_t>(buffer[n - 1]);
    if (p >= 1 && p <= 22 && static_cast<size_t>(p) <= n) {
        // Walks down from the last byte over p bytes, zeroing each as it goes. For example, a last
        // byte 05 with five 05 bytes ends the text five bytes early.
        for (size_t i = n; i-- > n - static_cast<size_t>(p);) {
            if (buffer[i] != static_cast<uint8_t>(p)) {
                return {};
            }
            buffer[i] = 0;
        }
    }
    // Built from a char pointer, so the result stops at the first zero byte: a zeroed padding
    // byte, or an earlier zero in the data.
    return std::string(reinterpret_cast<const char*>(buffer.data()));
}

// ---- IDEA ----

void IdeaMakeKey(IdeaContext& context, const uint16_t key[8]) {
    uint16_t* ek = context.encrypt;
    for (int i = 0; i < 8; ++i) {
        ek[i] = key[i];
    }
    // Each further group of eight is the 128-bit key rotated left by 25 bits.
    for (int i = 8; i < 52; ++i) {
        // Word j of each new group takes the low 7 bits of word j+1 and the top 9 bits of word j+2
        // of the previous group, indices wrapping mod 8. This is the 25-bit rotation written as 16
        // + 9. The last group stops after four words, at 52.
        const int base = (i / 8 - 1) * 8;
        const int j = i % 8;
        const uint16_t hi = ek[base + (j + 1) % 8];
        const uint16_t lo = ek[base + (j + 2) % 8];
        ek[i] = static_cast<uint16_t>((hi << 9) | (lo >> 7));
    }
    uint16_t* dk = context.decrypt;
    // Decryption round r undoes encryption round 8 - r; the middle additions keep their order
    // only in the first and last rounds.
    for (int round = 0; round <= 8; ++round) {
        // Encryption round e supplies decryption round d, with d counting from the front and e
        // from the back. Round 8 is the output transform and needs only four keys.
        const int e = 6 * (8 - round);
        const int d = 6 * round;
        dk[d] = IdeaMulInverse(ek[e]);
        const bool outer = round == 0 || round == 8;
        // The two additive keys are negated. In the inner rounds they swap places, because each
        // inner round of IdeaCipherBlock exchanges the middle words.
        dk[d + 1] = IdeaAddInverse(ek[e + (outer ? 1 : 2)]);
        dk[d + 2] = IdeaAddInverse(ek[e + (outer ? 2 : 1)]);
        dk[d + 3] = IdeaMulInverse(ek[e + 3]);
        if (round < 8) {
            // The two multiplicative-mixing keys of the previous encryption round are used
            // unchanged, since that layer undoes itself.
            dk[d + 4] = ek[e - 2];
            dk[d + 5] = ek[e - 1];
        }
    }
}

bool IdeaMakeKey(IdeaContext& context) {
    const std::string hex = AppSettings::Get(settings::kPasswordKey);
    // Exactly 32 characters, four hex digits for each of eight 16-bit words.
    if (hex.size() != 32) {
        return false;
    }
    uint16_t key[8];
    for (int i = 0; i < 8; ++i) {
        uint16_t word = 0;
        for (int k = 0; k < 4; ++k) {
            // Digits are read big-endian within each word, so "0001" gives 1. HexValue's negative
            // result for a non-hex character stops the whole key.
            const int v = HexValue(hex[4 * i + k]);
            if (v < 0) {
                return false;
            }
            word = static_cast<uint16_t>((word << 4) | v);
        }
        key[i] = word;
    }
    IdeaMakeKey(context, key);
    return true;
}

void IdeaCipherBlock(uint8_t block[8], const uint16_t subkeys[52]) {
    // Each pair of bytes forms one 16-bit word, high byte first.
    uint16_t x1 = static_cast<uint16_t>((block[0] << 8) | block[1]);
    uint16_t x2 = static_cast<uint16_t>((block[2] << 8) | block[3]);
    uint16_t x3 = static_cast<uint16_t>((block[4] << 8) | block[5]);
    uint16_t x4 = static_cast<uint16_t>((block[6] << 8) | block[7]);
    const uint16_t* k = subkeys;
    // Each round uses six subkeys. After eight rounds k points at the four keys of the output
    // transform.
    for (int round = 0; round < 8; ++round, k += 6) {
        x1 = IdeaMul(x1, k[0]);
        x2 = static_cast<uint16_t>(x2 + k[1]);
        x3 = static_cast<uint16_t>(x3 + k[2]);
        x4 = IdeaMul(x4, k[3]);
        // The multiplication-addition structure mixes (x1 ^ x3) and (x2 ^ x4). t1 and t2 are then
        // xored back, so the same round with inverted keys undoes it.
        const uint16_t t0 = IdeaMul(static_cast<uint16_t>(x1 ^ x3), k[4]);
        const uint16_t t1 = IdeaMul(static_cast<uint16_t>(t0 + (x2 ^ x4)), k[5]);
        const uint16_t t2 = static_cast<uint16_t>(t0 + t1);
        x1 ^= t1;
        x4 ^= t2;
        const uint16_t middle = static_cast<uint16_t>(x2 ^ t2);
        x2 = static_cast<uint16_t>(x3 ^ t1);
        x3 = middle;
    }
    // The output transform undoes the last round's swap of the middle words.
    const uint16_t y1 = IdeaMul(x1, k[0]);
    const uint16_t y2 = static_cast<uint16_t>(x3 + k[1]);
    const uint16_t y3 = static_cast<uint16_t>(x2 + k[2]);
    const uint16_t y4 = IdeaMul(x4, k[3]);
    const uint16_t words[4] = {y1, y2, y3, y4};
    for (int i = 0; i < 4; ++i) {
        block[2 * i] = static_cast<uint8_t>(words[i] >> 8);
        block[2 * i + 1] = static_cast<uint8_t>(words[i]);
    }
}

std::string IdeaDecryptHex(std::string_view hex) {
    // An empty or odd-length text cannot be whole bytes, so it fails before any decoding.
    if (hex.size() < 2 || hex.size() % 2 != 0) {
        return {};
    }
    std::string bytes(hex.size() / 2, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int hi = HexValue(hex[2 * i]);
        const int lo = HexValue(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            return {};
        }
        bytes[i] = static_cast<char>((hi << 4) | lo);
    }
    // Checked after hex decoding: the byte count must be whole 8-byte blocks, for example 16 hex
    // digits for one block.
    if (bytes.size() % 8 != 0) {
        return {};
    }
    IdeaContext context;
    if (!IdeaMakeKey(context)) {
        return {};
    }
    for (size_t offset = 0; offset < bytes.size(); offset += 8) {
        // Each block is decrypted on its own (ECB) with the decrypt schedule, in place inside
        // bytes.
        IdeaCipherBlock(reinterpret_cast<uint8_t*>(bytes.data() + offset), context.decrypt);
    }
    // The count byte is the last byte of the last block and tells how many bytes of that block are
    // data, 0 to 7.
    const int count = static_cast<uint8_t>(bytes.back());
    if (count > 7) {
        return {};
    }
    // Example: "abc" was written as one block {a, b, c, 0, 0, 0, 0, 3}; the count is 3, so the
    // length is 8 - 8 + 3 = 3. Eight bytes give two blocks with count 0, so the length is 16 - 8 +
    // 0 = 8.
    const size_t length = bytes.size() - 8 + static_cast<size_t>(count);
    bytes.resize(length);
    return bytes;
}

std::u16string EncryptPassword(std::u16string_view password) {
    const std::string utf8 = Utf16ToUtf8(password);
    const size_t n = utf8.size();
    // r is the number of bytes in the final partial block. The count byte fits in that block's
    // last slot because r is at most 7.
    const size_t r = n % 8;
    IdeaContext context;
    if (!IdeaMakeKey(context)) {
        return {};
    }
    // The bytes, filler zeros, and the count byte last.
    const size_t total = n - r + 8;
    // total is n rounded down to a block and one block added. For example, 3 bytes give 8 and 10
    // bytes give 16; the zero fill covers the bytes between the data and the count.
    std::vector<uint8_t> buffer(total, 0);
    std::copy(utf8.begin(), utf8.end(), buffer.begin());
    buffer[total - 1] = static_cast<uint8_t>(r);
    for (size_t offset = 0; offset < buffer.size(); offset += 8) {
        IdeaCipherBlock(buffer.data() + offset, context.encrypt);
    }
    // Lower-case digits, two per byte, high nibble first.
    static constexpr char kDigits[] = "0123456789abcdef";
    std::u16string text;
    text.reserve(buffer.size() * 2);
    for (const uint8_t b : buffer) {
        text += static_cast<char16_t>(kDigits[b >> 4]);
        text += static_cast<char16_t>(kDigits[b & 0x0F]);
    }
    return text;
}

std::u16string DecryptPassword(std::u16string_view hexText) {
    // A failure anywhere in decryption yields empty bytes, so the UTF-16 result is empty as well.
    return Utf8ToUtf16(IdeaDecryptHex(Utf16ToUtf8(hexText)));
}
