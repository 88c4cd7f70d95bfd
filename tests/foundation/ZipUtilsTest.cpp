/*
 * Exercises the zip helpers against archives written and read with minizip and zlib directly, so
 * each test sees entry names, flags, dates and sizes exactly as stored. Writing tests cover names
 * in the ANSI code page, folder entries, local times and large data. Extraction tests cover where
 * files land, name decoding, refusal of names that leave the target folder, and the bounds on
 * entry size, total size and expansion ratio. Helpers forge archives with raw names, lying sizes
 * or CRCs, or a patched compressed size, and several tests check that a refusal removes what was
 * written while files already present stay.
 */
#include "foundation/ZipUtils.h"

#include "TestSupport.h"
#include "foundation/FileUtils.h"
#include "foundation/TextUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Converts a path to the UTF-16 string the zip helpers take.
std::u16string U(const fs::path& path) {
    return FromFsPath(path);
}

// One entry as stored: the name bytes undecoded, the general-purpose flag (bit 0x800 marks UTF-8
// names), the date split by minizip, and the inflated data.
struct StoredEntry {
    std::string rawName;
    unsigned long flag = 0;
    tm_unz date{};
    std::string data;
};

// Reads entries in stored order with minizip rather than the code under test. An archive that
// cannot be opened gives an empty list, and each entry is read in 64 KiB pieces until the read
// returns zero or less.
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
    // Names go in byte for byte, separators included, and flags become each entry's
    // general-purpose flag. A failing assertion returns from this helper, leaving a partial
    // archive while the test is marked failed.
    zipFile zip = zipOpen64(archive.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(nullptr, zip);
    for (const auto& [name, data] : entries) {
        zip_fileinfo info{};
        ASSERT_EQ(ZIP_OK, zipOpenNewFileInZip4(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                               Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                               nullptr, 0, 0, flags));
        // Folder entries have no data, so nothing is written, but the entry is still opened and
        // closed.
        if (!data.empty()) {
            zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size()));
        }
        zipCloseFileInZip(zip);
    }
    ASSERT_EQ(ZIP_OK, zipClose(zip, nullptr));
}

// An archive of one entry whose records declare the given size and CRC, whatever the data
// inflates to: the data is deflated here and stored raw.
void WriteLyingArchive(const fs::path& archive, const std::string& name, const std::string& data, uint64_t declaredSize,
                       uint32_t declaredCrc) {
    // Negative window bits give a bare deflate stream, the form minizip stores for a raw entry.
    // deflateBound sizes the buffer so a single Z_FINISH call completes.
    z_stream stream{};
    ASSERT_EQ(Z_OK, deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY));
    std::string packed(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    ASSERT_EQ(Z_STREAM_END, deflate(&stream, Z_FINISH));
    packed.resize(stream.total_out);
    deflateEnd(&stream);

    zipFile zip = zipOpen64(archive.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(nullptr, zip);
    zip_fileinfo info{};
    // The last argument opens the entry raw, so the packed bytes go in unchanged.
    // zipCloseFileInZipRaw64 then records the declared size and CRC, not measured ones.
    ASSERT_EQ(ZIP_OK, zipOpenNewFileInZip2(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                           Z_DEFAULT_COMPRESSION, 1));
    ASSERT_EQ(ZIP_OK, zipWriteInFileInZip(zip, packed.data(), static_cast<unsigned>(packed.size())));
    ASSERT_EQ(ZIP_OK, zipCloseFileInZipRaw64(zip, declaredSize, declaredCrc));
    ASSERT_EQ(ZIP_OK, zipClose(zip, nullptr));
}

// zlib's CRC-32 of the data, used to declare a CRC that matches all or only part of it.
uint32_t Crc(const std::string& data) {
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Makes the local and central records of the archive's only entry declare another compressed size.
void DeclareCompressedSize(const fs::path& archive, uint32_t size) {
    // Writes the size little-endian into the compressed-size field. That field sits at offset 18
    // of the local header and offset 20 of the first central record, each found by its signature.
    std::string bytes = ReadFile(archive);
    const auto put = [&](size_t at) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<char>(size >> (8 * i));
        }
    };
    ASSERT_EQ(0u, bytes.find("PK\x03\x04"));
    put(18);
    const size_t central = bytes.find("PK\x01\x02");
    ASSERT_NE(std::string::npos, central);
    put(central + 20);
    WriteFile(archive, bytes);
}

// Bytes that deflate to about a quarter of their size: four values at random.
std::string FourValues(size_t count) {
    // Masking to two bits picks one of four letters, two bits of information per eight, which is
    // why deflate gets near a quarter.
    std::string bytes = testsupport::RandomBytes(count, 11);
    for (char& c : bytes) {
        c = static_cast<char>('a' + (c & 3));
    }
    return bytes;
}

} // namespace

