/*
 * Exercises the knowledge package format end to end: exporting rows to a zip that is plain for
 * ".zip" and enciphered for ".kalvendo", then importing by unpacking into a machine's work folder
 * and parsing export.csv into JSON batches. The helpers give each side its own work and image
 * folders, build archives directly with minizip so that crafted or oversized entries can be made,
 * and read entry names or expansion ratios back. Import always runs UnpackPackage before
 * ParsePackage or PackageReader, since those read what the unpack left in the work folder. The
 * last test measures the peak memory of an import in a child process and passes the largest batch
 * back through a pipe.
 */
#include "bulk/PackageFormat.h"

#include "TestSupport.h"
#include "data/FaqConf.h"
#include "foundation/AtomicFile.h"
#include "foundation/Ciphers.h"
#include "foundation/Csv.h"
#include "foundation/FileUtils.h"
#include "foundation/TextUtils.h"
#include "tests/fixtures/ChildMemory.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Gives a filesystem path in the UTF-16 form that the package functions take.
std::u16string U(const fs::path& path) {
    return FromFsPath(path);
}

// Converts UTF-8 text, such as JSON string values, to UTF-16 so it can be compared with PackageRow
// fields.
std::u16string W(std::string_view utf8) {
    return Utf8ToUtf16(utf8);
}

// One machine's folders: its work folder and its local image cache.
struct Machine {
    // Both folders are stored with a trailing slash because callers join them by plain string
    // concatenation, as Image does with imagesFolder.
    explicit Machine(const TempDir& dir, const std::string& name) {
        fs::create_directories(dir / (name + "/temp"));
        fs::create_directories(dir / (name + "/images"));
        folders.workFolder = U(dir / (name + "/temp")) + u"/";
        folders.imagesFolder = U(dir / (name + "/images")) + u"/";
    }
    // The reference goes through MakeCacheFileName rather than being used as a path, so a
    // reference such as "图片/猫.jpg" is looked up under its cache name.
    fs::path Image(std::u16string_view ref) const { return ToFsPath(folders.imagesFolder + MakeCacheFileName(ref)); }
    PackageFolders folders;
};

// Returns entry names in archive order, which lets a caller check that export.csv comes first; an
// archive that cannot be opened yields an empty list.
std::vector<std::string> EntryNames(const fs::path& archive) {
    std::vector<std::string> names;
    unzFile zip = unzOpen64(archive.c_str());
    if (!zip) {
        return names;
    }
    // Steps through the central directory until unzGoToNextFile stops returning UNZ_OK at the end
    // of the list.
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        char name[512] = {};
        unzGetCurrentFileInfo64(zip, nullptr, name, sizeof name, nullptr, 0, nullptr, 0);
        names.emplace_back(name);
    }
    unzClose(zip);
    return names;
}

// The rows an import would send, read back from its JSON batches.
std::vector<PackageRow> RowsOf(const ParsedPackage& parsed) {
    std::vector<PackageRow> rows;
    for (const std::string& batch : parsed.batches) {
        const nlohmann::json array = nlohmann::json::parse(batch);
        if (array.is_null()) {
            continue;
        }
        for (const nlohmann::json& row : array) {
            rows.push_back({W(row.at("categoryName").get<std::string>()), W(row.at("subCategoryName").get<std::string>()),
                            W(row.at("question").get<std::string>()), W(row.at("answer").get<std::string>()),
                            W(row.at("img").get<std::string>()), W(row.at("questionColor").get<std::string>())});
        }
    }
    return rows;
}

// Compares all six fields, because the tests need full row equality and this file uses no equality
// operator for PackageRow.
bool SameRow(const PackageRow& a, const PackageRow& b) {
    return a.categoryName == b.categoryName && a.subCategoryName == b.subCategoryName && a.question == b.question &&
           a.answer == b.answer && a.img == b.img && a.questionColor == b.questionColor;
}

// An unpack error comes back as a ParsedPackage holding only that error, so a caller checks a
// single error field whichever step failed.
ParsedPackage Import(const fs::path& package, const Machine& machine) {
    const std::u16string error = UnpackPackage(U(package), machine.folders);
    if (!error.empty()) {
        ParsedPackage failed;
        failed.error = error;
        return failed;
    }
    return ParsePackage(machine.folders);
}

// A plain package whose export.csv holds the lines given.
void WriteCsvPackage(const TempDir& dir, const fs::path& archive, const std::string& csv) {
    WriteFile(dir / "export.csv", csv);
    // The file is added under the entry name export.csv, which the import looks for. A failing
    // ASSERT here leaves only this helper.
    ASSERT_TRUE(CreateZipFile(U(archive), u"export.csv", U(dir / "export.csv")));
}

