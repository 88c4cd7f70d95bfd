// The periodic sync of the knowledge-base window and the manual sync through the sync window,
// against the stand-in with an account database: one run at a time, a wish made while a run is
// young, results of runs given up dropped, the manual sync waiting for a periodic run.

#include "SyncTestSupport.h"

#include "data/ConfigManager.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/ModelRecords.h"
#include "foundation/SkinArchive.h"
#include "foundation/UiTexts.h"
#include "kbwindow/FaqSortMessages.h"
#include "kbwindow/FaqSortWnd.h"
#include "kbwindow/ObserverBus.h"
#include "platform/dui/PaintManagerUI.h"
#include "service/SyncGate.h"
#include "service/TaskManager.h"
#include "shell/SessionEnd.h"
#include "shell/SyncFaqInfoWnd.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>

namespace {

using namespace synctest;
using json = nlohmann::json;

constexpr const char* kCheckPath = "/client/sync/check";

// Counts the broadcasts that reach the bus.
class BroadcastCounter : public FaqReceiver {
public:
    int Receive(FaqCateParam param) override {
        if (param.key == TREE_SYNC_PERIOD) {
            ++count;
        }
        return 0;
    }
    int count = 0;
};

class PeriodSyncTest : public ServiceDbTest {
protected:
    void SetUp() override {
        ServiceDbTest::SetUp();
        fs::create_directories(m_home / "logs");
        Logger::GetInstance().SetLogsFolder(m_home / "logs");
        ASSERT_TRUE(OpenSkinArchive(u"" PARLAVOX_SKIN_ARCHIVE));
        SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
        setting.cateMode = 1;
        setting.winMode = 1;
        setting.firstRunAtStart = false;
        GlobalData& data = GlobalData::GetInstance();
        data.periodicSyncRunning = false;
        data.importRunning = false;
        FaqSortServices services;
        services.runSyncWindow = &RunSyncWindow;
        services.startImageDownload = [this] {
            if (m_fetchPictures) {
                TaskManager::GetInstance().StartDownloadImageThread();
            }
        };
        m_window = CreateFaqSortWnd(std::move(services));
        ASSERT_NE(m_window, nullptr);
        GetFaqObserver().AddReceiver(&m_broadcasts);
    }

    void TearDown() override {
        Release();
        GetFaqObserver().RemoveReceiver(&m_broadcasts);
        if (m_window && IsWindow(m_window->GetHWND())) {
            DestroyWindow(m_window->GetHWND());
        }
        Ui().PumpUntilIdle();
        GlobalData& data = GlobalData::GetInstance();
        data.periodicSyncRunning = false;
        data.awaitingSync = false;
        data.faqConf.Clear();
        ConfigManager::GetInstance().ResetForTest();
        CPaintManagerUI::ClearResourceZip();
        ServiceDbTest::TearDown();
        if (m_fetchPictures) {
            // The image pass has ended with the task manager; what it noted and was served goes.
            data.downloadedImages.Clear();
            data.missingFiles.Clear();
            std::error_code ec;
            fs::remove_all(ServedPictures(), ec);
        }
    }

    static fs::path ServedPictures() { return StandinEnvironment::Get().Folder() / "data" / "files" / "faqdata"; }

    // The next count requests of the path (the change check unless said) wait at the stand-in
    // until Release.
    void HoldChecks(int count, std::string path = kCheckPath) {
        HoldRequests([path](const standin::RecordedRequest& request) { return request.path == path; }, count);
    }
    // The change checks of the knowledge (flag 1) the stand-in received.
    size_t KnowledgeChecks() const {
        size_t count = 0;
        for (const standin::RecordedRequest& request : Server().Requests(kCheckPath)) {
            count += request.Field("flag") == "1" ? 1 : 0;
        }
        return count;
    }

    void Post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        PostMessage(m_window->GetHWND(), message, wParam, lParam);
        Ui().PumpUntilIdle();
    }
    PeriodSyncDriver& Driver() { return m_window->PeriodSync(); }
    bool SyncOver() {
        return !GlobalData::GetInstance().periodicSyncRunning && !Driver().Registered() &&
               !SyncGate::GetInstance().Busy();
    }

    CFaqSortWnd* m_window = nullptr;
    BroadcastCounter m_broadcasts;
    // The image pass runs only where a test asks for it.
    bool m_fetchPictures = false;
};

