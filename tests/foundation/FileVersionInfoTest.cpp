#include "foundation/FileVersionInfo.h"

#include "TestSupport.h"
#include "foundation/FileUtils.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

// A tiny PE file made here: headers, one ".rsrc" section, and a version resource built from the
// documented VS_VERSIONINFO layout.
class Bytes {
public:
    void U16(uint16_t v) {
        m_data += static_cast<char>(v & 0xFF);
        m_data += static_cast<char>(v >> 8);
    }
    void U32(uint32_t v) {
        U16(static_cast<uint16_t>(v));
        U16(static_cast<uint16_t>(v >> 16));
    }
    void Text(std::u16string_view text) {
        for (const char16_t c : text) {
            U16(c);
        }
        U16(0);
    }
    void Raw(std::string_view bytes) { m_data += bytes; }
    void Align4() {
        while (m_data.size() % 4) {
            m_data += '\0';
        }
    }
    void PadTo(size_t size) { m_data.resize(size, '\0'); }
    void Put32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            m_data[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    }
    void Put16(size_t at, uint16_t v) {
        m_data[at] = static_cast<char>(v & 0xFF);
        m_data[at + 1] = static_cast<char>(v >> 8);
    }
    size_t Size() const { return m_data.size(); }
    const std::string& Data() const { return m_data; }

private:
    std::string m_data;
};

// One node: wLength, wValueLength, wType, key, padding, value, padding, children.
std::string Node(std::u16string_view key, uint16_t type, uint16_t valueLength, std::string_view value,
                 const std::vector<std::string>& children = {}) {
    Bytes b;
    b.U16(0);
    b.U16(valueLength);
    b.U16(type);
    b.Text(key);
    b.Align4();
    b.Raw(value);
    for (const std::string& child : children) {
        b.Align4();
        b.Raw(child);
    }
    b.Put16(0, static_cast<uint16_t>(b.Size()));
    return b.Data();
}

std::string StringNode(std::u16string_view key, std::u16string_view text) {
    Bytes value;
    value.Text(text);
    return Node(key, 1, static_cast<uint16_t>(text.size() + 1), value.Data());
}

struct VersionPlan {
    std::vector<std::pair<std::u16string, std::u16string>> descriptions; // language block, FileDescription
    bool translation = true;
    uint32_t signature = 0xFEEF04BD;
};

std::string VersionBlock(const VersionPlan& plan) {
    Bytes fixed;
    fixed.U32(plan.signature);
    fixed.U32(0x00010000);
    fixed.U32(0x00030002); // file version 3.2.1.0
    fixed.U32(0x00010000);
    for (int i = 0; i < 9; ++i) {
        fixed.U32(0);
    }
    std::vector<std::string> tables;
    for (const auto& [language, description] : plan.descriptions) {
        tables.push_back(Node(language, 1, 0, "",
                              {StringNode(u"CompanyName", u"Maker"), StringNode(u"FileDescription", description)}));
    }
    std::vector<std::string> children;
    if (!tables.empty()) {
        children.push_back(Node(u"StringFileInfo", 1, 0, "", tables));
    }
    if (plan.translation) {
        Bytes table;
        table.U16(0x0804);
        table.U16(0x04B0);
        children.push_back(Node(u"VarFileInfo", 1, 0, "", {Node(u"Translation", 0, 4, table.Data())}));
    }
    return Node(u"VS_VERSION_INFO", 0, 52, fixed.Data(), children);
}

// block empty: a PE without resources.
std::string PeFile(const std::optional<std::string>& block, bool pe32Plus) {
    constexpr uint32_t kRsrcRva = 0x1000;
    constexpr uint32_t kRsrcFileOffset = 0x400;
    Bytes rsrc;
    if (block) {
        // Three directory levels (type 16, id 1, language 0x0804), one entry each, then the data.
        auto directory = [&rsrc](uint32_t id, uint32_t target) {
            for (int i = 0; i < 3; ++i) {
                rsrc.U32(0);
            }
            rsrc.U16(0); // named entries
            rsrc.U16(1); // id entries
            rsrc.U32(id);
            rsrc.U32(target);
        };
        directory(16, 0x80000000u | 0x18);
        directory(1, 0x80000000u | 0x30);
        directory(0x0804, 0x48);
        rsrc.U32(kRsrcRva + 0x58); // data RVA
        rsrc.U32(static_cast<uint32_t>(block->size()));
        rsrc.U32(0);
        rsrc.U32(0);
        rsrc.Raw(*block);
    }
    const uint16_t optionalSize = pe32Plus ? 240 : 224;
    Bytes file;
    file.Raw("MZ");
    file.PadTo(0x3C);
    file.U32(0x80);
    file.PadTo(0x80);
    file.Raw(std::string_view("PE\0\0", 4));
    file.U16(pe32Plus ? 0x8664 : 0x14C);
    file.U16(1); // sections
    file.U32(0);
    file.U32(0);
    file.U32(0);
    file.U16(optionalSize);
    file.U16(0x0102);
    const size_t optional = file.Size();
    file.U16(pe32Plus ? 0x20B : 0x10B);
    file.PadTo(optional + optionalSize);
    const size_t countAt = optional + (pe32Plus ? 108 : 92);
    const size_t directories = optional + (pe32Plus ? 112 : 96);
    file.Put32(countAt, 16);
    if (block) {
        file.Put32(directories + 16, kRsrcRva);
        file.Put32(directories + 20, static_cast<uint32_t>(rsrc.Size()));
    }
    file.Raw(std::string_view(".rsrc\0\0\0", 8));
    file.U32(static_cast<uint32_t>(rsrc.Size())); // virtual size
    file.U32(kRsrcRva);
    file.U32(static_cast<uint32_t>((rsrc.Size() + 0x1FF) & ~0x1FFu)); // raw size
    file.U32(kRsrcFileOffset);
    file.PadTo(kRsrcFileOffset);
    file.Raw(rsrc.Data());
    file.PadTo(kRsrcFileOffset + ((rsrc.Size() + 0x1FF) & ~0x1FFu));
    return file.Data();
}