// A plain package whose export.csv is written piece by piece, so that it may be far larger than
// what the test holds: write(put) calls put with each piece.
void WriteStreamedPackage(const fs::path& archive,
                          const std::function<void(const std::function<void(std::string_view)>&)>& write) {
    // Level 1 deflate with the zip64 flag set, because the entry's final size is not known in
    // advance and may exceed 32 bits.
    zipFile zip = zipOpen64(archive.c_str(), APPEND_STATUS_CREATE);
    ASSERT_TRUE(zip);
    zip_fileinfo info{};
    ASSERT_EQ(zipOpenNewFileInZip64(zip, "export.csv", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1, 1),
              ZIP_OK);
    // The flag latches the first failure and the short-circuit skips the remaining writes. It is
    // checked once after the writer returns.
    bool ok = true;
    write([&](std::string_view piece) {
        ok = ok && zipWriteInFileInZip(zip, piece.data(), static_cast<unsigned>(piece.size())) == ZIP_OK;
    });
    ASSERT_TRUE(ok);
    ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

// How many times each entry of the archive expands: entry name -> ratio.
std::map<std::string, double> Ratios(const fs::path& archive) {
    // Expansion ratio = uncompressed / compressed, with the compressed size clamped to at least 1
    // so that an empty entry does not divide by zero. An archive that cannot be opened starts the
    // loop at UNZ_END_OF_LIST_OF_FILE and yields an empty map.
    std::map<std::string, double> ratios;
    unzFile zip = unzOpen64(archive.c_str());
    for (int rc = zip ? unzGoToFirstFile(zip) : UNZ_END_OF_LIST_OF_FILE; rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        char name[512] = {};
        unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        ratios[name] = static_cast<double>(info.uncompressed_size) /
                       static_cast<double>(std::max<ZPOS64_T>(1, info.compressed_size));
    }
    if (zip) {
        unzClose(zip);
    }
    return ratios;
}

// A white picture of 24 bits per pixel, as a screenshot of an empty page is saved.
std::string WhiteBmp(int32_t width, int32_t height) {
    // BMP rows are padded to a multiple of 4 bytes. For width 5, 15 bytes become (15 + 3) & ~3 =
    // 16; for width 1920, 5760 is already aligned.
    const uint32_t row = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    const uint32_t pixels = row * static_cast<uint32_t>(height);
    // The 54-byte header is the 14-byte file header followed by the 40-byte info header. put
    // stores values little-endian.
    std::string bmp(54, '\0');
    auto put = [&](size_t at, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            bmp[at + i] = static_cast<char>(value >> (8 * i));
        }
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    // Fields written: file size at 2, pixel offset at 10, info size at 14, width and height at 18
    // and 22, one plane, 24 bits. Compression at 30 stays zero. For 1920×1080 the pixel data is
    // 5760 × 1080 = 6,220,800 bytes.
    put(2, 54 + pixels, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<uint32_t>(width), 4);
    put(22, static_cast<uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, pixels, 4);
    // Every pixel byte is 0xFF, which is white at 24 bits per pixel.
    return bmp + std::string(pixels, '\xff');
}

// Each case checks MakePackageLine against the exact CRLF-ended line, then splits that line back.
// The cases show a comma or quote forcing CSV quoting, a line break stored as ^J, and a literal ^
// doubled to ^^.
TEST(PackageFormat, LineCodecTable) {
    struct Case {
        PackageRow row;
        std::string line;
    } cases[] = {
        {{u"产品", u"", u"价格", u"10元", u"", u"FFFFFF"}, "产品,,价格,10元,,FFFFFF\r\n"},
        {{u"a", u"b", u"x,y", u"q", u"1.png|||2.png", u""}, "a,b,\"x,y\",q,1.png|||2.png,\r\n"},
        {{u"a", u"", u"say \"hi\"", u"", u"", u""}, "a,,\"say \"\"hi\"\"\",,,\r\n"},
        // Line breaks alone need no quotes; CR LF and a lone CR become LF first.
        {{u"a", u"", u"q", u"one\r\ntwo\rthree\nfour", u"", u""}, "a,,q,one^Jtwo^Jthree^Jfour,,\r\n"},
        {{u"a", u"", u"^J literal", u"x^y", u"", u""}, "a,,^^J literal,x^^y,,\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MakePackageLine(c.row), c.line);
        std::vector<std::string> fields;
        // The substr drops the two-byte CR LF so that exactly the six fields are split.
        ASSERT_EQ(CsvSplitLine(fields, std::string_view(c.line).substr(0, c.line.size() - 2)), 6u) << c.line;
        EXPECT_EQ(W(fields[2]), c.row.question);
        // The answer is compared after ConvertToLf, since CR LF and a lone CR both come back as
        // LF.
        EXPECT_EQ(W(fields[3]), ConvertToLf(c.row.answer));
    }
}

TEST(PackageFormat, CopiesRowsOfOneScopeInCacheOrder) {
    CFaqConf cache;
    cache.CreateRoots();
    // Category nodes keep their name in AnswerOrName, and GroupId decides which group a category
    // belongs to.
    auto category = [](std::u16string name, int32_t group) {
        auto node = std::make_unique<KnowledgeNode>(KnowledgeNode::kCategory);
        node->AnswerOrName = std::move(name);
        node->GroupId = group;
        return node;
    };
    auto reply = [](std::u16string question) {
        auto node = std::make_unique<KnowledgeNode>(KnowledgeNode::kReply);
        node->Question = std::move(question);
        node->AnswerOrName = u"A " + node->Question;
        node->Image = u"p.png";
        node->QuestionColor = u"FF0000";
        return node;
    };
    auto first = category(u"售后", 7);
    first->Replies.push_back(reply(u"q1"));
    auto sub = category(u"退货", 7);
    sub->Replies.push_back(reply(u"q2"));
    first->SubCates.push_back(std::move(sub));
    first->Replies.push_back(reply(u"q3"));
    auto other = category(u"别的部门", 8);
    other->Replies.push_back(reply(u"q4"));
    cache.groupRoot->SubCates.push_back(std::move(first));
    cache.groupRoot->SubCates.push_back(std::move(other));

    // Only the group 7 category is copied. Its own replies q1 and q3 come before its subcategory's
    // q2, although q3 was added after the subcategory, and only q2 carries the subcategory name.
    const std::vector<PackageRow> rows = CopyPackageRows(cache, 3, 7);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(SameRow(rows[0], {u"售后", u"", u"q1", u"A q1", u"p.png", u"FF0000"}));
    EXPECT_TRUE(SameRow(rows[1], {u"售后", u"", u"q3", u"A q3", u"p.png", u"FF0000"}));
    EXPECT_TRUE(SameRow(rows[2], {u"售后", u"退货", u"q2", u"A q2", u"p.png", u"FF0000"}));
    EXPECT_EQ(CopyPackageRows(cache, 3, 8).size(), 1u);
    // With first argument 1 and group 0 this cache yields no rows at all.
    EXPECT_TRUE(CopyPackageRows(cache, 1, 0).empty());
}

TEST(PackageFormat, RoundTripKeepsTheKnowledgeAndStoresASharedImageOnce) {
    TempDir dir;
    Machine from(dir, "from");
    Machine to(dir, "to");
    WriteFile(from.Image(u"shared.png"), "PNG shared");
    WriteFile(from.Image(u"图片/猫.jpg"), "JPG cat");
    // The rows mix commas, quotes, CR LF, a literal ^J, a missing "gone.png" and "shared.png"
    // referenced three times. That is why the export reports two images found and added, not four.
    const std::vector<PackageRow> rows = {
        {u"常见问题", u"", u"价格, 运费", u"第一行\r\n第二行\r\n", u"shared.png", u"FFFFFF"},
        {u"常见问题", u"退货", u"\"引号\"", u"^J 不是换行\r\n ^^", u"shared.png|||图片/猫.jpg", u""},
        {u"常见问题", u"退货", u"no image", u"plain", u"", u"00FF00"},
        {u"常, \"见\"", u"子,类", u"missing", u"x", u"gone.png|||shared.png", u""},
    };
    const fs::path package = dir / "公共知识库.kalvendo";
    const ExportReport report = WritePackage(rows, U(package), from.folders);
    ASSERT_EQ(report.outcome, ExportOutcome::Done) << report.error;
    EXPECT_EQ(report.rows, 4);
    EXPECT_EQ(report.imagesFound, 2);
    EXPECT_EQ(report.imagesAdded, 2);
    // An enciphered package is a whole number of 16-byte cipher blocks. The work folder must be
    // empty again once the export finishes.
    EXPECT_EQ(fs::file_size(package) % 16, 0u);
    EXPECT_TRUE(fs::is_empty(ToFsPath(from.folders.workFolder)));

    // Inside: export.csv first, each found image once.
    ASSERT_TRUE(AesDecryptFile(U(package), U(dir / "inside.zip")));
    const std::vector<std::string> entries = EntryNames(dir / "inside.zip");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], "export.csv");
    EXPECT_EQ(entries[1], "images/" + Utf16ToUtf8(MakeCacheFileName(u"shared.png")));
    EXPECT_EQ(entries[2], "images/" + Utf16ToUtf8(MakeCacheFileName(u"图片/猫.jpg")));

    // Imports into a second machine, so the images must really come out of the package rather than
    // from the exporter's cache.
    const ParsedPackage parsed = Import(package, to);
    ASSERT_TRUE(parsed.error.empty()) << Utf16ToUtf8(parsed.error);
    EXPECT_FALSE(parsed.ansiLines);
    const std::vector<PackageRow> back = RowsOf(parsed);
    ASSERT_EQ(back.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        PackageRow expected = rows[i];
        // Line ends are stored as LF, so the original CR LF answers are compared in that form.
        expected.answer = ConvertToLf(expected.answer);
        EXPECT_TRUE(SameRow(back[i], expected)) << i;
    }
    EXPECT_EQ(ReadFile(to.Image(u"shared.png")), "PNG shared");
    EXPECT_EQ(ReadFile(to.Image(u"图片/猫.jpg")), "JPG cat");
    EXPECT_EQ(parsed.images.size(), 2u);
    // Each reference appears once, in first-seen order, although shared.png appears in three rows.
    EXPECT_EQ(JoinImageReferences(parsed.images), u"shared.png,图片/猫.jpg");
    // The parse removes the CSV it unpacked into the work folder.
    EXPECT_FALSE(fs::exists(ToFsPath(to.folders.CsvPath())));

    // The batch is the compact JSON of the service, keys in alphabetical order.
    ASSERT_EQ(parsed.batches.size(), 1u);
    // rfind(…, 0) == 0 is a starts-with test. The keys appear sorted (answer, categoryName, img,
    // …) as nlohmann::json orders object keys.
    EXPECT_EQ(parsed.batches[0].rfind("[{\"answer\":\"第一行\\n第二行\\n\",\"categoryName\":\"常见问题\",\"img\":"
                                      "\"shared.png\",\"question\":\"价格, 运费\",\"questionColor\":\"FFFFFF\","
                                      "\"subCategoryName\":\"\"},",
                                      0),
              0u)
        << parsed.batches[0];
}

