/*
 * Reads the version resource of a PE executable straight from the file and looks up values inside
 * it. ReadVersionBlock walks the DOS header, PE header, optional header and section table, maps
 * the resource directory's RVA to a file offset, and descends three resource directory levels to
 * reach the raw version block. VerQueryValue walks that block's nested nodes by
 * backslash-separated keys, matching keys case-insensitively and keeping 4-byte alignment counted
 * from the block's start. CFileVersionInfo::Load keeps the block and decodes the fixed info and
 * translation table from it, while GetFileDescription queries two string tables in turn.
 */
#include "foundation/FileVersionInfo.h"

#include "foundation/FileUtils.h"
#include "foundation/TextUtils.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

// The value the fixed info's first field must hold for Load to treat the block as valid.
constexpr uint32_t kFixedSignature = 0xFEEF04BD;
// The resource type id followed at the top level of the resource tree.
constexpr uint32_t kResourceTypeVersion = 16;
// Version blocks are small; anything larger is not one.
constexpr uint32_t kMaxBlockSize = 1 << 20;

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Bytes are combined little-endian whatever the host order, so bytes 0x34 0x12 give 0x1234.
uint16_t Le16(const char* p) {
    return static_cast<uint16_t>(static_cast<uint8_t>(p[0]) | (static_cast<uint8_t>(p[1]) << 8));
}

uint32_t Le32(const char* p) {
    return Le16(p) | (static_cast<uint32_t>(Le16(p + 2)) << 16);
}

class PeFile {
public:
    explicit PeFile(FILE* file) : m_file(file) {}

    // Each read seeks to an absolute offset first; a failed seek or a short read returns false, so
    // reading past the end fails instead of giving partial data.
    bool ReadAt(uint64_t offset, void* out, size_t count) {
        if (fseeko(m_file, static_cast<off_t>(offset), SEEK_SET) != 0) {
            return false;
        }
        return std::fread(out, 1, count, m_file) == count;
    }

    bool Read32(uint64_t offset, uint32_t& value) {
        char bytes[4];
        if (!ReadAt(offset, bytes, 4)) {
            return false;
        }
        value = Le32(bytes);
        return true;
    }

    bool Read16(uint64_t offset, uint16_t& value) {
        char bytes[2];
        if (!ReadAt(offset, bytes, 2)) {
            return false;
        }
        value = Le16(bytes);
        return true;
    }

private:
    FILE* m_file;
};

struct Section {
    uint32_t virtualAddress;
    uint32_t virtualSize;
    uint32_t rawSize;
    uint32_t rawOffset;
};

// Finds the section whose virtual span, the larger of its virtual and raw sizes, holds rva, then
// requires all size bytes to lie within its raw data. For a section at RVA 0x2000 with raw offset
// 0x400 and raw size 0x200, rva 0x2010 with size 16 maps to 0x410, while rva 0x21F8 with size 16
// fails.
std::optional<uint64_t> RvaToOffset(const std::vector<Section>& sections, uint32_t rva, uint32_t size) {
    for (const Section& s : sections) {
        const uint64_t extent = std::max(s.virtualSize, s.rawSize);
        if (rva >= s.virtualAddress && rva - s.virtualAddress < extent) {
            const uint64_t within = rva - s.virtualAddress;
            if (within + size > s.rawSize) {
                return std::nullopt; // not backed by the file
            }
            return s.rawOffset + within;
        }
    }
    return std::nullopt;
}

// The entry of a resource directory to follow: the one with the wanted id, or the first.
std::optional<uint32_t> PickEntry(PeFile& pe, uint64_t dirOffset, std::optional<uint32_t> wantedId) {
    uint16_t named = 0;
    uint16_t ids = 0;
    // The directory header's counts of named and id entries sit at bytes 12 and 14, and the 8-byte
    // entries follow from byte 16.
    if (!pe.Read16(dirOffset + 12, named) || !pe.Read16(dirOffset + 14, ids)) {
        return std::nullopt;
    }
    const uint32_t count = static_cast<uint32_t>(named) + ids;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t name = 0;
        uint32_t target = 0;
        const uint64_t entry = dirOffset + 16 + 8ull * i;
        if (!pe.Read32(entry, name) || !pe.Read32(entry + 4, target)) {
            return std::nullopt;
        }
        // A set high bit marks a named entry, so it never matches a wanted id; with no wanted id,
        // the first entry of either kind is taken.
        const bool isId = (name & 0x80000000u) == 0;
        if (!wantedId || (isId && name == *wantedId)) {
            return target;
        }
    }
    return std::nullopt;
}

