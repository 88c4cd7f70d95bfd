// The export window against the stand-in: the package written by its worker with its progress and
// read back by the import window under either extension, the refusals before a run, the Excel
// download refused with 405, a department's export, and a close while the worker runs.

#include "EditorTestSupport.h"

#include "TestSupport.h"
#include "bulk/PackageFormat.h"
#include "bulk/dialogs/ExportFaqWnd.h"
#include "bulk/dialogs/UploadFileWnd.h"
#include "foundation/FileUtils.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/OptionUI.h"

#include "platform/dui/ComboUI.h"
#include "service/HttpTransport.h"

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <mutex>
#include <set>

namespace {

using namespace editortest;
namespace fs = std::filesystem;

// The export window that notes every status its worker hands to the UI thread, in order.
class StatusNotingExportWnd : public CExportFaqWnd {
public:
    using CExportFaqWnd::CExportFaqWnd;
    // The base handler runs first, so StatusText() already shows the status this message carried
    // when it is noted; a message other than WM_EXPORT_STATUS adds nothing.
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
        const LRESULT result = CExportFaqWnd::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
        if (uMsg == WM_EXPORT_STATUS) {
            statuses.push_back(StatusText());
        }
        return result;
    }
    // Filled only from HandleCustomMessage, so on the UI thread, in arrival order. The department
    // test compares the whole sequence.
    std::vector<std::u16string> statuses;
};

class ExportFaqWndTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        GlobalData& data = GlobalData::GetInstance();
        data.canExportPublic = true;
        data.canExportPrivate = true;
        data.canExportGroup = false;
        // The process id keeps concurrent test processes out of each other's folder. TearDown
        // removes the folder with an error_code, so a failed removal does not throw.
        m_folder = fs::temp_directory_path() / ("parlavox-export-" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
    }
    void TearDown() override {
        GlobalData& data = GlobalData::GetInstance();
        data.canExportPublic = false;
        data.canExportPrivate = false;
        // Reset here as well as in the refusal test, so an assertion that stops that test early
        // does not leave later tests refused.
        data.periodicSyncRunning = false;
        std::error_code ec;
        fs::remove_all(m_folder, ec);
        EditorTest::TearDown();
    }
    CExportFaqWnd* Open(int kind, int scope) {
        // Every window this fixture opens is a StatusNotingExportWnd, which is what lets
        // Statuses() cast m_window down.
        auto* window = WindowImplBase::New<StatusNotingExportWnd>(kind, scope);
        const HWND hwnd = window->Create(nullptr, CExportFaqWnd::CaptionOf(kind), UI_WNDSTYLE_DIALOG, 0);
        EXPECT_TRUE(hwnd);
        m_windows.push_back(hwnd);
        // Pumping lets the window finish building its controls before FindControl looks them up.
        Ui().PumpUntilIdle();
        m_window = window;
        return window;
    }
    CPaintManagerUI& Pm() { return m_window->GetPaintManager(); }
    void Export() { Pm().FindControl<CButtonUI>(u"exportbtn")->Activate(); }
    // While a run is active the export button shows a different caption (checked in the first
    // test), so its idle caption returning marks the end of the worker's run.
    bool Idle() { return Pm().FindControl<CButtonUI>(u"exportbtn")->GetText() == u"导出"; }
    ARGB StatusColor() { return Pm().FindControl<CLabelUI>(u"statusInfo")->GetTextColor(); }
    // This is valid only while m_window came from Open. The close test nulls it once the window is
    // gone.
    const std::vector<std::u16string>& Statuses() { return static_cast<StatusNotingExportWnd*>(m_window)->statuses; }
    // The agent may export the group scope of both departments.
    void GrantGroupExport() {
        GlobalData& data = GlobalData::GetInstance();
        data.canExportGroup = true;
        // Each of the agent's departments gains the permission, so either one can be chosen in the
        // combo.
        for (UserGroup& group : data.loginUser.loginInfo.user.groups) {
            group.permissions.push_back("export:group");
        }
    }
    void ChooseDepartment(std::u16string_view name) {
        // Choosing the group option first is what makes the department combo the active choice;
        // the department test checks group_layout is visible.
        Pm().FindControl<COptionUI>(u"grpFaqOption")->Activate();
        auto* combo = Pm().FindControl<CComboUI>(u"groupcombo");
        for (int i = 0; i < combo->GetCount(); ++i) {
            if (combo->GetListItem(i)->GetText() == name) {
                combo->SelectItem(i, false, false);
                return;
            }
        }
        // ADD_FAILURE rather than an assertion, because a helper returning void cannot use ASSERT;
        // the caller continues with whatever department was already selected.
        ADD_FAILURE() << "no department " << Utf16ToUtf8(name);
    }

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
    // The running caption and the disabled body from the two lines above must both revert here.
    ASSERT_TRUE(RunUntil([&] { return Idle(); }));
    EXPECT_EQ(m_window->StatusText(), u"导出话术2，图片0/0，成功");
    EXPECT_EQ(StatusColor(), 0xFF1883D7u);
    EXPECT_TRUE(Pm().FindControl(u"v_layout")->IsEnabled());

    PackageFolders folders;
    folders.workFolder = FromFsPath(m_folder / "work") + u"/";
    folders.imagesFolder = FromFsPath(m_folder / "images") + u"/";
    // An empty result means the package unpacked into the two folders. ParsePackage then reads
    // them back.
    ASSERT_TRUE(UnpackPackage(FromFsPath(target), folders).empty());
    const ParsedPackage parsed = ParsePackage(folders);
    ASSERT_EQ(parsed.batches.size(), 1u);
    const nlohmann::json rows = nlohmann::json::parse(parsed.batches[0]);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].value("categoryName", ""), "售后");
    EXPECT_EQ(rows[0].value("question", ""), "发票");
    EXPECT_EQ(rows[1].value("subCategoryName", ""), "退货");
}

