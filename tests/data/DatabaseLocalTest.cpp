/*
 * Tests the local-data methods of the database wrapper on a database opened fresh from the
 * template for each test. Each test calls a Db() method and then inspects the tables directly with
 * SQL, using Query, One and Column from DatabaseTestSupport, or seeds rows with Exec first. The
 * tests cover search history counts, send counters, file categories with their ordering and
 * cascading delete, and batches of local documents.
 */
#include "DatabaseTestSupport.h"

using namespace dbtest;

namespace {

class LocalDataTest : public DatabaseTest {
protected:
    // The test stops at once if the template cannot be opened, since every check needs the tables.
    void SetUp() override {
        DatabaseTest::SetUp();
        ASSERT_TRUE(OpenFromTemplate());
    }
    // Ordered by GroupId so row comparisons do not depend on storage order.
    Rows Groups() { return Query("SELECT GroupId, GroupName, ShowOrder, ParentId FROM T_File_Group ORDER BY GroupId"); }
};

} // namespace

TEST_F(LocalDataTest, SearchWordsAreCountedWithoutUpsert) {
    Db().AddSearchHistory(u"a");
    Db().AddSearchHistory(u"ab");
    Db().AddSearchHistory(u"ab");
    Db().AddSearchHistory(u"退货");
    // The one-character "a" is not stored, and the repeated "ab" raises SendCount to 2 instead of
    // adding a second row.
    EXPECT_EQ(Query("SELECT Word, SendCount FROM T_Search_History ORDER BY Id"), (Rows{{"ab", "2"}, {"退货", "1"}}));
    const Rows dates = Query("SELECT CreateDate, UpdateDate FROM T_Search_History WHERE Word = 'ab'");
    EXPECT_FALSE(dates[0][0].empty());
    // The dates are compared as strings, and the update must not sort before the creation.
    EXPECT_GE(dates[0][1], dates[0][0]);
    Db().ClearSearchHistory();
    EXPECT_EQ(One("SELECT COUNT(*) FROM T_Search_History"), "0");
}

// Id 0, a table name with extra SQL, the ServerPath key and an empty key each leave the counters
// unchanged. Only the valid calls count: once for the emoticon and twice for the file, and each
// refreshes UpdateDate.
TEST_F(LocalDataTest, SendCountersTouchOnlyKnownTablesAndKeys) {
    Exec("INSERT INTO T_Emoticon_Info (Id, Type, UpdateDate) VALUES (1, 2, '2000-01-01 00:00:00')");
    Exec("INSERT INTO T_File_Info (FilePath, ServerType, UpdateDate) VALUES ('/d/a.pdf', 1000, '2000-01-01 00:00:00')");
    Db().IncSendCountById(1, "T_Emoticon_Info");
    Db().IncSendCountById(0, "T_Emoticon_Info");
    Db().IncSendCountById(1, "T_Emoticon_Info SET SendCount = 99 --");
    Db().IncSendCountByKey("FilePath", u"/d/a.pdf", "T_File_Info");
    Db().IncSendCountByKey("FilePath", u"/d/a.pdf", "T_File_Info");
    Db().IncSendCountByKey("ServerPath", u"/d/a.pdf", "T_File_Info");
    Db().IncSendCountByKey("FilePath", u"", "T_File_Info");
    EXPECT_EQ(One("SELECT SendCount FROM T_Emoticon_Info"), "1");
    EXPECT_EQ(One("SELECT SendCount FROM T_File_Info"), "2");
    EXPECT_NE(One("SELECT UpdateDate FROM T_File_Info"), "2000-01-01 00:00:00");
    EXPECT_NE(One("SELECT UpdateDate FROM T_Emoticon_Info"), "2000-01-01 00:00:00");
}

TEST_F(LocalDataTest, CategoriesAreNumberedAndOrderedByTheTablesMaxima) {
    // Each call returns 1 and takes the next GroupId after the largest; ShowOrder is the largest
    // plus 2, giving 2, 4 and 6.
    EXPECT_EQ(Db().AddLocalFileGroup(u"合同", 0), 1);
    EXPECT_EQ(Db().AddLocalFileGroup(u"报价", 0), 1);
    EXPECT_EQ(Db().AddLocalFileGroup(u"草稿", 1), 1);
    EXPECT_EQ(Groups(), (Rows{{"1", "合同", "2", "0"}, {"2", "报价", "4", "0"}, {"3", "草稿", "6", "1"}}));

    EXPECT_EQ(Db().UpdateLocalFileGroup(u"报价单", 2, 0, 0), 1);
    // Here the third argument sets ParentId and the fourth value 1 moves the row to the largest
    // ShowOrder plus 2 (6 + 2 = 8). With 0, as for group 2, its ShowOrder 4 stays.
    EXPECT_EQ(Db().UpdateLocalFileGroup(u"草稿箱", 3, 2, 1), 1);
    EXPECT_EQ(Groups(), (Rows{{"1", "合同", "2", "0"}, {"2", "报价单", "4", "0"}, {"3", "草稿箱", "8", "2"}}));
}