TEST_F(PeriodSyncTest, TwoRequestsTenSecondsApartStartOneSyncAndTheSecondBecomesTheNext) {
    HoldChecks(1);
    Post(WM_PERIOD_SYNC);
    ASSERT_TRUE(RunUntil([&] { return Held() == 1; }));
    EXPECT_TRUE(GlobalData::GetInstance().periodicSyncRunning);
    EXPECT_FALSE(Driver().Wanted());

    Ui().AdvanceBy(10'000);
    Post(WM_PERIOD_SYNC);
    // Younger than 30 s: waited for; the request is kept as the wish.
    EXPECT_EQ(Driver().CurrentRun(), 1u);
    EXPECT_TRUE(Driver().Wanted());
    EXPECT_EQ(Driver().ThreadCount(), 1u);
    EXPECT_EQ(KnowledgeChecks(), 1u);

    Release();
    ASSERT_TRUE(RunUntil([&] { return Driver().LastRun() == 2 && SyncOver(); }));
    // The first run brought the sample knowledge base: views rebuilt once, then the wish ran and
    // found nothing new (no broadcast, the sync is over).
    EXPECT_EQ(KnowledgeChecks(), 2u);
    EXPECT_EQ(m_broadcasts.count, 1);
    EXPECT_FALSE(Driver().Wanted());
    EXPECT_FALSE(GlobalData::GetInstance().faqConf.replyMap.empty());
    EXPECT_FALSE(ConfigManager::GetInstance().GetSystemSetting().publicupdatedate.empty());
}

TEST_F(PeriodSyncTest, ARunGivenUpAfterThirtySecondsIsStoppedAndItsResultDropped) {
    HoldChecks(1);
    Post(WM_PERIOD_SYNC);
    ASSERT_TRUE(RunUntil([&] { return Held() == 1; }));

    Ui().AdvanceBy(30'000);
    Post(WM_PERIOD_SYNC);
    EXPECT_EQ(Driver().CurrentRun(), 2u);
    ASSERT_TRUE(RunUntil([&] { return SyncOver(); }));
    // The first run was stopped (its request aborted); its failure changed nothing. The second
    // run took in the knowledge base.
    EXPECT_EQ(m_broadcasts.count, 1);
    EXPECT_EQ(Driver().LastRun(), 2u);
    std::ifstream logFile(m_home / "logs" / "log.log");
    const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("period sync result of run #1 dropped"), std::string::npos);
    EXPECT_FALSE(GlobalData::GetInstance().faqConf.replyMap.empty());

    // A result of an earlier run that arrives late changes nothing either.
    PeriodSyncResult late;
    late.run = 1;
    late.succeeded = true;
    late.newData = true;
    PostMessage(m_window->GetHWND(), WM_PERIOD_SYNC_OK, 0, 0, MakeMessageData(late));
    Ui().PumpUntilIdle();
    EXPECT_EQ(m_broadcasts.count, 1);
    EXPECT_FALSE(GlobalData::GetInstance().periodicSyncRunning);
}

TEST_F(PeriodSyncTest, NothingStartsWhileLoggedOutOrWhileASyncWindowOrAnImportIsOpen) {
    GlobalData& data = GlobalData::GetInstance();
    data.loggedIn = false;
    Post(WM_PERIOD_SYNC);
    EXPECT_FALSE(Driver().Wanted());

    data.loggedIn = true;
    data.importRunning = true;
    Post(WM_PERIOD_SYNC);
    data.importRunning = false;
    {
        RecordingWindow syncWindow(WindowClassNameOf(u"CSyncFaqInfoWnd"));
        Post(WM_PERIOD_SYNC);
    }
    EXPECT_TRUE(Driver().Wanted());
    EXPECT_FALSE(Driver().Registered());
    EXPECT_EQ(Server().CountRequests(kCheckPath), 0u);
}

TEST_F(PeriodSyncTest, AManualSyncWaitsForARunningPeriodicOne) {
    HoldChecks(1);
    Post(WM_PERIOD_SYNC);
    ASSERT_TRUE(RunUntil([&] { return Held() == 1; }));

    // While the manual sync's window is open and the periodic run still holds the gate, the
    // manual run has not reached the service; then the periodic run is let go.
    std::optional<size_t> pingsWhileHeld;
    bool gateBusyWhileHeld = false;
    RecordingWindow watcher(u"parlavox_TestWatcher", {}, [&](HWND hwnd, UINT message, WPARAM, LPARAM) {
        if (message == WM_TIMER && FindWindow(WindowClassNameOf(u"CSyncFaqInfoWnd"))) {
            pingsWhileHeld = Server().CountRequests("/client/ping");
            gateBusyWhileHeld = SyncGate::GetInstance().Busy();
            KillTimer(hwnd, 1);
            Release();
        }
        return std::optional<LRESULT>();
    });
    SetTimer(watcher.Handle(), 1, 10);
    Post(WM_COMMAND, MENU_MANUAL_SYNC);
    ASSERT_TRUE(RunUntil([&] { return !Ui().MessageBoxes().Requests().empty(); }));

    ASSERT_TRUE(pingsWhileHeld.has_value());
    EXPECT_EQ(*pingsWhileHeld, 0u);
    EXPECT_TRUE(gateBusyWhileHeld);
    // Every request of the periodic run came before the manual run's first.
    const std::vector<standin::RecordedRequest> all = Server().Requests();
    size_t ping = all.size();
    size_t lastCheck = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].path == "/client/ping" && ping == all.size()) {
            ping = i;
        }
        if (all[i].path == kCheckPath) {
            lastCheck = i;
        }
    }
    ASSERT_LT(ping, all.size());
    EXPECT_LT(lastCheck, ping);
    EXPECT_EQ(Ui().MessageBoxes().Requests().back().text, u"知识库同步完成。");
    // The manual sync's end is announced once; the periodic run, closed by it, is dropped.
    ASSERT_TRUE(RunUntil([&] { return SyncOver(); }));
    EXPECT_EQ(m_broadcasts.count, 1);
    EXPECT_FALSE(GlobalData::GetInstance().manualSyncRunning);
}

