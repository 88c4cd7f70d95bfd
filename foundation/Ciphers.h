#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The system's two ciphers. AES-256-CBC with PKCS#7 padding under the configuration key and IV
// (settings aes_key and aes_iv) reads the service's enciphered app table and wraps the export
// packages; IDEA-ECB under the password key (setting password_key) keeps the remembered password.

// AES-256 (FIPS 197) with a CBC chain that stays in the object between calls, so successive
// EncryptCBC calls form one continuous stream. One object per file or text; never shared.
class AES {
public:
    static constexpr size_t kKeyLength = 32;
    static constexpr size_t kBlockSize = 16;

    AES() = default;
    virtual ~AES();

    // 32 key bytes and 16 IV bytes; a null key or IV leaves the object unchanged.
    void MakeKey(const uint8_t* key, const uint8_t* iv);
    bool HasKey() const { return m_keySet; }
    // Both do nothing unless a key is set and n is a non-zero multiple of 16. For DecryptCBC the
    // input and output must not overlap.
    void EncryptCBC(const uint8_t* in, uint8_t* out, size_t n);
    void DecryptCBC(const uint8_t* in, uint8_t* out, size_t n);

private:
    void EncryptBlock(const uint8_t* in, uint8_t* out) const;
    void DecryptBlock(const uint8_t* in, uint8_t* out) const;

    bool m_keySet = false;
    uint32_t m_encryptKeys[60] = {};
    uint32_t m_decryptKeys[60] = {};
    int m_keyLength = 0;
    int m_blockSize = 0;
    int m_rounds = 0;
    uint8_t m_initialChain[16] = {};
    uint8_t m_chain[16] = {};
};

// Keys an AES object with the configuration key and IV; false when the settings do not hold 32
// and 16 bytes.
bool MakeConfigurationCipher(AES& aes);

// Keys an AES object for the skin archive "default.cfg" from the setting skin_password: the key
// bytes are the 32 lower-case hex digits of the password's MD5, the IV the first 16 hex digits of
// the MD5 of those 32 digits. False when the setting is empty.
bool MakeSkinCipher(AES& aes);

// The enciphered file of the export package: AES-256-CBC of the whole plain file with PKCS#7
// padding, no header. Read and written in 1 MiB pieces. Each writes a temporary file beside the
// target and renames it into place only when complete; on false the target is left as it was.
bool AesEncryptFile(std::u16string_view source, std::u16string_view target);
// The same layer under another key (a fresh object: the chain is used up).
bool AesEncryptFile(std::u16string_view source, std::u16string_view target, AES& aes);
// A whole enciphered text in memory: the plain bytes, or nothing for a length that is not a
// multiple of 16 or a padding that is not valid PKCS#7.
std::optional<std::string> AesDecryptBytes(AES& aes, std::string_view cipherText);
// Fails (no output) on an empty source, a size that is not a multiple of 16, a short read and a
// last block whose padding is not valid PKCS#7.
bool AesDecryptFile(std::u16string_view source, std::u16string_view target);

// The service's enciphered configuration: Base64 of AES-256-CBC. Padding bytes (a last byte p of
// 1 to 22 repeated p times) are removed and the text ends at its first NUL; a padding whose bytes
// disagree, or a length that is not a multiple of 16, gives an empty text.
std::string AesDecryptBase64(std::string_view base64);

// IDEA (Lai and Massey): 52 subkeys each way.
struct IdeaContext {
    uint16_t encrypt[52] = {};
    uint16_t decrypt[52] = {};
};
void IdeaMakeKey(IdeaContext& context, const uint16_t key[8]);
// The password key from the settings; false when it is not 32 hex digits.
bool IdeaMakeKey(IdeaContext& context);
// One 8-byte block in place under one subkey set.
void IdeaCipherBlock(uint8_t block[8], const uint16_t subkeys[52]);
// Hex text of whole enciphered 8-byte blocks to the password's UTF-8 bytes; empty for anything
// EncryptPassword did not write (odd digits, partial blocks, a count byte above 7).
std::string IdeaDecryptHex(std::string_view hex);

// The remembered password: UTF-8 bytes, filler, one count byte (bytes in the last block), IDEA-ECB,
// lowercase hex; 16 * (n / 8 + 1) digits for n bytes. Empty when the key setting is unusable.
std::u16string EncryptPassword(std::u16string_view password);
std::u16string DecryptPassword(std::u16string_view hexText);