TEST(PackageFormat, ExportOfNothingWritesNothing) {
    TempDir dir;
    Machine from(dir, "from");
    // With no rows the outcome is NothingToExport and no file is created, not even an empty one.
    const ExportReport report = WritePackage({}, U(dir / "x.kalvendo"), from.folders);
    EXPECT_EQ(report.outcome, ExportOutcome::NothingToExport);
    EXPECT_FALSE(fs::exists(dir / "x.kalvendo"));
}

TEST(PackageFormat, FailedExportLeavesAnExistingFileAlone) {
    TempDir dir;
    Machine from(dir, "from");
    const std::vector<PackageRow> rows = {{u"a", u"", u"q", u"a", u"", u""}};
    const fs::path target = dir / "old.kalvendo";
    WriteFile(target, "the agent's earlier export");
    // The injected failure is reset to -1 straight after the call so that no later write in the
    // process fails. The earlier file must survive byte for byte.
    AtomicFileWriter::InjectWriteFailureAfter(16);
    const ExportReport full = WritePackage(rows, U(target), from.folders);
    AtomicFileWriter::InjectWriteFailureAfter(-1);
    EXPECT_EQ(full.outcome, ExportOutcome::Failed);
    EXPECT_EQ(ReadFile(target), "the agent's earlier export");

    // A target folder that does not exist gives Failed rather than creating the folder.
    const ExportReport noFolder = WritePackage(rows, U(dir / "no-such-folder" / "x.kalvendo"), from.folders);
    EXPECT_EQ(noFolder.outcome, ExportOutcome::Failed);

    // The stop flag is already set before the call. The outcome is Stopped, the target is
    // untouched and the work folder is left empty.
    std::atomic<bool> stop{true};
    ExportOptions stopped;
    stopped.stop = &stop;
    EXPECT_EQ(WritePackage(rows, U(target), from.folders, stopped).outcome, ExportOutcome::Stopped);
    EXPECT_EQ(ReadFile(target), "the agent's earlier export");
    EXPECT_TRUE(fs::is_empty(ToFsPath(from.folders.workFolder)));
}

