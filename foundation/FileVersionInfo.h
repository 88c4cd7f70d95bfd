#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The version resource of a Windows program file, read by our own PE reader: the chat apps run
// under Wine and the supported-app table names them by their file descriptions.

// The fixed part of a version block, field for field as Windows lays it out.
struct VS_FIXEDFILEINFO {
    uint32_t dwSignature = 0; // 0xFEEF04BD in a valid block
    uint32_t dwStrucVersion = 0;
    uint32_t dwFileVersionMS = 0;
    uint32_t dwFileVersionLS = 0;
    uint32_t dwProductVersionMS = 0;
    uint32_t dwProductVersionLS = 0;
    uint32_t dwFileFlagsMask = 0;
    uint32_t dwFileFlags = 0;
    uint32_t dwFileOS = 0;
    uint32_t dwFileType = 0;
    uint32_t dwFileSubtype = 0;
    uint32_t dwFileDateMS = 0;
    uint32_t dwFileDateLS = 0;
};

// The raw version block (VS_VERSIONINFO) of a PE file; empty when the file is no PE file or has
// no version resource.
std::string ReadVersionBlock(std::u16string_view path);
// VerQueryValue over a raw block: "\" is the fixed information, "\VarFileInfo\Translation" the
// translation table, "\StringFileInfo\<lang><codepage>\<name>" a string (UTF-16LE bytes).
// Keys compare without regard to case. False when the path is not in the block.
bool VerQueryValue(std::string_view block, std::u16string_view subBlock, std::string_view& value);

class CFileVersionInfo {
public:
    CFileVersionInfo() = default;
    virtual ~CFileVersionInfo() = default;

    // Clears the object and reads the file's block; valid when the fixed information carries its
    // signature and the block has a translation table.
    bool Load(std::u16string_view path);
    void Clear();
    bool IsValid() const { return m_valid; }
    const VS_FIXEDFILEINFO& FixedInfo() const { return m_fixed; }
    size_t TranslationCount() const { return m_translations.size(); }
    // Language in the low word, code page in the high word, as the table stores them.
    uint32_t Translation(size_t index) const;

private:
    VS_FIXEDFILEINFO m_fixed;
    std::string m_block;
    std::vector<uint32_t> m_translations;
    bool m_valid = false;
};

// The "FileDescription" of a program file: the Chinese (080404b0) block first, then the English
// (040904b0) one; empty for an empty path, a device path (starting with "\") or no description.
std::u16string GetFileDescription(std::u16string_view path);