// What an agent changes on the service while a run is between two of its requests: reply 1 edited,
// reply 9001 and cloud document 2 added, each dated after every date the stand-in gave out.
void ChangeTheServiceMidRun(standin::StandinService& service) {
    const std::string date = service.NextUpdateDate();
    service.EditData([&](json& data) {
        for (json& row : data["answers"]) {
            if (row["id"] == 1) {
                row["question"] = "改过的问题";
                row["updateDate"] = date;
            }
        }
        json added = data["answers"][0];
        added["id"] = 9001;
        added["question"] = "新加的问题";
        added["updateDate"] = date;
        data["answers"].push_back(added);
        json document = data["clouds"][0];
        document["id"] = 2;
        document["mediaId"] = 502;
        document["objectName"] = "cloud/added.pdf";
        document["updateDate"] = date;
        data["clouds"].push_back(document);
    });
}

TEST_F(PeriodSyncTest, ChangesMadeWhileARunReadsComeWithTheNextRun) {
    struct Case {
        std::string name;
        bool firstSync;   // else a periodic run
        std::string when; // the request at which the service changes
        std::string field, value;
    };
    // The periodic run changes after its answers and cloud steps, at the emoticon check; the first
    // sync after the public answer pages, at the private categories.
    const std::vector<Case> cases = {{"periodic", false, kCheckPath, "flag", "3"},
                                     {"first sync", true, "/client/category/sync", "type", "2"}};
    GlobalData& data = GlobalData::GetInstance();
    data.loginUser.loginInfo.cloudFlag = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Service().ResetData();
        Db().ExecuteSql("DELETE FROM T_Faq_Info");
        Db().ExecuteSql("DELETE FROM T_File_Info");
        ConfigManager::GetInstance().ClearUpdateDates();
        auto changed = std::make_shared<std::atomic<bool>>(false);
        Server().SetInterceptor([this, c, changed](const standin::RecordedRequest& request, httplib::Response&) {
            if (request.path == c.when && request.Field(c.field) == c.value && !changed->exchange(true)) {
                ChangeTheServiceMidRun(Service());
            }
            return false;
        });
        if (c.firstSync) {
            data.firstSyncRunning = true;
            EXPECT_EQ(RunSyncWindow(nullptr).result, 1);
            data.firstSyncRunning = false;
        } else {
            Post(WM_PERIOD_SYNC);
            ASSERT_TRUE(RunUntil([&] { return Driver().LastRun() >= 1 && SyncOver(); }));
        }
        ASSERT_TRUE(changed->load());
        // The run itself may or may not have seen the change; the next one must bring it.
        const uint64_t runs = Driver().LastRun();
        Post(WM_PERIOD_SYNC);
        ASSERT_TRUE(RunUntil([&] { return Driver().LastRun() == runs + 1 && SyncOver(); }));
        EXPECT_EQ(View().One("SELECT Question FROM T_Faq_Info WHERE Id = 1"), "改过的问题");
        EXPECT_EQ(Count("T_Faq_Info WHERE Id = 9001"), 1);
        EXPECT_EQ(Count("T_File_Info WHERE ServerType = 0 AND ServerId = 502"), 1);
    }
    data.loginUser.loginInfo.cloudFlag = false;
}