// One node of a version block: key, value and the span of its children.
struct VersionNode {
    std::u16string key;
    std::string_view value;
    std::string_view children;
};

// Rounds up to a multiple of 4: 5 becomes 8 and 8 stays 8.
size_t Align4(size_t offset) {
    return (offset + 3) & ~size_t{3};
}

// Reads the node at the start of data; base is the offset of data within the whole block, since
// alignment counts from the block's start.
std::optional<VersionNode> ParseNode(std::string_view data, size_t base, size_t& length) {
    // The node header is three 16-bit fields: total length, value length and type.
    if (data.size() < 6) {
        return std::nullopt;
    }
    length = Le16(data.data());
    const uint16_t valueLength = Le16(data.data() + 2);
    const uint16_t type = Le16(data.data() + 4);
    // The node length must cover its header and fit within data; data is then cut to that length,
    // so key, value and children stay inside the node.
    if (length < 6 || length > data.size()) {
        return std::nullopt;
    }
    data = data.substr(0, length);
    VersionNode node;
    size_t pos = 6;
    for (;;) {
        if (pos + 2 > data.size()) {
            return std::nullopt;
        }
        // The key is a NUL-terminated UTF-16 string; reaching the node's end without a NUL fails
        // the node.
        const char16_t c = Le16(data.data() + pos);
        pos += 2;
        if (c == 0) {
            break;
        }
        node.key += c;
    }
    // Alignment is counted from the block's start. With base 4 and a key ending at pos 22,
    // Align4(26) - 4 gives 24.
    pos = Align4(base + pos) - base;
    // A text value counts characters, a binary one bytes.
    const size_t valueBytes = type == 1 ? size_t{valueLength} * 2 : valueLength;
    // A value length larger than what remains in the node is clamped rather than rejected.
    if (pos > data.size()) {
        pos = data.size();
    }
    node.value = data.substr(pos, std::min(valueBytes, data.size() - pos));
    pos = Align4(base + pos + node.value.size()) - base;
    // The children are whatever follows the aligned value up to the node's end.
    node.children = pos < data.size() ? data.substr(pos) : std::string_view();
    return node;
}

bool KeyEquals(std::u16string_view a, std::u16string_view b) {
    return ToLowerW(a) == ToLowerW(b);
}

} // namespace

