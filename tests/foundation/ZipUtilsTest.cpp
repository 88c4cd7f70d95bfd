#include "foundation/ZipUtils.h"

#include "TestSupport.h"
#include "foundation/FileUtils.h"
#include "foundation/TextUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <vector>

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

std::u16string U(const fs::path& path) {
    return FromFsPath(path);
}

struct StoredEntry {
    std::string rawName;
    unsigned long flag = 0;
    tm_unz date{};
    std::string data;
};

std::vector<StoredEntry> ReadArchive(const fs::path& archive) {
    std::vector<StoredEntry> entries;
    unzFile zip = unzOpen64(archive.c_str());
    if (!zip) {
        return entries;
    }
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        char name[1024] = {};
        unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        StoredEntry entry{std::string(name, info.size_filename), info.flag, info.tmu_date, {}};
        unzOpenCurrentFile(zip);
        char buffer[65536];
        int got;
        while ((got = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) {
            entry.data.append(buffer, static_cast<size_t>(got));
        }
        unzCloseCurrentFile(zip);
        entries.push_back(std::move(entry));
    }
    unzClose(zip);
    return entries;
}

// Writes an archive with raw entry names, as a foreign or hostile tool could.
void WriteRawArchive(const fs::path& archive, const std::vector<std::pair<std::string, std::string>>& entries,
                     unsigned long flags = 0) {
    zipFile zip = zipOpen64(archive.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(nullptr, zip);
    for (const auto& [name, data] : entries) {
        zip_fileinfo info{};
        ASSERT_EQ(ZIP_OK, zipOpenNewFileInZip4(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                               Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                               nullptr, 0, 0, flags));
        if (!data.empty()) {
            zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size()));
        }
        zipCloseFileInZip(zip);
    }
    ASSERT_EQ(ZIP_OK, zipClose(zip, nullptr));
}

} // namespace

TEST(ZipWrite, CreatesThenAddsEntriesWithGbkNamesAndLocalTimes) {
    TempDir dir;
    WriteFile(dir / "export.csv", "a,b\n");
    WriteFile(dir / "图片.png", "png bytes");
    // 2024-03-02 08:05:08 local time
    std::tm local{};
    local.tm_year = 124;
    local.tm_mon = 2;
    local.tm_mday = 2;
    local.tm_hour = 8;
    local.tm_min = 5;
    local.tm_sec = 8;
    local.tm_isdst = -1;
    const std::time_t stamp = std::mktime(&local);
    fs::last_write_time(dir / "export.csv",
                        std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(stamp)));

    const fs::path archive = dir / "export.zip";
    ASSERT_TRUE(CreateZipFile(U(archive), u"export.csv", U(dir / "export.csv")));
    ASSERT_TRUE(CreateZipFile(U(archive), u"images", u""));
    ASSERT_TRUE(CreateZipFile(U(archive), u"images/图片.png", U(dir / "图片.png")));

    const auto entries = ReadArchive(archive);
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ("export.csv", entries[0].rawName);
    EXPECT_EQ("a,b\n", entries[0].data);
    EXPECT_EQ(2024u, entries[0].date.tm_year);
    EXPECT_EQ(2u, entries[0].date.tm_mon);
    EXPECT_EQ(2u, entries[0].date.tm_mday);
    EXPECT_EQ(8u, entries[0].date.tm_hour);
    EXPECT_EQ(5u, entries[0].date.tm_min);
    EXPECT_EQ(8u, entries[0].date.tm_sec);
    EXPECT_EQ("images\\", entries[1].rawName);
    EXPECT_EQ("", entries[1].data);
    EXPECT_EQ(Utf16ToAnsi(u"images/图片.png"), entries[2].rawName);
    EXPECT_EQ(0u, entries[2].flag & 0x800);
    EXPECT_EQ("png bytes", entries[2].data);
}