TEST(PackageFormat, BatchesOfFiveHundredRows) {
    TempDir dir;
    Machine to(dir, "to");
    for (const auto& [lines, sizes] : std::vector<std::pair<int, std::vector<size_t>>>{
             {1200, {500, 500, 200}}, {500, {500}}, {501, {500, 1}}, {1, {1}}}) {
        std::string csv;
        for (int i = 0; i < lines; ++i) {
            // Each line is a six-field row with empty subcategory, image and colour, and a
            // distinct question.
            csv += "c,,q" + std::to_string(i) + ",a,,\r\n";
        }
        const fs::path archive = dir / ("lines-" + std::to_string(lines) + ".zip");
        WriteCsvPackage(dir, archive, csv);
        const ParsedPackage parsed = Import(archive, to);
        ASSERT_TRUE(parsed.error.empty());
        ASSERT_EQ(parsed.batches.size(), sizes.size()) << lines;
        for (size_t i = 0; i < sizes.size(); ++i) {
            EXPECT_EQ(nlohmann::json::parse(parsed.batches[i]).size(), sizes[i]) << lines << " batch " << i;
        }
        EXPECT_EQ(parsed.rows, lines);
    }
}

TEST(PackageFormat, ShortLinesAndForeignText) {
    TempDir dir;
    Machine to(dir, "to");
    // Five fields: no colour; four: skipped; a trailing comma: an empty last field; a GBK line
    // from another program; a reference without a file.
    const std::string gbk = Utf16ToAnsi(u"旧,,问题,答案,,");
    WriteCsvPackage(dir, dir / "a.zip",
                    "c,s,five,a,x.png\r\nc,s,four,a\r\nc,,six,a,,\r\n" + gbk + "\r\n\r\n");
    const ParsedPackage parsed = Import(dir / "a.zip", to);
    ASSERT_TRUE(parsed.error.empty());
    EXPECT_TRUE(parsed.ansiLines);
    const std::vector<PackageRow> rows = RowsOf(parsed);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(SameRow(rows[0], {u"c", u"s", u"five", u"a", u"x.png", u""}));
    EXPECT_TRUE(SameRow(rows[1], {u"c", u"", u"six", u"a", u"", u""}));
    EXPECT_TRUE(SameRow(rows[2], {u"旧", u"", u"问题", u"答案", u"", u""}));
    EXPECT_TRUE(parsed.images.empty());

    // When every line is skipped the import still produces one batch, the JSON text "null".
    WriteCsvPackage(dir, dir / "empty.zip", "only,four,fields,here\r\n");
    const ParsedPackage none = Import(dir / "empty.zip", to);
    ASSERT_TRUE(none.error.empty());
    EXPECT_EQ(none.batches, std::vector<std::string>{"null"});
}

