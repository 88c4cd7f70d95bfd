// The download window against the stand-in: documents fetched with a summary of the outcome, a
// refused download's row, and a close during a held download that stops the transfers and joins
// every thread at once.

#include "DocumentTestSupport.h"

#include "kbwindow/FaqSortMessages.h"
#include "media/dialogs/ProgressWnd.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/ProgressUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/testing/UiTestHarness.h"

namespace {

using namespace doctest;

// m_window and m_hwnd belong to the open download window. A test sets m_window to nullptr once the
// window has closed itself, because the object goes with it.
class ProgressWndTest : public DocumentServiceTest {
protected:
    void TearDown() override {
        // Release lets any held answers go before the window is destroyed, so workers blocked on
        // them can end.
        Release();
        // The window object goes with its window; only the handle tells whether it still lives.
        if (IsWindow(m_hwnd)) {
            DestroyWindow(m_hwnd);
        }
        DocumentServiceTest::TearDown();
    }
    void SetUp() override {
        DocumentServiceTest::SetUp();
        m_faq = std::make_unique<RecordingWindow>(u"parlavox_FaqListWnd");
    }
    CProgressWnd* Open(std::vector<int> ids) {
        // The tip text and the owner to notify are passed with the ids; only ids found in the
        // cache get a row.
        m_window = WindowImplBase::New<CProgressWnd>(std::move(ids), u"该云文档尚未下载，请先下载云文档，再发送云文档",
                                                     m_faq->Handle());
        m_hwnd = m_window->Create(nullptr, kTitleProgress, UI_WNDSTYLE_DIALOG, 0);
        EXPECT_TRUE(m_hwnd);
        Ui().PumpUntilIdle();
        return m_window;
    }
    // Holds the answers of the path's requests marked "held" until Release.
    void Hold(const std::string& path) {
        // Only requests to this path whose query contains "held" are kept waiting; others are
        // answered at once.
        HoldRequests([path](const standin::RecordedRequest& request) {
            return request.path == path && request.query.find("held") != std::string::npos;
        });
    }

    CProgressWnd* m_window = nullptr;
    HWND m_hwnd = nullptr;
    std::unique_ptr<RecordingWindow> m_faq;
};

TEST_F(ProgressWndTest, DownloadsEachDocumentAndSumsUpTheOutcome) {
    AddCloudDocument(501, "说明书", "cloud/manual.pdf", "manual");
    AddCloudDocument(502, "报价单", "cloud/price.pdf", "price");
    // With no content no object is written, so this row's download fails.
    AddCloudDocument(503, "丢失", "cloud/lost.pdf", ""); // the stand-in answers 404
    CProgressWnd* window = Open({501, 999, 502, 503});
    ASSERT_EQ(window->GetList()->GetCount(), 3) << "an unknown id gets no row";
    window->OnDownload();
    // The test waits until GetState reports 2, the state in which the tip shows the summary.
    ASSERT_TRUE(RunUntil([&] { return window->GetState() == 2; }));
    EXPECT_EQ(window->GetTipText(), u"云文档下载完成（下载成功 2，下载失败 1）");
    const DocumentInfo* manual = GlobalData::GetInstance().documentConf.FindCloudDocument(501);
    EXPECT_EQ(dbtest::ReadBytes(ToFsPath(manual->AbsolutePath)), "manual");
    // Row 2 belongs to 503, so rows follow the order of the known ids, with 999 skipped.
    CProgressListItemUI* lost = window->GetRow(2);
    EXPECT_EQ(lost->serverId, 503);
    EXPECT_EQ(lost->progressBar->GetBkColor(), 0xFFFA5151u);
    EXPECT_EQ(window->GetRow(0)->progressBar->GetValue(), 100);
    // One worker per row is still counted after every download has ended.
    EXPECT_EQ(window->RunningThreads(), 3u);

    // The button now closes and tells the knowledge-base window.
    EXPECT_EQ(window->GetPaintManager().FindControl<CButtonUI>(u"download_btn")->GetText(), u"关闭");
    // The second click on the same button closes the window and posts WM_CLOUD_FILE_DOWNLOADED
    // once.
    window->OnDownload();
    Ui().PumpUntilIdle();
    EXPECT_EQ(m_faq->Count(WM_CLOUD_FILE_DOWNLOADED), 1u);
    EXPECT_FALSE(IsWindow(m_hwnd));
    m_window = nullptr;
}

// A refusal's body is no part of the file, whether the service or its storage sends it, and whatever
// redirects lead there: the row's bar stays empty and turns red, so the row never looks finished.
TEST_F(ProgressWndTest, ARefusedDownloadLeavesItsRowRedAndEmpty) {
    AddCloudDocument(501, "说明书", "cloud/manual.pdf", "manual");
    // Redirects to this link make the download come from the storage path instead of the service.
    const std::string storageLink = Service().StorageFileUrl("files/cloud/manual.pdf");
    const std::string expired = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                                "<Error><Code>AccessDenied</Code><Message>Request has expired.</Message></Error>";
    using standin::Fault;
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, Fault>> faults; // path, answer
        const char* refusedAt;
    };
    const std::vector<Case> cases = {
        {"the service refuses with 401 and a body", {{"/client/cloud", Fault::Status(401)}}, "/client/cloud"},
        {"the service refuses with 403 and a body", {{"/client/cloud", Fault::Status(403)}}, "/client/cloud"},
        {"the storage refuses an expired link with 403 and an XML body",
         {{"/client/cloud", Fault::Redirect(storageLink)},
          {standin::kStorageFilePath, Fault::Status(403).WithBody(expired, "application/xml")}},
         standin::kStorageFilePath},
        {"a redirect with a body leads to a storage that refuses with none",
         {{"/client/cloud", Fault::Redirect(storageLink).WithBody("<html><body>302 Found</body></html>", "text/html")},
          {standin::kStorageFilePath, Fault::Status(403).WithBody("", "application/xml")}},
         standin::kStorageFilePath},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no faults and an empty request log, so the counts below see only
        // this case.
        Server().ClearFaults();
        Server().ClearRequests();
        for (const auto& [path, fault] : c.faults) {
            Server().SetFault(path, fault);
        }
        CProgressWnd* window = Open({501});
        window->OnDownload();
        ASSERT_TRUE(RunUntil([&] { return window->GetState() == 2; }));
        // This checks that the refusal came from the endpoint named for the case, the storage path
        // for the redirect cases.
        EXPECT_GT(Server().CountRequests(c.refusedAt), 0u);
        EXPECT_EQ(window->GetTipText(), u"云文档下载完成（下载成功 0，下载失败 1）");
        const CProgressUI* bar = window->GetRow(0)->progressBar;
        EXPECT_EQ(bar->GetValue(), 0) << "nothing of a refusal counts as downloaded";
        EXPECT_EQ(bar->GetForeColor(), 0xFFFA5151u);
        EXPECT_EQ(bar->GetBkColor(), 0xFFFA5151u);
        // No file is left at the cache path, so a later send would not find a partial copy.
        EXPECT_FALSE(fs::exists(ToFsPath(GlobalData::GetInstance().documentConf.FindCloudDocument(501)->AbsolutePath)));
        window->OnDownload(); // "关闭"
        Ui().PumpUntilIdle();
        EXPECT_FALSE(IsWindow(m_hwnd));
        // The fixture members are reused by the next case's window.
        m_window = nullptr;
    }
}

