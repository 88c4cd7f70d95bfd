// A cloud document not yet downloaded, double-clicked in the knowledge-base window's document
// panel under a real X server: the download window fetches it from the stand-in, and the next
// double click drops the file into the fake chat app.

#include "tests/media_documents/x11/DocumentX11Support.h"
#include "E2eSupport.h"

#include "chatapp/FaqSender.h"
#include "foundation/Digest.h"
#include "chatapp/FollowCheck.h"
#include "chatapp/FollowManager.h"
#include "chatapp/SendQueue.h"
#include "data/ConfigManager.h"
#include "kbwindow/FaqSortMessages.h"
#include "kbwindow/FaqSortWnd.h"
#include "kbwindow/LocalFileListItemUI.h"
#include "media/dialogs/ProgressWnd.h"
#include "platform/desktop/X11Desktop.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/testing/UiTestHarness.h"

using e2e::FakeChatApp;
using e2e::WaitUntil;

namespace {

using namespace doctest;

// Finds the text/uri-list target in a drop report and decodes its base64 data. It returns an empty
// string if there is no such target.
std::string UriList(const nlohmann::json& report) {
    for (const auto& target : report["targets"]) {
        if (target["name"] == "text/uri-list") {
            return Base64Decode(target["base64"].get<std::string>());
        }
    }
    return {};
}

class DocumentDownloadX11Test : public DocumentX11Test {
protected:
    void SetUp() override {
        DocumentX11Test::SetUp();
        // The rest of setup needs what the base setup creates, so a fatal failure there ends
        // SetUp.
        if (HasFatalFailure()) {
            return;
        }
        FollowManager::GetInstance().ResetForTest();
        FaqSender::GetInstance().ResetForTest();
        GlobalData& data = GlobalData::GetInstance();
        data.dockWidth = data.dockHeight = 360;
        SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
        // The dock size, snapping and send settings are fixed here rather than read from stored
        // configuration.
        setting.SorbRight = true;
        setting.SorbBottom = false;
        setting.sendInterval = 0;
        setting.senddirect = false;
        // The download must later write exactly this content to the document's cache path.
        AddCloudDocument(501, "说明书", "cloud/manual.pdf", "%PDF manual");
        FaqSortServices services;
        // The real download window, shown without its own loop so that the test can press its
        // buttons as the agent would.
        services.openDialog = [this](const FaqDialogRequest& request) {
            // Only the request to download cloud documents opens a window; every other dialog
            // request is ignored.
            if (request.message != WM_SHOW_DOWNLOAD_CLOUD_FILE) {
                return;
            }
            progress = WindowImplBase::New<CProgressWnd>(request.documentIds, request.text, request.owner);
            progressHwnd = progress->Create(nullptr, kTitleProgress, UI_WNDSTYLE_DIALOG, 0);
        };
        window = CreateFaqSortWnd(std::move(services));
        ASSERT_TRUE(window);
    }
    void TearDown() override {
        // The send queue is drained first, so no send runs while the windows are destroyed.
        FaqSender::GetInstance().Queue().WaitIdle();
        // The window object goes with its window; only the handle tells whether it still lives.
        if (IsWindow(progressHwnd)) {
            DestroyWindow(progressHwnd);
        }
        if (window) {
            DestroyWindow(window->GetHWND());
        }
        Ui().PumpUntilIdle();
        FaqSender::GetInstance().ResetForTest();
        FollowManager::GetInstance().ResetForTest();
        GlobalData& data = GlobalData::GetInstance();
        data.followState = -1;
        data.lastForegroundWindow = nullptr;
        DocumentX11Test::TearDown();
    }
    // Sends the full down, up, double-click, up sequence at the control's centre, synchronously,
    // then pumps so the handlers' posted work runs.
    void DoubleClick(CControlUI* control) {
        const RECT& rc = control->GetPos();
        const LPARAM at = MAKELPARAM(static_cast<unsigned>((rc.left + rc.right) / 2),
                                     static_cast<unsigned>((rc.top + rc.bottom) / 2));
        SendMessage(window->GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessage(window->GetHWND(), WM_LBUTTONUP, 0, at);
        SendMessage(window->GetHWND(), WM_LBUTTONDBLCLK, MK_LBUTTON, at);
        SendMessage(window->GetHWND(), WM_LBUTTONUP, 0, at);
        Ui().PumpUntilIdle();
    }

    CFaqSortWnd* window = nullptr;
    CProgressWnd* progress = nullptr;
    HWND progressHwnd = nullptr;
};

TEST_F(DocumentDownloadX11Test, AnUncachedCloudDocumentIsDownloadedThenDroppedIntoTheApp) {
    FakeChatApp app({"--class", "fakechat,FakeChat"});
    ASSERT_TRUE(app.Ready(kWait));
    // The fake app is registered by its window class so the panel treats it as a supported chat
    // app.
    ConfigManager::GetInstance().ParseSupportImJson(
        R"({"profile":{"supportim":[{"id":"FakeChat","name":"测试","exe":"fake_chat_app","class":"FakeChat",)"
        R"("hook":93,"click":0}]}})");
    const HWND chat = HandleFromForeignId(app.Window());
    const std::string id = std::to_string(app.Window());
    // The app is resized and activated with --sync, and the test waits until the desktop reports
    // it as foreground before the follow check runs.
    ASSERT_EQ(e2e::Run({"xdotool", "windowsize", "--sync", id, "700", "500"}).status, 0);
    ASSERT_EQ(e2e::Run({"xdotool", "windowactivate", "--sync", id}).status, 0);
    ASSERT_TRUE(WaitUntil([&] { return desktop->ForegroundWindow() == chat; }, kWait));
    FollowCheck check;
    check.SetPanels(window, nullptr);
    // The follow check, run against the foreground chat app, must leave the panel visible.
    check.OnFollowCheck();
    ASSERT_TRUE(IsWindowVisible(window->GetHWND()));
    window->GetPaintManager().FindControl<COptionUI>(u"side_file_option")->Selected(true);
    Ui().PumpUntilIdle();
    // The layout is updated so rows have positions before GetPos is read for the click.
    window->GetPaintManager().UpdateLayout();
    auto* row = dynamic_cast<CLocalFileListItemUI*>(window->GetDocumentList()->GetItemAt(0));
    ASSERT_TRUE(row);
    // A cloud document shows the 【云】 prefix and its .pdf extension.
    EXPECT_EQ(row->GetNameLabel()->GetText(), u"【云】说明书.pdf");

    DoubleClick(row->GetNameLabel());
    ASSERT_TRUE(progress) << "the download window opens";
    EXPECT_EQ(progress->GetTipText(), u"该云文档尚未下载，请先下载云文档，再发送云文档");
    progress->OnDownload();
    ASSERT_TRUE(WaitUntil(
        [&] {
            Ui().PumpUntilIdle();
            return progress->GetState() == 2;
        },
        kWait));
    EXPECT_EQ(progress->GetTipText(), u"云文档下载完成（下载成功 1）");
    const std::u16string local = GlobalData::GetInstance().documentConf.FindCloudDocument(501)->AbsolutePath;
    EXPECT_EQ(dbtest::ReadBytes(ToFsPath(local)), "%PDF manual");
    // Closing the download window notifies the panel, which rebuilds its document list.
    progress->OnDownload(); // "关闭": the panel is told
    Ui().PumpUntilIdle();
    EXPECT_FALSE(IsWindow(progressHwnd));
    progress = nullptr;

    // The row is rebuilt; a double click now sends the file.
    window->GetPaintManager().UpdateLayout();
    // The row is fetched again because the rebuild leaves the old pointer stale.
    row = dynamic_cast<CLocalFileListItemUI*>(window->GetDocumentList()->GetItemAt(0));
    ASSERT_TRUE(row);
    // The chat app is activated again so it is foreground when the file is sent.
    ASSERT_EQ(e2e::Run({"xdotool", "windowactivate", "--sync", id}).status, 0);
    DoubleClick(row->GetNameLabel());
    nlohmann::json drop;
    ASSERT_TRUE(WaitUntil(
        [&] {
            Ui().PumpUntilIdle();
            // Each try pumps the UI, then waits up to 100 ms for a drop event from the app.
            drop = app.Next("drop", 100);
            return drop.is_object();
        },
        kWait))
        << "nothing was dropped";
    // Both fragments must appear in the dropped URI list; the report is printed when either is
    // missing.
    EXPECT_NE(UriList(drop).find(".pdf"), std::string::npos) << drop.dump();
    EXPECT_NE(UriList(drop).find("cloudfile"), std::string::npos) << drop.dump();
    // No message box was raised anywhere from download to drop.
    EXPECT_TRUE(Ui().MessageBoxes().Requests().empty());
}

} // namespace
