/*
 * Exercises the DatabaseManager writers against an account database copied from the template. Each
 * test writes through Db() and then checks rows through the fixture's separate connection. The
 * builders give category, reply and cloud-file rows fixed dates and derived show orders, so
 * expected values can be worked out by hand. The tests cover derived columns, rollback when one
 * insert fails, refused table names, cloud copies moved or dropped on disk, purges of rows of
 * other accounts or departments, clearing, and four threads writing at once.
 */
#include "DatabaseTestSupport.h"

#include "data/CloudDocument.h"
#include "foundation/Digest.h"
#include "foundation/Pinyin.h"
#include "foundation/SystemUtils.h"

#include <regex>
#include <thread>

using namespace dbtest;

namespace {

CateRow Cate(int id, const std::string& name, int type = 1, int parentId = 0, int delFlag = 0) {
    CateRow row;
    row.id = id;
    row.name = name;
    row.type = type;
    row.parentId = parentId;
    row.delFlag = delFlag;
    // Show order is id*10, and only type 3 gets group 44.
    row.showOrder = id * 10;
    row.groupId = type == 3 ? 44 : 0;
    // The day is id%9+1, always one digit: id 6 gives 2024-05-07 and id 7 gives 2024-05-08.
    row.updateDate = "2024-05-0" + std::to_string(id % 9 + 1) + " 10:00:00";
    return row;
}

FaqItem Faq(int id, int categoryId, const std::string& question, const std::string& answer, int type = 1) {
    FaqItem item;
    item.id = id;
    item.categoryId = categoryId;
    item.type = type;
    item.question = question;
    item.answer = answer;
    // A reply's show order equals its id.
    item.showOrder = id;
    item.updateDate = "2024-05-01 08:30:00";
    return item;
}

FileRow CloudFile(int mediaId, const std::string& title, const std::string& objectName, int categoryId) {
    FileRow row;
    row.mediaId = mediaId;
    // Every cloud file built here has media type 5, which the rename test expects back in
    // FileType.
    row.mediaType = 5;
    row.title = title;
    row.objectName = objectName;
    row.categoryId = categoryId;
    row.updateDate = "2024-05-02 11:00:00";
    return row;
}

std::string PinyinOf(std::u16string_view text) {
    std::string initials;
    // Expected pinyin comes from the same function on the ANSI form of the text.
    return GetPinyin(Utf16ToAnsi(text), initials);
}

bool IsLocalTimeText(const std::string& text) {
    // Checks only the shape, as in 2024-05-01 08:30:00, not the value.
    return std::regex_match(text, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})"));
}

class WritersTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // Every writer test starts with the template copied to the live file and opened by the
        // manager.
        ASSERT_TRUE(OpenFromTemplate());
    }
    fs::path CloudCopy(const DocumentInfo& document) const { return ToFsPath(document.AbsolutePath); }
    static void Touch(const fs::path& path, const std::string& bytes) {
        // Creates the category folder first, because copies live in per-category subfolders.
        fs::create_directories(path.parent_path());
        WriteBytes(path, bytes);
    }
};

} // namespace

TEST_F(WritersTest, APageOfCategoriesDeletesFlaggedRowsAndStoresTheRestForTheAccount) {
    // Rows 5 and 0 exist beforehand, so the test can see which flagged deletions are applied.
    Exec("INSERT INTO T_Cate_Info (Id, Name, Type) VALUES (5, 'old', 1), (0, 'zero', 1)");
    ASSERT_TRUE(
        Db().SaveCategories({Cate(5, "gone", 1, 0, 1), Cate(6, "售前"), Cate(7, "部门", 3, 6), Cate(0, "", 1, 0, 1)}));

    const Rows rows = Query("SELECT Id, Name, Type, ParentId, ShowOrder, UpdateDate, UserId, CompanyId, GroupId, "
                            "CreateDate FROM T_Cate_Info ORDER BY Id");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0], "0"); // an id of 0 is never deleted
    // Compares every column but the last one, CreateDate, which holds the write time and is only
    // checked by shape.
    EXPECT_EQ(std::vector<std::string>(rows[1].begin(), rows[1].end() - 1),
              (std::vector<std::string>{"6", "售前", "1", "0", "60", "2024-05-07 10:00:00", "agent", "acme", "0"}));
    EXPECT_EQ(std::vector<std::string>(rows[2].begin(), rows[2].end() - 1),
              (std::vector<std::string>{"7", "部门", "3", "6", "70", "2024-05-08 10:00:00", "agent", "acme", "44"}));
    EXPECT_TRUE(IsLocalTimeText(rows[1].back()));
}

