#include "bulk/PackageFormat.h"

#include "TestSupport.h"
#include "data/FaqConf.h"
#include "foundation/AtomicFile.h"
#include "foundation/Ciphers.h"
#include "foundation/Csv.h"
#include "foundation/FileUtils.h"
#include "foundation/TextUtils.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

std::u16string U(const fs::path& path) {
    return FromFsPath(path);
}

std::u16string W(std::string_view utf8) {
    return Utf8ToUtf16(utf8);
}

// One machine's folders: its work folder and its local image cache.
struct Machine {
    explicit Machine(const TempDir& dir, const std::string& name) {
        fs::create_directories(dir / (name + "/temp"));
        fs::create_directories(dir / (name + "/images"));
        folders.workFolder = U(dir / (name + "/temp")) + u"/";
        folders.imagesFolder = U(dir / (name + "/images")) + u"/";
    }
    fs::path Image(std::u16string_view ref) const { return ToFsPath(folders.imagesFolder + MakeCacheFileName(ref)); }
    PackageFolders folders;
};

std::vector<std::string> EntryNames(const fs::path& archive) {
    std::vector<std::string> names;
    unzFile zip = unzOpen64(archive.c_str());
    if (!zip) {
        return names;
    }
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

bool SameRow(const PackageRow& a, const PackageRow& b) {
    return a.categoryName == b.categoryName && a.subCategoryName == b.subCategoryName && a.question == b.question &&
           a.answer == b.answer && a.img == b.img && a.questionColor == b.questionColor;
}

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
    ASSERT_TRUE(CreateZipFile(U(archive), u"export.csv", U(dir / "export.csv")));
}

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
        ASSERT_EQ(CsvSplitLine(fields, std::string_view(c.line).substr(0, c.line.size() - 2)), 6u) << c.line;
        EXPECT_EQ(W(fields[2]), c.row.question);
        EXPECT_EQ(W(fields[3]), ConvertToLf(c.row.answer));
    }
}

TEST(PackageFormat, CopiesRowsOfOneScopeInCacheOrder) {
    CFaqConf cache;
    cache.CreateRoots();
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

    const std::vector<PackageRow> rows = CopyPackageRows(cache, 3, 7);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(SameRow(rows[0], {u"售后", u"", u"q1", u"A q1", u"p.png", u"FF0000"}));
    EXPECT_TRUE(SameRow(rows[1], {u"售后", u"", u"q3", u"A q3", u"p.png", u"FF0000"}));
    EXPECT_TRUE(SameRow(rows[2], {u"售后", u"退货", u"q2", u"A q2", u"p.png", u"FF0000"}));
    EXPECT_EQ(CopyPackageRows(cache, 3, 8).size(), 1u);
    EXPECT_TRUE(CopyPackageRows(cache, 1, 0).empty());
}