TEST(PackageFormat, CachedImageKeptWhenItHasContent) {
    TempDir dir;
    Machine from(dir, "from");
    Machine to(dir, "to");
    WriteFile(from.Image(u"a.png"), "new a");
    WriteFile(from.Image(u"b.png"), "new b");
    WriteFile(to.Image(u"a.png"), "cached a");
    // a.png is already cached with content and must be kept. The empty b.png counts as absent and
    // is replaced by the packaged picture.
    WriteFile(to.Image(u"b.png"), "");
    const std::vector<PackageRow> rows = {{u"c", u"", u"q", u"a", u"a.png|||b.png", u""}};
    ASSERT_EQ(WritePackage(rows, U(dir / "p.kalvendo"), from.folders).outcome, ExportOutcome::Done);
    ASSERT_TRUE(Import(dir / "p.kalvendo", to).error.empty());
    EXPECT_EQ(ReadFile(to.Image(u"a.png")), "cached a");
    EXPECT_EQ(ReadFile(to.Image(u"b.png")), "new b");
}

TEST(PackageFormat, EnciphermentByExtensionInAnyCase) {
    TempDir dir;
    Machine from(dir, "from");
    Machine to(dir, "to");
    const std::vector<PackageRow> rows = {{u"c", u"", u"q", u"a", u"", u""}};
    // Enciphering is chosen by the extension in any case: UPPER.KALVENDO is enciphered and still
    // imports to one row.
    ASSERT_EQ(WritePackage(rows, U(dir / "UPPER.KALVENDO"), from.folders).outcome, ExportOutcome::Done);
    EXPECT_EQ(RowsOf(Import(dir / "UPPER.KALVENDO", to)).size(), 1u);

    // A ".zip" target, in any case, is the plain zip the import reads under that name.
    ASSERT_EQ(WritePackage(rows, U(dir / "plain.zip"), from.folders).outcome, ExportOutcome::Done);
    EXPECT_EQ(EntryNames(dir / "plain.zip"), std::vector<std::string>{"export.csv"});
    EXPECT_EQ(RowsOf(Import(dir / "plain.zip", to)).size(), 1u);
    ASSERT_EQ(WritePackage(rows, U(dir / "UPPER.ZIP"), from.folders).outcome, ExportOutcome::Done);
    EXPECT_EQ(RowsOf(Import(dir / "UPPER.ZIP", to)).size(), 1u);
    // A plain zip named as a package is not deciphered into anything.
    fs::copy_file(dir / "plain.zip", dir / "plain.kalvendo");
    EXPECT_FALSE(Import(dir / "plain.kalvendo", to).error.empty());

    // Only the last path component's extension counts, so "/a.kalvendo/b" and "/a.zip/b" match
    // neither kind.
    EXPECT_TRUE(IsEncipheredPackagePath(u"/a/b.kalvendo"));
    EXPECT_TRUE(IsEncipheredPackagePath(u"/a/b.Kalvendo"));
    EXPECT_FALSE(IsEncipheredPackagePath(u"/a.kalvendo/b"));
    EXPECT_FALSE(IsEncipheredPackagePath(u"/a/b.zip"));
    EXPECT_TRUE(IsPlainPackagePath(u"/a/b.zip"));
    EXPECT_TRUE(IsPlainPackagePath(u"/a/b.ZIP"));
    EXPECT_FALSE(IsPlainPackagePath(u"/a.zip/b"));
    EXPECT_FALSE(IsPlainPackagePath(u"/a/b.kalvendo"));
}

TEST(PackageFormat, HostilePackagesAreRefused) {
    TempDir dir;
    Machine to(dir, "to");
    WriteFile(dir / "export.csv", "c,,q,a,,\r\n");
    WriteFile(dir / "evil", "evil");

    struct Case {
        std::string name;
        std::u16string entry; // added after export.csv
        std::u16string error;
    } cases[] = {
        {"parent.zip", u"../evil.txt", std::u16string(kPackageUnzipFailed)},
        {"deep-parent.zip", u"images/../../evil.txt", std::u16string(kPackageUnzipFailed)},
        {"absolute.zip", U(dir / "abs-evil.txt"), std::u16string(kPackageUnzipFailed)},
        // Harmless entries the package does not hold are skipped.
        {"readme.zip", u"readme.txt", u""},
        {"nested.zip", u"images/sub/x.png", u""},
    };
    for (const Case& c : cases) {
        const fs::path archive = dir / c.name;
        // Calling CreateZipFile twice on one archive gives export.csv followed by the case's
        // entry, whose content is the "evil" file.
        ASSERT_TRUE(CreateZipFile(U(archive), u"export.csv", U(dir / "export.csv")));
        ASSERT_TRUE(CreateZipFile(U(archive), c.entry, U(dir / "evil")));
        const ParsedPackage parsed = Import(archive, to);
        EXPECT_EQ(parsed.error, c.error) << c.name;
        // Whatever the outcome, no entry may land outside the work folder or at the absolute path.
        // Skipped entries such as readme.txt or images/sub must not be written inside it either.
        EXPECT_FALSE(fs::exists(dir / "to" / "evil.txt")) << c.name;
        EXPECT_FALSE(fs::exists(dir / "evil.txt")) << c.name;
        EXPECT_FALSE(fs::exists(dir / "abs-evil.txt")) << c.name;
        EXPECT_FALSE(fs::exists(dir / "to" / "temp" / "readme.txt")) << c.name;
        EXPECT_FALSE(fs::exists(dir / "to" / "temp" / "images" / "sub")) << c.name;
    }

    // Not whole cipher blocks, a wrong key, not a zip at all.
    WriteFile(dir / "short.kalvendo", std::string(33, 'x'));
    EXPECT_EQ(Import(dir / "short.kalvendo", to).error, kPackageDecipherFailed);
    WriteFile(dir / "empty.kalvendo", "");
    EXPECT_EQ(Import(dir / "empty.kalvendo", to).error, kPackageDecipherFailed);
    // Rightly keyed, but nothing inside: no zip to open.
    WriteFile(dir / "nothing", "");
    // Enciphering an empty file yields one 16-byte block that deciphers to nothing, so there is no
    // zip to open and the error is still the decipher one.
    ASSERT_TRUE(AesEncryptFile(U(dir / "nothing"), U(dir / "nothing.kalvendo")));
    ASSERT_EQ(fs::file_size(dir / "nothing.kalvendo"), 16u);
    EXPECT_EQ(Import(dir / "nothing.kalvendo", to).error, kPackageDecipherFailed);
    WriteFile(dir / "noise.kalvendo", testsupport::RandomBytes(4096, 7));
    const std::u16string noise = Import(dir / "noise.kalvendo", to).error;
    // Random bytes may fail at deciphering or may decipher into something that is not a zip, so
    // either error is accepted.
    EXPECT_TRUE(noise == kPackageDecipherFailed || noise == kPackageUnzipFailed);
    WriteFile(dir / "text.zip", "this is no zip");
    EXPECT_EQ(Import(dir / "text.zip", to).error, kPackageUnzipFailed);
    EXPECT_EQ(Import(dir / "missing.zip", to).error, kPackageUnzipFailed);
    // A zip without export.csv is not ours.
    ASSERT_TRUE(CreateZipFile(U(dir / "other.zip"), u"images/x.png", U(dir / "evil")));
    EXPECT_EQ(Import(dir / "other.zip", to).error, kPackageNotOurFormat);
}