TEST_F(WritersTest, ADeletionAndAStoreOfOneIdEndWithTheRowStored) {
    ASSERT_TRUE(Db().SaveCategories({Cate(8, "first")}));
    // The flagged entry comes after the store in the page, yet the row is expected to survive
    // under its new name.
    ASSERT_TRUE(Db().SaveCategories({Cate(8, "second"), Cate(8, "", 1, 0, 1)}));
    EXPECT_EQ(One("SELECT Name FROM T_Cate_Info WHERE Id = 8"), "second");
}

TEST_F(WritersTest, RepliesStoreTheirComputedColumns) {
    // Row 1 exists with QuickAnswer 1, and the save is expected to put it back to 0.
    Exec("INSERT INTO T_Faq_Info (Id, Type, QuickAnswer) VALUES (1, 1, 1)");
    FaqItem plain = Faq(1, 3, "退货", "请稍等");
    FaqItem rich = Faq(2, 3, "发货 时间", "第一段#分段#第二段#图2#");
    rich.images = {"a.png", "b.png", "c.png"};
    rich.medias = {{"faqdata\\cloudfile\\手册.pdf", 0}, {"/home/a.mp4", 1000}};
    rich.questionColor = "FF0000";
    rich.type = 3;
    rich.groupId = 12;
    rich.updateDate = "2023-12-31 23:59:59";
    // The creation dates must lie between these two readings. Plain string comparison works
    // because the format is fixed-width.
    const std::string before = GetLocalTimeText();
    ASSERT_TRUE(Db().SaveFaqs({plain, rich}));
    const std::string after = GetLocalTimeText();

    const Rows rows =
        Query("SELECT Id, QuickAnswer, Image, Media, Answer, QuestionPy, QuestionPyShort, AnswerPy, "
              "AnswerPyShort, QuestionColor, GroupId, ParentId, UserId, CompanyId FROM T_Faq_Info ORDER BY Id");
    ASSERT_EQ(rows.size(), 2u);
    // The service's date is the update date; the creation date is the time of the write.
    const Rows dates = Query("SELECT UpdateDate, CreateDate FROM T_Faq_Info ORDER BY Id");
    ASSERT_EQ(dates.size(), 2u);
    EXPECT_EQ(dates[0][0], "2024-05-01 08:30:00");
    EXPECT_EQ(dates[1][0], "2023-12-31 23:59:59");
    for (const auto& row : dates) {
        EXPECT_TRUE(IsLocalTimeText(row[1])) << row[1];
        EXPECT_LE(before, row[1]);
        EXPECT_LE(row[1], after);
    }
    EXPECT_EQ(rows[0][1], "0");
    EXPECT_EQ(rows[0][2], "");
    EXPECT_EQ(rows[0][3], "");
    // A reply with no images or media stores empty text, not NULL.
    EXPECT_EQ(One("SELECT typeof(Image) || typeof(Media) FROM T_Faq_Info WHERE Id = 1"), "texttext");
    EXPECT_EQ(rows[1][2], "a.png|||b.png|||c.png");
    EXPECT_EQ(rows[1][3], R"([{"id":"faqdata\\cloudfile\\手册.pdf","type":0},{"id":"/home/a.mp4","type":1000}])");
    // The answer keeps its tag #图2# and gains #图1# and #图3# after it, one for each image it did
    // not name.
    EXPECT_EQ(rows[1][4], "第一段#分段#第二段#图2##图1##图3#");
    EXPECT_EQ(rows[1][5], PinyinOf(u"发货 时间"));
    EXPECT_EQ(rows[1][5], "fahuoshijian");
    // The short form takes each syllable's initial: fa huo shi jian gives fhsj.
    EXPECT_EQ(rows[1][6], "fhsj");
    // The answer's pinyin is that of the text as sent: tags gone, a line break for the mark.
    EXPECT_EQ(rows[1][7], PinyinOf(u"第一段\r\n第二段"));
    EXPECT_EQ(rows[1][7], "diyiduandierduan");
    // di yi duan di er duan gives dydded.
    EXPECT_EQ(rows[1][8], "dydded");
    // The last five columns are colour, group 12, ParentId 3, then the account's user and company.
    EXPECT_EQ((std::vector<std::string>(rows[1].begin() + 9, rows[1].end())),
              (std::vector<std::string>{"FF0000", "12", "3", "agent", "acme"}));
}