// The first call creates the archive and the next two add to it. An empty source adds a folder
// entry, stored with a trailing backslash and no data. The non-ASCII name keeps its forward slash,
// is stored in the ANSI code page, and leaves the UTF-8 flag clear.
TEST(ZipWrite, CreatesThenAddsEntriesWithGbkNamesAndLocalTimes) {
    TempDir dir;
    WriteFile(dir / "export.csv", "a,b\n");
    WriteFile(dir / "图片.png", "png bytes");
    // 2024-03-02 08:05:08 local time
    std::tm local{};
    // tm_year counts from 1900 and tm_mon from zero, so 124 and 2 mean March 2024. A tm_isdst of
    // -1 lets mktime settle daylight saving for the local zone.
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
    // minizip's tm_unz holds the full year and a zero-based month, hence 2024 and 2.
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
    // Five million random bytes barely compress while the 250,000-byte tail does, so both kinds of
    // data are read back. The check uses == so a failure does not print megabytes.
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
    // An empty entry name fails too, as do an archive in a missing folder and a null handle.
    EXPECT_FALSE(CreateZipFile(U(archive), u"", U(dir / "a-folder")));
    EXPECT_FALSE(CreateZipFile(U(dir / "no-folder" / "a.zip"), u"x", u""));
    EXPECT_FALSE(AddFileToZip(nullptr, u"x", u""));
}

TEST(ZipExtract, WritesIntoTheFolderPartOfTheDestination) {
    TempDir dir;
    // Backslashes in stored names act as folder separators, so images\x.png lands inside images.
    WriteRawArchive(dir / "a.zip", {{"images\\", ""}, {"images\\x.png", "x"}, {"export.csv", "csv"}});
    fs::create_directories(dir / "unpack");
    ASSERT_TRUE(ExtractZipFile(U(dir / "a.zip"), U(dir / "unpack") + u"\\"));
    EXPECT_EQ("x", ReadFile(dir / "unpack" / "images" / "x.png"));
    EXPECT_EQ("csv", ReadFile(dir / "unpack" / "export.csv"));
    // Without the trailing separator the last part names a file in the folder above.
    ASSERT_TRUE(ExtractZipFile(U(dir / "a.zip"), U(dir / "unpack")));
    // Here the folder part is dir itself, so export.csv lands beside the archive.
    EXPECT_EQ("csv", ReadFile(dir / "export.csv"));
}

TEST(ZipExtract, FileWithoutItsFolderEntryFails) {
    TempDir dir;
    // sub/second.txt has no sub/ folder entry before it, so extraction stops there: the earlier
    // file stays and the later one is never written.
    WriteRawArchive(dir / "a.zip", {{"first.txt", "1"}, {"sub/second.txt", "2"}, {"third.txt", "3"}});
    EXPECT_FALSE(ExtractZipFile(U(dir / "a.zip"), U(dir.Path()) + u"/"));
    EXPECT_EQ("1", ReadFile(dir / "first.txt"));
    EXPECT_FALSE(fs::exists(dir / "third.txt"));
}

TEST(ZipExtract, EmptyArchiveWritesNothing) {
    TempDir dir;
    // An archive with no entries succeeds and writes nothing. A missing file, and a file that
    // starts with PK but has no zip structure, both fail.
    WriteRawArchive(dir / "empty.zip", {});
    fs::create_directories(dir / "out");
    EXPECT_TRUE(ExtractZipFile(U(dir / "empty.zip"), U(dir / "out") + u"/"));
    EXPECT_EQ(0u, testsupport::CountEntries(dir / "out"));
    EXPECT_FALSE(ExtractZipFile(U(dir / "missing.zip"), U(dir / "out") + u"/"));
    WriteFile(dir / "not.zip", "PK but not really");
    EXPECT_FALSE(ExtractZipFile(U(dir / "not.zip"), U(dir / "out") + u"/"));
}

TEST(ZipExtract, RefusesNamesThatLeaveTheFolder) {
    // Parent steps with either separator, absolute and drive-letter paths (one drive-relative),
    // and a bare .. must each fail. After each, the out folder holds only its own a subfolder.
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
    // Without flags the name is decoded from the ANSI code page; with 0x800 it is decoded as
    // UTF-8.
    WriteRawArchive(dir / "gbk.zip", {{Utf16ToAnsi(u"话术.csv"), "gbk"}});
    WriteRawArchive(dir / "utf8.zip", {{Utf16ToUtf8(u"文档.txt"), "utf8"}}, 0x800);
    fs::create_directories(dir / "out");
    ASSERT_TRUE(ExtractZipFile(U(dir / "gbk.zip"), U(dir / "out") + u"/"));
    ASSERT_TRUE(ExtractZipFile(U(dir / "utf8.zip"), U(dir / "out") + u"/"));
    EXPECT_EQ("gbk", ReadFile(dir / "out" / "话术.csv"));
    EXPECT_EQ("utf8", ReadFile(dir / "out" / "文档.txt"));
}