TEST(PackageFormat, ExpandingEntryIsStoppedWithinItsBound) {
    TempDir dir;
    Machine to(dir, "to");
    // A gigabyte of zeros packs into about a megabyte.
    const fs::path archive = dir / "bomb.zip";
    zipFile zip = zipOpen64(archive.c_str(), APPEND_STATUS_CREATE);
    ASSERT_TRUE(zip);
    zip_fileinfo info{};
    ASSERT_EQ(zipOpenNewFileInZip64(zip, "images/x.png", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1, 1),
              ZIP_OK);
    // 1024 writes of 1 MiB of zeros make a 1 GiB entry, and the archive must stay under 8 MiB for
    // the entry to be a real expansion case.
    const std::string zeros(1 << 20, '\0');
    for (int i = 0; i < 1024; ++i) {
        ASSERT_EQ(zipWriteInFileInZip(zip, zeros.data(), static_cast<unsigned>(zeros.size())), ZIP_OK);
    }
    ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
    ASSERT_LT(fs::file_size(archive), 8u << 20);

    ZipExtractLimits limits;
    EXPECT_EQ(UnpackPackage(U(archive), to.folders, limits), kPackageUnzipFailed);
    // The refused entry must leave no partial x.png in the work images folder.
    EXPECT_FALSE(fs::exists(ToFsPath(to.folders.WorkImagesPath() + u"x.png")));
    // Bounds that ignore the ratio still stop it at the entry bound.
    limits.maxRatio = 0;
    limits.ratioFromBytes = UINT64_MAX;
    limits.maxEntryBytes = 4 << 20;
    EXPECT_EQ(UnpackPackage(U(archive), to.folders, limits), kPackageUnzipFailed);
    EXPECT_FALSE(fs::exists(ToFsPath(to.folders.WorkImagesPath() + u"x.png")));
}

// What the export writes of a plain picture and of a CSV of similar replies expands more than 200
// times, as far as deflate goes; the import reads both back under either extension.
TEST(PackageFormat, DensePicturesAndSimilarRepliesGoBothWays) {
    TempDir dir;
    Machine from(dir, "from");
    // 1920×1080 white is about 6.2 MB of identical bytes and shows that a real screenshot passes
    // the default limits.
    const std::string white = WhiteBmp(1920, 1080);
    WriteFile(from.Image(u"shot/white.bmp"), white);
    std::vector<PackageRow> rows;
    std::u16string answer;
    for (int i = 0; i < 40; ++i) {
        answer += u"您好，感谢您的耐心等待，您的订单已经安排发货，请留意物流信息。";
    }
    // About 5.6 MB.
    for (int i = 0; i < 1500; ++i) {
        const std::u16string n = Utf8ToUtf16(std::to_string(i));
        rows.push_back({u"常见问题", u"发货", u"发货问题" + n, answer, i == 0 ? u"shot/white.bmp" : u"", u"FFFFFF"});
    }
    // Each extension gets its own importing machine, so the bitmap is not already cached there and
    // kept from an earlier pass.
    for (const char* name : {"dense.zip", "dense.kalvendo"}) {
        SCOPED_TRACE(name);
        const fs::path package = dir / name;
        const ExportReport report = WritePackage(rows, U(package), from.folders);
        ASSERT_EQ(report.outcome, ExportOutcome::Done) << report.error;
        EXPECT_EQ(report.imagesAdded, 1);
        // For the enciphered form the ratios are measured on the deciphered inner zip, since the
        // cipher text does not compress.
        const fs::path zip = IsPlainPackagePath(U(package)) ? package : dir / "inside.zip";
        if (zip != package) {
            ASSERT_TRUE(AesDecryptFile(U(package), U(zip)));
        }
        const std::map<std::string, double> ratios = Ratios(zip);
        // The two entries are export.csv and the one bitmap, and each must expand more than 200
        // times.
        ASSERT_EQ(ratios.size(), 2u);
        for (const auto& [entry, ratio] : ratios) {
            EXPECT_GT(ratio, 200.0) << entry;
        }

        Machine to(dir, std::string("to-") + name);
        const ParsedPackage parsed = Import(package, to);
        ASSERT_EQ(parsed.error, u"");
        EXPECT_EQ(parsed.rows, 1500);
        EXPECT_EQ(RowsOf(parsed).size(), rows.size());
        EXPECT_TRUE(ReadFile(to.Image(u"shot/white.bmp")) == white);
    }
}

