/*
 * Calls the sync steps directly on the test thread against the test server. Each step takes a
 * stored date, fills a SyncMarks with the dates and change flags it learned, and writes rows
 * through a DirectSyncStore into the account database. Assertions read the fields of the recorded
 * requests through FieldsOf and count stored rows through the test's own connection. Paging,
 * skipping and partial failure are all judged from those two outside views.
 */
#include "SyncTestSupport.h"

#include "service/SyncSteps.h"

using namespace synctest;
using json = nlohmann::json;

namespace {

class SyncSteps : public ServiceDbTest {};

// replies is how many type-1 replies the server holds; offsets are the offset fields expected, one
// per page requested.
struct PagingCase {
    int replies;
    std::vector<std::string> offsets;
};

// gtest prints a parameter with this when naming or reporting a case.
void PrintTo(const PagingCase& item, std::ostream* out) {
    *out << item.replies << " replies";
}

class ReplyPaging : public ServiceDbTest, public ::testing::WithParamInterface<PagingCase> {};

// Pages hold 50 replies and each later page starts after the last id of the page before; with ids
// from 1001 and 120 replies the startIds are 0, 1050 and 1100.
TEST_P(ReplyPaging, PagesFollowTheLastIdOfThePageBefore) {
    const PagingCase& param = GetParam();
    SetAnswers(Service(), Answers(1, 1001, param.replies));
    SyncMarks marks;
    DirectSyncStore store;
    // An empty stored date always asks for replies.
    ASSERT_TRUE(SyncKnowledgeScope(1, u"", marks, store));

    const auto pages = FieldsOf("/client/answer/sync");
    ASSERT_EQ(pages.size(), param.offsets.size());
    int expectedStart = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].at("offset"), param.offsets[i]);
        EXPECT_EQ(pages[i].at("startId"), std::to_string(expectedStart));
        EXPECT_EQ(pages[i].at("type"), "1");
        EXPECT_EQ(pages[i].at("lastChangeDate"), "");
        // The last id of page i is 1000 + 50 × (i + 1): 1050 after the first page, 1100 after the
        // second.
        expectedStart = 1000 + 50 * static_cast<int>(i + 1);
    }
    EXPECT_EQ(Count("T_Faq_Info"), param.replies);
    EXPECT_EQ(Count("T_Cate_Info WHERE Type = 1"), 2); // the sample's two public categories
    EXPECT_FALSE(marks.faqLastChange[0].empty());
}

// 50 replies fit one page and 51 need a second; with none, one page is still asked.
INSTANTIATE_TEST_SUITE_P(Counts, ReplyPaging,
                         ::testing::Values(PagingCase{120, {"0", "50", "100"}}, PagingCase{50, {"0"}},
                                           PagingCase{51, {"0", "50"}}, PagingCase{0, {"0"}}));

// Categories are synced every time; replies are asked only when the stored date is earlier than
// the service's last change.
TEST_F(SyncSteps, AStoredDateLaterThanTheLastChangeStoresCategoriesButAsksForNoReplies) {
    SetAnswers(Service(), Answers(1, 1, 3, "2024-03-01 10:00:00"));
    SyncMarks marks;
    DirectSyncStore store;
    ASSERT_TRUE(SyncKnowledgeScope(1, u"2030-01-01 00:00:00", marks, store));
    EXPECT_EQ(Server().CountRequests("/client/category/sync"), 1u);
    EXPECT_EQ(Server().CountRequests("/client/answer/sync"), 0u);
    // The service's date is recorded even though no replies were asked.
    EXPECT_EQ(marks.faqLastChange[0], u"2024-03-01 10:00:00");
    EXPECT_EQ(Count("T_Faq_Info"), 0);

    // An earlier stored date asks; an empty one always asks.
    for (const std::u16string date : {u"2024-02-01 00:00:00", u""}) {
        Server().ClearRequests();
        SyncMarks again;
        // The same store each time: two runs that both store ids 1 to 3 leave three rows, so
        // storing the same ids again does not duplicate them.
        ASSERT_TRUE(SyncKnowledgeScope(1, date, again, store));
        EXPECT_EQ(Server().CountRequests("/client/answer/sync"), 1u);
    }
    EXPECT_EQ(Count("T_Faq_Info"), 3);
}

// Type 3 replies go by the group paths; the page at offset 50 is answered with code 0.
TEST_F(SyncSteps, AFailedSecondPageFailsTheScopeAndKeepsTheFirstPage) {
    SetAnswers(Service(), Answers(3, 1, 120));
    Server().SetInterceptor([](const standin::RecordedRequest& request, httplib::Response& response) {
        if (request.path == "/client/answer/sync/group" && request.Field("offset") == "50") {
            response.set_content(R"({"code":0,"message":"服务繁忙"})", "application/json");
            return true;
        }
        return false;
    });
    SyncMarks marks;
    DirectSyncStore store;
    // The scope fails as a whole, yet the fifty rows of the first page stay stored and no third
    // page is asked.
    EXPECT_FALSE(SyncGroupKnowledge(u"", marks, store));
    EXPECT_EQ(Server().CountRequests("/client/category/sync/group"), 1u);
    EXPECT_EQ(Server().CountRequests("/client/answer/sync/group"), 2u);
    EXPECT_EQ(Count("T_Faq_Info"), 50);
    EXPECT_NE(Log().find("knowledge (type 3) update answer fail"), std::string::npos);
    // The finish line is logged on failure too.
    EXPECT_NE(Log().find("progress: finish sync group knowledge, elapsed "), std::string::npos);
}

