#include "StandinFixture.h"
#include "TestSupport.h"
#include "bulk/PackageFormat.h"
#include "foundation/FileUtils.h"
#include "service/HttpTransfers.h"

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

class BulkStandin : public StandinTest {
protected:
    // The import's sums over every batch it sends.
    struct Counts {
        int success = 0, errors = 0, duplicates = 0;
    };
    Counts SendBatches(const std::vector<std::string>& batches, int scope) {
        Counts counts;
        for (const std::string& batch : batches) {
            const ResultData result = HttpPost(Url("/client/answer/upload/json"),
                                               {{"type", std::to_string(scope)}, {"questionColor", ""}, {"json", batch}});
            EXPECT_TRUE(result.success) << Utf16ToUtf8(result.message) << " " << result.httpStatus;
            const nlohmann::json reply = nlohmann::json::parse(result.body, nullptr, false).value("items", nlohmann::json::object());
            counts.success += reply.value("successNum", 0);
            counts.errors += reply.value("errorNum", 0);
            counts.duplicates += reply.value("duplicateNum", 0);
        }
        return counts;
    }
};

TEST_F(BulkStandin, BatchCountsAreSummedAndTheRowsStored) {
    TempDir dir;
    fs::create_directories(dir / "temp");
    fs::create_directories(dir / "images");
    PackageFolders folders;
    folders.workFolder = FromFsPath(dir / "temp") + u"/";
    folders.imagesFolder = FromFsPath(dir / "images") + u"/";
    std::vector<PackageRow> rows;
    // Debian's compiled cpp-httplib answers 413 to a url-encoded form above 8 KiB, so the stand-in
    // sees small batches here.
    for (int i = 0; i < 30; ++i) {
        rows.push_back({u"导入", i % 2 ? u"子类" : u"", Utf8ToUtf16("问题 " + std::to_string(i)), u"答案", u"", u""});
    }
    rows.push_back({u"导入", u"", u"", u"no question", u"", u""});
    ASSERT_EQ(WritePackage(rows, FromFsPath(dir / "p.kalvendo"), folders).outcome, ExportOutcome::Done);
    ASSERT_TRUE(UnpackPackage(FromFsPath(dir / "p.kalvendo"), folders).empty());
    const ParsedPackage parsed = ParsePackage(folders, 12);
    ASSERT_EQ(parsed.batches.size(), 3u);

    const Counts first = SendBatches(parsed.batches, 2);
    EXPECT_EQ(first.success, 30);
    EXPECT_EQ(first.errors, 1);
    EXPECT_EQ(first.duplicates, 0);
    const Counts again = SendBatches(parsed.batches, 2);
    EXPECT_EQ(again.success, 0);
    EXPECT_EQ(again.duplicates, 30);

    // The rows are the service's now: the scope's sheet lists them.
    const ResultData sheet = HttpGet(Url("/client/answer/export?type=2"), 30);
    ASSERT_TRUE(sheet.success);
    EXPECT_NE(sheet.body.find("问题 29\t答案"), std::string::npos);
}

TEST_F(BulkStandin, ImageCheckAnswersFromTheReferencesSent) {
    const fs::path files = StandinEnvironment::Get().Folder() / "data" / "files" / "known";
    fs::create_directories(files);
    WriteFile(files / "a.png", "png");
    const ResultData result =
        HttpPost(Url("/client/answer/image/check"), {{"image", "known/a.png,new/b.png,../c.png"}});
    ASSERT_TRUE(result.success);
    EXPECT_EQ(nlohmann::json::parse(result.body)["items"].value("missingImages", ""), "new/b.png,../c.png");
}

TEST_F(BulkStandin, ExcelExportIsADownloadThatMayBeRefused) {
    TempDir dir;
    const std::u16string sheet = FromFsPath(dir / "sheet.xls");
    ASSERT_TRUE(HttpDownloadFile(Url("/client/answer/export?type=1"), sheet, 60));
    EXPECT_TRUE(FileNotEmpty(sheet));
    Server().SetFault("/client/answer/export", standin::Fault::Status(405));
    const std::u16string refused = FromFsPath(dir / "refused.xls");
    EXPECT_FALSE(HttpDownloadFile(Url("/client/answer/export?type=1"), refused, 60));
    EXPECT_FALSE(FileExists(refused));
}

} // namespace