// A line is read only up to its bound: a longer one is skipped, counted, and its pictures are not
// taken; a batch is cut once its text is about the byte bound.
TEST(PackageFormat, LongLinesAreSkippedAndBatchesStayWithinTheirBytes) {
    TempDir dir;
    Machine from(dir, "from");
    Machine to(dir, "to");
    WriteFile(from.Image(u"a.png"), "PNG a");
    WriteFile(from.Image(u"b.png"), "PNG b");
    // With a 256-byte line bound, q2's 300 x's make its line too long: it is skipped, counted in
    // LongLines, and b.png is not taken. The q3 and q4 lines are 106 bytes each and are read.
    const std::vector<PackageRow> rows = {
        {u"c", u"", u"q1", u"short", u"a.png", u""},
        {u"c", u"", u"q2", std::u16string(300, u'x'), u"b.png", u""},
        {u"c", u"", u"q3", std::u16string(100, u'\x01'), u"", u""},
        {u"c", u"", u"q4", std::u16string(100, u'\x01'), u"", u""},
        {u"c", u"", u"q5", u"short", u"", u""},
    };
    ASSERT_EQ(WritePackage(rows, U(dir / "p.zip"), from.folders).outcome, ExportOutcome::Done);
    ASSERT_EQ(UnpackPackage(U(dir / "p.zip"), to.folders), u"");
    // Lines of 256 bytes at most; a batch is full at 400 bytes of text.
    PackageReader reader(to.folders, 500, 256, 400);
    ASSERT_EQ(reader.Open(), u"");
    EXPECT_EQ(reader.Rows(), 4);
    EXPECT_EQ(reader.LongLines(), 1);
    EXPECT_EQ(JoinImageReferences(reader.Images()), u"a.png");
    std::vector<std::vector<std::string>> batches;
    std::string batch;
    while (reader.NextBatch(batch)) {
        // A batch is closed only after a row takes it to its byte bound, so it may run past 400 by
        // up to one row's JSON.
        EXPECT_LT(batch.size(), 400u + 700u) << batch;
        std::vector<std::string> questions;
        for (const nlohmann::json& row : nlohmann::json::parse(batch)) {
            questions.push_back(row.at("question"));
        }
        batches.push_back(questions);
    }
    EXPECT_EQ(reader.Error(), u"");
    // Each control character is six characters of JSON: q3 and q4 each fill a batch.
    const std::vector<std::vector<std::string>> expected = {{"q1", "q3"}, {"q4"}, {"q5"}};
    EXPECT_EQ(batches, expected);
    EXPECT_FALSE(fs::exists(ToFsPath(to.folders.CsvPath())));
    // Once exhausted the reader keeps returning false, and the unpacked CSV is already gone.
    EXPECT_FALSE(reader.NextBatch(batch));
}

// A line of exactly the bound is read, one byte more is skipped; also across the reader's pieces
// (the default bound) and as the last line without its line end.
TEST(PackageFormat, ALineOfExactlyTheBoundIsReadAndOneByteMoreIsSkipped) {
    TempDir dir;
    Machine to(dir, "to");
    // A row of six fields, `bytes` long without its line end.
    const auto row = [](const std::string& question, size_t bytes) {
        const std::string frame = "c,," + question + ",,,";
        return "c,," + question + "," + std::string(bytes - frame.size(), 'a') + ",,";
    };
    // Bound 256 is checked alongside the default kPackageLineBytes, which is large enough that a
    // line crosses the reader's pieces.
    for (const size_t bound : {size_t{256}, kPackageLineBytes}) {
        SCOPED_TRACE(bound);
        // Lines: "at" exactly at the bound, "over" one byte past it, "crlf" one byte short before
        // its CR LF, and "last" at the bound with no line end. Three are read and one is counted
        // long.
        WriteCsvPackage(dir, dir / "bound.zip",
                        row("at", bound) + "\n" + row("over", bound + 1) + "\n" + row("crlf", bound - 1) + "\r\n" +
                            row("last", bound));
        ASSERT_EQ(UnpackPackage(U(dir / "bound.zip"), to.folders), u"");
        PackageReader reader(to.folders, 500, bound);
        ASSERT_EQ(reader.Open(), u"");
        EXPECT_EQ(reader.Rows(), 3);
        EXPECT_EQ(reader.LongLines(), 1);
        std::vector<std::string> questions;
        std::string batch;
        while (reader.NextBatch(batch)) {
            for (const nlohmann::json& line : nlohmann::json::parse(batch)) {
                EXPECT_EQ(line.at("answer").get<std::string>().size() + line.at("question").get<std::string>().size(),
                          line.at("question") == "crlf" ? bound - 7 : bound - 6);
                questions.push_back(line.at("question"));
            }
        }
        EXPECT_EQ(questions, (std::vector<std::string>{"at", "crlf", "last"}));
    }
}

