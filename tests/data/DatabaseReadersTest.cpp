/*
 * Checks that the database loaders turn rows of a freshly opened template database into in-memory
 * caches, and which rows they delete from the file along the way. Each test inserts rows through
 * Exec, runs one Db() loader into a new cache, then compares the cache with expected ids. It reads
 * the tables back with Column or One to see what stayed on disk. IdsOf and KeysOf flatten node
 * lists and maps into id vectors, so one EXPECT_EQ checks both which entries exist and their
 * order.
 */
#include "DatabaseTestSupport.h"

#include "data/EmoticonConf.h"
#include "data/FaqConf.h"

using namespace dbtest;

namespace {

// Fixture for every test below: the base SetUp runs first, then the template is opened as the live
// database; a failed ASSERT here makes gtest skip the test body.
class ReadersTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        ASSERT_TRUE(OpenFromTemplate());
    }
};

// Keeps the list order, so comparing with a literal vector checks the loader's sort as well as
// which nodes it kept.
std::vector<int32_t> IdsOf(const std::vector<std::unique_ptr<KnowledgeNode>>& nodes) {
    std::vector<int32_t> ids;
    for (const auto& node : nodes) {
        ids.push_back(node->Id);
    }
    return ids;
}

// Yields keys in the map's iteration order; the expected vectors below are written ascending to
// match it.
template <typename Map> std::vector<int32_t> KeysOf(const Map& map) {
    std::vector<int32_t> keys;
    for (const auto& entry : map) {
        keys.push_back(entry.first);
    }
    return keys;
}

} // namespace