TEST_F(LocalDataTest, DeletingACategoryTakesItsSubCategoriesAndTheirDocuments) {
    Db().AddLocalFileGroup(u"top", 0);   // 1
    Db().AddLocalFileGroup(u"sub", 1);   // 2
    Db().AddLocalFileGroup(u"other", 0); // 3
    std::vector<DocumentInfo> documents = {DocumentInfo::FromPath(u"/d/1.txt", u""),
                                           DocumentInfo::FromPath(u"/d/2.txt", u""),
                                           DocumentInfo::FromPath(u"/d/3.txt", u"")};
    documents[0].CategoryId = 1;
    documents[1].CategoryId = 2;
    documents[2].CategoryId = 3;
    ASSERT_TRUE(Db().AddLocalFiles(documents));
    Exec("INSERT INTO T_File_Info (FilePath, ServerType, GroupId) VALUES ('faqdata\\cloudfile\\c.pdf', 0, 1)");

    // Id 0 deletes nothing.
    Db().DeleteLocalFileGroup(0);
    EXPECT_EQ(One("SELECT COUNT(*) FROM T_File_Group"), "3");
    Db().DeleteLocalFileGroup(1);
    EXPECT_EQ(Column("SELECT GroupId FROM T_File_Group"), std::vector<std::string>{"3"});
    // Deleting group 1 also removes its subgroup 2 and their local files. The cloud file filed
    // under group 1 and group 3's file stay.
    EXPECT_EQ(Column("SELECT FilePath FROM T_File_Info ORDER BY FilePath"),
              (std::vector<std::string>{"/d/3.txt", "faqdata\\cloudfile\\c.pdf"}));
}

TEST_F(LocalDataTest, AddedDocumentsFollowTheLargestShowOrderAndRollBackTogether) {
    Exec("INSERT INTO T_File_Info (FilePath, ServerType, ShowOrder) VALUES ('faqdata\\cloudfile\\c.pdf', 0, 7)");
    std::vector<DocumentInfo> documents = {DocumentInfo::FromPath(u"/d/甲.docx", u"甲"),
                                           DocumentInfo::FromPath(u"/d/乙.mp4", u""),
                                           DocumentInfo::FromPath(u"/d/丙", u"丙")};
    ASSERT_TRUE(Db().AddLocalFiles(documents));
    // ShowOrder continues from the largest in the table (7, a cloud file), giving 8, 9 and 10. An
    // empty name takes the file's stem, as "乙" from "乙.mp4", and FileType here is 2 for .docx, 8
    // for .mp4 and 0 without an extension.
    EXPECT_EQ(Query("SELECT FilePath, FileName, ShowOrder, FileType, ServerType, SyncFlag, ServerId, ServerPath FROM "
                    "T_File_Info WHERE ServerType = 1000 ORDER BY ShowOrder"),
              (Rows{{"/d/甲.docx", "甲", "8", "2", "1000", "1", "0", ""},
                    {"/d/乙.mp4", "乙", "9", "8", "1000", "1", "0", ""},
                    {"/d/丙", "丙", "10", "0", "1000", "1", "0", ""}}));

    // The trigger aborts the second insert, and the whole batch is rolled back, so the first file
    // is absent too.
    Exec("CREATE TRIGGER no_z BEFORE INSERT ON T_File_Info WHEN NEW.FilePath = '/d/z' BEGIN SELECT RAISE(ABORT, 'x'); "
         "END;");
    EXPECT_FALSE(Db().AddLocalFiles({DocumentInfo::FromPath(u"/d/y", u""), DocumentInfo::FromPath(u"/d/z", u"")}));
    EXPECT_EQ(One("SELECT COUNT(*) FROM T_File_Info WHERE FilePath = '/d/y'"), "0");
}

TEST_F(LocalDataTest, LocalDocumentsAreEditedAndDeletedByPathOnly) {
    ASSERT_TRUE(Db().AddLocalFiles({DocumentInfo::FromPath(u"/d/a.txt", u"a")}));
    Exec("INSERT INTO T_File_Info (FilePath, FileName, ServerType) VALUES ('faqdata\\cloudfile\\a.txt', 'a', 0)");
    // Renames the file and moves it to group 5, found by its path.
    Db().UpdateLocalFile(u"新名", u"/d/a.txt", 5);
    EXPECT_EQ(Query("SELECT FileName, GroupId FROM T_File_Info WHERE FilePath = '/d/a.txt'"), (Rows{{"新名", "5"}}));
    // A cloud path is ignored; only the local file is deleted.
    Db().DeleteLocalFile(u"faqdata\\cloudfile\\a.txt");
    Db().DeleteLocalFile(u"/d/a.txt");
    EXPECT_EQ(Column("SELECT FilePath FROM T_File_Info"), std::vector<std::string>{"faqdata\\cloudfile\\a.txt"});
}