// Every failure returns an empty string, and FilePtr closes the file on each return.
std::string ReadVersionBlock(std::u16string_view path) {
    if (path.empty()) {
        return {};
    }
    FilePtr file(std::fopen(ToFsPath(path).c_str(), "rb"));
    if (!file) {
        return {};
    }
    PeFile pe(file.get());
    char mz[2];
    uint32_t peOffset = 0;
    // Offset 0x3C of the DOS header holds the file offset of the PE signature.
    if (!pe.ReadAt(0, mz, 2) || mz[0] != 'M' || mz[1] != 'Z' || !pe.Read32(0x3C, peOffset)) {
        return {};
    }
    char signature[4];
    if (!pe.ReadAt(peOffset, signature, 4) || std::memcmp(signature, "PE\0\0", 4) != 0) {
        return {};
    }
    const uint64_t fileHeader = peOffset + 4ull;
    uint16_t sectionCount = 0;
    uint16_t optionalSize = 0;
    uint16_t magic = 0;
    // Read from the file header: the section count at +2 and the optional header size at +16; the
    // optional header's magic comes right after the 20-byte file header.
    if (!pe.Read16(fileHeader + 2, sectionCount) || !pe.Read16(fileHeader + 16, optionalSize) ||
        !pe.Read16(fileHeader + 20, magic)) {
        return {};
    }
    const uint64_t optional = fileHeader + 20;
    uint64_t directories = 0;
    uint64_t directoryCountAt = 0;
    // 0x10B selects the PE32 layout and 0x20B the PE32+ layout, whose data directory tables start
    // at different offsets; any other magic is rejected.
    if (magic == 0x10B) {
        directoryCountAt = optional + 92;
        directories = optional + 96;
    } else if (magic == 0x20B) {
        directoryCountAt = optional + 108;
        directories = optional + 112;
    } else {
        return {};
    }
    uint32_t directoryCount = 0;
    uint32_t resourceRva = 0;
    uint32_t resourceSize = 0;
    // The resource directory is data directory entry 2, with 8 bytes per entry. It must be
    // declared, lie inside the optional header's stated size and have a nonzero RVA.
    if (!pe.Read32(directoryCountAt, directoryCount) || directoryCount < 3 ||
        directories + 3 * 8 > optional + optionalSize || !pe.Read32(directories + 2 * 8, resourceRva) ||
        !pe.Read32(directories + 2 * 8 + 4, resourceSize) || resourceRva == 0) {
        return {};
    }
    std::vector<Section> sections;
    const uint64_t sectionTable = optional + optionalSize;
    for (uint16_t i = 0; i < sectionCount; ++i) {
        // Section headers are 40 bytes each and start right after the optional header.
        const uint64_t at = sectionTable + 40ull * i;
        Section s{};
        if (!pe.Read32(at + 8, s.virtualSize) || !pe.Read32(at + 12, s.virtualAddress) ||
            !pe.Read32(at + 16, s.rawSize) || !pe.Read32(at + 20, s.rawOffset)) {
            return {};
        }
        sections.push_back(s);
    }
    const std::optional<uint64_t> root = RvaToOffset(sections, resourceRva, 16);
    if (!root) {
        return {};
    }
    // Type (RT_VERSION), then name, then language: the first of each below the version type.
    uint64_t dir = *root;
    std::optional<uint32_t> wanted = kResourceTypeVersion;
    uint32_t leaf = 0;
    for (int level = 0; level < 3; ++level) {
        const std::optional<uint32_t> target = PickEntry(pe, dir, wanted);
        if (!target) {
            return {};
        }
        const bool isDirectory = (*target & 0x80000000u) != 0;
        // The first two levels must lead to subdirectories, and the third must lead to a data
        // entry.
        if (level < 2 && !isDirectory) {
            return {};
        }
        const uint32_t offset = *target & 0x7FFFFFFFu;
        // Entry offsets are relative to the start of the resource directory, so resourceRva is
        // added before mapping.
        const std::optional<uint64_t> next = RvaToOffset(sections, resourceRva + offset, 16);
        if (!next) {
            return {};
        }
        if (level == 2) {
            if (isDirectory) {
                return {};
            }
            // The leaf is kept relative to the root so that it can be read back from *root below.
            leaf = static_cast<uint32_t>(*next - *root);
        }
        dir = *next;
        // Below the type level, the first entry is taken whatever its name or language.
        wanted.reset();
    }
    uint32_t dataRva = 0;
    uint32_t dataSize = 0;
    // The data entry holds the block's RVA and size; a zero size or one above kMaxBlockSize is
    // refused before any allocation.
    if (!pe.Read32(*root + leaf, dataRva) || !pe.Read32(*root + leaf + 4, dataSize) || dataSize == 0 ||
        dataSize > kMaxBlockSize) {
        return {};
    }
    const std::optional<uint64_t> dataOffset = RvaToOffset(sections, dataRva, dataSize);
    if (!dataOffset) {
        return {};
    }
    std::string block(dataSize, '\0');
    if (!pe.ReadAt(*dataOffset, block.data(), dataSize)) {
        return {};
    }
    return block;
}