TEST(ZipExtract, BombIsRefusedWithTheDefaultBoundsAndNothingStays) {
    TempDir dir;
    // Zeros deflate about a thousand times: an entry one MiB past the default bound of an entry
    // packs into about half a megabyte.
    WriteRawArchive(dir / "bomb.zip", {{"images/", ""}, {"export.csv", "a,b\n"}});
    // The bomb is appended after the two raw entries, so those are extracted first and must be
    // taken back. The loop writes one MiB while the written count is at most the default entry
    // bound, so for a whole number of MiB it ends one MiB past it.
    zipFile zip = zipOpen64((dir / "bomb.zip").c_str(), APPEND_STATUS_ADDINZIP);
    ASSERT_NE(nullptr, zip);
    zip_fileinfo info{};
    ASSERT_EQ(ZIP_OK, zipOpenNewFileInZip64(zip, "images/bomb.png", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                            Z_DEFAULT_COMPRESSION, 1));
    const std::string zeros(1 << 20, '\0');
    for (uint64_t written = 0; written <= ZipExtractLimits{}.maxEntryBytes; written += zeros.size()) {
        ASSERT_EQ(ZIP_OK, zipWriteInFileInZip(zip, zeros.data(), static_cast<unsigned>(zeros.size())));
    }
    ASSERT_EQ(ZIP_OK, zipCloseFileInZip(zip));
    ASSERT_EQ(ZIP_OK, zipClose(zip, nullptr));
    ASSERT_LT(fs::file_size(dir / "bomb.zip"), 2u << 20);
    fs::create_directories(dir / "out");
    WriteFile(dir / "out" / "keep.txt", "was here before");
    EXPECT_FALSE(ExtractZipFile(U(dir / "bomb.zip"), U(dir / "out") + u"/"));
    // What the extraction wrote is gone, the folder's own file stays.
    EXPECT_EQ(1u, testsupport::CountEntries(dir / "out"));
    EXPECT_EQ("was here before", ReadFile(dir / "out" / "keep.txt"));
}

TEST(ZipExtract, BoundsOnEntriesTotalAndRatioRefuseAndTakeBackWhatWasWritten) {
    constexpr uint64_t kKiB = 1024;
    const std::string random100 = testsupport::RandomBytes(100 * kKiB, 3);
    const std::string random256 = testsupport::RandomBytes(256 * kKiB, 4);
    // In order: entry bound 256 KiB, total bound 300 KiB, ratio 200, and the 1024 KiB size from
    // which the ratio applies. These match 262144 and 307200 in the refusal texts.
    const ZipExtractLimits small{256 * kKiB, 300 * kKiB, 200, 1024 * kKiB};
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> entries;
        ZipExtractLimits limits;
        const char* refusal; // nullptr: the archive extracts whole
    };
    // Exactly 262144 bytes, and 3 × 102400 = 307200 bytes in total, pass; one byte more is
    // refused. A 1024 KiB run of zeros passes despite expanding far past 200 times, while one byte
    // more is refused, so the ratio counts only above the fourth bound.
    const std::vector<Case> cases = {
        {"entry at its bound", {{"big.bin", random256}}, small, nullptr},
        {"entry above its bound",
         {{"images/", ""}, {"images/a.bin", random100}, {"big.bin", random256 + "x"}},
         small,
         "zip entry \"big.bin\" is larger than 262144 bytes"},
        {"total at its bound",
         {{"a.bin", random100}, {"b.bin", random100}, {"c.bin", std::string(random100, 0, 100 * kKiB)}},
         small,
         nullptr},
        {"total above its bound",
         {{"a.bin", random100}, {"b.bin", random100}, {"images/", ""}, {"images/c.bin", random100 + "x"}},
         small,
         "zip archive holds more than 307200 bytes at entry \"images/c.bin\""},
        {"dense entry up to where the ratio starts",
         {{"zeros.bin", std::string(1024 * kKiB, '\0')}},
         {UINT64_MAX, UINT64_MAX, 200, 1024 * kKiB},
         nullptr},
        {"dense entry beyond where the ratio starts",
         {{"a.bin", random100}, {"zeros.bin", std::string(1024 * kKiB + 1, '\0')}},
         {UINT64_MAX, UINT64_MAX, 200, 1024 * kKiB},
         "zip entry \"zeros.bin\" expands more than 200 times its compressed size"},
        {"entry within the ratio",
         {{"text.bin", FourValues(2048 * kKiB)}},
         {UINT64_MAX, UINT64_MAX, 200, 1024 * kKiB},
         nullptr},
        // A plain white picture expands about a thousand times, as far as deflate goes: the default
        // bounds let it through.
        {"dense picture with the default bounds", {{"white.bmp", std::string(6 << 20, '\xff')}}, {}, nullptr},
        {"entry beyond a ratio of 3",
         {{"text.bin", FourValues(2048 * kKiB)}},
         {UINT64_MAX, UINT64_MAX, 3, 1024 * kKiB},
         "expands more than 3 times"},
    };
    // Each case gets a fresh folder holding one file. A refusal must leave exactly that file, so
    // entries written before it, such as images/a.bin, are removed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteRawArchive(dir / "a.zip", c.entries);
        fs::create_directories(dir / "out");
        WriteFile(dir / "out" / "keep.txt", "was here before");
        std::string error;
        const bool extracted = ExtractZipFile(U(dir / "a.zip"), U(dir / "out") + u"/", c.limits, &error);
        if (!c.refusal) {
            EXPECT_TRUE(extracted);
            EXPECT_EQ("", error);
            for (const auto& [name, data] : c.entries) {
                // Names ending in / are folder entries with no file to compare.
                if (name.back() != '/') {
                    EXPECT_TRUE(ReadFile(dir / "out" / name) == data) << name;
                }
            }
            continue;
        }
        EXPECT_FALSE(extracted);
        EXPECT_NE(std::string::npos, error.find(c.refusal)) << error;
        EXPECT_EQ(1u, testsupport::CountEntries(dir / "out"));
        EXPECT_EQ("was here before", ReadFile(dir / "out" / "keep.txt"));
    }
}

