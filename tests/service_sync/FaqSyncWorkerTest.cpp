#include "SyncTestSupport.h"

#include "foundation/WindowMessages.h"
#include "service/FaqSyncWorker.h"

#include <future>

using namespace synctest;
using json = nlohmann::json;

namespace {

// Each test gets a fresh database from ServiceDbTest plus one result window; the worker lives in a
// member so TearDown can end a run that a test left going.
class FaqSync : public ServiceDbTest {
protected:
    // The window comes after the UI harness, which starts from no windows.
    void SetUp() override {
        ServiceDbTest::SetUp();
        m_windowHolder = std::make_unique<ResultWindow>();
    }
    void TearDown() override {
        // The worker is released before the window whose handle its request carries, and both
        // before the base class tears down the database it writes.
        m_worker.reset();
        m_windowHolder.reset();
        ServiceDbTest::TearDown();
    }

    // Every request targets this fixture's window and has the cloud step enabled; first and manual
    // pick which mode the worker runs in.
    FaqSyncRequest Request(bool first, bool manual) const {
        FaqSyncRequest request;
        request.window = Window().Handle();
        request.firstSync = first;
        request.manualSync = manual;
        request.cloudEnabled = true;
        return request;
    }

    // Runs a sync to its finishing message; the outcome it carried.
    FaqSyncOutcome Run(const FaqSyncRequest& request) {
        // Clearing matters when one test calls Run twice: otherwise Finished() would return the
        // previous run's message and the wait would end at once.
        Window().Clear();
        m_worker = std::make_unique<FaqSyncWorker>(request);
        m_worker->Start();
        // EXPECT rather than ASSERT, so a run that never finishes falls through to the "no
        // outcome" failure below and still returns a value.
        EXPECT_TRUE(RunUntil([&] { return Finished() != nullptr; }));
        m_worker.reset();
        const Delivered* finished = Finished();
        // A missing finishing message and a message without a FaqSyncOutcome payload both report a
        // failure and yield a default-constructed outcome.
        if (!finished || !finished->Value<FaqSyncOutcome>()) {
            ADD_FAILURE() << "no outcome";
            return {};
        }
        return *finished->Value<FaqSyncOutcome>();
    }

    // Returns the first finishing message of either kind, success or failure, or null while the
    // run is still going.
    const Delivered* Finished() const {
        for (const Delivered& item : Window().All()) {
            if (item.message == WM_THREADFINISH || item.message == WM_THREADFINISH_NG) {
                return &item;
            }
        }
        return nullptr;
    }

    // The label texts in the order shown, a text repeated at once counted once.
    std::vector<std::u16string> Labels() const {
        std::vector<std::u16string> labels;
        for (const Delivered& item : Window().Of(WM_SYNC_PROGRESS)) {
            const SyncProgress* progress = item.Value<SyncProgress>();
            if (progress && progress->label && (labels.empty() || labels.back() != *progress->label)) {
                labels.push_back(*progress->label);
            }
        }
        return labels;
    }

    // Ids come back as text in Id order, so two calls can be compared to show the reply set did
    // not change.
    std::vector<std::string> ReplyIds() { return View().Column("SELECT Id FROM T_Faq_Info ORDER BY Id"); }

    ResultWindow& Window() const { return *m_windowHolder; }

