// The export window against the stand-in: the package written by its worker and read back by the
// import window under either extension, the refusals before a run, the Excel download refused with 405, and a close
// while the worker runs.

#include "EditorTestSupport.h"

#include "TestSupport.h"
#include "bulk/PackageFormat.h"
#include "bulk/dialogs/ExportFaqWnd.h"
#include "bulk/dialogs/UploadFileWnd.h"
#include "foundation/FileUtils.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/OptionUI.h"

#include <nlohmann/json.hpp>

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

// The save dialog offers both extensions; what is saved under either is what the import window
// reads under that name.
TEST_F(ExportFaqWndTest, ThePackageReadsBackThroughTheImportWindowUnderEitherExtension) {
    int duplicates = 0;
    for (const char* name : {"个人知识库.zip", "个人知识库.kalvendo"}) {
        SCOPED_TRACE(name);
        Open(2, 2);
        const fs::path target = m_folder / name;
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
        ASSERT_EQ(import->ChosenScope(), 1);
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