TEST(ZipExtract, DeclaredSizesThatLieDoNotWidenTheBounds) {
    const std::string zeros(8 << 20, '\0');
    // All three size bounds are 1 MiB against 8 MiB of zeros, so every declared size can be
    // compared with what the data really inflates to.
    const ZipExtractLimits limits{1 << 20, 1 << 20, 200, 1 << 20};
    TempDir dir;
    fs::create_directories(dir / "out");
    std::string error;

    // Declared as 100 bytes while the data inflates to 8 MiB: no more than the declared bytes are
    // read (the zip library stops there), so never more than the bound; the CRC of the whole data
    // then fails the entry and its unfinished file is removed.
    WriteLyingArchive(dir / "whole-crc.zip", "small.bin", zeros, 100, Crc(zeros));
    EXPECT_FALSE(ExtractZipFile(U(dir / "whole-crc.zip"), U(dir / "out") + u"/", limits, &error));
    EXPECT_EQ(0u, testsupport::CountEntries(dir / "out"));
    // With a CRC of just the first 100 bytes the short read checks out, and the entry extracts as
    // a 100-byte file. Removing it keeps later counts at zero.
    WriteLyingArchive(dir / "cut-crc.zip", "small.bin", zeros, 100, Crc(zeros.substr(0, 100)));
    EXPECT_TRUE(ExtractZipFile(U(dir / "cut-crc.zip"), U(dir / "out") + u"/", limits, &error));
    EXPECT_EQ(100u, fs::file_size(dir / "out" / "small.bin"));
    fs::remove(dir / "out" / "small.bin");

    // Declared as 64 MiB while the data inflates to more: refused before a byte is written.
    WriteLyingArchive(dir / "big.zip", "big.bin", zeros, 64 << 20, Crc(zeros));
    EXPECT_FALSE(ExtractZipFile(U(dir / "big.zip"), U(dir / "out") + u"/", limits, &error));
    EXPECT_NE(std::string::npos, error.find("is larger than 1048576 bytes")) << error;
    EXPECT_EQ(0u, testsupport::CountEntries(dir / "out"));

    // A compressed size declared far beyond the archive's own size hides no expansion: the ratio is
    // taken against what the archive can hold.
    const ZipExtractLimits ratioOnly{UINT64_MAX, UINT64_MAX, 200, 1 << 20};
    WriteRawArchive(dir / "packed.zip", {{"zeros.bin", zeros}});
    // 0x7FFFFFF0 is close to 2 GiB, which would put 8 MiB of zeros far under a ratio of 200 if it
    // were believed.
    DeclareCompressedSize(dir / "packed.zip", 0x7FFFFFF0u);
    // Cleared so the check sees only this call's message.
    error.clear();
    EXPECT_FALSE(ExtractZipFile(U(dir / "packed.zip"), U(dir / "out") + u"/", ratioOnly, &error));
    EXPECT_NE(std::string::npos, error.find("expands more than 200 times")) << error;
    EXPECT_EQ(0u, testsupport::CountEntries(dir / "out"));
}
