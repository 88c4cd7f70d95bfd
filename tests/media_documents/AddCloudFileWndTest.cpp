// The cloud upload dialog against the stand-in: the size bounds and duplicate titles, a batch
// with one failing add, progress while the storage holds a transfer, a cancel midway that joins
// every worker, and where the added files are cached.

#include "DocumentTestSupport.h"

#include "foundation/WindowMessages.h"
#include "media/dialogs/AddCloudFileWnd.h"
#include "media/dialogs/DocumentDialogSupport.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/ProgressUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/testing/UiTestHarness.h"

#include <gmock/gmock.h>

namespace {

using namespace doctest;
using ::testing::ElementsAre;

// Extends DocumentServiceTest with a recording window for the knowledge base, whose handle
// CAddCloudFileWnd gets and which counts WM_PERIOD_SYNC messages, and with a source folder for
// test files. Open creates the dialog for a category id. File writes real content, Sparse makes a
// file of an exact size without writing it, and HoldUploads stalls every /oss request until
// Release. Tests queue message-box answers before OnAdd or OnCancel, wait with RunUntil while
// workers talk to the service, and drop m_window once the handle is gone.
class AddCloudFileWndTest : public DocumentServiceTest {
protected:
    void SetUp() override {
        DocumentServiceTest::SetUp();
        m_faq = std::make_unique<RecordingWindow>(u"parlavox_FaqListWnd");
        // The service holds one cloud document before any dialog opens.
        AddCloudDocument(1, "说明书", "cloud/manual.pdf", "");
        m_source = m_home / "source";
        fs::create_directories(m_source);
    }
    void TearDown() override {
        // Held uploads are let go before the window is destroyed, so no worker is left waiting on
        // the storage.
        Release();
        // The window object goes with its window; only the handle tells whether it still lives.
        if (IsWindow(m_hwnd)) {
            // The harness clock keeps advancing while DestroyWindow runs, as in the cancel test
            // around OnCancel.
            ClockTicker ticker(Ui().Clock());
            DestroyWindow(m_hwnd);
        }
        // An interceptor set by one test must not answer requests in the next.
        Server().SetInterceptor(nullptr);
        DocumentServiceTest::TearDown();
    }
    CAddCloudFileWnd* Open(int categoryId) {
        m_window = WindowImplBase::New<CAddCloudFileWnd>(categoryId, m_faq->Handle());
        m_hwnd = m_window->Create(nullptr, kTitleAddCloudFile, UI_WNDSTYLE_DIALOG, 0);
        EXPECT_TRUE(m_hwnd);
        Ui().PumpUntilIdle();
        return m_window;
    }
    std::u16string File(const std::string& name, const std::string& content) {
        std::ofstream(m_source / fs::u8path(name), std::ios::binary) << content;
        return FromFsPath(m_source / fs::u8path(name));
    }
    std::u16string Sparse(const std::string& name, uintmax_t size) {
        // One byte is written and the file is then resized, so a 200 MB case needs no 200 MB
        // write.
        std::ofstream(m_source / fs::u8path(name), std::ios::binary).put('x');
        fs::resize_file(m_source / fs::u8path(name), size);
        return FromFsPath(m_source / fs::u8path(name));
    }
    void SetTitle(int row, std::u16string_view title) { m_window->GetRow(row)->titleEdit->SetText(title); }
    // Holds the storage's answer to uploads until Release.
    void HoldUploads() {
        HoldRequests([](const standin::RecordedRequest& request) { return request.path == "/oss"; });
    }