    std::unique_ptr<ResultWindow> m_windowHolder;
    std::unique_ptr<FaqSyncWorker> m_worker;
};

// A first, non-manual sync against the default service data: every kind is fetched from scratch
// and the UI outcome is fully filled.
TEST_F(FaqSync, AFirstSyncFetchesEveryKindAndShowsEachStep) {
    const FaqSyncOutcome outcome = Run(Request(true, false));
    ASSERT_TRUE(outcome.succeeded) << outcome.failedStep;
    EXPECT_EQ(Finished()->message, WM_THREADFINISH);

    // The public scope's replies arrive in two pages, so its label changes once mid-scope; each of
    // the other scopes fits in one page.
    const std::vector<std::u16string> expected = {
        u"正在同步公共知识库......",
        u"正在同步公共知识库，分类 2 / 2，话术 60 / 50......",
        u"正在同步公共知识库，分类 2 / 2，话术 60 / 60......",
        u"正在同步个人知识库......",
        u"正在同步个人知识库，分类 1 / 1，话术 1 / 1......",
        u"正在同步部门知识库......",
        u"正在同步部门知识库，分类 1 / 1，话术 1 / 1......",
        u"正在同步快捷回复......",
        u"正在同步话术发送快捷键......",
        u"正在同步快捷键......",
        u"正在同步发送统计......",
        u"正在同步短语......",
        u"正在同步云文档......",
        u"正在同步表情......",
        u"正在同步公共表情，分类 1 / 1，表情 1 / 1......",
        u"正在同步个人表情，分类 1 / 1，表情 1 / 1......",
        u"正在同步部门表情......",
        u"正在同步表情图......",
        u"同步完成，正在刷新画面......",
    };
    EXPECT_EQ(Labels(), expected);
    const SyncProgress* last = Window().Of(WM_SYNC_PROGRESS).back().Value<SyncProgress>();
    // The final update fills the bar: value equals maximum, both 1.
    EXPECT_EQ(last->maximum, 1);
    EXPECT_EQ(last->value, 1);

    // A first sync starts from the stored dates (here none) without a ping.
    EXPECT_EQ(Server().CountRequests("/client/ping"), 0u);
    // With no stored dates, every category request sends an empty lastChangeDate.
    for (const auto& fields : FieldsOf("/client/category/sync")) {
        EXPECT_EQ(fields.at("lastChangeDate"), "");
    }
    // 62 replies = 60 public + 1 personal + 1 department, and 4 categories = 2 + 1 + 1, matching
    // the counters in the labels above.
    EXPECT_EQ(Count("T_Faq_Info"), 62);
    EXPECT_EQ(Count("T_Cate_Info"), 4);
    EXPECT_EQ(Count("T_Emoticon_Info"), 2);
    EXPECT_EQ(Count("T_Phrase_Info"), 2);
    EXPECT_EQ(Count("T_File_Info WHERE ServerType = 0"), 1);
    EXPECT_EQ(View().Column("SELECT Id FROM T_Faq_Info WHERE QuickAnswer = 1 ORDER BY Id"),
              (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(View().One("SELECT SendCount FROM T_Faq_Info WHERE Id = 1"), "5");

    // What lives in memory travels in the outcome for the UI thread.
    EXPECT_FALSE(outcome.marks.syncStartDate.empty());
    // Index 0 is the public scope's last-change date taken from the service rows.
    EXPECT_EQ(outcome.marks.faqLastChange[0], u"2024-01-02 03:04:05");
    ASSERT_TRUE(outcome.hotkeys.has_value());
    EXPECT_EQ(outcome.hotkeys->size(), 1u);
    ASSERT_TRUE(outcome.networkGroups.has_value());
    EXPECT_EQ(outcome.networkGroups->at(0).id, 900);
    EXPECT_EQ(outcome.networkGroupId, 900);
    ASSERT_TRUE(outcome.networkEmoticons.has_value());
    EXPECT_EQ(outcome.networkEmoticons->size(), 1u);
    ASSERT_TRUE(outcome.phrases.has_value());
    EXPECT_EQ(outcome.phrases->size(), 2u);

    // ApplyFaqSyncOutcome copies the outcome into GlobalData on the UI side; clearing phrases
    // first shows the 2 phrases came from the outcome.
    GlobalData& data = GlobalData::GetInstance();
    data.phrases.clear();
    ApplyFaqSyncOutcome(outcome);
    EXPECT_EQ(data.phrases.size(), 2u);
    EXPECT_EQ(data.syncStartTime, outcome.marks.syncStartDate);
    EXPECT_NE(data.emoticonConf.FindGroup(900), nullptr);
}

// A manual sync after a first sync, with a local document that must survive the wipe of server
// data.
TEST_F(FaqSync, AManualSyncReplacesEverythingButKeepsLocalDocuments) {
    ASSERT_TRUE(Run(Request(true, false)).succeeded);
    ASSERT_EQ(Db().AddLocalFileGroup(u"本地", 0), 1);
    const int localGroups = Count("T_File_Group");
    const fs::path document = m_home / "合同.pdf";
    dbtest::WriteBytes(document, "pdf");
    DocumentInfo local = DocumentInfo::FromPath(FromFsPath(document), u"合同.pdf");
    // The document goes into the newest group, the local one just added.
    local.CategoryId = std::stoi(View().One("SELECT MAX(GroupId) FROM T_File_Group"));
    ASSERT_TRUE(Db().AddLocalFiles({local}));
    // Replies the service no longer holds are gone after a full sync; the dates are not sent.
    Service().EditData([](json& data) {
        json kept = json::array();
        for (const json& row : data["answers"]) {
            if (row.value("id", 0) != 60) {
                kept.push_back(row);
            }
        }
        data["answers"] = kept;
    });
    Server().ClearRequests();
    FaqSyncRequest request = Request(false, true);
    // Future dates that a manual sync must ignore; the loop further down checks they are sent
    // empty.
    request.dates.knowledge = {u"2030-01-01 00:00:00", u"2030-01-01 00:00:00", u"2030-01-01 00:00:00"};
    request.dates.cloud = u"2030-01-01 00:00:00";

    const FaqSyncOutcome outcome = Run(request);
    ASSERT_TRUE(outcome.succeeded) << outcome.failedStep;
    const std::vector<std::u16string> labels = Labels();
    ASSERT_GE(labels.size(), 3u);
    // Preparation comes first and clearing the local knowledge base comes second to last, after
    // all fetching, so a failed fetch leaves old rows in place.
    EXPECT_EQ(labels.front(), u"正在准备手动同步......");
    EXPECT_EQ(labels[labels.size() - 2], u"正在清空本地知识库......");
    EXPECT_EQ(labels.back(), u"同步完成，正在刷新画面......");
    // A manual sync skips the hotkey and emoticon image steps, and the quick reply step runs
    // exactly once.
    EXPECT_EQ(std::count(labels.begin(), labels.end(), u"正在同步话术发送快捷键......"), 0);
    EXPECT_EQ(std::count(labels.begin(), labels.end(), u"正在同步表情图......"), 0);
    EXPECT_EQ(std::count(labels.begin(), labels.end(), u"正在同步快捷回复......"), 1);

    EXPECT_EQ(Server().CountRequests("/client/ping"), 1u);
    EXPECT_EQ(Server().CountRequests("/client/answer/hotkey/sync"), 0u);
    for (const auto& fields : FieldsOf("/client/emoticon/sync/category")) {
        // No emoticon category request is made for type 0.
        EXPECT_NE(fields.at("type"), "0");
    }
    for (const char* path : {"/client/category/sync", "/client/cloud/sync"}) {
        for (const auto& fields : FieldsOf(path)) {
            EXPECT_EQ(fields.at("lastChangeDate"), "") << path;
        }
    }
    // 61 = the earlier 62 minus reply 60.
    EXPECT_EQ(Count("T_Faq_Info"), 61);
    EXPECT_EQ(Count("T_Faq_Info WHERE Id = 60"), 0);
    // The local document (ServerType 1000) and the local file groups are kept through the wipe.
    EXPECT_EQ(Count("T_File_Info WHERE ServerType = 1000"), 1);
    EXPECT_EQ(Count("T_File_Group"), localGroups);
    // Skipped steps leave their outcome fields empty, so applying this outcome does not overwrite
    // the UI's hotkeys or groups.
    EXPECT_FALSE(outcome.hotkeys.has_value());
    EXPECT_FALSE(outcome.networkGroups.has_value());
}

// A manual sync that fails at the emoticon image step after the reply pages were fetched must
// leave replies and phrases as they were.
TEST_F(FaqSync, AManualSyncThatFailsMidwayLeavesTheOldData) {
    ASSERT_TRUE(Run(Request(true, false)).succeeded);
    const std::vector<std::string> before = ReplyIds();
    Service().EditData([](json& data) {
        data["answers"] = Answers(1, 5000, 3);
        data["phrases"] = json::array({{{"id", 9}, {"phrase", "新短语"}}});
    });
    // Returns true to answer the type 2 emoticon image request with an error body; every other
    // request goes to the service unchanged.
    Server().SetInterceptor([](const standin::RecordedRequest& request, httplib::Response& response) {
        if (request.path == "/client/emoticon/sync/image" && request.Field("type") == "2") {
            response.set_content(R"({"code":0,"message":"服务繁忙"})", "application/json");
            return true;
        }
        return false;
    });

    const FaqSyncOutcome outcome = Run(Request(false, true));
    EXPECT_EQ(Finished()->message, WM_THREADFINISH_NG);
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.failedStep, "emoticon");
    // An empty start date and no phrases keep ApplyFaqSyncOutcome from moving stored dates or the
    // in-memory list.
    EXPECT_TRUE(outcome.marks.syncStartDate.empty());
    EXPECT_FALSE(outcome.phrases.has_value());
    // Reply pages were requested, yet the ids below match those from before, so fetched rows were
    // not committed.
    EXPECT_GT(Server().CountRequests("/client/answer/sync"), 0u);
    EXPECT_EQ(ReplyIds(), before);
    EXPECT_EQ(View().One("SELECT Phrase FROM T_Phrase_Info ORDER BY Id LIMIT 1"), "您好");
    EXPECT_EQ(Count("T_Emoticon_Info"), 2);
    EXPECT_NE(Log().find("(Sync Wnd) POST MSG : WM_THREADFINISH_NG (emoticon)(TO Self)"), std::string::npos);
}

// Checks that the start date in the outcome lies between the first scope's watermark and the first
// stamp given to any later scope, in both first and manual modes.
TEST_F(FaqSync, AFirstOrManualSyncKeepsTheStampOfItsFirstScopeForEveryScope) {
    // Each later scope's categories are stamped later, as on a service where time passes between
    // the replies: the first scope's stamp is the only one that comes before every row the run reads.
    struct Stamps {
        std::mutex lock;
        std::string first;  // no later than the first scope's stamp
        std::string second; // later than it: what the second scope's stamp is no earlier than
    };
    const auto stamps = std::make_shared<Stamps>();
    Server().SetInterceptor([stamps](const standin::RecordedRequest& request, httplib::Response&) {
        if (request.path != "/client/category/sync" && request.path != "/client/category/sync/group") {
            return false;
        }
        std::lock_guard lock(stamps->lock);
        // Type 1 category requests record the service watermark; other scopes take a new update
        // date, and only the earliest of those is kept.
        if (request.Field("type") == "1") {
            stamps->first = Service().Watermark();
        } else {
            const std::string later = Service().NextUpdateDate();
            if (stamps->second.empty()) {
                stamps->second = later;
            }
        }
        return false;
    });
    for (const bool manual : {false, true}) {
        SCOPED_TRACE(manual ? "manual sync" : "first sync");
        {
            std::lock_guard lock(stamps->lock);
            stamps->first.clear();
            stamps->second.clear();
        }
        GlobalData& data = GlobalData::GetInstance();
        // Resets the sync time between the two runs so the first run's stamp cannot leak into the
        // second.
        data.InitSyncTime();
        const FaqSyncOutcome outcome = Run(Request(!manual, manual));
        ASSERT_TRUE(outcome.succeeded) << outcome.failedStep;
        std::lock_guard lock(stamps->lock);
        ASSERT_FALSE(stamps->first.empty());
        ASSERT_FALSE(stamps->second.empty());
        const std::string kept = Utf16ToUtf8(outcome.marks.syncStartDate);
        // kept must be no earlier than the first scope's watermark and earlier than any later
        // scope's stamp.
        EXPECT_GE(kept, stamps->first);
        EXPECT_LT(kept, stamps->second);

        // The stamp every scope's stored date moves to.
        ApplyFaqSyncOutcome(outcome);
        // UpdateSyncTime writes the applied start date into all three stored scope dates, checked
        // just below.
        data.UpdateSyncTime();
        const SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
        for (const std::u16string* stored :
             {&setting.publicupdatedate, &setting.privateupdatedate, &setting.groupupdatedate}) {
            EXPECT_EQ(Utf16ToUtf8(*stored), kept);
        }
        data.InitSyncTime();
    }
}

// Send counts for 1001 replies are fetched by offset in pages of 500: offsets 0, 500 and 1000 give
// pages of 500, 500 and 1.
TEST_F(FaqSync, SendStatisticsComeInPagesOf500ByOffset) {
    constexpr int kReplies = 1001;
    SetAnswers(Service(), Answers(1, 1, kReplies));
    Service().EditData([](json& data) {
        json counts = json::array();
        for (int id = 1; id <= kReplies; ++id) {
            counts.push_back({{"answerId", id}, {"clickNum", id}, {"lastClickDate", "2024-03-01 10:00:00"}});
        }
        data["clickNums"] = counts;
    });
    ASSERT_TRUE(Run(Request(true, false)).succeeded);

    const auto pages = FieldsOf("/client/clickNum/sync");
    ASSERT_EQ(pages.size(), 3u);
    const std::vector<std::string> offsets = {"0", "500", "1000"};
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].at("offset"), offsets[i]);
        EXPECT_EQ(pages[i].at("pageSize"), "500");
    }
    // Every reply got its own count, none twice and none skipped at a page border.
    EXPECT_EQ(Count("T_Faq_Info WHERE SendCount = Id"), kReplies);
    const std::vector<std::u16string> labels = Labels();
    EXPECT_NE(std::find(labels.begin(), labels.end(), u"正在同步发送统计，1001 / 1001......"), labels.end());
}