// From the rows below, category 4 (parent 99 missing) and 5 (under sub-category 3) get deleted,
// while 9, of type 4, is only skipped. Replies 14, 15 (category 7 missing) and 18 (category 4
// deleted) get deleted. Reply 13, of type 2 under type-1 category 1, and 16, with no parent, stay
// in the file but stay out of replyMap.
TEST_F(ReadersTest, TheKnowledgeTreeDropsDirtyRowsAndDeletesOrphans) {
    Setting().catefoldmode = false;
    Exec("INSERT INTO T_Cate_Info (Id, Name, Type, ParentId, ShowOrder, GroupId) VALUES "
         "(1, '售前', 1, 0, 2, 0), (2, '售后', 1, 0, 1, 0), (3, '物流', 1, 1, 1, 0), (4, '孤儿', 1, 99, 1, 0), "
         "(5, '三层', 1, 3, 1, 0), (6, '个人', 2, 0, 1, 0), (8, '部门', 3, 0, 1, 55), (9, '坏', 4, 0, 1, 0)");
    Exec("INSERT INTO T_Faq_Info (Id, Type, ParentId, Question, Answer, ShowOrder, QuickAnswer, SendCount, "
         "LastClickDate, Image, Media, GroupId) VALUES "
         "(10, 1, 1, 'q10', 'a10', 2, 0, 0, NULL, '', '', 0), "
         "(11, 1, 1, 'Q11 问', 'A11 Line' || char(10) || 'Two', 1, 1, 3, '2099-01-01 00:00:00', '', '', 0), "
         "(12, 1, 3, 'q12', '#图1#', 1, 0, 3, '2000-01-01 00:00:00', 'x.png', '', 0), "
         "(13, 2, 1, 'q13', 'a13', 1, 1, 0, NULL, '', '', 0), "
         "(14, 1, 7, 'q14', 'a14', 1, 0, 0, NULL, '', '', 0), (15, 1, 7, 'q15', 'a15', 2, 0, 0, NULL, '', '', 0), "
         "(16, 1, 0, 'q16', 'a16', 1, 0, 0, NULL, '', '', 0), (17, 3, 8, 'q17', 'a17', 1, 0, 0, NULL, '', '', 0), "
         "(18, 1, 4, 'q18', 'a18', 1, 0, 0, NULL, '', '', 0)");
    CFaqConf cache;
    cache.CreateRoots();
    RecentUseStats recent;
    // Replies 11 and 12 were each sent 3 times, but 11 was last clicked after this threshold and
    // 12 before it; only 11 ends up in sendCounts.
    recent.thresholdDate = "2024-01-01 00:00:00";

    Db().LoadKnowledgeTree(cache, &recent);

    // Category 2 precedes 1 because its ShowOrder is 1 against 2; the same rule puts reply 11
    // (ShowOrder 1) before 10 (ShowOrder 2).
    EXPECT_EQ(IdsOf(cache.publicRoot->SubCates), (std::vector<int32_t>{2, 1}));
    KnowledgeNode* pre = cache.FindCategory(1);
    ASSERT_NE(pre, nullptr);
    EXPECT_EQ(IdsOf(pre->SubCates), std::vector<int32_t>{3});
    EXPECT_EQ(IdsOf(pre->Replies), (std::vector<int32_t>{11, 10}));
    EXPECT_EQ(IdsOf(cache.FindCategory(3)->Replies), std::vector<int32_t>{12});
    EXPECT_EQ(KeysOf(cache.categoryMap), (std::vector<int32_t>{1, 2, 3, 6, 8}));
    EXPECT_EQ(KeysOf(cache.replyMap), (std::vector<int32_t>{10, 11, 12, 17}));
    // Reply 13 also has QuickAnswer 1 but is left out along with the rest of its mismatched row.
    ASSERT_EQ(cache.quickReplies.size(), 1u);
    EXPECT_EQ(cache.quickReplies[0]->Id, 11);
    // Reply 17's own row holds GroupId 0; the 55 comes from its category 8.
    EXPECT_EQ(cache.FindFaq(17)->GroupId, 55);
    EXPECT_EQ(recent.sendCounts, (std::map<int32_t, int32_t>{{11, 3}}));
    EXPECT_EQ(recent.lastClickDates.at(11), "2099-01-01 00:00:00");
    // ParentId 0 marks top-level rows, yet no category answers to id 0, nor to a negative id.
    EXPECT_EQ(cache.FindCategory(0), nullptr);
    EXPECT_EQ(cache.FindCategory(-5), nullptr);

    // Orphaned sub-categories and replies of missing categories are gone from the file; mismatched
    // and parentless replies stay.
    EXPECT_EQ(Column("SELECT Id FROM T_Cate_Info ORDER BY Id"),
              (std::vector<std::string>{"1", "2", "3", "6", "8", "9"}));
    EXPECT_EQ(Column("SELECT Id FROM T_Faq_Info ORDER BY Id"),
              (std::vector<std::string>{"10", "11", "12", "13", "16", "17"}));

    const KnowledgeNode& reply = *cache.FindFaq(11);
    // The stored newline, char(10), comes back as CR LF in both the answer and its lower-case
    // copy.
    EXPECT_EQ(reply.AnswerOrName, u"A11 Line\r\nTwo");
    EXPECT_EQ(reply.AnswerLower, u"a11 line\r\ntwo");
    EXPECT_EQ(reply.GetTitleText(), u"A11 Line\r\nTwo");
    EXPECT_EQ(reply.QuestionWords, (std::vector<std::u16string>{u"Q11", u"问"}));
    EXPECT_EQ(reply.QuestionLower, u"q11 问");
    EXPECT_FALSE(reply.Folded);
    // Its answer only places its picture.
    EXPECT_EQ(cache.FindFaq(12)->GetTitleText(), u"");
    // q10 is already lower case, and its QuestionLower stays empty.
    EXPECT_EQ(cache.FindFaq(10)->QuestionLower, u"");

    // Copying a category leaves out its child lists; its name serves both as AnswerOrName and as
    // its only question word.
    const KnowledgeNode copy(*pre);
    EXPECT_TRUE(copy.Replies.empty());
    EXPECT_TRUE(copy.SubCates.empty());
    EXPECT_EQ(copy.QuestionWords, std::vector<std::u16string>{u"售前"});
    EXPECT_EQ(copy.AnswerOrName, u"售前");
}