// The rows and pictures of the chosen department only, with the progress after the zip is made
// and after each picture.
TEST_F(ExportFaqWndTest, ADepartmentsPackageHoldsItsCategoriesOnlyAndShowsEachPicture) {
    GrantGroupExport();
    // Only replies 21 and 22 carry department 8, the one "二组" maps to (the sheet test expects
    // ownerId 8). Together they name grp/a.png twice, grp/b.png once and grp/gone.png, which gets
    // no file below.
    AddReplies({{20, 3, 6, "一组的问", "一组的答", 1, 7, "", "grp/one.png"},
                {21, 3, 7, "二组的问", "二组的答", 1, 8, "", "grp/a.png|||grp/gone.png"},
                {22, 3, 7, "二组再问", "再答", 2, 8, "", "grp/b.png|||grp/a.png"}});
    GlobalData& data = GlobalData::GetInstance();
    // The added replies reach the window only after the cache is rebuilt.
    data.ReloadFaqCache();
    const fs::path images = ToFsPath(data.systemConf.GetImagesPath());
    fs::create_directories(images);
    for (const char16_t* ref : {u"grp/one.png", u"grp/a.png", u"grp/b.png"}) {
        // Pictures are written under their cache file names in the images folder. grp/gone.png is
        // left out on purpose.
        testsupport::WriteFile(images / ToFsPath(MakeCacheFileName(ref)), "picture " + Utf16ToUtf8(ref));
    }

    Open(2, 3);
    EXPECT_TRUE(Pm().FindControl(u"group_layout")->IsVisible());
    ChooseDepartment(u"二组");
    EXPECT_EQ(m_window->ChosenScope(), 3);
    const fs::path target = m_folder / "部门知识库.kalvendo";
    m_window->SetTargetPath(FromFsPath(target));
    Export();
    ASSERT_TRUE(RunUntil([&] { return Idle(); }));
    // Worked sequence: one note after the two rows are zipped, then one per picture. The two
    // distinct existing pictures, a and b, give 1/2 and 2/2, then success, four notes in all. The
    // duplicate a and the missing gone.png do not count.
    EXPECT_EQ(Statuses(), (std::vector<std::u16string>{u"导出话术2", u"导出话术2，图片1/2", u"导出话术2，图片2/2",
                                                       u"导出话术2，图片2/2，成功"}));

    PackageFolders folders;
    folders.workFolder = FromFsPath(m_folder / "work") + u"/";
    folders.imagesFolder = FromFsPath(m_folder / "images") + u"/";
    ASSERT_TRUE(UnpackPackage(FromFsPath(target), folders).empty());
    const ParsedPackage parsed = ParsePackage(folders);
    ASSERT_EQ(parsed.batches.size(), 1u);
    const nlohmann::json rows = nlohmann::json::parse(parsed.batches[0]);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].value("categoryName", ""), "二组");
    EXPECT_EQ(rows[0].value("question", ""), "二组的问");
    EXPECT_EQ(rows[1].value("question", ""), "二组再问");
    std::set<std::u16string> carried;
    for (const auto& [ref, image] : parsed.images) {
        carried.insert(ref);
    }
    // Only existing pictures travel, each once, even though a is referenced by both rows.
    EXPECT_EQ(carried, (std::set<std::u16string>{u"grp/a.png", u"grp/b.png"}));
}