TEST(ZipWrite, LargeEntryReadsBackByteForByte) {
    TempDir dir;
    const std::string data = testsupport::RandomBytes(5'000'000, 5) + std::string(250'000, 'z');
    WriteFile(dir / "big.bin", data);
    ASSERT_TRUE(CreateZipFile(U(dir / "a.zip"), u"big.bin", U(dir / "big.bin")));
    fs::create_directories(dir / "out");
    ASSERT_TRUE(ExtractZipFile(U(dir / "a.zip"), U(dir / "out") + u"/"));
    EXPECT_TRUE(ReadFile(dir / "out" / "big.bin") == data);
}

TEST(ZipWrite, FailsWhenTheSourceCannotBeRead) {
    TempDir dir;
    fs::create_directories(dir / "a-folder");
    const fs::path archive = dir / "a.zip";
    // Opening a folder for reading works; reading it fails, as a failing disk would.
    EXPECT_FALSE(CreateZipFile(U(archive), u"folder.bin", U(dir / "a-folder")));
    EXPECT_FALSE(CreateZipFile(U(archive), u"missing.bin", U(dir / "missing.bin")));
    EXPECT_FALSE(CreateZipFile(U(archive), u"", U(dir / "a-folder")));
    EXPECT_FALSE(CreateZipFile(U(dir / "no-folder" / "a.zip"), u"x", u""));
    EXPECT_FALSE(AddFileToZip(nullptr, u"x", u""));
}

TEST(ZipExtract, WritesIntoTheFolderPartOfTheDestination) {
    TempDir dir;
    WriteRawArchive(dir / "a.zip", {{"images\\", ""}, {"images\\x.png", "x"}, {"export.csv", "csv"}});
    fs::create_directories(dir / "unpack");
    ASSERT_TRUE(ExtractZipFile(U(dir / "a.zip"), U(dir / "unpack") + u"\\"));
    EXPECT_EQ("x", ReadFile(dir / "unpack" / "images" / "x.png"));
    EXPECT_EQ("csv", ReadFile(dir / "unpack" / "export.csv"));
    // Without the trailing separator the last part names a file in the folder above.
    ASSERT_TRUE(ExtractZipFile(U(dir / "a.zip"), U(dir / "unpack")));
    EXPECT_EQ("csv", ReadFile(dir / "export.csv"));
}

TEST(ZipExtract, FileWithoutItsFolderEntryFails) {
    TempDir dir;
    WriteRawArchive(dir / "a.zip", {{"first.txt", "1"}, {"sub/second.txt", "2"}, {"third.txt", "3"}});
    EXPECT_FALSE(ExtractZipFile(U(dir / "a.zip"), U(dir.Path()) + u"/"));
    EXPECT_EQ("1", ReadFile(dir / "first.txt"));
    EXPECT_FALSE(fs::exists(dir / "third.txt"));
}

TEST(ZipExtract, EmptyArchiveWritesNothing) {
    TempDir dir;
    WriteRawArchive(dir / "empty.zip", {});
    fs::create_directories(dir / "out");
    EXPECT_TRUE(ExtractZipFile(U(dir / "empty.zip"), U(dir / "out") + u"/"));
    EXPECT_EQ(0u, testsupport::CountEntries(dir / "out"));
    EXPECT_FALSE(ExtractZipFile(U(dir / "missing.zip"), U(dir / "out") + u"/"));
    WriteFile(dir / "not.zip", "PK but not really");
    EXPECT_FALSE(ExtractZipFile(U(dir / "not.zip"), U(dir / "out") + u"/"));
}

TEST(ZipExtract, RefusesNamesThatLeaveTheFolder) {
    const std::vector<std::string> hostile = {
        "../evil.txt", "..\\evil.txt",     "/tmp/evil.txt",       "\\evil.txt",    "C:\\evil.txt",
        "c:evil.txt",  "a/../../evil.txt", "a\\..\\..\\evil.txt", "./../evil.txt", ".."};
    for (const std::string& name : hostile) {
        SCOPED_TRACE(name);
        TempDir dir;
        fs::create_directories(dir / "out" / "a");
        WriteRawArchive(dir / "a.zip", {{name, "evil"}});
        EXPECT_FALSE(ExtractZipFile(U(dir / "a.zip"), U(dir / "out") + u"/"));
        EXPECT_FALSE(fs::exists(dir / "evil.txt"));
        EXPECT_FALSE(fs::exists("/tmp/evil.txt"));
        EXPECT_EQ(1u, testsupport::CountEntries(dir / "out"));
    }
}

TEST(ZipExtract, ReadsGbkNamesAndUtf8FlaggedNames) {
    TempDir dir;
    WriteRawArchive(dir / "gbk.zip", {{Utf16ToAnsi(u"话术.csv"), "gbk"}});
    WriteRawArchive(dir / "utf8.zip", {{Utf16ToUtf8(u"文档.txt"), "utf8"}}, 0x800);
    fs::create_directories(dir / "out");
    ASSERT_TRUE(ExtractZipFile(U(dir / "gbk.zip"), U(dir / "out") + u"/"));
    ASSERT_TRUE(ExtractZipFile(U(dir / "utf8.zip"), U(dir / "out") + u"/"));
    EXPECT_EQ("gbk", ReadFile(dir / "out" / "话术.csv"));
    EXPECT_EQ("utf8", ReadFile(dir / "out" / "文档.txt"));
}