TEST_F(FaqSync, AManualSyncWhoseServiceIsOfflineChangesNothing) {
    // The ping fails with 503, so the manual sync stops before any other request.
    Server().SetFault("/client/ping", standin::Fault::Status(503));
    const FaqSyncOutcome outcome = Run(Request(false, true));
    EXPECT_EQ(outcome.failedStep, "manual sync fail, server offline");
    EXPECT_EQ(Labels(), (std::vector<std::u16string>{u"正在准备手动同步......"}));
    // The failed ping is the only request the service sees.
    EXPECT_EQ(Server().Requests().size(), 1u);
}

// While the worker is blocked on the second reply page (offset 50), the test thread must reach the
// database without waiting on the worker.
TEST_F(FaqSync, TheUiThreadReachesTheDatabaseWhileASyncWaitsForAPage) {
    SetAnswers(Service(), Answers(1, 1, 120));
    std::promise<void> arrived;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    Server().SetInterceptor([&](const standin::RecordedRequest& request, httplib::Response&) {
        if (request.path == "/client/answer/sync" && request.Field("offset") == "50") {
            arrived.set_value();
            // Bounded, so a sync that held the database would fail the test instead of hanging it.
            released.wait_for(std::chrono::seconds(20));
        }
        return false;
    });
    m_worker = std::make_unique<FaqSyncWorker>(Request(true, false));
    m_worker->Start();
    // Waits until the interceptor holds the second page request.
    arrived.get_future().wait();

    // The first page is stored and the worker now waits for the second: the database is free.
    const auto start = std::chrono::steady_clock::now();
    // Both calls must finish under 100 ms; if the worker held the database during the request they
    // would block until the interceptor's 20 s bound.
    Db().IncSendCountById(1, "T_Faq_Info");
    const std::u16string newest = Db().GetMaxUpdateDate(1, "T_Faq_Info");
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Releasing before the checks lets the worker go on even if an expectation below fails.
    release.set_value();
    EXPECT_LT(elapsed, std::chrono::milliseconds(100));
    EXPECT_FALSE(newest.empty());

    ASSERT_TRUE(RunUntil([&] { return Finished() != nullptr; }));
    EXPECT_EQ(Finished()->message, WM_THREADFINISH);
    EXPECT_EQ(View().One("SELECT SendCount FROM T_Faq_Info WHERE Id = 1"), "5"); // the statistics came after
}