TEST_F(PeriodSyncTest, TheFirstSyncWindowTakesInASuccessfulRunAndNothingOfAFailedOne) {
    struct Case {
        std::string name;
        bool fail;
    };
    for (const Case& c : std::vector<Case>{{"success", false}, {"a failed page", true}}) {
        SCOPED_TRACE(c.name);
        GlobalData& data = GlobalData::GetInstance();
        data.faqConf.Clear();
        SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
        setting.publicupdatedate.clear();
        if (c.fail) {
            Server().SetFault("/client/answer/sync", standin::Fault::Status(500));
        }
        data.firstSyncRunning = true;
        const SyncWindowOutcome outcome = RunSyncWindow(nullptr);
        data.firstSyncRunning = false;
        Server().ClearFaults();
        // The window closes itself either way; its result tells the two apart.
        EXPECT_EQ(outcome.modalCode, 1);
        EXPECT_EQ(outcome.result, c.fail ? 0 : 1);
        EXPECT_EQ(setting.publicupdatedate.empty(), c.fail);
        EXPECT_EQ(data.faqConf.replyMap.empty(), c.fail);
        EXPECT_FALSE(FindWindow(WindowClassNameOf(u"CSyncFaqInfoWnd")));
    }
}

TEST_F(PeriodSyncTest, ASyncWindowClosedAtTheEndOfTheProgramStopsItsRunAndTakesNothingIn) {
    HoldChecks(1, "/client/category/sync");
    RecordingWindow closer(u"parlavox_TestCloser", {}, [&](HWND hwnd, UINT message, WPARAM, LPARAM) {
        if (message == WM_TIMER && Held() == 1) {
            KillTimer(hwnd, 1);
            // What the exit and the session end do.
            CloseAllProgramWindows();
        }
        return std::optional<LRESULT>();
    });
    SetTimer(closer.Handle(), 1, 10);
    GlobalData::GetInstance().firstSyncRunning = true;
    const SyncWindowOutcome outcome = RunSyncWindow(nullptr);
    GlobalData::GetInstance().firstSyncRunning = false;
    EXPECT_EQ(outcome.modalCode, 0);
    EXPECT_EQ(outcome.result, 0);
    // The worker was stopped and waited for: nobody holds the gate, nothing was stored.
    EXPECT_FALSE(SyncGate::GetInstance().Busy());
    EXPECT_TRUE(ConfigManager::GetInstance().GetSystemSetting().publicupdatedate.empty());
    EXPECT_TRUE(GlobalData::GetInstance().faqConf.replyMap.empty());
}

TEST_F(PeriodSyncTest, AManualSyncWindowClosedBeforeItsEndLeavesNoSyncUnderWay) {
    // Alt+F4 (the window manager's close) reaches the window as a close request, as its system menu's
    // close does.
    struct Case {
        std::string name;
        UINT message;
        WPARAM wParam;
    };
    const std::vector<Case> cases = {{"close request", WM_CLOSE, 0}, {"system menu", WM_SYSCOMMAND, SC_CLOSE}};
    GlobalData& data = GlobalData::GetInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int held = Held();
        HoldChecks(1, "/client/category/sync");
        RecordingWindow closer(u"parlavox_TestCloser", {}, [&](HWND hwnd, UINT message, WPARAM, LPARAM) {
            const HWND sync = FindWindow(WindowClassNameOf(u"CSyncFaqInfoWnd"));
            if (message == WM_TIMER && sync && Held() > held) {
                KillTimer(hwnd, 1);
                SendMessage(sync, c.message, c.wParam, 0);
            }
            return std::optional<LRESULT>();
        });
        SetTimer(closer.Handle(), 1, 10);
        Post(WM_COMMAND, MENU_MANUAL_SYNC);
        ASSERT_TRUE(RunUntil([] { return !FindWindow(WindowClassNameOf(u"CSyncFaqInfoWnd")); }));
        Release();
        EXPECT_FALSE(data.manualSyncRunning);
        EXPECT_FALSE(data.periodicSyncRunning);
        // The follow check works again at once, not after some later sync.
        EXPECT_FALSE(data.awaitingSync);
        EXPECT_TRUE(Ui().MessageBoxes().Requests().empty());
    }
    // The stopped runs took nothing in.
    EXPECT_TRUE(ConfigManager::GetInstance().GetSystemSetting().publicupdatedate.empty());
    EXPECT_TRUE(GlobalData::GetInstance().faqConf.replyMap.empty());
}