TEST_F(ProgressWndTest, ACachedDocumentNeedsNoTransferAndAllSucceededLeavesOutTheFailures) {
    // The file already sits at its cache path, so no request is made, its content is kept and the
    // summary has no failure count.
    AddCloudDocument(501, "说明书", "cloud/manual.pdf", "manual");
    const DocumentInfo* manual = GlobalData::GetInstance().documentConf.FindCloudDocument(501);
    fs::create_directories(ToFsPath(manual->AbsolutePath).parent_path());
    std::ofstream(ToFsPath(manual->AbsolutePath), std::ios::binary) << "cached";
    CProgressWnd* window = Open({501});
    window->OnDownload();
    ASSERT_TRUE(RunUntil([&] { return window->GetState() == 2; }));
    EXPECT_EQ(window->GetTipText(), u"云文档下载完成（下载成功 1）");
    EXPECT_EQ(Server().CountRequests("/client/cloud"), 0u);
    EXPECT_EQ(dbtest::ReadBytes(ToFsPath(manual->AbsolutePath)), "cached");
}

TEST_F(ProgressWndTest, ClosingDuringADownloadStopsItAndJoinsItsThreads) {
    AddCloudDocument(501, "说明书", "cloud/held.pdf", "never");
    AddCloudDocument(502, "报价单", "cloud/held2.pdf", "never");
    Hold("/client/cloud");
    const int before = ThreadCount();
    // Both downloads block on held answers, so at least two extra threads run while they wait.
    CProgressWnd* window = Open({501, 502});
    window->OnDownload();
    ASSERT_TRUE(RunUntil([&] { return Held() == 2; }));
    EXPECT_GE(ThreadCount(), before + 2);

    // IDYES answers the close question that OnCloseClick asks.
    Ui().MessageBoxes().Answer(IDYES);
    const auto start = std::chrono::steady_clock::now();
    {
        // OnCloseClick blocks the UI thread while the workers stop, so the virtual clock must move
        // from another thread. Leaving the block stops and joins the ticker, so its thread is gone
        // before ThreadCount.
        ClockTicker ticker(Ui().Clock());
        window->OnCloseClick();
    }
    // Real time stays under five seconds, so the held requests do not hold up the close.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(window->RunningThreads(), 0u);
    EXPECT_EQ(ThreadCount(), before);
    Ui().PumpUntilIdle();
    ASSERT_EQ(m_faq->Count(WM_CLOUD_FILE_DOWNLOADED), 1u);
    // The message posted on this close carries 0 in wParam.
    EXPECT_EQ(m_faq->Messages(WM_CLOUD_FILE_DOWNLOADED)[0].wParam, 0u);
    EXPECT_FALSE(IsWindow(m_hwnd));
    m_window = nullptr;
    EXPECT_FALSE(fs::exists(ToFsPath(GlobalData::GetInstance().documentConf.FindCloudDocument(501)->AbsolutePath)));
}

TEST_F(ProgressWndTest, DestroyingTheWindowByOtherMeansAlsoJoinsTheThreads) {
    AddCloudDocument(501, "说明书", "cloud/held.pdf", "never");
    Hold("/client/cloud");
    const int before = ThreadCount();
    CProgressWnd* window = Open({501});
    window->OnDownload();
    ASSERT_TRUE(RunUntil([&] { return Held() == 1; }));
    // The program's close-all: no question, the workers still stop before the jobs go.
    {
        ClockTicker ticker(Ui().Clock());
        // The window is destroyed without the close question, yet the thread count still returns
        // to its value before opening.
        DestroyWindow(window->GetHWND());
    }
    m_window = nullptr;
    EXPECT_EQ(ThreadCount(), before);
}

} // namespace