TEST_F(ExportFaqWndTest, ADepartmentsSheetIsAskedForWithItsOwner) {
    GrantGroupExport();
    Open(1, 3);
    ChooseDepartment(u"二组");
    m_window->SetTargetPath(FromFsPath(m_folder / "部门知识库.xls"));
    Export();
    ASSERT_TRUE(RunUntil([&] { return Idle(); }));
    EXPECT_EQ(m_window->StatusText(), u"导出成功");
    const auto requests = Server().Requests("/client/answer/export");
    ASSERT_EQ(requests.size(), 1u);
    // type carries the chosen scope, 3, and ownerId carries the selected department's id.
    EXPECT_EQ(requests[0].QueryParam("type"), "3");
    EXPECT_EQ(requests[0].QueryParam("ownerId"), "8");
}

// The save dialog offers both extensions; what is saved under either is what the import window
// reads under that name.
TEST_F(ExportFaqWndTest, ThePackageReadsBackThroughTheImportWindowUnderEitherExtension) {
    // This counts replies already imported into the public scope by earlier rounds, so the second
    // round expects every reply as a duplicate.
    int duplicates = 0;
    for (const char* name : {"个人知识库.zip", "个人知识库.kalvendo"}) {
        SCOPED_TRACE(name);
        Open(2, 2);
        const fs::path target = m_folder / name;
        // The queued answer is consumed by the save dialog that selectfilebtn opens, which is how
        // the extension reaches the window here instead of through SetTargetPath.
        Ui().FileDialogs().Answer({FromFsPath(target)});
        Pm().FindControl<CButtonUI>(u"selectfilebtn")->Activate();
        Export();
        ASSERT_TRUE(RunUntil([&] { return Idle(); }));
        EXPECT_EQ(m_window->StatusText(), u"导出话术2，图片0/0，成功");

        auto* import = WindowImplBase::New<CUploadFileWnd>(UploadFileFields{2, 1, Owner()});
        m_windows.push_back(import->Create(nullptr, CUploadFileWnd::GetImportTitle(2), UI_WNDSTYLE_DIALOG, 0));
        Ui().PumpUntilIdle();
        Ui().FileDialogs().Answer({FromFsPath(target)});
        import->GetPaintManager().FindControl<CButtonUI>(u"selectfilebtn")->Activate();
        // The import window must pick up the scope from the file's contents, whatever its
        // extension.
        ASSERT_EQ(import->ChosenScope(), 1);
        // This queues the answer for the confirmation box the upload raises.
        Ui().MessageBoxes().Answer(IDYES);
        import->GetPaintManager().FindControl<CButtonUI>(u"uploadbtn")->Activate();
        ASSERT_TRUE(RunUntil([&] { return !import->IsBusy(); }));
        // Into the public scope: the first package brings both replies, the second the same again.
        EXPECT_EQ(import->StatusText(),
                  duplicates == 0 ? u"导入结果，2 成功，0 失败，0 重复" : u"导入结果，0 成功，0 失败，2 重复");
        duplicates += 2;
    }
    // A ".zip" is the plain zip; ".kalvendo" stays enciphered.
    EXPECT_EQ(testsupport::ReadFile(m_folder / "个人知识库.zip").substr(0, 4), std::string("PK\x03\x04", 4));
    EXPECT_NE(testsupport::ReadFile(m_folder / "个人知识库.kalvendo").substr(0, 2), "PK");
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
    // With no target path, Export refuses at once: the status is set and no worker starts, so the
    // button is still idle without pumping.
    EXPECT_EQ(m_window->StatusText(), u"请选择导出文件路径");
    EXPECT_EQ(StatusColor(), 0xFFFF0000u);
    EXPECT_TRUE(Idle());

    m_window->SetTargetPath(FromFsPath(m_folder / "p.kalvendo"));
    GlobalData::GetInstance().periodicSyncRunning = true;
    Export();
    // A periodic sync in progress is the second refusal. The flag is cleared again before the next
    // step.
    EXPECT_EQ(m_window->StatusText(), u"知识库正在定期同步，请稍候再试");
    EXPECT_TRUE(Idle());
    GlobalData::GetInstance().periodicSyncRunning = false;

    // The public scope holds no reply.
    Export();
    ASSERT_TRUE(RunUntil([&] { return Idle(); }));
    EXPECT_EQ(m_window->StatusText(), u"该知识库没有话术，本次无需导出");
    // An empty scope ends without creating the target file.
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

    // The earlier content must survive a refused download, so the window may not overwrite the
    // target before the answer.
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
    // The observer runs when the export transfer finishes. Joining a second thread's successful
    // ping there makes the process-wide last transfer a 200 before the window reads its result.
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
    // This confirms the race really happened: the global record shows the ping, yet the window
    // still reports the 405.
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
    // This counts requests held so far. Each round waits for its own request to arrive before
    // closing.
    int held = 0;
    for (const auto& path : paths) {
        SCOPED_TRACE(path.how);
        Open(1, 2);
        m_window->SetTargetPath(FromFsPath(sheet));
        Export();
        ASSERT_TRUE(RunUntil([&] { return arrived() == held + 1; }));
        ++held;
        const HWND hwnd = m_window->GetHWND();
        // A message posted to another window and handled shows the UI thread is pumping again
        // after the close.
        RecordingWindow other;
        const auto start = std::chrono::steady_clock::now();
        path.close(hwnd);
        PostMessage(other.Handle(), WM_APP + 1, 0, 0);
        Ui().PumpUntilIdle();
        const auto answered = std::chrono::steady_clock::now() - start;
        // A close that waited for the held download would take up to the five-second bound and
        // fail here.
        EXPECT_LT(answered, std::chrono::seconds(1));
        EXPECT_FALSE(IsWindow(hwnd));
        EXPECT_EQ(other.Count(WM_APP + 1), 1u);
        // The window object is gone, so the fixture's helpers must not reach it again.
        m_window = nullptr;
    }
    {
        std::lock_guard lock(hold->lock);
        hold->open = true;
        hold->changed.notify_all();
    }
    // No round leaves a sheet at the target, nor anything in the temporary folder checked below.
    EXPECT_FALSE(fs::exists(sheet));
    std::vector<fs::path> left;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(work, fs::directory_options::skip_permission_denied)) {
        left.push_back(entry.path().filename());
    }
    // The message operand is evaluated only when the check fails, so front() is never called on an
    // empty vector.
    EXPECT_TRUE(left.empty()) << left.front();
}

TEST_F(ExportFaqWndTest, ClosingWhileTheWorkerRunsJoinsIt) {
    // A delayed answer keeps the worker running when the window is destroyed.
    Server().SetFault("/client/answer/export", standin::Fault::Delay(300));
    Open(1, 2);
    m_window->SetTargetPath(FromFsPath(m_folder / "slow.xls"));
    Export();
    EXPECT_TRUE(m_window->IsExporting());
    const HWND hwnd = m_window->GetHWND();
    // Destroying the window with its worker still running must end the worker before the window is
    // gone; IsWindow then reports false.
    DestroyWindow(hwnd);
    Ui().PumpUntilIdle();
    EXPECT_FALSE(IsWindow(hwnd));
}

} // namespace