TEST_F(WritersTest, AFailingRowRollsBackItsWholeWriteButNotTheOtherHalfOfTheSave) {
    // Row 9 exists beforehand and is flagged deleted in the same save.
    Exec("INSERT INTO T_Faq_Info (Id, Type) VALUES (9, 1)");
    FailInsertsOf("T_Faq_Info", 3);
    FaqItem deleted = Faq(9, 1, "q", "a");
    deleted.delFlag = 1;
    // The trigger aborts the insert of id 3, so the save reports false.
    EXPECT_FALSE(Db().SaveFaqs({Faq(1, 1, "q", "a"), Faq(2, 1, "q", "a"), deleted, Faq(3, 1, "q", "a")}));
    // A count of 0 means the deletion of row 9 was committed while every store of the page, ids 1
    // and 2 included, was rolled back.
    EXPECT_EQ(One("SELECT COUNT(*) FROM T_Faq_Info"), "0");
}

TEST_F(WritersTest, EveryMirroredKindGoesToItsTable) {
    EmoticonRow emoticon;
    emoticon.id = 31;
    emoticon.type = 2;
    emoticon.parentId = 21;
    emoticon.title = "笑";
    emoticon.path = "https://img.example/e/31.gif";
    emoticon.showOrder = 4;
    emoticon.groupId = 0;
    emoticon.updateDate = "2024-05-03 00:00:00";
    ASSERT_TRUE(Db().SaveEmoticonGroups({Cate(21, "常用", 2)}));
    ASSERT_TRUE(Db().SaveEmoticons({emoticon}));
    // The test expects 2 for the two entries, although one of them is flagged deleted.
    EXPECT_EQ(Db().SaveCloudFileGroups({Cate(41, "手册", 9), Cate(42, "", 9, 0, 1)}), 2);

    // A group's show order follows Cate's id*10, here 210.
    EXPECT_EQ(Query("SELECT Id, Name, Type, ParentId, ShowOrder, UserId, GroupId FROM T_Emoticon_Group"),
              (Rows{{"21", "常用", "2", "0", "210", "agent", "0"}}));
    EXPECT_EQ(Query("SELECT Id, Type, ParentId, Title, Path, ShowOrder, UserId, UpdateDate FROM T_Emoticon_Info"),
              (Rows{{"31", "2", "21", "笑", "https://img.example/e/31.gif", "4", "agent", "2024-05-03 00:00:00"}}));
    // Group 42 was flagged deleted, so only 41 is present.
    EXPECT_EQ(Query("SELECT Id, Name, Type, ParentId, ShowOrder FROM T_File_Group_Cloud"),
              (Rows{{"41", "手册", "9", "0", "410"}}));
}

TEST_F(WritersTest, SendCountsAndReplyOrderAreUpdatedPerReply) {
    Exec("INSERT INTO T_Faq_Info (Id, Type, ShowOrder) VALUES (1, 1, 1), (2, 1, 2), (3, 1, 3)");
    // Each tuple is id, count and click date; reply 2 is not listed and keeps 0 and an empty date.
    ASSERT_TRUE(Db().UpdateSendCounts({{1, 5, "2024-05-04 12:00:00"}, {3, 2, "2024-05-05 12:00:00"}}));
    // Pairs of id and new show order, so replies 1 and 3 swap places.
    ASSERT_TRUE(Db().UpdateFaqShowOrder({{3, 1}, {1, 3}}));
    EXPECT_EQ(
        Query("SELECT Id, SendCount, LastClickDate, ShowOrder FROM T_Faq_Info ORDER BY Id"),
        (Rows{{"1", "5", "2024-05-04 12:00:00", "3"}, {"2", "0", "", "2"}, {"3", "2", "2024-05-05 12:00:00", "1"}}));
}