TEST_F(FaqSync, AStoppedWorkerEndsWithoutWaitingForTheService) {
    std::promise<void> arrived;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> heldToTheEnd{false};
    Server().SetInterceptor([&](const standin::RecordedRequest& request, httplib::Response&) {
        if (request.path == "/client/category/sync") {
            arrived.set_value();
            // heldToTheEnd turns true only when the wait runs out its 20 s, meaning the reset
            // below did not return until then.
            heldToTheEnd = released.wait_for(std::chrono::seconds(20)) == std::future_status::timeout;
        }
        return false;
    });
    m_worker = std::make_unique<FaqSyncWorker>(Request(true, false));
    m_worker->Start();
    arrived.get_future().wait();
    // If resetting the worker waited for the blocked request, the interceptor would time out first
    // and heldToTheEnd would be true.
    m_worker.reset(); // stops the run: the request under way is abandoned
    EXPECT_FALSE(heldToTheEnd.load());
    release.set_value();
    // The failure message is posted to the window's queue; pumping delivers it so Finished() can
    // see it.
    Ui().PumpUntilIdle();
    ASSERT_NE(Finished(), nullptr);
    EXPECT_EQ(Finished()->message, WM_THREADFINISH_NG);
    // No categories were stored, since the run stopped on its first category request.
    EXPECT_EQ(Count("T_Cate_Info"), 0);
}

} // namespace
