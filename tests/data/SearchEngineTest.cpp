/*
 * Tests the search engine over FAQ replies, categories, documents, emoticons and question hints.
 * The fixture owns the three caches the engine is built on. It points the logger at a folder of
 * its own at level 1, so each search's summary line can be read back from log.log, and TearDown
 * restores level 0 and deletes the folder. FaqCacheBuilder fills the FAQ cache, and a second
 * builder on the same cache stands for a reload. The helpers flatten FaqHits or the category
 * result into ids or id-to-score maps, so expected orders and scores compare directly.
 */
#include "CacheTestSupport.h"

#include "data/SearchEngine.h"
#include "foundation/Logger.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace cachetest;

namespace {

namespace fs = std::filesystem;

class SearchEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the folder name keeps test processes that run at the same time from
        // sharing one log file.
        m_logs = fs::temp_directory_path() / ("parlavox-search-logs-" + std::to_string(::getpid()));
        fs::create_directories(m_logs);
        Logger::GetInstance().SetLogsFolder(m_logs);
        // Level 1 turns on the summary lines these tests look for in the log.
        Logger::GetInstance().SetLevel(1);
        MakeDocumentRoots(documents);
    }
    void TearDown() override {
        Logger::GetInstance().SetLevel(0);
        fs::remove_all(m_logs);
    }
    std::string Log() const {
        std::ifstream in(m_logs / "log.log", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Maps each hit id to its MatchValue. A map loses the hit order, so tests about order use
    // HitIds instead.
    std::map<int32_t, int32_t> Hits() const {
        std::map<int32_t, int32_t> hits;
        for (const FaqHit& hit : engine.FaqHits) {
            hits[hit.Id] = hit.MatchValue;
        }
        return hits;
    }
    std::vector<int32_t> HitIds() const {
        std::vector<int32_t> ids;
        for (const FaqHit& hit : engine.FaqHits) {
            ids.push_back(hit.Id);
        }
        return ids;
    }
    std::vector<int32_t> CategoryHitIds() const {
        std::vector<int32_t> ids;
        for (const auto& hit : engine.FaqResult->SubCates) {
            ids.push_back(hit->Id);
        }
        return ids;
    }
    // The three flags switch on the replies in categories of type 1, 2 and 3, as
    // ScopesSwitchedOffNeverHit shows. The two zeros ask for the default order.
    void SearchAll(std::u16string_view keyword) { engine.SearchFaq(keyword, true, true, true, 0, 0); }

    CFaqConf faqs;
    DocumentConf documents;
    EmoticonConf emoticons;
    // The engine is declared after the caches it refers to, so it is built after them and
    // destroyed before them.
    SearchEngine engine{faqs, documents, emoticons};
    fs::path m_logs;
};

struct MatchCase {
    std::u16string keyword;
    std::map<int32_t, int32_t> hits;
};

// The scores come in three levels. 40000 is the whole question, matched by its text, its initials,
// its full pinyin or its words in any order and case. 30000 is part of the question. 20000 is
// reached only with help from the answer: "流程 审核" needs the answer for "审核" and scores 20000,
// while "流程   退货" stays inside the question and scores 30000.
TEST_F(SearchEngineTest, MatchLevelsOfQuestionPinyinAndAnswer) {
    FaqCacheBuilder build(faqs);
    build.Category(1, 1, u"售后");
    build.Reply({1, 1, u"退货流程", u"请在订单页面申请退货，等待审核"});
    build.Reply({2, 1, u"VIP 会员 折扣", u"会员享受九折"});
    build.Reply({3, 1, u"", u"ABC套餐说明"});
    std::string narrowInitials;
    // Pinyin returns the full pinyin and writes the initials into its second argument. The
    // assertion pins the initials before the rows rely on them.
    const std::u16string full = Utf8ToUtf16(FaqCacheBuilder::Pinyin(u"退货流程", narrowInitials));
    const std::u16string initials = Utf8ToUtf16(narrowInitials);
    ASSERT_EQ(initials, u"thlc");

    const std::vector<MatchCase> cases = {
        {u"退货流程", {{1, 40000}}},
        {initials, {{1, 40000}}},
        {full, {{1, 40000}}},
        {u"TuiHuo", {{1, 30000}}},
        {u"退货", {{1, 30000}}},
        {u"审核", {{1, 20000}}},
        {u"流程 审核", {{1, 20000}}},
        {u"流程   退货", {{1, 30000}}},
        {u"退货 退货", {{1, 30000}}},
        // The question's words in another order and case are the keyword's words.
        {u"折扣 vip 会员", {{2, 40000}}},
        {u"vip 会员", {{2, 30000}}},
        {u"会员", {{2, 30000}}},
        {u"abc", {{3, 20000}}},
        {u"taocan", {{3, 20000}}},
        {u"xyz", {}},
    };
    for (const MatchCase& c : cases) {
        SearchAll(c.keyword);
        EXPECT_EQ(Hits(), c.hits) << Utf16ToUtf8(c.keyword);
        // Keyword keeps the text exactly as typed, while FaqKeyword is its lower-case form.
        EXPECT_EQ(engine.Keyword, c.keyword);
        EXPECT_EQ(engine.FaqKeyword, ToLowerW(c.keyword));
    }
}

struct FuzzyCase {
    const char* name;
    std::u16string question;
    std::u16string answer;
    std::u16string keyword;
    int32_t match; // 0: no hit
};

// The expected scores fit the larger of two values: the share of counted characters found in the
// question times 6000, and the share found in question and answer together times 4000. A hit needs
// at least 3200. For "天气晴风" against "天气预报" with "晴朗有风", the question gives 2/4*6000 = 3000 and
// both together give 4/4*4000 = 4000.
TEST_F(SearchEngineTest, FuzzyScoresOfChineseCharacters) {
    const std::vector<FuzzyCase> cases = {
        {"three of four in the question", u"天气很好晴朗", u"", u"天气好雨", 4500},
        {"two in the question, two in the answer", u"天气预报", u"晴朗有风", u"天气晴风", 4000},
        {"two in the question, one in the answer", u"天气预报", u"晴朗", u"天气晴风", 0},
        // 4 / 5 * 100 * 40: exactly the lowest score that is a hit.
        {"four of five in the answer", u"你好", u"天气晴朗有风", u"天气晴风雨", 3200},
        // 2 / 3 * 100 * 60 is 3999.99... in floating point.
        {"two of three in the question", u"天气预报", u"", u"天气雪", 4000},
        {"whole part of the weighted share", u"天气", u"雪霜雾风", u"天气雪霜雾风雷", 3428},
        {"U+4E00 and U+4E01 are not counted", u"天空", u"", u"一丁天", 6000},
        {"a surrogate pair is not two Chinese characters", u"天空", u"", u"\U00020000天", 6000},
        {"letters never score", u"天空", u"", u"tk xyz", 0},
    };
    for (const FuzzyCase& c : cases) {
        // A fresh builder replaces what the cache held, as the reload tests rely on, so each row
        // searches only its own reply.
        FaqCacheBuilder build(faqs);
        build.Category(1, 1, u"c");
        build.Reply({1, 1, c.question, c.answer});
        SearchAll(c.keyword);
        const std::map<int32_t, int32_t> expected =
            c.match == 0 ? std::map<int32_t, int32_t>{} : std::map<int32_t, int32_t>{{1, c.match}};
        EXPECT_EQ(Hits(), expected) << c.name;
    }
}

// Smart order takes the five best 40000 hits (7 to 3), then five 30000 hits (16 to 12), then ten
// 20000 hits (32 to 23). The rest follow level by level (2, 1; 11; 22, 21), and the fuzzy hits 42
// and 41 come last. Within a level, a higher value after the answer comes first.
TEST_F(SearchEngineTest, SmartOrderTakesFiveExactFiveQuestionAndTenAnswerHitsFirst) {
    FaqCacheBuilder build(faqs);
    build.Category(1, 1, u"c");
    for (int32_t id = 1; id <= 7; ++id) {
        build.Reply({id, 1, u"退款", u"", id * 10});
    }
    for (int32_t id = 11; id <= 16; ++id) {
        build.Reply({id, 1, u"如何退款", u"", id});
    }
    for (int32_t id = 21; id <= 32; ++id) {
        build.Reply({id, 1, u"售后问题", u"可以退款", id});
    }
    build.Reply({41, 1, u"退回货款", u"", 41});
    build.Reply({42, 1, u"退回货款", u"", 42});
    build.Reply({50, 1, u"运费", u"包邮"});

    SearchAll(u"退款");

    EXPECT_EQ(HitIds(), (std::vector<int32_t>{7,  6,  5,  4,  3,  16, 15, 14, 13, 12, 32, 31, 30, 29,
                                              28, 27, 26, 25, 24, 23, 2,  1,  11, 22, 21, 42, 41}));
    EXPECT_EQ(engine.FaqHits.back().MatchValue, 6000);
    // The result node's AnswerOrName carries the summary text, and the same text is written to the
    // log.
    EXPECT_EQ(engine.FaqResult->AnswerOrName, u"搜索话术[退款]结果：(27)条");
    EXPECT_EQ(engine.FaqResult->Question, u"退款");
    EXPECT_NE(Log().find("搜索话术[退款]结果：(27)条"), std::string::npos);
}

// Dates compare as bytes, so "2024-03-01", being a prefix, is the oldest, and 6 comes before 5
// although they match in their first 24 bytes. Newest first is the exact reverse of oldest first,
// including the tie between 1 and 3. Direction 0 keeps the order 1 to 6.
TEST_F(SearchEngineTest, TimeOrderComparesUpdateDatesByteByByte) {
    FaqCacheBuilder build(faqs);
    build.Category(1, 1, u"c");
    build.Reply({1, 1, u"退款", u"", 0, "2024-03-01 10:00:00"});
    build.Reply({2, 1, u"退款", u"", 0, "2024-03-02 09:00:00"});
    build.Reply({3, 1, u"退款", u"", 0, "2024-03-01 10:00:00"});
    build.Reply({4, 1, u"退款", u"", 0, "2024-03-01"});
    // Equal in their first 24 bytes.
    build.Reply({5, 1, u"退款", u"", 0, "2024-03-01 10:00:00.000001"});
    build.Reply({6, 1, u"退款", u"", 0, "2024-03-01 10:00:00.000002"});

    engine.SearchFaq(u"退款", true, true, true, SearchEngine::kOrderByTime, SearchEngine::kTimeNewestFirst);
    EXPECT_EQ(HitIds(), (std::vector<int32_t>{2, 6, 5, 3, 1, 4}));
    engine.SearchFaq(u"退款", true, true, true, SearchEngine::kOrderByTime, SearchEngine::kTimeOldestFirst);
    EXPECT_EQ(HitIds(), (std::vector<int32_t>{4, 1, 3, 5, 6, 2}));
    engine.SearchFaq(u"退款", true, true, true, SearchEngine::kOrderByTime, 0);
    EXPECT_EQ(HitIds(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
}

TEST_F(SearchEngineTest, ScopesSwitchedOffNeverHit) {
    FaqCacheBuilder build(faqs);
    build.Category(1, 1, u"公共");
    build.Category(2, 2, u"个人");
    build.Category(3, 3, u"部门", 0, 7);
    build.Reply({10, 1, u"退款", u""});
    build.Reply({20, 2, u"退款", u""});
    build.Reply({30, 3, u"退款", u""});

    engine.SearchFaq(u"退款", true, false, true, 0, 0);
    EXPECT_EQ(Hits(), (std::map<int32_t, int32_t>{{10, 40000}, {30, 40000}}));
    engine.SearchFaq(u"退款", false, true, false, 0, 0);
    EXPECT_EQ(Hits(), (std::map<int32_t, int32_t>{{20, 40000}}));
    engine.SearchFaq(u"退款", false, false, false, 0, 0);
    EXPECT_TRUE(engine.FaqHits.empty());
}

// An empty keyword still creates an empty result node, clears HistoryRecorded and logs nothing. A
// keyword of only spaces is searched and logged with zero hits.
TEST_F(SearchEngineTest, EmptyAndBlankKeywords) {
    FaqCacheBuilder build(faqs);
    build.Category(1, 1, u"c");
    build.Reply({1, 1, u"退款", u"退款"});

    engine.HistoryRecorded = true;
    SearchAll(u"");
    ASSERT_NE(engine.FaqResult, nullptr);
    EXPECT_TRUE(engine.FaqHits.empty());
    EXPECT_TRUE(engine.FaqResult->AnswerOrName.empty());
    EXPECT_FALSE(engine.HistoryRecorded);
    EXPECT_EQ(Log(), "");

    SearchAll(u"   ");
    EXPECT_TRUE(engine.FaqHits.empty());
    EXPECT_NE(Log().find("搜索话术[   ]结果：(0)条"), std::string::npos);
    engine.SearchCategories(u"  ");
    EXPECT_TRUE(engine.FaqResult->SubCates.empty());

    // After ClearFaqResult the node is gone, and GetFaqHit returns null for any index.
    engine.ClearFaqResult();
    EXPECT_EQ(engine.FaqResult, nullptr);
    EXPECT_EQ(engine.GetFaqHit(0), nullptr);
}

// A hit holds an id and a score until GetFaqHit first copies the reply out of the cache, and later
// reads return that copy even after a reload. A hit never read before the reload sees the new
// text, or null if its reply was deleted, and keeps its original MatchValue. A new search picks up
// the reloaded cache.
TEST_F(SearchEngineTest, HitsAreCopiedOnFirstReadAndKeptAcrossAReload) {
    FaqCacheBuilder build(faqs);
    build.Category(1, 1, u"c");
    build.Reply({1, 1, u"退货", u"旧的回答"});
    build.Reply({2, 1, u"退货说明", u"回答二"});
    build.Reply({3, 1, u"如何退货", u"回答三"});
    SearchAll(u"退货");
    ASSERT_EQ(HitIds(), (std::vector<int32_t>{1, 2, 3}));
    const KnowledgeNode* first = engine.GetFaqHit(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->MatchValue, 40000);
    EXPECT_EQ(first->AnswerOrName, u"旧的回答");

    // A reload: reply 1 edited, reply 2 deleted, reply 3 edited.
    FaqCacheBuilder rebuild(faqs);
    rebuild.Category(1, 1, u"c");
    rebuild.Reply({1, 1, u"退货", u"新的回答"});
    rebuild.Reply({3, 1, u"如何退货", u"新回答三"});

    EXPECT_EQ(engine.GetFaqHit(0), first);
    EXPECT_EQ(first->AnswerOrName, u"旧的回答");
    EXPECT_EQ(engine.GetFaqHit(1), nullptr);
    const KnowledgeNode* third = engine.GetFaqHit(2);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->AnswerOrName, u"新回答三");
    EXPECT_EQ(third->MatchValue, 30000);
    EXPECT_EQ(engine.GetFaqHit(3), nullptr);

    SearchAll(u"退货");
    EXPECT_EQ(HitIds(), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(engine.GetFaqHit(0)->AnswerOrName, u"新的回答");
}

// Categories 1 and 3 have exactly the name and score 40000, 2 contains it and scores 30000, and 5
// follows. Each hit is a folded copy that holds the category's replies, which are folded too, but
// none of its subcategories. Category search leaves FaqHits empty.
TEST_F(SearchEngineTest, CategorySearchRanksNamesAndCopiesTheirReplies) {
    FaqCacheBuilder build(faqs);
    build.Category(1, 1, u"售后");
    build.Category(2, 1, u"售后 服务");
    build.Category(3, 2, u"售后");
    build.Category(4, 3, u"VIP客户", 0, 9);
    build.Category(5, 1, u"售后退货", 1);
    build.Reply({10, 1, u"q10", u"a10"});
    build.Reply({11, 1, u"q11", u"a11"});
    build.Reply({12, 5, u"q12", u"a12"});

    engine.SearchCategories(u"售后");
    EXPECT_EQ(CategoryHitIds(), (std::vector<int32_t>{1, 3, 2, 5}));
    const KnowledgeNode& hit = *engine.FaqResult->SubCates[0];
    EXPECT_EQ(hit.MatchValue, 40000);
    EXPECT_TRUE(hit.Folded);
    ASSERT_EQ(hit.Replies.size(), 2u);
    EXPECT_EQ(hit.Replies[0]->Id, 10);
    EXPECT_TRUE(hit.Replies[1]->Folded);
    EXPECT_TRUE(hit.SubCates.empty());
    EXPECT_EQ(engine.FaqResult->SubCates[2]->MatchValue, 30000);
    EXPECT_EQ(engine.FaqResult->AnswerOrName, u"搜索分类[售后]结果：(4)条");
    EXPECT_TRUE(engine.FaqHits.empty());

    // The words in reverse order still match "售后 服务" as a whole name.
    engine.SearchCategories(u"服务 售后");
    EXPECT_EQ(CategoryHitIds(), std::vector<int32_t>{2});
    EXPECT_EQ(engine.FaqResult->SubCates[0]->MatchValue, 40000);
    // A name is compared in lower case, as replies are.
    engine.SearchCategories(u"vip");
    EXPECT_EQ(CategoryHitIds(), std::vector<int32_t>{4});
}

// Five exact names (1 to 5) come first, then five partial ones (7 to 11), then the remainder of
// each level in turn (6, then 12).
TEST_F(SearchEngineTest, CategorySearchTakesFiveOfEachLevelFirst) {
    FaqCacheBuilder build(faqs);
    for (int32_t id = 1; id <= 6; ++id) {
        build.Category(id, 1, u"发货");
    }
    for (int32_t id = 7; id <= 12; ++id) {
        build.Category(id, 1, u"发货问题");
    }
    engine.SearchCategories(u"发货");
    EXPECT_EQ(CategoryHitIds(), (std::vector<int32_t>{1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 6, 12}));
}

// With no result yet, a refresh finds nothing to update. Unfolding the hit before the reload shows
// that the folded state survives the refresh and also applies to the newly copied replies.
TEST_F(SearchEngineTest, RefreshTakesInAChangedOrDeletedCategory) {
    FaqCacheBuilder build(faqs);
    build.Category(1, 1, u"售后");
    build.Category(3, 2, u"售后");
    build.Reply({10, 1, u"q10", u"a10"});
    EXPECT_FALSE(engine.RefreshFaqResult(1));
    engine.SearchCategories(u"售后");
    ASSERT_EQ(CategoryHitIds(), (std::vector<int32_t>{1, 3}));
    engine.FaqResult->SubCates[0]->Folded = false;

    FaqCacheBuilder rebuild(faqs);
    rebuild.Category(1, 1, u"售后政策");
    rebuild.Reply({10, 1, u"q10", u"a10"});
    rebuild.Reply({11, 1, u"q11", u"a11"});

    EXPECT_TRUE(engine.RefreshFaqResult(1));
    const KnowledgeNode& fresh = *engine.FaqResult->SubCates[0];
    EXPECT_EQ(fresh.AnswerOrName, u"售后政策");
    EXPECT_FALSE(fresh.Folded);
    ASSERT_EQ(fresh.Replies.size(), 2u);
    EXPECT_FALSE(fresh.Replies[1]->Folded);
    // A category that was deleted in the reload is taken out of the result, and refreshing it
    // returns true. An id that is in neither returns false.
    EXPECT_TRUE(engine.RefreshFaqResult(3));
    EXPECT_EQ(CategoryHitIds(), std::vector<int32_t>{1});
    EXPECT_FALSE(engine.RefreshFaqResult(99));
}

// Documents in a root come before those of its categories, and a category's own documents come
// before those of its subcategories, even though "pdf 说明" was added before "报价 pdf 版". Names are
// matched case-insensitively, and FileKeyword is kept in lower case.
TEST_F(SearchEngineTest, DocumentSearchWalksRootsThenCategoriesThenSubCategories) {
    DocumentCate& cloud = *documents.Roots[0];
    DocumentCate& local = *documents.Roots[1];
    AddDocument(cloud, u"faqdata\\cloudfile\\a.pdf", u"合同 PDF");
    DocumentCate& cloudCategory = AddDocumentCategory(cloud, 5, u"报价");
    AddDocument(AddDocumentCategory(cloudCategory, 6, u"子"), u"faqdata\\cloudfile\\c.pdf", u"pdf 说明");
    AddDocument(cloudCategory, u"faqdata\\cloudfile\\b.pdf", u"报价 pdf 版");
    AddDocument(local, u"/home/agent/notes.txt", u"notes");
    AddDocument(AddDocumentCategory(local, 8, u"扫描"), u"/home/agent/scan.pdf", u"PDF 合同 扫描");

    engine.SearchFiles(u"PDF");
    std::vector<std::u16string> names;
    for (const DocumentInfo& document : engine.FileResult) {
        names.push_back(document.FileName);
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"合同 PDF", u"报价 pdf 版", u"pdf 说明", u"PDF 合同 扫描"}));
    EXPECT_EQ(engine.FileKeyword, u"pdf");
    EXPECT_NE(Log().find("搜索文件[pdf]结果：(4)条"), std::string::npos);

    // With several words, a name must hold every word, so only the two names holding both "合同" and
    // "pdf" match.
    engine.SearchFiles(u"合同 pdf");
    ASSERT_EQ(engine.FileResult.size(), 2u);
    EXPECT_EQ(engine.FileResult[1].FileName, u"PDF 合同 扫描");
    // ClearFileResult also resets the number of files shown.
    engine.FileShown = 3;
    engine.ClearFileResult();
    EXPECT_TRUE(engine.FileResult.empty());
    EXPECT_EQ(engine.FileShown, 0);
}

// Stored emoticons (2, then 5) come before the network one, although its id is the lowest. Titles
// match without regard to case, so "SMILE" finds "Smile 笑", and the empty title never matches.
TEST_F(SearchEngineTest, EmoticonSearchTakesStoredThenNetworkEmoticons) {
    EmoticonGroup& stored = AddEmoticonGroup(emoticons, 1, 1);
    emoticons.emoticonMap[5] = &AddEmoticon(emoticons, stored, 5, u"Smile 笑");
    emoticons.emoticonMap[2] = &AddEmoticon(emoticons, stored, 2, u"大笑");
    emoticons.emoticonMap[9] = &AddEmoticon(emoticons, stored, 9, u"");
    EmoticonGroup& network = AddEmoticonGroup(emoticons, 100, 0);
    emoticons.networkEmoticonMap[1] = &AddEmoticon(emoticons, network, 1, u"笑脸");

    engine.SearchEmoticons(u"笑");
    std::vector<int> ids;
    for (const auto& emoticon : engine.EmoticonResult) {
        ids.push_back(emoticon->Id);
    }
    EXPECT_EQ(ids, (std::vector<int>{2, 5, 1}));
    EXPECT_NE(Log().find("搜索表情[笑]结果：(3)条"), std::string::npos);

    engine.SearchEmoticons(u"SMILE");
    ASSERT_EQ(engine.EmoticonResult.size(), 1u);
    EXPECT_EQ(engine.EmoticonResult[0]->Id, 5);
    // The result is a copy.
    emoticons.ClearGroups(emoticons.publicGroups);
    EXPECT_EQ(engine.EmoticonResult[0]->Title, u"Smile 笑");
}

// A question word held whole in the keyword scores its length, so reply 1 gets 2 + 2. A
// five-character word with four of its characters in the keyword scores 4 * 0.8. Hits are ordered
// by score (2, 1, 4), and reply 3 gets nothing.
TEST_F(SearchEngineTest, HintSearchScoresQuestionWordsTheKeywordNearlyHolds) {
    FaqCacheBuilder build(faqs);
    build.Category(1, 1, u"c");
    build.Reply({1, 1, u"退货 流程", u""});
    build.Reply({2, 1, u"退货 政策说明书", u""});
    build.Reply({3, 1, u"运费 规则", u""});
    build.Reply({4, 1, u"政策说明书", u"", 5});

    engine.SearchHint(u"退货流程政策说明", 5);
    EXPECT_TRUE(engine.HintMode);
    ASSERT_EQ(HitIds(), (std::vector<int32_t>{2, 1, 4}));
    // Four of the five characters of the longer word: 4 * 0.8, plus 2 for the other word.
    EXPECT_DOUBLE_EQ(engine.FaqHits[0].HintScore, 2 + 4 * 0.8);
    EXPECT_DOUBLE_EQ(engine.FaqHits[1].HintScore, 4.0);
    EXPECT_DOUBLE_EQ(engine.GetFaqHit(2)->HintScore, 4 * 0.8);
    EXPECT_NE(Log().find("搜索智能提示[退货流程政策说明]结果：(3)条"), std::string::npos);

    // The second argument caps the number of hits, so 1 keeps only the best one.
    engine.SearchHint(u"退货流程政策说明", 1);
    EXPECT_EQ(HitIds(), std::vector<int32_t>{2});
}

} // namespace