TEST_F(WritersTest, TablesOutsideTheFixedListAreRefused) {
    Exec("INSERT INTO T_Faq_Info (Id, Type) VALUES (1, 1)");
    // A table argument carrying extra SQL is rejected, and row 1 remains.
    EXPECT_FALSE(Db().DeleteRowsById({1}, "T_Faq_Info WHERE 1 = 1 OR Id"));
    // A real table that is outside the writer's list is rejected too.
    EXPECT_FALSE(Db().DeleteRowsById({1}, "T_Search_History"));
    EXPECT_EQ(One("SELECT COUNT(*) FROM T_Faq_Info"), "1");
}

TEST_F(WritersTest, CloudDocumentNamesAreSanitisedAndPlacedByCategory) {
    const DocumentInfo inCategory = MakeCloudDocumentInfo(CloudFile(5, "a:b", "cloud/2024/x.pdf", 12));
    // Category 12 puts the copy in a folder named Md5Name of the id. The colon in the title
    // becomes an underscore, and the extension comes from the object name.
    EXPECT_EQ(inCategory.FilePath, u"faqdata\\cloudfile\\" + Md5Name(u"12") + u"\\a_b.pdf");
    // The absolute path uses forward slashes under the data path, while FilePath keeps
    // backslashes.
    EXPECT_EQ(inCategory.AbsolutePath, GlobalData::GetInstance().systemConf.GetDataPath() + u"faqdata/cloudfile/" +
                                           Md5Name(u"12") + u"/a_b.pdf");

    // With category 0 there is no subfolder. A title already ending in the object's extension
    // keeps it only when the case matches, and a trailing dot is dropped. Slashes become
    // underscores. An object with no extension leaves the title bare, an empty title falls back to
    // the object's file name, and an object name with backslashes adds no extension.
    const struct {
        std::string title;
        std::string objectName;
        std::u16string expected;
    } cases[] = {
        {"报价.pdf", "o/1.pdf", u"faqdata\\cloudfile\\报价.pdf"},
        {"报价.PDF", "o/1.pdf", u"faqdata\\cloudfile\\报价.PDF.pdf"},
        {"报价.", "o/1.pdf", u"faqdata\\cloudfile\\报价.pdf"},
        {"../../etc/passwd", "o/1.txt", u"faqdata\\cloudfile\\.._.._etc_passwd.txt"},
        {"说明", "o/noext", u"faqdata\\cloudfile\\说明"},
        {"", "o/obj.docx", u"faqdata\\cloudfile\\obj.docx"},
        {"x", "o/evil.a\\..\\b", u"faqdata\\cloudfile\\x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MakeCloudDocumentInfo(CloudFile(5, c.title, c.objectName, 0)).FilePath, c.expected) << c.title;
    }
}

TEST_F(WritersTest, ARenamedCloudDocumentMovesItsCopyAndLeavesOneRow) {
    const FileRow before = CloudFile(77, "旧名", "obj/77.pdf", 3);
    ASSERT_TRUE(Db().SaveCloudFiles({before}));
    const DocumentInfo oldDoc = MakeCloudDocumentInfo(before);
    // A copy at the old place on disk, to see the second save move it.
    Touch(CloudCopy(oldDoc), "pdf bytes");

    FileRow renamed = before;
    renamed.title = "新名";
    renamed.categoryId = 4;
    ASSERT_TRUE(Db().SaveCloudFiles({renamed}));
    const DocumentInfo newDoc = MakeCloudDocumentInfo(renamed);

    // One row remains, carrying the new path, name and category.
    EXPECT_EQ(
        Query("SELECT FilePath, FileName, ServerPath, ServerId, FileType, GroupId, ServerType, SyncFlag, "
              "UpdateDate FROM T_File_Info"),
        (Rows{{Utf16ToUtf8(newDoc.FilePath), "新名", "obj/77.pdf", "77", "5", "4", "0", "0", "2024-05-02 11:00:00"}}));
    EXPECT_FALSE(fs::exists(CloudCopy(oldDoc)));
    EXPECT_EQ(ReadBytes(CloudCopy(newDoc)), "pdf bytes");
}

TEST_F(WritersTest, AReplacedCloudObjectDropsTheStaleCopy) {
    const FileRow before = CloudFile(78, "价目", "obj/78-v1.xlsx", 0);
    ASSERT_TRUE(Db().SaveCloudFiles({before}));
    const DocumentInfo doc = MakeCloudDocumentInfo(before);
    Touch(CloudCopy(doc), "v1");

    FileRow replaced = before;
    replaced.objectName = "obj/78-v2.xlsx";
    ASSERT_TRUE(Db().SaveCloudFiles({replaced}));
    // The object name changed, so the old copy is removed rather than kept.
    EXPECT_FALSE(fs::exists(CloudCopy(doc)));
    EXPECT_EQ(Column("SELECT ServerPath FROM T_File_Info"), std::vector<std::string>{"obj/78-v2.xlsx"});
}

TEST_F(WritersTest, DeletedCloudDocumentsLoseRowAndNonEmptyCopy) {
    const FileRow full = CloudFile(80, "full", "o/80.txt", 0);
    const FileRow empty = CloudFile(81, "empty", "o/81.txt", 0);
    ASSERT_TRUE(Db().SaveCloudFiles({full, empty}));
    // A row with ServerType 1000 and a local path is expected to survive the deletion.
    Exec("INSERT INTO T_File_Info (FilePath, ServerType) VALUES ('/local/full.txt', 1000)");
    Touch(CloudCopy(MakeCloudDocumentInfo(full)), "text");
    Touch(CloudCopy(MakeCloudDocumentInfo(empty)), "");

    ASSERT_TRUE(Db().DeleteCloudFiles({full, empty}));
    EXPECT_EQ(Query("SELECT FilePath, ServerType FROM T_File_Info"), (Rows{{"/local/full.txt", "1000"}}));
    EXPECT_FALSE(fs::exists(CloudCopy(MakeCloudDocumentInfo(full))));
    // A zero-byte copy stays on disk even though its row is gone.
    EXPECT_TRUE(fs::exists(CloudCopy(MakeCloudDocumentInfo(empty))));
}

TEST_F(WritersTest, PhrasesKeepOnlyUsableEntriesInMemoryAndInTheTable) {
    GlobalData::GetInstance().phrases.push_back(Phrase());
    // An empty list leaves memory unchanged: one phrase before, one after.
    ASSERT_TRUE(Db().SavePhrases({}));
    EXPECT_EQ(GlobalData::GetInstance().phrases.size(), 1u);

    // Id 0 and empty text are dropped, and the two remaining entries get show orders 1 and 2 in
    // list order.
    ASSERT_TRUE(Db().SavePhrases({{0, "x"}, {5, "hi"}, {6, ""}, {9, "好的"}}));
    const auto& phrases = GlobalData::GetInstance().phrases;
    ASSERT_EQ(phrases.size(), 2u);
    EXPECT_EQ(phrases[0].Id, 5);
    EXPECT_EQ(phrases[0].Text, u"hi");
    EXPECT_EQ(phrases[0].ShowOrder, 1);
    EXPECT_EQ(phrases[1].ShowOrder, 2);
    EXPECT_EQ(Query("SELECT Id, Phrase, ShowOrder FROM T_Phrase_Info ORDER BY Id"),
              (Rows{{"5", "hi", "1"}, {"9", "好的", "2"}}));
}

TEST_F(WritersTest, QuickAnswerIdsAreParsedAndBound) {
    Exec("INSERT INTO T_Faq_Info (Id, Type, QuickAnswer) VALUES (1, 1, 0), (2, 1, 1), (3, 1, 0), (4, 1, 0)");
    // Ids are read from a comma list with spaces, and the earlier mark on 2 is cleared.
    Db().SetQuickAnswers("1, 3");
    EXPECT_EQ(Column("SELECT Id FROM T_Faq_Info WHERE QuickAnswer = 1 ORDER BY Id"),
              (std::vector<std::string>{"1", "3"}));
    // Only 4 ends up marked; the rest of the text marks no row, and the marks on 1 and 3 are
    // cleared.
    Db().SetQuickAnswers("4,1) OR (1=1");
    EXPECT_EQ(Column("SELECT Id FROM T_Faq_Info WHERE QuickAnswer = 1"), std::vector<std::string>{"4"});
    // An empty list clears every mark.
    Db().SetQuickAnswers("");
    EXPECT_EQ(One("SELECT COUNT(*) FROM T_Faq_Info WHERE QuickAnswer = 1"), "0");
}

TEST_F(WritersTest, PurgeKeepsTheAccountsRowsEvenWithAQuoteInTheCompany) {
    // A company name containing quotes, to see it compared as a value.
    GlobalData::GetInstance().accountCompany = u"o'brien' OR '1'='1";
    Exec("INSERT INTO T_Faq_Info (Id, Type, CompanyId, UserId) VALUES "
         "(1, 1, 'o''brien'' OR ''1''=''1', 'agent'), (2, 1, 'other', 'agent'), (3, 1, '', 'x'), "
         "(4, 2, 'o''brien'' OR ''1''=''1', 'agent'), (5, 2, 'o''brien'' OR ''1''=''1', 'someone'), "
         "(6, 2, NULL, NULL)");
    Exec("INSERT INTO T_Cate_Info (Id, Type, CompanyId, UserId) VALUES (1, 1, 'other', 'agent'), (2, 2, '', 'agent')");
    EXPECT_EQ(Db().PurgeForeignRows(), 1);
    // In T_Faq_Info, type 1 rows stay when the company matches or is empty. Type 2 rows stay only
    // when both company and user match, so 5 and the NULL row 6 are removed.
    EXPECT_EQ(Column("SELECT Id FROM T_Faq_Info ORDER BY Id"), (std::vector<std::string>{"1", "3", "4"}));
    EXPECT_EQ(Column("SELECT Id FROM T_Cate_Info"), std::vector<std::string>{"2"});
}

TEST_F(WritersTest, PurgeAfterADepartmentChangeDropsDepartmentRows) {
    // Stored departments 1,2 differ from the current 3, which the purge handles as a department
    // change.
    Setting().storedDepartments = u"1,2";
    Setting().currentDepartments = u"3";
    Setting().groupupdatedate = Setting().emoticongroupupdatedate = Setting().publicupdatedate = u"2024";
    GlobalData::GetInstance().loginUser.loginInfo.user.groupId = 3;
    Exec("INSERT INTO T_Faq_Info (Id, Type, CompanyId) VALUES (1, 3, 'acme'), (2, 1, 'acme')");
    Exec("INSERT INTO T_Emoticon_Group (Id, Type) VALUES (1, 3), (2, 2)");
    EXPECT_EQ(Db().PurgeForeignRows(), 1);
    // Type 3 replies and type 3 emoticon groups are removed. The group and emoticon-group update
    // dates are cleared while the public one is kept, and departmentId becomes 3.
    EXPECT_EQ(Column("SELECT Id FROM T_Faq_Info"), std::vector<std::string>{"2"});
    EXPECT_EQ(Column("SELECT Id FROM T_Emoticon_Group"), std::vector<std::string>{"2"});
    EXPECT_EQ(Setting().departmentId, 3);
    EXPECT_TRUE(Setting().groupupdatedate.empty());
    EXPECT_TRUE(Setting().emoticongroupupdatedate.empty());
    EXPECT_EQ(Setting().publicupdatedate, u"2024");
}

TEST_F(WritersTest, PurgeOnAReadOnlyFileReportsItAndDeletesNothing) {
    Exec("INSERT INTO T_Faq_Info (Id, Type, CompanyId) VALUES (1, 1, 'other')");
    Db().Close();
    // Reopened read-only: the purge returns -1 and the row of another company stays.
    Db().SetReadOnlyForTest(true);
    ASSERT_TRUE(Db().Open());
    EXPECT_EQ(Db().PurgeForeignRows(), -1);
    EXPECT_EQ(One("SELECT COUNT(*) FROM T_Faq_Info"), "1");
}

TEST_F(WritersTest, ClearAllKeepsLocalDocumentsCategoriesAndHistory) {
    Exec("INSERT INTO T_Cate_Info (Id) VALUES (1)");
    Exec("INSERT INTO T_Faq_Info (Id) VALUES (1)");
    Exec("INSERT INTO T_File_Group_Cloud (Id) VALUES (1)");
    Exec("INSERT INTO T_File_Info (FilePath, ServerType) VALUES ('cloud', 0), ('/local', 1000)");
    Exec("INSERT INTO T_Phrase_Info (Id) VALUES (1)");
    Exec("INSERT INTO T_Emoticon_Group (Id) VALUES (1)");
    Exec("INSERT INTO T_Emoticon_Info (Id) VALUES (1)");
    Exec("INSERT INTO T_File_Group (GroupId) VALUES (1)");
    Exec("INSERT INTO T_Search_History (Word) VALUES ('ab')");
    // The six mirrored tables are emptied and the cloud row of T_File_Info goes. The local row,
    // T_File_Group and the search history stay.
    ASSERT_TRUE(Db().ClearAll());
    const std::string counts = "SELECT (SELECT COUNT(*) FROM T_Cate_Info) || (SELECT COUNT(*) FROM T_Faq_Info) || "
                               "(SELECT COUNT(*) FROM T_File_Group_Cloud) || (SELECT COUNT(*) FROM T_Phrase_Info) || "
                               "(SELECT COUNT(*) FROM T_Emoticon_Group) || (SELECT COUNT(*) FROM T_Emoticon_Info)";
    EXPECT_EQ(One(counts), "000000");
    EXPECT_EQ(Column("SELECT FilePath FROM T_File_Info"), std::vector<std::string>{"/local"});
    // Two counts of 1 joined as text, giving "11".
    EXPECT_EQ(One("SELECT COUNT(*) FROM T_File_Group") + One("SELECT COUNT(*) FROM T_Search_History"), "11");
}

// Sync pages, edits and reloads arrive from several threads at once; each operation runs whole.
TEST_F(WritersTest, FourThreadsWritingPagesLoseNoRow) {
    constexpr int kThreads = 4;
    constexpr int kPages = 40;
    constexpr int kPerPage = 25;
    std::vector<std::jthread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            for (int page = 0; page < kPages; ++page) {
                std::vector<FaqItem> items;
                std::vector<CateRow> categories;
                for (int i = 0; i < kPerPage; ++i) {
                    // Thread t uses ids from 1+t*100000 on, 40*25 = 1000 per thread, so no two
                    // threads write the same reply.
                    const int id = 1 + t * 100000 + page * kPerPage + i;
                    items.push_back(Faq(id, t + 1, "问题", "答案#分段#内容"));
                }
                // One category per page, id 1000+t*40+page, also disjoint across threads.
                categories.push_back(Cate(1000 + t * kPages + page, "分类"));
                if (!Db().SaveFaqs(items) || !Db().SaveCategories(categories)) {
                    ++failures;
                }
                // Each thread adds its own word once per page, so that word ends with a send count
                // of 40.
                Db().AddSearchHistory(u"搜索" + AsciiToUtf16(std::to_string(t)));
                if (Db().GetMaxUpdateDate(1, "T_Faq_Info").empty()) {
                    ++failures;
                }
            }
        });
    }
    // Clearing the vector joins every jthread before the counts are read.
    threads.clear();
    EXPECT_EQ(failures.load(), 0);
    // 4*40*25 = 4000 replies and 4*40 = 160 categories.
    EXPECT_EQ(One("SELECT COUNT(*) FROM T_Faq_Info"), std::to_string(kThreads * kPages * kPerPage));
    EXPECT_EQ(One("SELECT COUNT(*) FROM T_Cate_Info"), std::to_string(kThreads * kPages));
    // Four words, one per thread, each counted 40 times.
    EXPECT_EQ(Column("SELECT SendCount FROM T_Search_History"),
              std::vector<std::string>(kThreads, std::to_string(kPages)));
}
