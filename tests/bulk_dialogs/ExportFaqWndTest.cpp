// The export window against the stand-in: the package written by its worker, the refusals before
// a run, the Excel download refused with 405, and a close while the worker runs.

#include "EditorTestSupport.h"

#include "TestSupport.h"
#include "bulk/PackageFormat.h"
#include "bulk/dialogs/ExportFaqWnd.h"
#include "foundation/FileUtils.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/OptionUI.h"

#include "service/HttpTransport.h"

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <mutex>

namespace {

using namespace editortest;
namespace fs = std::filesystem;

class ExportFaqWndTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        GlobalData& data = GlobalData::GetInstance();
        data.canExportPublic = true;
        data.canExportPrivate = true;
        data.canExportGroup = false;
        m_folder = fs::temp_directory_path() / ("parlavox-export-" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
    }
    void TearDown() override {
        GlobalData& data = GlobalData::GetInstance();
        data.canExportPublic = false;
        data.canExportPrivate = false;
        data.periodicSyncRunning = false;
        std::error_code ec;
        fs::remove_all(m_folder, ec);
        EditorTest::TearDown();
    }
    CExportFaqWnd* Open(int kind, int scope) {
        auto* window = WindowImplBase::New<CExportFaqWnd>(kind, scope);
        const HWND hwnd = window->Create(nullptr, CExportFaqWnd::CaptionOf(kind), UI_WNDSTYLE_DIALOG, 0);
        EXPECT_TRUE(hwnd);
        m_windows.push_back(hwnd);
        Ui().PumpUntilIdle();
        m_window = window;
        return window;
    }
    CPaintManagerUI& Pm() { return m_window->GetPaintManager(); }
    void Export() { Pm().FindControl<CButtonUI>(u"exportbtn")->Activate(); }
    bool Idle() { return Pm().FindControl<CButtonUI>(u"exportbtn")->GetText() == u"导出"; }
    ARGB StatusColor() { return Pm().FindControl<CLabelUI>(u"statusInfo")->GetTextColor(); }

    fs::path m_folder;
    CExportFaqWnd* m_window = nullptr;
};

TEST_F(ExportFaqWndTest, ThePackageHoldsTheScopesRepliesAndTheWindowReturnsToIdle) {
    Open(2, 2);
    EXPECT_EQ(m_window->ChosenScope(), 2);
    const fs::path target = m_folder / "个人知识库.kalvendo";
    m_window->SetTargetPath(FromFsPath(target));
    Export();
    EXPECT_EQ(Pm().FindControl<CButtonUI>(u"exportbtn")->GetText(), u"导出中");
    EXPECT_FALSE(Pm().FindControl(u"v_layout")->IsEnabled());
    ASSERT_TRUE(RunUntil([&] { return Idle(); }));
    EXPECT_EQ(m_window->StatusText(), u"导出话术2，图片0/0，成功");
    EXPECT_EQ(StatusColor(), 0xFF1883D7u);
    EXPECT_TRUE(Pm().FindControl(u"v_layout")->IsEnabled());

    PackageFolders folders;
    folders.workFolder = FromFsPath(m_folder / "work") + u"/";
    folders.imagesFolder = FromFsPath(m_folder / "images") + u"/";
    ASSERT_TRUE(UnpackPackage(FromFsPath(target), folders).empty());
    const ParsedPackage parsed = ParsePackage(folders);
    ASSERT_EQ(parsed.batches.size(), 1u);
    const nlohmann::json rows = nlohmann::json::parse(parsed.batches[0]);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].value("categoryName", ""), "售后");
    EXPECT_EQ(rows[0].value("question", ""), "发票");
    EXPECT_EQ(rows[1].value("subCategoryName", ""), "退货");
}

TEST_F(ExportFaqWndTest, ACacheRebuiltWhileTheWorkerRunsDoesNotReachIt) {
    Open(2, 2);
    m_window->SetTargetPath(FromFsPath(m_folder / "p.kalvendo"));
    Export();
    // A sync or an edit rebuilds the cache on the UI thread while the worker writes.
    GlobalData::GetInstance().faqConf.Clear();
    ASSERT_TRUE(RunUntil([&] { return Idle(); }));
    EXPECT_EQ(m_window->StatusText(), u"导出话术2，图片0/0，成功");
}

TEST_F(ExportFaqWndTest, RefusalsBeforeARunStartNothing) {
    Open(2, 1);
    Export();
    EXPECT_EQ(m_window->StatusText(), u"请选择导出文件路径");
    EXPECT_EQ(StatusColor(), 0xFFFF0000u);
    EXPECT_TRUE(Idle());

    m_window->SetTargetPath(FromFsPath(m_folder / "p.kalvendo"));
    GlobalData::GetInstance().periodicSyncRunning = true;
    Export();
    EXPECT_EQ(m_window->StatusText(), u"知识库正在定期同步，请稍候再试");
    EXPECT_TRUE(Idle());
    GlobalData::GetInstance().periodicSyncRunning = false;

    // The public scope holds no reply.
    Export();
    ASSERT_TRUE(RunUntil([&] { return Idle(); }));
    EXPECT_EQ(m_window->StatusText(), u"该知识库没有话术，本次无需导出");
    EXPECT_FALSE(fs::exists(m_folder / "p.kalvendo"));
}