TEST_F(PeriodSyncTest, PicturesOfTheRepliesASyncBroughtAreFetchedWithItsRebuild) {
    // Reply 101 of the stand-in shows faqdata/images/hello.png; no image timer runs here.
    const fs::path served = ServedPictures() / "images" / "hello.png";
    fs::create_directories(served.parent_path());
    dbtest::WriteBytes(served, "picture");
    m_fetchPictures = true;
    Post(WM_PERIOD_SYNC);
    ASSERT_TRUE(RunUntil([&] { return Driver().LastRun() == 1 && SyncOver(); }));
    ASSERT_TRUE(RunUntil([] { return !TaskManager::GetInstance().DownloadImageThreadRunning(); }));
    TaskManager::GetInstance().WaitTransfers();

    // The pass fetches the emoticons' pictures too; the reply's is fetched once.
    std::vector<std::string> fetched;
    for (const standin::RecordedRequest& request : Server().Requests("/client/answer/image")) {
        fetched.push_back(request.QueryParam("url"));
    }
    EXPECT_EQ(std::count(fetched.begin(), fetched.end(), "faqdata/images/hello.png"), 1)
        << ::testing::PrintToString(fetched);
    EXPECT_TRUE(FileNotEmpty(GetLocalImagePath(u"faqdata/images/hello.png")));
}

TEST_F(PeriodSyncTest, AManualSyncWindowClosedBeforeItsEndStartsThePictureDownloadItStoppedAgain) {
    // The knowledge base is in; reply 101's picture faqdata/images/hello.png is not fetched yet.
    Post(WM_PERIOD_SYNC);
    ASSERT_TRUE(RunUntil([&] { return Driver().LastRun() == 1 && SyncOver(); }));
    const fs::path served = ServedPictures() / "images" / "hello.png";
    fs::create_directories(served.parent_path());
    dbtest::WriteBytes(served, "picture");
    m_fetchPictures = true;

    // The main window's timer has started the picture download, which waits for the picture when the
    // agent starts the manual sync; the agent closes the sync window before its end.
    HoldRequests([](const standin::RecordedRequest& request) {
        return request.path == "/client/answer/image" || request.path == "/client/category/sync";
    });
    ASSERT_TRUE(TaskManager::GetInstance().StartDownloadImageThread());
    ASSERT_TRUE(RunUntil([&] { return Held() == 1; }));
    RecordingWindow closer(u"parlavox_TestCloser", {}, [&](HWND hwnd, UINT message, WPARAM, LPARAM) {
        const HWND sync = FindWindow(WindowClassNameOf(u"CSyncFaqInfoWnd"));
        if (message == WM_TIMER && sync && Held() == 2) {
            KillTimer(hwnd, 1);
            SendMessage(sync, WM_CLOSE, 0, 0);
        }
        return std::optional<LRESULT>();
    });
    SetTimer(closer.Handle(), 1, 10);
    Post(WM_COMMAND, MENU_MANUAL_SYNC);
    ASSERT_TRUE(RunUntil([] { return !FindWindow(WindowClassNameOf(u"CSyncFaqInfoWnd")); }));
    Release();

    // The download runs again at once, not at the timer's next turn five minutes later.
    ASSERT_TRUE(RunUntil([] { return !TaskManager::GetInstance().DownloadImageThreadRunning(); }));
    TaskManager::GetInstance().WaitTransfers();
    EXPECT_TRUE(FileNotEmpty(GetLocalImagePath(u"faqdata/images/hello.png")));
    // Asked for by the stopped pass and by the new one.
    std::vector<std::string> fetched;
    for (const standin::RecordedRequest& request : Server().Requests("/client/answer/image")) {
        fetched.push_back(request.QueryParam("url"));
    }
    EXPECT_EQ(std::count(fetched.begin(), fetched.end(), "faqdata/images/hello.png"), 2)
        << ::testing::PrintToString(fetched);
}

} // namespace