// Whatever the sort columns hold (NULL, numbers beyond 32 bits, fractions, texts, blobs), a
// category lists its replies in the order the database gives them.
TEST_F(ReadersTest, RepliesComeInTheDatabaseOrderWhateverTheSortColumnsHold) {
    struct Case {
        const char* name;
        std::vector<const char*> showOrders; // SQL values of replies 1, 2, 3 ...
    };
    const std::vector<Case> cases = {
        {"whole numbers and NULL", {"3", "-1", "NULL", "3000000000", "0", "3", "NULL", "-5000000000", "0"}},
        {"fractions", {"2.5", "2", "3", "NULL", "2.5", "-0.5", "2"}},
        {"texts", {"'b'", "'a'", "10", "NULL", "'10'", "'x'", "'a'", "-3"}},
        {"blobs", {"x'01'", "5", "'5'", "x'00'", "NULL", "5"}},
    };
    Exec("INSERT INTO T_Cate_Info (Id, Name, Type, ParentId, ShowOrder) VALUES (1, 'c', 1, 0, 1), (2, 'd', 1, 0, 2)");
    // Each case starts from an empty reply table and a rebuilt cache, reusing the two categories
    // inserted once above.
    for (const Case& c : cases) {
        Exec("DELETE FROM T_Faq_Info");
        for (size_t i = 0; i < c.showOrders.size(); ++i) {
            // Two categories, so that the order by category comes first.
            Exec("INSERT INTO T_Faq_Info (Id, Type, ParentId, ShowOrder) VALUES (" + std::to_string(i + 1) + ", 1, " +
                 std::to_string(1 + i % 2) + ", " + c.showOrders[i] + ")");
        }
        CFaqConf cache;
        cache.CreateRoots();
        Db().LoadKnowledgeTree(cache);
        for (const int32_t category : {1, 2}) {
            std::vector<int32_t> expected;
            // The expected order comes from SQLite itself, with its own cross-type sort rules, so
            // the test holds for any mix of storage classes. In the first case, category 1 gets
            // ids 1, 3, 5, 7, 9 with ShowOrder 3, NULL, 0, NULL, 0. NULL sorts first and ties fall
            // to Id DESC, giving 7, 3, 9, 5, 1.
            for (const std::string& id :
                 Column("SELECT Id FROM T_Faq_Info WHERE ParentId = " + std::to_string(category) +
                        " ORDER BY ParentId ASC, ShowOrder ASC, Id DESC")) {
                expected.push_back(std::stoi(id));
            }
            EXPECT_EQ(IdsOf(cache.FindCategory(category)->Replies), expected) << c.name;
        }
    }
}

TEST_F(ReadersTest, QuickAnswersAreMarkedAgainInReplyOrder) {
    Exec("INSERT INTO T_Cate_Info (Id, Name, Type, ParentId, ShowOrder) VALUES (1, 'c', 1, 0, 1)");
    Exec("INSERT INTO T_Faq_Info (Id, Type, ParentId, ShowOrder, QuickAnswer) VALUES (10, 1, 1, 2, 1), "
         "(11, 1, 1, 1, 1), (12, 1, 1, 3, 0), (13, 1, 99, 1, 1)");
    CFaqConf cache;
    cache.CreateRoots();
    Db().LoadKnowledgeTree(cache);
    // Wipes both the list and every in-memory flag, so what follows can come only from
    // LoadQuickAnswers reading the table.
    cache.quickReplies.clear();
    for (auto& [id, reply] : cache.replyMap) {
        reply->QuickAnswer = 0;
    }
    Db().LoadQuickAnswers(cache);
    // 11 precedes 10 by ShowOrder; 12 has QuickAnswer 0, and 13, whose category 99 does not exist,
    // is not listed.
    ASSERT_EQ(cache.quickReplies.size(), 2u);
    EXPECT_EQ(cache.quickReplies[0]->Id, 11);
    EXPECT_EQ(cache.quickReplies[1]->Id, 10);
    EXPECT_EQ(cache.FindFaq(10)->QuickAnswer, 1);
}