TEST_F(ExportFaqWndTest, TheExcelSheetIsDownloadedOrRefusedWithTheNoRightText) {
    Open(1, 2);
    const fs::path sheet = m_folder / "个人知识库.xls";
    m_window->SetTargetPath(FromFsPath(sheet));
    Export();
    ASSERT_TRUE(RunUntil([&] { return Idle(); }));
    EXPECT_EQ(m_window->StatusText(), u"导出成功");
    EXPECT_TRUE(FileNotEmpty(FromFsPath(sheet)));
    ASSERT_EQ(Server().Requests("/client/answer/export").size(), 1u);
    EXPECT_EQ(Server().Requests("/client/answer/export")[0].QueryParam("type"), "2");

    testsupport::WriteFile(sheet, "earlier sheet");
    Server().SetFault("/client/answer/export", standin::Fault::Status(405));
    Export();
    ASSERT_TRUE(RunUntil([&] { return Idle(); }));
    EXPECT_EQ(m_window->StatusText(), u"您没有导出知识库的权限");
    EXPECT_EQ(StatusColor(), 0xFFFF0000u);
    EXPECT_EQ(testsupport::ReadFile(sheet), "earlier sheet");
}

// Another thread's transfer that ends between the refused download and its check changes the
// process-wide last transfer; the no-right text still follows the download's own answer.
TEST_F(ExportFaqWndTest, TheNoRightTextReadsTheDownloadsOwnAnswer) {
    Server().SetFault("/client/answer/export", standin::Fault::Status(405));
    SetTransferObserver([](const TransferAttempt& attempt) {
        if (attempt.url.find("/client/answer/export") != std::string::npos) {
            std::thread([] { EXPECT_TRUE(HttpGet(Url("/client/ping"), 30).success); }).join();
        }
    });
    Open(1, 2);
    m_window->SetTargetPath(FromFsPath(m_folder / "refused.xls"));
    Export();
    ASSERT_TRUE(RunUntil([&] { return Idle(); }));
    SetTransferObserver(nullptr);
    EXPECT_EQ(GetLastTransfer().httpStatus, 200);
    EXPECT_EQ(m_window->StatusText(), u"您没有导出知识库的权限");
    EXPECT_EQ(StatusColor(), 0xFFFF0000u);
}

// The service may take minutes to make a sheet. However the window goes while it waits, the
// download stops, the window is gone and the UI thread answers again within a second.
TEST_F(ExportFaqWndTest, ClosingDuringAHeldExcelDownloadStopsItAtOnce) {
    struct Hold {
        std::mutex lock;
        std::condition_variable changed;
        int arrived = 0;
        bool open = false;
    };
    const auto hold = std::make_shared<Hold>();
    Server().SetInterceptor([hold](const standin::RecordedRequest& request, httplib::Response&) {
        if (request.path == "/client/answer/export") {
            std::unique_lock lock(hold->lock);
            ++hold->arrived;
            hold->changed.notify_all();
            // Bounded, so a close that waits for the download fails the test instead of hanging it.
            hold->changed.wait_for(lock, std::chrono::seconds(5), [&] { return hold->open; });
        }
        return false;
    });
    auto arrived = [&] {
        std::lock_guard lock(hold->lock);
        return hold->arrived;
    };
    // The cancel button lies in the body, which is disabled while an export runs.
    const struct {
        const char* how;
        std::function<void(HWND)> close;
    } paths[] = {
        {"the caption's close button", [&](HWND) { Pm().FindControl<CButtonUI>(u"closebtn")->Activate(); }},
        {"WM_CLOSE", [](HWND hwnd) { SendMessage(hwnd, WM_CLOSE, 0, 0); }},
        {"the program's exit", [](HWND) { CloseAllWindowsOfClass(WindowClassNameOf(u"CExportFaqWnd")); }},
        {"DestroyWindow", [](HWND hwnd) { DestroyWindow(hwnd); }},
    };
    const fs::path sheet = m_folder / "held.xls";
    const fs::path work = ToFsPath(GlobalData::GetInstance().systemConf.GetTempPath());
    int held = 0;
    for (const auto& path : paths) {
        SCOPED_TRACE(path.how);
        Open(1, 2);
        m_window->SetTargetPath(FromFsPath(sheet));
        Export();
        ASSERT_TRUE(RunUntil([&] { return arrived() == held + 1; }));
        ++held;
        const HWND hwnd = m_window->GetHWND();
        RecordingWindow other;
        const auto start = std::chrono::steady_clock::now();
        path.close(hwnd);
        PostMessage(other.Handle(), WM_APP + 1, 0, 0);
        Ui().PumpUntilIdle();
        const auto answered = std::chrono::steady_clock::now() - start;
        EXPECT_LT(answered, std::chrono::seconds(1));
        EXPECT_FALSE(IsWindow(hwnd));
        EXPECT_EQ(other.Count(WM_APP + 1), 1u);
        m_window = nullptr;
    }
    {
        std::lock_guard lock(hold->lock);
        hold->open = true;
        hold->changed.notify_all();
    }
    EXPECT_FALSE(fs::exists(sheet));
    std::vector<fs::path> left;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(work, fs::directory_options::skip_permission_denied)) {
        left.push_back(entry.path().filename());
    }
    EXPECT_TRUE(left.empty()) << left.front();
}

TEST_F(ExportFaqWndTest, ClosingWhileTheWorkerRunsJoinsIt) {
    Server().SetFault("/client/answer/export", standin::Fault::Delay(300));
    Open(1, 2);
    m_window->SetTargetPath(FromFsPath(m_folder / "slow.xls"));
    Export();
    EXPECT_TRUE(m_window->IsExporting());
    const HWND hwnd = m_window->GetHWND();
    DestroyWindow(hwnd);
    Ui().PumpUntilIdle();
    EXPECT_FALSE(IsWindow(hwnd));
}

} // namespace