std::u16string WriteProgram(const TempDir& dir, const std::string& name, const std::string& bytes) {
    testsupport::WriteFile(dir / name, bytes);
    return FromFsPath(dir / name);
}

} // namespace

TEST(FileDescription, PrefersTheChineseBlockThenTheEnglishOne) {
    TempDir dir;
    struct Case {
        const char* what;
        VersionPlan plan;
        bool pe32Plus;
        std::u16string expected;
    };
    auto plan = [](std::vector<std::pair<std::u16string, std::u16string>> descriptions) {
        VersionPlan s;
        s.descriptions = std::move(descriptions);
        return s;
    };
    const std::vector<Case> cases = {
        {"English after Chinese", plan({{u"040904b0", u"WeChat"}, {u"080404b0", u"微信"}}), false, u"微信"},
        {"English only", plan({{u"040904b0", u"WeChat"}}), false, u"WeChat"},
        {"English only, 64-bit", plan({{u"040904b0", u"WeChat"}}), true, u"WeChat"},
        {"keys compare without case", plan({{u"080404B0", u"千牛"}}), false, u"千牛"},
        {"other language only", plan({{u"041104b0", u"Other"}}), false, u""},
        {"no string tables", plan({}), false, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string path = WriteProgram(dir, "app.exe", PeFile(VersionBlock(c.plan), c.pe32Plus));
        EXPECT_EQ(c.expected, GetFileDescription(path));
    }
}

TEST(FileDescription, EmptyForFilesWithoutAVersionBlock) {
    TempDir dir;
    EXPECT_EQ(u"", GetFileDescription(WriteProgram(dir, "plain.exe", PeFile(std::nullopt, false))));
    EXPECT_EQ(u"", GetFileDescription(WriteProgram(dir, "text.exe", "not a program at all")));
    std::string cut = PeFile(VersionBlock({{{u"040904b0", u"WeChat"}}}), false);
    cut.resize(0x420);
    EXPECT_EQ(u"", GetFileDescription(WriteProgram(dir, "cut.exe", cut)));
    EXPECT_EQ(u"", GetFileDescription(FromFsPath(dir / "missing.exe")));
    EXPECT_EQ(u"", GetFileDescription(u""));
    EXPECT_EQ(u"", GetFileDescription(u"\\Device\\HarddiskVolume2\\app.exe"));
}

TEST(FileVersionInfo, LoadsTheFixedInformationAndTranslations) {
    TempDir dir;
    CFileVersionInfo info;
    const std::u16string good = WriteProgram(dir, "good.exe", PeFile(VersionBlock({{{u"080404b0", u"x"}}}), false));
    ASSERT_TRUE(info.Load(good));
    EXPECT_EQ(0xFEEF04BDu, info.FixedInfo().dwSignature);
    EXPECT_EQ(0x00030002u, info.FixedInfo().dwFileVersionMS);
    ASSERT_EQ(1u, info.TranslationCount());
    EXPECT_EQ(0x04B00804u, info.Translation(0));

    VersionPlan noTable{{{u"080404b0", u"x"}}};
    noTable.translation = false;
    EXPECT_FALSE(info.Load(WriteProgram(dir, "notable.exe", PeFile(VersionBlock(noTable), false))));
    EXPECT_EQ(0u, info.TranslationCount());

    VersionPlan badSignature{{{u"080404b0", u"x"}}};
    badSignature.signature = 0x12345678;
    EXPECT_FALSE(info.Load(WriteProgram(dir, "bad.exe", PeFile(VersionBlock(badSignature), false))));
    EXPECT_FALSE(info.Load(u""));
    EXPECT_FALSE(info.IsValid());
}