TEST_F(ReadersTest, EmoticonsComeTitledFirstAndOrphansAreDeleted) {
    Exec("INSERT INTO T_Emoticon_Group (Id, Name, Type, ParentId, ShowOrder, GroupId) VALUES "
         "(21, 'g', 2, 0, 1, 0), (22, 'h', 1, 0, 1, 0), (23, 'bad', 5, 0, 1, 0)");
    // Emoticon 34 is of type 1 in a type-2 group, 35 points at a missing group and 36 at group 23
    // of unknown type 5. The last check shows 35 and 36 deleted, while 34 stays in the table but
    // outside emoticonMap.
    Exec("INSERT INTO T_Emoticon_Info (Id, Type, ParentId, Title, Path, ShowOrder) VALUES "
         "(31, 2, 21, 'b', 'p/31.gif', 1), (32, 2, 21, 'Ab', 'p/32.png', 2), (33, 2, 21, '', 'p/33.png', 0), "
         "(34, 1, 21, 'c', 'p/34.png', 1), (35, 2, 99, 'x', 'p/35.png', 1), (36, 2, 23, 'y', 'p/36.png', 1)");
    EmoticonConf cache;
    Db().LoadEmoticonTree(cache);

    EmoticonGroup* group = cache.FindGroup(21);
    ASSERT_NE(group, nullptr);
    std::vector<int> ids;
    for (const Emoticon* emoticon : group->Emoticons) {
        ids.push_back(emoticon->Id);
    }
    // Titled 32 and 31 come before untitled 33 even though 33 has the lowest ShowOrder, and 32
    // ('Ab') precedes 31 ('b') despite its higher ShowOrder.
    EXPECT_EQ(ids, (std::vector<int>{32, 31, 33}));
    EXPECT_EQ(KeysOf(cache.groupMap), (std::vector<int32_t>{21, 22}));
    EXPECT_EQ(KeysOf(cache.emoticonMap), (std::vector<int32_t>{31, 32, 33}));
    const Emoticon& first = *cache.FindEmoticon(32);
    EXPECT_EQ(first.TitleLower, u"ab");
    EXPECT_EQ(first.LocalFile, GetLocalImagePath(u"p/32.png"));
    EXPECT_EQ(first.LocalThumbnail, GetLocalThumbnailPath(u"p/32.png"));
    // Groups 21 (type 2) and 22 (type 1) land in different lists, one each.
    EXPECT_EQ(cache.privateGroups.size(), 1u);
    EXPECT_EQ(cache.publicGroups.size(), 1u);
    EXPECT_EQ(Column("SELECT Id FROM T_Emoticon_Info ORDER BY Id"), (std::vector<std::string>{"31", "32", "33", "34"}));
}

TEST_F(ReadersTest, TheDocumentTreeHasTwoRootsAndDropsWhatHasNoCategory) {
    // Cloud categories 41 and 42 form a chain under the cloud root; 43 names a missing parent 99
    // and is dropped together with its document, server id 502.
    Exec("INSERT INTO T_File_Group_Cloud (Id, Name, Type, ParentId, ShowOrder) VALUES "
         "(41, '手册', 9, 0, 1), (42, '说明书', 9, 41, 1), (43, '孤儿', 9, 99, 1)");
    Exec("INSERT INTO T_File_Group (GroupId, GroupName, ShowOrder, ParentId) VALUES (1, '本机', 2, 0), (2, '合同', 1, "
         "1)");
    Exec("INSERT INTO T_File_Info (FilePath, FileType, FileName, ServerPath, ServerType, ServerId, GroupId) VALUES "
         "('faqdata\\cloudfile\\x\\a.pdf', 5, 'a', 'o/a.pdf', 0, 501, 42), "
         "('faqdata\\cloudfile\\b.pdf', 5, 'b', 'o/b.pdf', 0, 502, 43), "
         "('/home/z.txt', 0, 'z', '', 1000, 0, 0), ('/home/合同.docx', 0, '合同', '', 1000, 0, 2)");
    DocumentConf cache;
    Db().LoadDocumentTree(cache);

    ASSERT_EQ(cache.Roots.size(), 2u);
    const DocumentCate& cloud = *cache.Roots[0];
    const DocumentCate& local = *cache.Roots[1];
    EXPECT_EQ(cloud.Name, u"云文档");
    EXPECT_EQ(cloud.Type, 1);
    EXPECT_TRUE(cloud.Cloud);
    EXPECT_EQ(local.Name, u"本地文档");
    EXPECT_FALSE(local.Cloud);
    ASSERT_EQ(cloud.SubCates.size(), 1u);
    ASSERT_EQ(cloud.SubCates[0]->SubCates.size(), 1u);
    const DocumentCate& manual = *cloud.SubCates[0]->SubCates[0];
    ASSERT_EQ(manual.Documents.size(), 1u);
    EXPECT_EQ(manual.Documents[0]->CateType, 9);
    // The stored backslash path is turned into forward slashes below the data path.
    EXPECT_EQ(manual.Documents[0]->AbsolutePath,
              GlobalData::GetInstance().systemConf.GetDataPath() + u"faqdata/cloudfile/x/a.pdf");
    EXPECT_EQ(cache.FindCloudDocument(502), nullptr);
    EXPECT_EQ(cache.FindCloudDocument(501), manual.Documents[0].get());
    // z.txt has GroupId 0 and so sits directly on the local root; 合同.docx goes to local group 2.
    ASSERT_EQ(local.Documents.size(), 1u);
    EXPECT_EQ(local.Documents[0]->FilePath, u"/home/z.txt");
    EXPECT_EQ(local.Documents[0]->CateType, 2);
    EXPECT_EQ(cache.FindCategory(2, false)->Documents.size(), 1u);
    // Cloud document names carry a prefix; the dropped document b is absent.
    EXPECT_EQ(cache.GetDocumentNames(), (std::vector<std::u16string>{u"【云】a", u"z", u"合同"}));
    // No row is deleted by this loader.
    EXPECT_EQ(One("SELECT COUNT(*) FROM T_File_Info"), "4");
}

