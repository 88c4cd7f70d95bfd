/*
 * Checks the file helpers: path splitting, type checks by extension, size texts, thumbnail and
 * cache names, name sanitizing, and calls on real files. Tests that touch the disk run in a
 * fixture that makes a temporary folder and removes it afterwards. Paths are built as UTF-16 text
 * with either separator and converted to filesystem paths where results are compared.
 */
#include "foundation/FileUtils.h"

#include "foundation/Digest.h"
#include "foundation/TextUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh temporary folder, removed in TearDown, and Root gives it as UTF-16 text.
class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The non-ASCII folder name exercises conversion between UTF-16 and filesystem paths, and
        // the process id keeps concurrent runs apart.
        m_root = fs::temp_directory_path() / ("fileutils-测试-" + std::to_string(::getpid()));
        fs::create_directories(m_root);
    }
    void TearDown() override { fs::remove_all(m_root); }
    std::u16string Root() const { return FromFsPath(m_root); }
    void Write(const fs::path& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }
    fs::path m_root;
};

TEST(FileUtils, PathParts) {
    // The extension is everything after the last dot, even if separators follow it, so
    // "C:\\a.b\\c" gives "b\\c".
    EXPECT_EQ(GetFileExt(u"C:\\a.b\\c"), u"b\\c");
    EXPECT_EQ(GetFileExt(u"C:\\a\\b"), u"");
    // When a backslash is present the name starts after the last backslash, so "a/b\\c/d" gives
    // "c/d" rather than "d".
    EXPECT_EQ(GetFileName(u"a/b\\c/d"), u"c/d");
    EXPECT_EQ(GetFileName(u"a/b/c.txt"), u"c.txt");
    EXPECT_EQ(GetFileName(u"c.txt"), u"c.txt");
    // Only the last extension is removed, so inner dots stay.
    EXPECT_EQ(GetFileBaseName(u"x\\报告.final.pdf"), u"报告.final");
    EXPECT_EQ(GetFileBaseName(u"x\\noext"), u"noext");
    // The parent keeps its trailing separator, and a bare name has an empty parent.
    EXPECT_EQ(GetParentFolder(u"a\\b/c.txt"), u"a\\b/");
    EXPECT_EQ(GetParentFolder(u"c.txt"), u"");
}

TEST(FileUtils, FileTypesByExtension) {
    struct Case {
        std::u16string path;
        bool video, image, gif;
    };
    // Video and image checks ignore case, but IsGifFile matches only lowercase "gif". A trailing
    // space after "png" still counts as an image.
    const std::vector<Case> cases = {
        {u"clip.MKV", true, false, false}, {u"a.GIF", false, true, false},    {u"a.gif", false, true, true},
        {u"p.jfif", false, true, false},   {u"x.3gp", true, false, false},    {u"noext", false, false, false},
        {u"a.png ", false, true, false},   {u"doc.pdf", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsVideoFile(c.path), c.video) << Utf16ToUtf8(c.path);
        EXPECT_EQ(IsImageFile(c.path), c.image) << Utf16ToUtf8(c.path);
        EXPECT_EQ(IsGifFile(c.path), c.gif) << Utf16ToUtf8(c.path);
    }
    // IsImageExt takes the bare extension without a dot, in any case.
    EXPECT_TRUE(IsImageExt(u"JPEG"));
}