// The root node's key must be VS_VERSION_INFO. Each part of subBlock selects a child by key from
// the current node's children, skipping siblings by their aligned lengths. A subBlock that splits
// into no parts returns the root's own value.
bool VerQueryValue(std::string_view block, std::u16string_view subBlock, std::string_view& value) {
    size_t length = 0;
    std::optional<VersionNode> node = ParseNode(block, 0, length);
    if (!node || node->key != u"VS_VERSION_INFO") {
        return false;
    }
    std::vector<std::u16string> parts;
    SplitW(parts, subBlock, u"\\", false, false);
    for (const std::u16string& part : parts) {
        std::string_view children = node->children;
        bool found = false;
        while (!children.empty()) {
            // Each child's offset is measured from the block's start, because ParseNode needs that
            // for alignment.
            const size_t base = static_cast<size_t>(children.data() - block.data());
            size_t childLength = 0;
            std::optional<VersionNode> child = ParseNode(children, base, childLength);
            if (!child) {
                break;
            }
            if (KeyEquals(child->key, part)) {
                node = std::move(child);
                found = true;
                break;
            }
            const size_t next = Align4(base + childLength) - base;
            // The search stops when the next sibling would start at or past the end of the
            // children.
            children = next < children.size() ? children.substr(next) : std::string_view();
        }
        if (!found) {
            return false;
        }
    }
    value = node->value;
    return true;
}

void CFileVersionInfo::Clear() {
    // Returns the object to its empty, invalid state; Load calls this before it starts and on each
    // failure that clears.
    m_fixed = VS_FIXEDFILEINFO{};
    m_block.clear();
    m_translations.clear();
    m_valid = false;
}

bool CFileVersionInfo::Load(std::u16string_view path) {
    Clear();
    if (path.empty()) {
        return false;
    }
    m_block = ReadVersionBlock(path);
    std::string_view root;
    // The root value must hold at least 13 32-bit words, which are the fields read into m_fixed
    // below.
    if (m_block.empty() || !VerQueryValue(m_block, u"\\", root) || root.size() < sizeof(uint32_t) * 13) {
        Clear();
        return false;
    }
    uint32_t v[13];
    for (size_t i = 0; i < 13; ++i) {
        v[i] = Le32(root.data() + 4 * i);
    }
    m_fixed = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12]};
    // A wrong signature returns false but keeps the block and the fields read. A valid block also
    // needs a translation table of at least 4 bytes, and without one everything is cleared.
    m_valid = m_fixed.dwSignature == kFixedSignature;
    if (m_valid) {
        std::string_view table;
        if (!VerQueryValue(m_block, u"\\VarFileInfo\\Translation", table) || table.size() < 4) {
            Clear();
            return false;
        }
        // Each 4 bytes form one entry, and trailing bytes short of 4 are ignored.
        for (size_t i = 0; i + 4 <= table.size(); i += 4) {
            m_translations.push_back(Le32(table.data() + i));
        }
    }
    return m_valid;
}

// An index out of range gives 0.
uint32_t CFileVersionInfo::Translation(size_t index) const {
    return index < m_translations.size() ? m_translations[index] : 0;
}

std::u16string GetFileDescription(std::u16string_view path) {
    // A path that starts with a backslash returns empty without the file being opened.
    if (path.empty() || path.front() == u'\\') {
        return {};
    }
    const std::string block = ReadVersionBlock(path);
    std::string_view root;
    if (block.empty() || !VerQueryValue(block, u"\\", root)) {
        return {};
    }
    // The two string-table keys are tried in this order, and the first one that holds
    // FileDescription wins, even if its text is empty.
    for (const std::u16string_view language : {u"080404b0", u"040904b0"}) {
        std::string_view value;
        const std::u16string query = u"\\StringFileInfo\\" + std::u16string(language) + u"\\FileDescription";
        if (!VerQueryValue(block, query, value)) {
            continue;
        }
        std::u16string text;
        // The value is read as little-endian UTF-16 up to the first NUL, and an odd trailing byte
        // is ignored.
        for (size_t i = 0; i + 1 < value.size(); i += 2) {
            const char16_t c = Le16(value.data() + i);
            if (c == 0) {
                break;
            }
            text += c;
        }
        return text;
    }
    return {};
}