TEST_F(SyncSteps, TheChangeCheckAsksOnlyForKnowledgeOrEmoticons) {
    SyncMarks marks;
    // Kind 2 is neither knowledge nor emoticons: no request is made and false comes back.
    EXPECT_FALSE(CheckSyncChanged(2, u"", u"", u"", marks));
    EXPECT_EQ(Server().CountRequests("/client/sync/check"), 0u);

    SetAnswers(Service(), Answers(2, 1, 1, "2024-06-01 00:00:00"));
    // Only the type-2 replies are dated after the given date, so changed[1] alone is set, and only
    // syncStartDate is written.
    ASSERT_TRUE(CheckSyncChanged(1, u"2024-05-01 00:00:00", u"2024-05-01 00:00:00", u"2024-05-01 00:00:00", marks));
    EXPECT_EQ(marks.changed, (std::array<bool, 3>{false, true, false}));
    EXPECT_FALSE(marks.syncStartDate.empty());
    EXPECT_TRUE(marks.emoticonStartDate.empty());
    const auto check = FieldsOf("/client/sync/check").at(0);
    EXPECT_EQ(check.at("flag"), "1");
    EXPECT_EQ(check.at("pri"), "2024-05-01 00:00:00");

    // The emoticon check's later time stands for the emoticons only.
    marks.syncStartDate = u"2024-05-02 00:00:00";
    // Kind 3 writes emoticonStartDate and leaves syncStartDate as it was.
    ASSERT_TRUE(CheckSyncChanged(3, u"", u"", u"", marks));
    EXPECT_EQ(marks.syncStartDate, u"2024-05-02 00:00:00");
    EXPECT_FALSE(marks.emoticonStartDate.empty());
}

// 101 emoticons at 50 a page need offsets 0, 50 and 100; unlike the reply pages, none carries
// startId.
TEST_F(SyncSteps, EmoticonPagesGoByOffsetWithoutAStartId) {
    Service().EditData([](json& data) {
        json rows = json::array();
        for (int id = 1; id <= 101; ++id) {
            rows.push_back({{"id", id},
                            {"title", "表情" + std::to_string(id)},
                            {"path", "emoticon/" + std::to_string(id) + ".png"},
                            {"parentId", 300},
                            {"type", 1},
                            {"updateDate", "2024-03-01 10:00:00"}});
        }
        // All rows sit in group 300, hence one group row stored.
        data["emoticons"] = rows;
    });
    SyncMarks marks;
    DirectSyncStore store;
    ASSERT_TRUE(SyncPublicEmoticon(u"", marks, store));
    const auto pages = FieldsOf("/client/emoticon/sync/image");
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[2].at("offset"), "100");
    EXPECT_EQ(pages[2].count("startId"), 0u);
    EXPECT_EQ(Count("T_Emoticon_Info"), 101);
    EXPECT_EQ(Count("T_Emoticon_Group"), 1);
}

TEST_F(SyncSteps, CloudListCountsCategoriesAndRowsAndDeletesFlaggedRows) {
    DirectSyncStore store;
    // With the flag false no request is made and the count is 0.
    EXPECT_EQ(SyncCloudList(u"", false, store), 0);
    EXPECT_EQ(Server().CountRequests("/client/cloud/sync"), 0u);

    // The count covers what was received; the sample gives 2 and stores one file row with
    // ServerType 0.
    ASSERT_EQ(SyncCloudList(u"", true, store), 2);
    EXPECT_EQ(Count("T_File_Info WHERE ServerType = 0"), 1);
    // Every cloud request carries a random= parameter in its query.
    EXPECT_NE(Server().Requests("/client/cloud/sync").at(0).query.find("random="), std::string::npos);

    // Only deleted rows: they go, nothing is stored, and every row received counts.
    Service().EditData([](json& data) {
        data["clouds"][0]["delFlag"] = 1;
        data["clouds"][0]["updateDate"] = "2030-01-01 00:00:00";
        data["cloudCategories"] = json::array();
    });
    // The only row is deleted and dated after the stored date, so it is received, counted as 1 and
    // removed.
    EXPECT_EQ(SyncCloudList(u"2029-01-01 00:00:00", true, store), 1);
    EXPECT_EQ(Count("T_File_Info WHERE ServerType = 0"), 0);
}

TEST_F(SyncSteps, NetworkEmoticonsComeBackForTheUiThreadToMerge) {
    std::vector<CateRow> groups;
    // Groups and emoticons of this scope come back in vectors only; nothing is written to the
    // database.
    ASSERT_TRUE(SyncEmoticonGroupList(groups));
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].id, 900);
    std::vector<EmoticonRow> emoticons;
    ASSERT_TRUE(SyncEmoticonList(900, emoticons));
    ASSERT_EQ(emoticons.size(), 1u);
    EXPECT_EQ(emoticons[0].title, "点赞");
    // parentId carries the group asked for.
    EXPECT_EQ(FieldsOf("/client/emoticon/sync/image").at(0).at("parentId"), "900");
    EXPECT_EQ(Count("T_Emoticon_Info"), 0); // memory only
}

TEST_F(SyncSteps, ElapsedTextAndExtraPages) {
    // ExtraPages gives the pages beyond the first, ceil(total / size) − 1 and never below 0: 1001
    // at 500 makes three pages, so 2 extra.
    EXPECT_EQ(ExtraPages(0, 50), 0);
    EXPECT_EQ(ExtraPages(50, 50), 0);
    EXPECT_EQ(ExtraPages(51, 50), 1);
    EXPECT_EQ(ExtraPages(1001, 500), 2);
    // Moving the harness clock 1250 ms gives the elapsed milliseconds appended to the prefix.
    const SYSTEMTIME now = GetLocalTime();
    Ui().Clock().AdvanceBy(1250);
    EXPECT_EQ(ElapsedText("x ", now), "x 1250ms");
}

} // namespace