TEST_F(ReadersTest, SearchHistoryComesMostUsedFirst) {
    Exec("INSERT INTO T_Search_History (Id, Word, SendCount, UpdateDate) VALUES (1, 'ab', 2, '2024-01-01 00:00:00'), "
         "(2, 'cd', 5, '2023-01-01 00:00:00'), (3, '退货', 2, '2024-02-01 00:00:00')");
    std::vector<SearchHistoryItem> items;
    Db().LoadSearchHistory(items);
    // cd leads with 5 sends; of the two with 2 sends, the more recently updated 退货 precedes ab.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].Word, u"cd");
    EXPECT_EQ(items[1].Word, u"退货");
    EXPECT_EQ(items[1].UpdateDate, u"2024-02-01 00:00:00");
    EXPECT_EQ(items[2].SendCount, 2);
}

TEST_F(ReadersTest, UpdateDatesOfEmptyTablesAreEmpty) {
    // An empty string comes back both for an empty table and when no row has the requested Type;
    // otherwise the latest UpdateDate of that Type.
    EXPECT_EQ(Db().GetMaxUpdateDate(1, "T_Cate_Info"), u"");
    Exec("INSERT INTO T_Emoticon_Info (Id, Type, UpdateDate) VALUES (1, 3, '2024-05-01 00:00:00'), "
         "(2, 3, '2024-04-01 00:00:00')");
    EXPECT_EQ(Db().GetMaxUpdateDate(3, "T_Emoticon_Info"), u"2024-05-01 00:00:00");
    EXPECT_EQ(Db().GetMaxUpdateDate(2, "T_Emoticon_Info"), u"");
}

TEST_F(ReadersTest, ImageIndexesKeepTheFirstIdOfASharedName) {
    // Image holds names joined by |||; b.png occurs in rows 1 and 2 and keeps id 1, while empty
    // and NULL images add nothing.
    Exec("INSERT INTO T_Faq_Info (Id, Type, Image) VALUES (1, 1, 'a.png|||b.png'), (2, 1, 'b.png|||c.png'), "
         "(3, 1, ''), (4, 1, NULL)");
    // Only the first row with path p1 is kept; row 3, of type 0, and row 4, with an empty path,
    // add nothing.
    Exec("INSERT INTO T_Emoticon_Info (Id, Type, Path) VALUES (1, 1, 'p1'), (2, 2, 'p1'), (3, 0, 'p3'), (4, 3, '')");
    std::map<std::u16string, int32_t> images;
    std::map<std::u16string, int32_t> paths;
    Db().LoadFaqImageIndex(images);
    Db().LoadEmoticonPathIndex(paths);
    EXPECT_EQ(images, (std::map<std::u16string, int32_t>{{u"a.png", 1}, {u"b.png", 1}, {u"c.png", 2}}));
    EXPECT_EQ(paths, (std::map<std::u16string, int32_t>{{u"p1", 1}}));
}

TEST_F(ReadersTest, AFailingLoaderKeepsWhatItLoaded) {
    Exec("INSERT INTO T_Cate_Info (Id, Name, Type, ParentId, ShowOrder) VALUES (1, 'c', 1, 0, 1)");
    // Without the reply table the load fails after the categories are read; the cache keeps
    // category 1 and holds no replies.
    Exec("DROP TABLE T_Faq_Info");
    m_view.reset();
    CFaqConf cache;
    cache.CreateRoots();
    Db().LoadKnowledgeTree(cache);
    EXPECT_EQ(KeysOf(cache.categoryMap), std::vector<int32_t>{1});
    EXPECT_TRUE(cache.replyMap.empty());
}
