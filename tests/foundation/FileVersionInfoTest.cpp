/*
 * Checks reading the version resource of generated program files. Fixture helpers build a file
 * from a version plan with descriptions, a translation table and a signature. The tests then check
 * which description GetFileDescription picks, how it handles damaged or missing files, and what
 * CFileVersionInfo loads.
 */
#include "foundation/FileVersionInfo.h"

#include "TestSupport.h"
#include "tests/fixtures/PeFixtures.h"
#include "foundation/FileUtils.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace fs = std::filesystem;
using fixtures::PeFile;
using fixtures::VersionBlock;
using fixtures::VersionPlan;
using testsupport::TempDir;

namespace {

// Writes the bytes under the given name and returns the path as UTF-16, ready for the code under
// test.
std::u16string WriteProgram(const TempDir& dir, const std::string& name, const std::string& bytes) {
    testsupport::WriteFile(dir / name, bytes);
    return FromFsPath(dir / name);
}

} // namespace

// The description from the Chinese table "080404b0" wins over the English "040904b0" in either
// order. Other languages give nothing.
TEST(FileDescription, PrefersTheChineseBlockThenTheEnglishOne) {
    TempDir dir;
    struct Case {
        const char* what;
        VersionPlan plan;
        bool pe32Plus;
        std::u16string expected;
    };
    // Builds a plan that sets only the language-keyed descriptions and keeps every other field at
    // its default.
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
        // Each case overwrites the same "app.exe", so every check reads only its own plan.
        const std::u16string path = WriteProgram(dir, "app.exe", PeFile(VersionBlock(c.plan), c.pe32Plus));
        EXPECT_EQ(c.expected, GetFileDescription(path));
    }
}

TEST(FileDescription, EmptyForFilesWithoutAVersionBlock) {
    TempDir dir;
    EXPECT_EQ(u"", GetFileDescription(WriteProgram(dir, "plain.exe", PeFile(std::nullopt, false))));
    EXPECT_EQ(u"", GetFileDescription(WriteProgram(dir, "text.exe", "not a program at all")));
    std::string cut = PeFile(VersionBlock({{{u"040904b0", u"WeChat"}}}), false);
    // Cutting the file to 0x420 bytes leaves the version block unreadable, so the result is empty.
    cut.resize(0x420);
    EXPECT_EQ(u"", GetFileDescription(WriteProgram(dir, "cut.exe", cut)));
    EXPECT_EQ(u"", GetFileDescription(FromFsPath(dir / "missing.exe")));
    EXPECT_EQ(u"", GetFileDescription(u""));
    // A device-style path that does not resolve gives an empty description.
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
    // The translation is read as one value with 0x04B0 in the high word and 0x0804 in the low
    // word, matching the key "080404b0".
    EXPECT_EQ(0x04B00804u, info.Translation(0));

    VersionPlan noTable{{{u"080404b0", u"x"}}};
    noTable.translation = false;
    // A block without a translation table fails to load, and a failed Load leaves no translations
    // behind.
    EXPECT_FALSE(info.Load(WriteProgram(dir, "notable.exe", PeFile(VersionBlock(noTable), false))));
    EXPECT_EQ(0u, info.TranslationCount());

    VersionPlan badSignature{{{u"080404b0", u"x"}}};
    badSignature.signature = 0x12345678;
    EXPECT_FALSE(info.Load(WriteProgram(dir, "bad.exe", PeFile(VersionBlock(badSignature), false))));
    EXPECT_FALSE(info.Load(u""));
    // After failed loads the object reports itself as not valid.
    EXPECT_FALSE(info.IsValid());
}