    CAddCloudFileWnd* m_window = nullptr;
    HWND m_hwnd = nullptr;
    std::unique_ptr<RecordingWindow> m_faq;
    fs::path m_source;
};

TEST_F(AddCloudFileWndTest, FilesOutsideTheSizeBoundsAreRefusedWithTheirSize) {
    Open(40);
    const struct {
        std::u16string path;
        bool listed;
        int64_t shownSize;
    } cases[] = {
        {Sparse("4.bin", 4), false, 4},
        {Sparse("5.bin", 5), true, 0},
        {Sparse("max.bin", 209'715'200), true, 0},
        {Sparse("over.bin", 209'715'201), false, 209'715'201},
        {FromFsPath(m_source / "missing.pdf"), false, -1},
    };
    // 4 B and 209,715,201 B fall outside 5 B to 200 MB (200 × 1024 × 1024 = 209,715,200) and show
    // their size; a missing file shows -1.
    for (const auto& c : cases) {
        const size_t before = m_window->Files().size();
        const size_t boxes = Ui().MessageBoxes().Requests().size();
        m_window->AddFiles({c.path});
        Ui().PumpUntilIdle();
        // A listed file adds one row and no box; a refused one adds no row and exactly one box.
        EXPECT_EQ(m_window->Files().size(), before + (c.listed ? 1 : 0)) << Utf16ToUtf8(c.path);
        if (!c.listed) {
            ASSERT_EQ(Ui().MessageBoxes().Requests().size(), boxes + 1);
            EXPECT_EQ(Ui().MessageBoxes().Requests().back().text,
                      FormatFileTooLarge(u"云文档添加失败，您选择的文件超过大小限制\n\n- 文件大小应在 5 B ~ 200 MB 之间",
                                         c.shownSize));
        }
    }
    // The same file twice keeps one row.
    m_window->AddFiles({cases[1].path});
    // Only 5.bin and max.bin were listed, and adding 5.bin again still leaves two rows.
    EXPECT_EQ(m_window->Files().size(), 2u);
}

TEST_F(AddCloudFileWndTest, EqualDisplayNamesStopTheAdd) {
    Open(40);
    m_window->AddFiles({File("a.pdf", "first"), File("b.pdf", "second"), File("c.pdf", "third")});
    // 报告.pdf and 报告 count as the same title, so the add stops before any policy request.
    SetTitle(0, u"报告.pdf");
    SetTitle(1, u"报告");
    m_window->OnAdd();
    ASSERT_EQ(Ui().MessageBoxes().Requests().size(), 1u);
    EXPECT_EQ(Ui().MessageBoxes().Requests()[0].text, u"文件名重复");
    EXPECT_EQ(Server().CountRequests("/client/cloud/policy"), 0u);
    // Letter case tells titles apart.
    SetTitle(1, u"报告.PDF");
    // IDNO declines the confirmation, whose text gives all three files and the category with id
    // 40.
    Ui().MessageBoxes().Answer(IDNO);
    m_window->OnAdd();
    EXPECT_EQ(Ui().MessageBoxes().Requests()[1].text, u"确实要添加云文档吗？\n\n添加云文档数量：3\n\n添加到分类：产品手册");
}

TEST_F(AddCloudFileWndTest, OneFailedAddMarksItsRowAndTheOthersAreCached) {
    // Only adds whose cloud field contains 坏 are refused, with code 0 and a message; every other
    // request goes on to the service.
    Server().SetInterceptor([](const standin::RecordedRequest& request, httplib::Response& response) {
        if (request.path == "/client/cloud/add" && request.Field("cloud").find("坏") != std::string::npos) {
            response.set_content(R"({"code":0,"message":"文件名不合规","items":null})", "application/json");
            return true;
        }
        return false;
    });
    Open(40);
    m_window->AddFiles({File("a.pdf", "first"), File("b.pdf", "second"), File("c.pdf", "third")});
    SetTitle(1, u"坏");
    // Row 0 keeps the title taken from a.pdf; row 2 gets a title with a parent-folder step.
    SetTitle(2, u"../逃出");
    Ui().MessageBoxes().Answer(IDYES);
    m_window->OnAdd();
    ASSERT_TRUE(RunUntil([&] { return m_window->Finished(); }));
    EXPECT_EQ(m_window->Succeeded(), 2);
    EXPECT_EQ(m_window->Failed(), 1);
    EXPECT_EQ(Ui().MessageBoxes().Requests().back().text, u"上传完成\n\n注意：有文件处理失败了");
    CProgressUI* bar = m_window->GetRow(1)->progressBar;
    EXPECT_EQ(bar->GetText(), u"文件名不合规");
    // The file reached the storage before the service refused it: red whatever the bar shows.
    EXPECT_EQ(bar->GetForeColor(), 0xFFFA5151u);
    EXPECT_EQ(bar->GetBkColor(), 0xFFFA5151u);
    EXPECT_FALSE(m_window->GetPaintManager().FindControl(u"addbtn")->IsVisible());

    // What went to the service stays as typed; the cache copy stays inside the cloud folder.
    std::vector<std::string> names;
    for (const standin::RecordedRequest& request : Server().Requests("/client/cloud/add")) {
        // The cloud field is JSON, and its fileName is the title the service received.
        names.push_back(nlohmann::json::parse(request.Field("cloud")).value("fileName", ""));
    }
    std::sort(names.begin(), names.end());
    EXPECT_THAT(names, ElementsAre("../逃出", "a.pdf", "坏"));
    const fs::path cloudFolder = ToFsPath(GlobalData::GetInstance().systemConf.GetDataPath()) / "faqdata" / "cloudfile";
    std::vector<std::string> cached;
    // Only file contents are compared: the files of rows 0 and 2 were cached, and row 1's was not.
    for (const auto& entry : fs::recursive_directory_iterator(cloudFolder)) {
        if (entry.is_regular_file()) {
            cached.push_back(dbtest::ReadBytes(entry.path()));
        }
    }
    std::sort(cached.begin(), cached.end());
    EXPECT_THAT(cached, ElementsAre("first", "third"));
    // The ../ in the title must not put a file next to the cloud folder.
    EXPECT_FALSE(fs::exists(cloudFolder.parent_path() / "逃出.pdf"));

    // The dialog stays; closing it asks the knowledge-base window for one sync.
    EXPECT_TRUE(IsWindow(m_hwnd));
    m_window->OnCancel();
    Ui().PumpUntilIdle();
    EXPECT_FALSE(IsWindow(m_hwnd));
    m_window = nullptr;
    EXPECT_EQ(m_faq->Count(WM_PERIOD_SYNC), 1u);
}

TEST_F(AddCloudFileWndTest, ProgressAdvancesWhileTheStorageHoldsTheTransfer) {
    HoldUploads();
    Open(40);
    // One 200,000-byte file whose upload is held, so progress can be seen before the transfer
    // ends.
    m_window->AddFiles({File("big.pdf", std::string(200'000, 'b'))});
    m_window->OnAdd();
    ASSERT_TRUE(RunUntil([&] { return Held() == 1; }));
    // While the transfer runs, the bar takes the place of the path label.
    ASSERT_TRUE(RunUntil([&] { return m_window->GetRow(0)->progressBar->GetValue() > 0; }));
    EXPECT_TRUE(m_window->GetRow(0)->progressBar->IsVisible());
    EXPECT_FALSE(m_window->GetRow(0)->pathLabel->IsVisible());
    EXPECT_FALSE(m_window->Finished());
    Release();
    // After Release the upload succeeds and the dialog closes without a cancel.
    ASSERT_TRUE(RunUntil([&] { return !IsWindow(m_hwnd); }));
    m_window = nullptr;
    EXPECT_EQ(Ui().MessageBoxes().Requests().back().text, u"上传成功");
    EXPECT_EQ(m_faq->Count(WM_PERIOD_SYNC), 1u);
}

TEST_F(AddCloudFileWndTest, ACancelMidwayClosesAtOnceAndJoinsEveryWorker) {
    HoldUploads();
    const int before = ThreadCount();
    Open(40);
    m_window->AddFiles({File("a.pdf", "first"), File("b.pdf", "second")});
    Ui().MessageBoxes().Answer(IDYES);
    m_window->OnAdd();
    ASSERT_TRUE(RunUntil([&] { return Held() == 2; }));
    // Both counts are taken while both uploads are still held, so the workers are running as
    // threads of this process.
    EXPECT_EQ(m_window->WorkerCount(), 5);
    EXPECT_GE(ThreadCount(), before + 5);

    Ui().MessageBoxes().Answer(IDYES);
    const auto start = std::chrono::steady_clock::now();
    {
        // The IDYES answer is already queued and the ticker advances the harness clock; OnCancel
        // must return within five seconds, with every worker joined and the thread count back to
        // where it started.
        ClockTicker ticker(Ui().Clock());
        m_window->OnCancel();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(m_window->WorkerCount(), 0);
    EXPECT_EQ(ThreadCount(), before);
    Ui().PumpUntilIdle();
    EXPECT_FALSE(IsWindow(m_hwnd));
    m_window = nullptr;
    // Nothing was added: no sync is asked for.
    EXPECT_EQ(m_faq->Count(WM_PERIOD_SYNC), 0u);
    // Both uploads were stopped at the storage, so no add request reached the service.
    EXPECT_EQ(Server().CountRequests("/client/cloud/add"), 0u);
}

} // namespace
