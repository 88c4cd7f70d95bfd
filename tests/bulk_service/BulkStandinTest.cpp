/*
 * Drives the bulk endpoints of the service that StandinTest serves, over real HTTP. A package of
 * rows is written, unpacked and parsed into batches, which are posted to the upload endpoint. The
 * counts of each reply are summed, and a second send of the same batches must come back as
 * duplicates. Duplicate detection is checked case by case against seeded categories and replies.
 * The image check and the spreadsheet export, including a forced refusal, are also tested.
 */
#include "StandinFixture.h"
#include "TestSupport.h"
#include "bulk/PackageFormat.h"
#include "foundation/FileUtils.h"
#include "service/HttpTransfers.h"

#include <nlohmann/json.hpp>

#include <map>
#include <set>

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
    // Posts every batch in order to the upload endpoint with the scope as "type" and no ownerId.
    // It adds up successNum, errorNum and duplicateNum from each reply's items, and a count the
    // reply lacks adds 0.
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
    // This question-less row is the single error the first send reports.
    rows.push_back({u"导入", u"", u"", u"no question", u"", u""});
    ASSERT_EQ(WritePackage(rows, FromFsPath(dir / "p.kalvendo"), folders).outcome, ExportOutcome::Done);
    ASSERT_TRUE(UnpackPackage(FromFsPath(dir / "p.kalvendo"), folders).empty());
    // Thirty-one rows arrive as three batches, so each count below is a sum over three replies,
    // not one.
    const ParsedPackage parsed = ParsePackage(folders, 12);
    ASSERT_EQ(parsed.batches.size(), 3u);

    const Counts first = SendBatches(parsed.batches, 2);
    EXPECT_EQ(first.success, 30);
    EXPECT_EQ(first.errors, 1);
    EXPECT_EQ(first.duplicates, 0);
    // The 30 rows stored by the first send now match themselves, so every one is a duplicate and
    // none succeeds. The errors of this pass are left unchecked.
    const Counts again = SendBatches(parsed.batches, 2);
    EXPECT_EQ(again.success, 0);
    EXPECT_EQ(again.duplicates, 30);

    // The rows are the service's now: the scope's sheet lists them.
    const ResultData sheet = HttpGet(Url("/client/answer/export?type=2"), 30);
    ASSERT_TRUE(sheet.success);
    // The sheet is tab-separated, with a reply's question followed by its answer.
    EXPECT_NE(sheet.body.find("问题 29\t答案"), std::string::npos);
}

// A duplicate is a live reply with the same question in the same category of the same scope (and
// group); a removed reply or category does not count, nor does the same question elsewhere.
TEST_F(BulkStandin, DuplicatesAreLiveRepliesOfTheSameCategory) {
    Service().EditData([](nlohmann::json& data) {
        data["groups"].push_back({{"id", 7}, {"name", "七组"}});
        data["groups"].push_back({{"id", 8}, {"name", "八组"}});
        // Category 9101 and reply 9201 carry delFlag 1. The cases below use them to show that
        // removed data never counts as a duplicate.
        const int category = 9100, removedCategory = 9101;
        data["categories"].push_back(
            {{"id", category}, {"name", "查重"}, {"parentId", 0}, {"type", 3}, {"groupId", 7}, {"delFlag", 0}});
        data["categories"].push_back(
            {{"id", removedCategory}, {"name", "已删"}, {"parentId", 0}, {"type", 3}, {"groupId", 7}, {"delFlag", 1}});
        data["answers"].push_back({{"id", 9200}, {"categoryId", category}, {"question", "在库"}, {"delFlag", 0}});
        data["answers"].push_back({{"id", 9201}, {"categoryId", category}, {"question", "删了"}, {"delFlag", 1}});
        data["answers"].push_back(
            {{"id", 9202}, {"categoryId", removedCategory}, {"question", "旧类"}, {"delFlag", 0}});
    });
    auto row = [](const std::string& top, const std::string& question, const std::string& sub = "") {
        return nlohmann::json{{"answer", "a"}, {"categoryName", top}, {"img", ""},
                              {"question", question}, {"questionColor", ""}, {"subCategoryName", sub}};
    };
    struct Case {
        const char* what;
        int scope;
        int owner;
        nlohmann::json rows;
        int success, errors, duplicates;
    };
    // The cases run in order, and each stores its successes, so later ones see earlier rows. For
    // example, "a sub-category" stores 在库 under 子 and then meets it again as one duplicate.
    // "another group" then sends that same row for owner 8, and it succeeds because group 7's copy
    // is not a match.
    const Case cases[] = {
        {"a live reply of the category", 3, 7, {row("查重", "在库")}, 0, 0, 1},
        {"a removed reply", 3, 7, {row("查重", "删了")}, 1, 0, 0},
        {"a reply of a removed category", 3, 7, {row("已删", "旧类")}, 1, 0, 0},
        {"twice in one batch", 3, 7, {row("查重", "新的"), row("查重", "新的"), row("查重", "又一")}, 2, 0, 1},
        {"a sub-category", 3, 7, {row("查重", "在库", "子"), row("查重", "在库", "子")}, 1, 0, 1},
        {"another group", 3, 8, {row("查重", "在库", "子")}, 1, 0, 0},
        {"another scope", 2, 0, {row("查重", "在库")}, 1, 0, 0},
        {"no question", 3, 7, {row("查重", "")}, 0, 1, 0},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> fields{
            {"type", std::to_string(c.scope)}, {"questionColor", ""}, {"json", c.rows.dump()}};
        // Only the group scope 3 sends an owner, which is the group the duplicate search is
        // limited to.
        if (c.scope == 3) {
            fields["ownerId"] = std::to_string(c.owner);
        }
        const ResultData result = HttpPost(Url("/client/answer/upload/json"), fields);
        ASSERT_TRUE(result.success) << c.what;
        const nlohmann::json items = nlohmann::json::parse(result.body).value("items", nlohmann::json::object());
        EXPECT_EQ(items.value("successNum", -1), c.success) << c.what;
        EXPECT_EQ(items.value("errorNum", -1), c.errors) << c.what;
        EXPECT_EQ(items.value("duplicateNum", -1), c.duplicates) << c.what;
    }

    // Every stored reply and category keeps an id of its own.
    const nlohmann::json data = Service().Snapshot();
    // After replies were stored across several uploads next to the seeded ids, no two stored rows
    // may share an id.
    for (const char* list : {"answers", "categories"}) {
        std::set<int> ids;
        for (const nlohmann::json& stored : data.at(list)) {
            EXPECT_TRUE(ids.insert(stored.value("id", 0)).second) << list << " " << stored.dump();
        }
    }
    // The edits above stay in the service until this reset.
    Service().ResetData();
}

TEST_F(BulkStandin, ImageCheckAnswersFromTheReferencesSent) {
    // Only known/a.png exists in the service's files folder. The check answers with the references
    // it cannot find, in the order sent, and ../c.png is among them.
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
    int status = 0;
    ASSERT_TRUE(HttpDownloadFile(Url("/client/answer/export?type=1"), sheet, 60, &status));
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(FileNotEmpty(sheet));
    // From here on the export endpoint answers 405. The download must then fail, report that
    // status and leave no file at the target.
    Server().SetFault("/client/answer/export", standin::Fault::Status(405));
    const std::u16string refused = FromFsPath(dir / "refused.xls");
    EXPECT_FALSE(HttpDownloadFile(Url("/client/answer/export?type=1"), refused, 60, &status));
    EXPECT_EQ(status, 405);
    EXPECT_FALSE(FileExists(refused));
}

} // namespace