// Sizes below 1024 print as whole bytes, including negatives. Larger ones print with one decimal
// in the largest unit reached: 1,048,575 is below 1 MB, so it shows as 1024.0 KB.
TEST(FileUtils, SizeTexts) {
    const std::vector<std::pair<int64_t, std::u16string>> cases = {
        {0, u"0 B"},   {1023, u"1023 B"},         {1024, u"1.0 KB"}, {1'572'864, u"1.5 MB"}, {1'073'741'824, u"1.0 GB"},
        {-1, u"-1 B"}, {1'048'575, u"1024.0 KB"},
    };
    for (const auto& [size, text] : cases) {
        EXPECT_EQ(FormatFileSize(size), text) << size;
    }
    // Accepted sizes run from 5 to 52,428,800 bytes, both ends included.
    EXPECT_TRUE(IsFileSizeOutOfRange(4));
    EXPECT_FALSE(IsFileSizeOutOfRange(5));
    EXPECT_FALSE(IsFileSizeOutOfRange(52'428'800));
    EXPECT_TRUE(IsFileSizeOutOfRange(52'428'801));
}

TEST(FileUtils, ThumbnailNames) {
    // "thumbnail_" is put before the file name once, with either separator. A name with no folder
    // comes back unchanged.
    EXPECT_EQ(GetThumbnailPath(u"D:\\img\\a.png"), u"D:\\img\\thumbnail_a.png");
    EXPECT_EQ(GetThumbnailPath(u"D:\\img\\thumbnail_a.png"), u"D:\\img\\thumbnail_a.png");
    EXPECT_EQ(GetThumbnailPath(u"/data/img/a.png"), u"/data/img/thumbnail_a.png");
    EXPECT_EQ(GetThumbnailPath(u"a.png"), u"a.png");
    // Stripping needs a folder part too: a bare "thumbnail_a.png" is left as it is.
    EXPECT_EQ(StripThumbnailPrefix(u"D:\\img\\thumbnail_a.png"), u"D:\\img\\a.png");
    EXPECT_EQ(StripThumbnailPrefix(u"thumbnail_a.png"), u"thumbnail_a.png");
    EXPECT_TRUE(IsThumbnailFile(u"x\\thumbnail_a.png"));
    // The prefix counts only on the file name, not on a folder named "thumbnail".
    EXPECT_FALSE(IsThumbnailFile(u"thumbnail\\a.png"));
    EXPECT_TRUE(IsCloudFilePath(u"faqdata\\cloudfile\\a.docx"));
    // The cloud folder match is case-sensitive.
    EXPECT_FALSE(IsCloudFilePath(u"faqdata\\CloudFile\\a.docx"));
}

TEST(FileUtils, CacheFileNamesStayInsideTheirFolder) {
    // A cache name is the MD5 name plus the source's extension. With no extension it gets ".dat",
    // and an empty source gives an empty name.
    const std::u16string md5 = Md5Name(u"https://x/a.png");
    EXPECT_EQ(MakeCacheFileName(u"https://x/a.png"), md5 + u".png");
    EXPECT_EQ(MakeCacheFileName(u"noext"), Md5Name(u"noext") + u".dat");
    EXPECT_EQ(MakeCacheFileName(u""), u"");
    // Ordinary extensions, even with a query, stay as other installations compute them.
    EXPECT_EQ(MakeCacheFileName(u"a.jpg?x=1"), Md5Name(u"a.jpg?x=1") + u".jpg?x=1");
    // Extensions holding separators, "..", a colon, a NUL, a folder-like dotted part, or 17
    // characters all fall back to ".dat".
    const std::vector<std::u16string> unsafe = {
        u"x.y/../../etc/passwd", u"x.y\\..\\evil",       u"a.b:c",
        u"dir.v1/file",          u"a.0123456789abcdefg", std::u16string(u"a.b\0c", 5),
    };
    for (const std::u16string& source : unsafe) {
        const std::u16string name = MakeCacheFileName(source);
        EXPECT_EQ(name, Md5Name(source) + u".dat") << Utf16ToUtf8(source);
        // Whatever the source, the result has no separator, so it cannot leave the cache folder.
        EXPECT_EQ(name.find_first_of(u"/\\"), std::u16string::npos);
    }
}

TEST(FileUtils, SanitizeFileName) {
    // Each reserved character becomes its own underscore.
    EXPECT_EQ(SanitizeFileName(u"a\\b/c:d*e?f\"g<h>i|j"), u"a_b_c_d_e_f_g_h_i_j");
    // Names made only of dots are turned into underscores, while leading dots before other text
    // are kept.
    EXPECT_EQ(SanitizeFileName(u".."), u"__");
    EXPECT_EQ(SanitizeFileName(u"."), u"_");
    EXPECT_EQ(SanitizeFileName(u"..报告.docx"), u"..报告.docx");
    EXPECT_EQ(SanitizeFileName(u"a\nb"), u"a_b");
    // 300 three-byte characters are 900 UTF-8 bytes. The name is cut to at most 240 bytes and
    // keeps its ".docx".
    const std::u16string longName = std::u16string(300, u'话') + u".docx";
    const std::u16string cut = SanitizeFileName(longName);
    EXPECT_LE(Utf16ToUtf8(cut).size(), 240u);
    EXPECT_TRUE(cut.ends_with(u".docx"));
}

TEST_F(FileUtilsTest, ExistenceAndSize) {
    Write(m_root / "f.txt", "hello");
    Write(m_root / "empty", "");
    // Backslash separators are accepted and mixed with the filesystem's own.
    const std::u16string file = Root() + u"\\f.txt";
    EXPECT_TRUE(PathExists(file));
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(FolderExists(file));
    EXPECT_TRUE(FolderExists(Root()));
    // A trailing separator still names the folder.
    EXPECT_TRUE(FolderExists(Root() + u"\\"));
    EXPECT_FALSE(PathExists(u""));
    EXPECT_FALSE(FolderExists(u""));
    EXPECT_EQ(GetFileSize64(file), 5);
    EXPECT_TRUE(FileNotEmpty(file));
    EXPECT_FALSE(FileNotEmpty(Root() + u"/empty"));
    // -1 is returned both for a missing path and for a folder.
    EXPECT_EQ(GetFileSize64(Root() + u"/missing"), -1);
    EXPECT_EQ(GetFileSize64(Root()), -1);
}

// NormalizePath resolves "..", doubled separators and mixed separators only when the target
// exists. Missing, relative and drive-letter paths come back unchanged.
TEST_F(FileUtilsTest, NormalizePathResolvesOnlyExistingPaths) {
    fs::create_directories(m_root / "faqdata" / "images");
    Write(m_root / "faqdata" / "images" / "x.png", "png");
    const std::u16string given = Root() + u"/data/../faqdata//images/x.png";
    const std::u16string expected = Root() + u"\\faqdata\\images\\x.png";
    // Results are compared as filesystem paths, so separator differences do not matter.
    EXPECT_EQ(ToFsPath(NormalizePath(given)), ToFsPath(expected));
    EXPECT_EQ(NormalizePath(Root() + u"/data/../nothing.png"), Root() + u"/data/../nothing.png");
    EXPECT_EQ(NormalizePath(u"relative/../x"), u"relative/../x");
    // More ".." parts than parts before them: the extra ones are dropped.
    EXPECT_EQ(ToFsPath(NormalizePath(u"/../../" + Root().substr(1) + u"/faqdata/images/x.png")), ToFsPath(expected));
    EXPECT_EQ(NormalizePath(u"C:/data/../x"), u"C:/data/../x");
}

TEST_F(FileUtilsTest, CreateDirectoriesMakesTheWholeChain) {
    const std::u16string deep = Root() + u"\\x\\y\\数据";
    EXPECT_TRUE(CreateDirectories(deep));
    EXPECT_TRUE(fs::is_directory(m_root / "x" / "y" / "数据"));
    // Calling it again on a chain that already exists still succeeds.
    EXPECT_TRUE(CreateDirectories(deep));
    // A file in the way makes the creation fail.
    Write(m_root / "blocker", "x");
    EXPECT_FALSE(CreateDirectories(Root() + u"/blocker/sub"));
    EXPECT_FALSE(CreateDirectories(u""));
}

TEST_F(FileUtilsTest, ReadFileToStringUsesTextMode) {
    // Text mode turns CRLF into LF, keeps a lone CR and stops at the 0x1A byte. The explicit
    // length of 22 keeps the bytes after it in the file.
    Write(m_root / "conf.json", std::string("{\"a\":1}\r\n\r\nx\ry\x1Aignored", 22));
    EXPECT_EQ(ReadFileToString(Root() + u"/conf.json"), "{\"a\":1}\n\nx\ry");
    // A missing file reads as an empty string.
    EXPECT_EQ(ReadFileToString(Root() + u"/missing.json"), "");
}

TEST_F(FileUtilsTest, FileMd5) {
    // Two hundred thousand bytes of i % 251, a pattern that does not repeat on a 256-byte
    // boundary.
    std::string big(200'000, '\0');
    for (size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>(i % 251);
    }
    Write(m_root / "big.bin", big);
    // GetFileMd5 takes a narrow path string, unlike the UTF-16 helpers.
    EXPECT_EQ(GetFileMd5((m_root / "big.bin").string()), Md5Hex(big));
    Write(m_root / "empty.bin", "");
    // An empty file gives the digest of empty input, not an empty string.
    EXPECT_EQ(GetFileMd5((m_root / "empty.bin").string()), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(GetFileMd5((m_root / "missing.bin").string()), "");
    // A folder opens but cannot be read: a read error gives no digest.
    EXPECT_EQ(GetFileMd5(m_root.string()), "");
}

} // namespace