TEST(PackageFormat, RoundTripKeepsTheKnowledgeAndStoresASharedImageOnce) {
    TempDir dir;
    Machine from(dir, "from");
    Machine to(dir, "to");
    WriteFile(from.Image(u"shared.png"), "PNG shared");
    WriteFile(from.Image(u"图片/猫.jpg"), "JPG cat");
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
    EXPECT_EQ(fs::file_size(package) % 16, 0u);
    EXPECT_TRUE(fs::is_empty(ToFsPath(from.folders.workFolder)));

    // Inside: export.csv first, each found image once.
    ASSERT_TRUE(AesDecryptFile(U(package), U(dir / "inside.zip")));
    const std::vector<std::string> entries = EntryNames(dir / "inside.zip");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], "export.csv");
    EXPECT_EQ(entries[1], "images/" + Utf16ToUtf8(MakeCacheFileName(u"shared.png")));
    EXPECT_EQ(entries[2], "images/" + Utf16ToUtf8(MakeCacheFileName(u"图片/猫.jpg")));

    const ParsedPackage parsed = Import(package, to);
    ASSERT_TRUE(parsed.error.empty()) << Utf16ToUtf8(parsed.error);
    EXPECT_FALSE(parsed.ansiLines);
    const std::vector<PackageRow> back = RowsOf(parsed);
    ASSERT_EQ(back.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        PackageRow expected = rows[i];
        expected.answer = ConvertToLf(expected.answer);
        EXPECT_TRUE(SameRow(back[i], expected)) << i;
    }
    EXPECT_EQ(ReadFile(to.Image(u"shared.png")), "PNG shared");
    EXPECT_EQ(ReadFile(to.Image(u"图片/猫.jpg")), "JPG cat");
    EXPECT_EQ(parsed.images.size(), 2u);
    EXPECT_EQ(JoinImageReferences(parsed.images), u"shared.png,图片/猫.jpg");
    EXPECT_FALSE(fs::exists(ToFsPath(to.folders.CsvPath())));

    // The batch is the compact JSON of the service, keys in alphabetical order.
    ASSERT_EQ(parsed.batches.size(), 1u);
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
    AtomicFileWriter::InjectWriteFailureAfter(16);
    const ExportReport full = WritePackage(rows, U(target), from.folders);
    AtomicFileWriter::InjectWriteFailureAfter(-1);
    EXPECT_EQ(full.outcome, ExportOutcome::Failed);
    EXPECT_EQ(ReadFile(target), "the agent's earlier export");

    const ExportReport noFolder = WritePackage(rows, U(dir / "no-such-folder" / "x.kalvendo"), from.folders);
    EXPECT_EQ(noFolder.outcome, ExportOutcome::Failed);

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
    ASSERT_EQ(WritePackage(rows, U(dir / "UPPER.KALVENDO"), from.folders).outcome, ExportOutcome::Done);
    EXPECT_EQ(RowsOf(Import(dir / "UPPER.KALVENDO", to)).size(), 1u);

    ExportOptions plain;
    plain.encipher = false;
    ASSERT_EQ(WritePackage(rows, U(dir / "plain.zip"), from.folders, plain).outcome, ExportOutcome::Done);
    EXPECT_EQ(RowsOf(Import(dir / "plain.zip", to)).size(), 1u);
    // A plain zip named as a package is not deciphered into anything.
    fs::copy_file(dir / "plain.zip", dir / "plain.kalvendo");
    EXPECT_FALSE(Import(dir / "plain.kalvendo", to).error.empty());

    EXPECT_TRUE(IsEncipheredPackagePath(u"/a/b.kalvendo"));
    EXPECT_TRUE(IsEncipheredPackagePath(u"/a/b.Kalvendo"));
    EXPECT_FALSE(IsEncipheredPackagePath(u"/a.kalvendo/b"));
    EXPECT_FALSE(IsEncipheredPackagePath(u"/a/b.zip"));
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
        ASSERT_TRUE(CreateZipFile(U(archive), u"export.csv", U(dir / "export.csv")));
        ASSERT_TRUE(CreateZipFile(U(archive), c.entry, U(dir / "evil")));
        const ParsedPackage parsed = Import(archive, to);
        EXPECT_EQ(parsed.error, c.error) << c.name;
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
    ASSERT_TRUE(AesEncryptFile(U(dir / "nothing"), U(dir / "nothing.kalvendo")));
    ASSERT_EQ(fs::file_size(dir / "nothing.kalvendo"), 16u);
    EXPECT_EQ(Import(dir / "nothing.kalvendo", to).error, kPackageDecipherFailed);
    WriteFile(dir / "noise.kalvendo", testsupport::RandomBytes(4096, 7));
    const std::u16string noise = Import(dir / "noise.kalvendo", to).error;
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
    const std::string zeros(1 << 20, '\0');
    for (int i = 0; i < 1024; ++i) {
        ASSERT_EQ(zipWriteInFileInZip(zip, zeros.data(), static_cast<unsigned>(zeros.size())), ZIP_OK);
    }
    ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
    ASSERT_LT(fs::file_size(archive), 8u << 20);

    ZipExtractLimits limits;
    EXPECT_EQ(UnpackPackage(U(archive), to.folders, limits), kPackageUnzipFailed);
    EXPECT_FALSE(fs::exists(ToFsPath(to.folders.WorkImagesPath() + u"x.png")));
    // Bounds that ignore the ratio still stop it at the entry bound.
    limits.maxRatio = 0;
    limits.ratioFromBytes = UINT64_MAX;
    limits.maxEntryBytes = 4 << 20;
    EXPECT_EQ(UnpackPackage(U(archive), to.folders, limits), kPackageUnzipFailed);
    EXPECT_FALSE(fs::exists(ToFsPath(to.folders.WorkImagesPath() + u"x.png")));
}

} // namespace