// Whatever a package holds, the import holds at most about one batch of it: a line of hundreds of
// megabytes is never read whole, lines of control characters (six bytes of JSON each) make no
// batch of hundreds of megabytes, and many rows are not all held at once.
TEST(PackageFormat, AnImportHoldsOneBatchWhateverThePackage) {
    // Under the sanitizer the children are measured in a run of this test without its quarantine.
    const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
    // When a status comes back, the cases have run in a separate run and only its exit status is
    // checked here. Otherwise they run in this process.
    if (const std::optional<int> status =
            fixtures::RerunWithoutQuarantine(std::string(test.test_suite_name()) + "." + test.name())) {
        EXPECT_EQ(*status, 0) << "the run without the quarantine failed: its output is above";
        return;
    }
    TempDir dir;
    // One MiB of a's, repeated 200 times, makes a single 200 MiB line. The control block is kept
    // 64 bytes short of 1 MiB so that each line with its frame stays under the bound.
    const std::string fill(1 << 20, 'a');
    const std::string controls((1 << 20) - 64, '\x01');
    struct Case {
        const char* what;
        std::function<void(const std::function<void(std::string_view)>&)> write;
        int rows;
        int longLines;
    } cases[] = {
        {"one line of 200 MiB",
         [&](const auto& put) {
             put("c,,long,");
             for (int i = 0; i < 200; ++i) {
                 put(fill);
             }
             put(",,\r\nc,,ok,a,,\r\n");
         },
         1, 1},
        {"64 MiB of control characters in lines below the bound",
         [&](const auto& put) {
             for (int i = 0; i < 64; ++i) {
                 put("c,,q" + std::to_string(i) + ",");
                 put(controls);
                 put(",,\r\n");
             }
         },
         64, 0},
        {"half a million short rows",
         [&](const auto& put) {
             std::string lines;
             for (int i = 0; i < 500'000; ++i) {
                 lines +=
                     "c,s,question " + std::to_string(i) + ",an answer of a few words " + std::to_string(i) + ",,\r\n";
                 // Rows are flushed in pieces of about 1 MiB so the writer never holds the whole
                 // CSV.
                 if (lines.size() > (1 << 20)) {
                     put(lines);
                     lines.clear();
                 }
             }
             put(lines);
         },
         500'000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path archive = dir / "crafted.zip";
        ASSERT_NO_FATAL_FAILURE(WriteStreamedPackage(archive, c.write));
        // Every crafted archive must compress below 8 MiB, so the sizes in the import come from
        // expansion, not from the archive file.
        ASSERT_LT(fs::file_size(archive), 8u << 20);
        Machine to(dir, "to");
        // The child reports the largest batch it made through a pipe of its own.
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        // The child body returns false when the unpack, the counts or the rows disagree, and the
        // parent then sees a negative rise. The rise is in KiB, as the message's >> 10 into MiB
        // shows.
        const long rise = fixtures::PeakRiseInChild([&] {
            ::close(ends[0]);
            if (!UnpackPackage(U(archive), to.folders).empty()) {
                return false;
            }
            PackageReader reader(to.folders);
            if (!reader.Open().empty() || reader.Rows() != c.rows || reader.LongLines() != c.longLines) {
                return false;
            }
            size_t largest = 0;
            int rows = 0;
            std::string batch;
            while (reader.NextBatch(batch)) {
                largest = std::max(largest, batch.size());
                // Rows are counted by '{' because each row is one JSON object, and none of these
                // fields contains a brace.
                rows += static_cast<int>(std::count(batch.begin(), batch.end(), '{'));
            }
            (void)!::write(ends[1], &largest, sizeof largest);
            return rows == c.rows && reader.Error().empty();
        });
        ::close(ends[1]);
        size_t largest = 0;
        const bool told = ::read(ends[0], &largest, sizeof largest) == sizeof largest;
        ::close(ends[0]);
        ASSERT_GE(rise, 0) << "the child could not import the package";
        ASSERT_TRUE(told);
        // One byte of a control character becomes six bytes of JSON, so the row that closes a
        // batch can exceed kPackageBatchBytes by several line bounds. Seven bounds cover it.
        EXPECT_LE(largest, kPackageBatchBytes + 7 * kPackageLineBytes);
        // The peak may rise by at most 100 MiB plus the largest batch, converted to KiB by largest
        // >> 10.
        EXPECT_LT(rise, (100 << 10) + static_cast<long>(largest >> 10))
            << "peak rose by " << (rise >> 10) << " MiB; largest batch " << (largest >> 20) << " MiB";
        // Removing the "to" folders lets the next case start from empty work and image folders.
        fs::remove_all(dir / "to");
    }
}

} // namespace
