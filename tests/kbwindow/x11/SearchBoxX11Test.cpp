// The docked search box and the global search window on a real X server (Xvfb with openbox, started
// by run-under-x) beside the fake chat app: the box docks under the app, a keyword typed into it
// shows the result popup while the keyboard stays in the box, a re-dock to another chat window
// hides the popup, Enter sends the hit into the app; the global-search hotkey shows the global
// window and Alt+1 sends its first row into the app that was in front.

#include "E2eSupport.h"
#include "ChatAppReports.h"
#include "PanelX11Support.h"
#include "chatapp/FaqSender.h"
#include "chatapp/FollowCheck.h"
#include "chatapp/FollowManager.h"
#include "chatapp/HotkeyManager.h"
#include "chatapp/SendQueue.h"
#include "data/ConfigManager.h"
#include "foundation/Digest.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/SkinArchive.h"
#include "foundation/UiTexts.h"
#include "kbwindow/GlobalSearchWnd.h"
#include "kbwindow/MiniChatDialog.h"
#include "kbwindow/PanelMessages.h"
#include "kbwindow/SearchListItemUI.h"
#include "kbwindow/SearchListWnd.h"
#include "platform/desktop/X11Desktop.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/ListUI.h"
#include "platform/win/testing/UiTestHarness.h"
#include "tests/kbwindow/SampleKnowledge.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdlib>

using e2e::FakeChatApp;
using e2e::WaitUntil;
using x11test::IsReturn;
using x11test::PastedText;

namespace {

// Upper bound in milliseconds for each wait on the X server, the fake app and the send queue; it
// is also handed to StartPanelDesktop for the window manager wait.
constexpr int kWait = 15000;

// xdotool prints one window id per line, and this keeps the first. With no newline, find gives
// npos and substr returns the whole text, so empty output stays empty and callers read that as no
// window found.
std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// Each test gets a harness, the X desktop, a recording main window whose hotkey messages toggle
// the global search window, the docked box, the global search window, and a FollowCheck that
// places the box beside the foreground chat window.
class SearchBoxX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        ASSERT_TRUE(display && *display) << "run through tests/e2e/run-under-x";
        // The agent types into the windows themselves: they must be windows of the X server.
        if (UiTestHarness::Application().platformName() != QStringLiteral("xcb")) {
            GTEST_SKIP() << "needs QT_QPA_PLATFORM=xcb (ctest sets it for this test)";
        }
        // This must come first: StartPanelDesktop resets ConfigManager, so the settings below
        // would be wiped if set before it. It also sets main's handle as the program's main window
        // and returns null, with a failure added, when there is no X server.
        desktop = x11test::StartPanelDesktop(ui, main.Handle(), kWait);
        ASSERT_TRUE(desktop);
        GlobalData& data = GlobalData::GetInstance();
        SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
        // The tests below expect the box directly under the chat window's bottom edge, not beside
        // its right edge, and the sends to reach the app with no delay between them.
        setting.winMode = 1;
        setting.showFloat = false;
        setting.SorbBottom = true;
        setting.SorbRight = false;
        setting.showphrase = false;
        setting.firstRunAtStart = false;
        setting.sendInterval = 0;
        setting.senddirect = true;
        setting.senddirecthotkey = true;
        setting.globalSearchScope = 0;
        // The expectations rely on this sample knowledge: the keyword BaoYou puts entry 102 first,
        // and its reply is the pasted text.
        kbtest::BuildSampleKnowledge(data.faqConf);
        // Setting SEARCHBOX_X11_LOGS sends level-1 logs to that folder. When it is unset, logging
        // is left as it is.
        if (const char* logs = std::getenv("SEARCHBOX_X11_LOGS")) {
            Logger::GetInstance().SetLogsFolder(logs);
            Logger::GetInstance().SetLevel(1);
        }
        box = WindowImplBase::New<CMiniChatDialog>();
        // The box is a popup tool window. Both windows are destroyed in TearDown through their
        // HWNDs.
        ASSERT_TRUE(
            box->Create(nullptr, kTitleMiniChat, WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW));
        search = WindowImplBase::New<CGlobalSearchWnd>();
        ASSERT_TRUE(search->Create(nullptr, kTitleGlobalSearch, 0, WS_EX_WINDOWEDGE));
        // Only the box is handed to the check. OnFollowCheck then moves and shows it for the chat
        // window in front.
        check.SetPanels(nullptr, box);
    }
    void TearDown() override {
        // A null desktop means SetUp skipped or failed before any window was made, so there is
        // nothing to undo.
        if (!desktop) {
            return;
        }
        // Any send still queued or running finishes before the hotkeys are reset and the windows
        // it may touch are destroyed.
        FaqSender::GetInstance().Queue().WaitIdle();
        HotkeyManager::GetInstance().ResetForTest();
        // Either pointer can be null if SetUp stopped early. IsWindow skips windows that are
        // already gone.
        for (HWND hwnd : {box ? box->GetHWND() : nullptr, search ? search->GetHWND() : nullptr}) {
            if (hwnd && IsWindow(hwnd)) {
                DestroyWindow(hwnd);
            }
        }
        ui.PumpUntilIdle();
        // This runs last because EndPanelDesktop expects the test's windows to be gone.
        x11test::EndPanelDesktop(desktop);
    }
    void StartApp(FakeChatApp& app, const char* x, const char* y) {
        ASSERT_TRUE(app.Ready(kWait));
        // Registers the fake app as a supported chat app whose class FakeChat matches the --class
        // each test passes. Without this, the follow check would not treat its window as a chat
        // window.
        ConfigManager::GetInstance().ParseSupportImJson(
            R"({"profile":{"supportim":[{"id":"FakeChat","name":"测试","exe":"fake_chat_app","class":"FakeChat",)"
            R"("hook":10,"click":0}]}})");
        const std::string id = std::to_string(app.Window());
        // --sync makes xdotool wait until the server has applied each change. The size, position
        // and activation are then in place before the foreground check below.
        ASSERT_EQ(e2e::Run({"xdotool", "windowsize", "--sync", id, "600", "400"}).status, 0);
        ASSERT_EQ(e2e::Run({"xdotool", "windowmove", "--sync", id, x, y}).status, 0);
        ASSERT_EQ(e2e::Run({"xdotool", "windowactivate", "--sync", id}).status, 0);
        // Maps the app's X window id to the HWND that the desktop reports as foreground.
        const HWND chat = HandleFromForeignId(app.Window());
        ASSERT_TRUE(WaitUntil([&] { return desktop->ForegroundWindow() == chat; }, kWait));
    }
    void Turn() { x11test::TurnEventLoop(ui); }
    std::string XidOfTitle(std::u16string_view title) {
        // The ^…$ anchors make the title an exact match, so a window whose title only contains it
        // is not found.
        return FirstLine(e2e::Run({"xdotool", "search", "--name", "^" + Utf16ToUtf8(title) + "$"}).out);
    }
    std::string FocusedXid() { return FirstLine(e2e::Run({"xdotool", "getwindowfocus"}).out); }
    // The app's reports until the sends are done and it has been quiet a while: "paste <text>", "enter".
    std::vector<std::string> Steps(FakeChatApp& app) {
        // Sends run only while the event loop turns, so each poll turns it. The wait ends when the
        // send queue has nothing pending and nothing running.
        EXPECT_TRUE(WaitUntil(
            [&] {
                Turn();
                return FaqSender::GetInstance().Queue().Pending() == 0 && !FaqSender::GetInstance().Queue().Running();
            },
            kWait));
        std::vector<std::string> steps;
        // Reports are gathered for 600 ms after the sends. Only pastes and Return presses are
        // kept, in the order the app saw them.
        for (const nlohmann::json& report : app.Collect(600)) {
            if (report.value("event", "") == "paste") {
                steps.push_back("paste " + PastedText(report));
            } else if (IsReturn(report)) {
                steps.push_back("enter");
            }
        }
        return steps;
    }
    std::optional<LRESULT> OnMainMessage(UINT message, WPARAM wParam) {
        // Only a WM_HOTKEY whose id HotkeyManager maps to GlobalSearch acts. It posts the show
        // message with wParam 1 when the window is hidden and 0 when it is shown. Returning
        // nullopt leaves every message to the window's default handling.
        if (message == WM_HOTKEY && search &&
            HotkeyManager::GetInstance().CommandOf(wParam).kind == HotkeyCommand::GlobalSearch) {
            PostMessage(search->GetHWND(), WM_SHOW_GLOBAL_SEARCH, IsWindowVisible(search->GetHWND()) ? 0 : 1, 1);
        }
        return std::nullopt;
    }

    UiTestHarness ui;
    std::shared_ptr<X11Desktop> desktop;
    // Because main is a RecordingWindow, the third test can report how many WM_HOTKEY messages
    // arrived. search is null until SetUp creates it, which is why OnMainMessage checks it.
    RecordingWindow main{u"parlavoxWnd", u"",
                         [this](HWND, UINT message, WPARAM wParam, LPARAM) { return OnMainMessage(message, wParam); }};
    CMiniChatDialog* box = nullptr;
    CGlobalSearchWnd* search = nullptr;
    FollowCheck check;
};

TEST_F(SearchBoxX11Test, TheBoxDocksTheKeyboardStaysInItAndEnterSendsTheHit) {
    FakeChatApp app({"--class", "fakechat,FakeChat", "--title", "客户一"});
    StartApp(app, "100", "80");
    RECT chat{};
    ASSERT_TRUE(desktop->GetWindowRect(HandleFromForeignId(app.Window()), &chat));
    // One check with the app in front docks the box and shows it.
    check.OnFollowCheck();
    ASSERT_TRUE(IsWindowVisible(box->GetHWND()));
    RECT own{};
    GetWindowRect(box->GetHWND(), &own);
    // For example, a chat rect spanning 100..700 gives a box spanning 99..701: one pixel wider on
    // each side, 38 pixels tall, with its top at the chat window's bottom.
    EXPECT_EQ(own.left, chat.left - 1);
    EXPECT_EQ(own.top, chat.bottom);
    EXPECT_EQ(own.right - own.left, chat.right - chat.left + 2);
    EXPECT_EQ(own.bottom - own.top, 38);

    // The agent clicks into the box's edit and types.
    std::string boxXid;
    // The box is polled until xdotool finds it by title and can read its geometry, which shows the
    // X server has mapped it.
    ASSERT_TRUE(WaitUntil(
        [&] {
            Turn();
            boxXid = XidOfTitle(kTitleMiniChat);
            return !boxXid.empty() && e2e::Run({"xdotool", "getwindowgeometry", boxXid}).status == 0;
        },
        kWait))
        << "the box is not on the X server";
    CPaintManagerUI& pm = box->GetPaintManager();
    // The layout is brought up to date so that the edit's GetPos is current when ClickToFocus
    // computes the centre to click.
    pm.UpdateLayout();
    auto* edit = pm.FindControl<CEditUI>(u"search_edit");
    x11test::ClickToFocus(ui, boxXid, pm, edit, kWait);
    // ClickToFocus asserts inside a void helper, so a fatal failure only returns from the helper.
    // The test checks for it and stops here.
    if (HasFatalFailure()) {
        return;
    }
    ASSERT_EQ(e2e::Run({"xdotool", "type", "--delay", "60", "BaoYou"}).status, 0);
    CSearchListWnd* popup = box->GetPopup();
    ASSERT_TRUE(WaitUntil(
        [&] {
            Turn();
            // Rows arrive only after the typed text has reached the edit and the search has run,
            // so each poll turns the event loop.
            return IsWindowVisible(popup->GetHWND()) && popup->GetFaqList()->GetCount() > 0;
        },
        kWait))
        << "typed: " << Utf16ToUtf8(edit->GetText());
    EXPECT_EQ(static_cast<CSearchListItemUI*>(popup->GetFaqList()->GetItemAt(0))->GetId(), 102);
    RECT shown{};
    GetWindowRect(popup->GetHWND(), &shown);
    // The popup opens directly beneath the box, aligned with its left edge.
    EXPECT_EQ(shown.top, own.bottom);
    EXPECT_EQ(shown.left, own.left);

    // The popup never took the keyboard, not even after Tab and Down.
    const std::string popupXid = XidOfTitle(kTitleSearchList);
    ASSERT_FALSE(popupXid.empty());
    auto focusStaysInBox = [&] {
        Turn();
        return FocusedXid() == boxXid;
    };
    EXPECT_TRUE(WaitUntil(focusStaysInBox, kWait)) << "focus " << FocusedXid() << ", popup " << popupXid;
    // Each key gets five turns so that any focus change can travel through the X server. After
    // each one, the X focus must still be the box, the popup still shown and the DUI focus still
    // the edit.
    for (const char* key : {"Tab", "Tab", "Tab", "Down"}) {
        ASSERT_EQ(e2e::Run({"xdotool", "key", key}).status, 0);
        for (int i = 0; i < 5; ++i) {
            Turn();
        }
        EXPECT_EQ(FocusedXid(), boxXid) << "after " << key;
        EXPECT_TRUE(IsWindowVisible(popup->GetHWND()));
        EXPECT_EQ(pm.GetFocus(), edit);
    }
    // The Tab presses do not move the popup off its replies tab.
    EXPECT_EQ(popup->GetCurrentTab(), CSearchListWnd::kTabReplies);

    // Enter sends the hit into the app, and the popup goes.
    app.Collect(200);
    ASSERT_EQ(e2e::Run({"xdotool", "key", "Return"}).status, 0);
    ASSERT_TRUE(WaitUntil(
        [&] {
            Turn();
            return !IsWindowVisible(popup->GetHWND());
        },
        kWait));
    EXPECT_EQ(Steps(app), (std::vector<std::string>{"paste 全场满 99 元包邮", "enter"}));
}

TEST_F(SearchBoxX11Test, DockingUnderAnotherChatWindowHidesThePopup) {
    FakeChatApp first({"--class", "fakechat,FakeChat", "--title", "客户一"});
    StartApp(first, "60", "60");
    check.OnFollowCheck();
    ASSERT_TRUE(IsWindowVisible(box->GetHWND()));
    CPaintManagerUI& pm = box->GetPaintManager();
    auto* edit = pm.FindControl<CEditUI>(u"search_edit");
    // Text is set directly and the change is notified by hand. No X typing is needed to open the
    // popup here.
    edit->SetText(u"退");
    pm.SendNotify(edit, DUI_MSGTYPE_TEXTCHANGED);
    CSearchListWnd* popup = box->GetPopup();
    ASSERT_TRUE(WaitUntil(
        [&] {
            Turn();
            return IsWindowVisible(popup->GetHWND());
        },
        kWait));
    // The same app in front again: the popup stays.
    check.OnFollowCheck();
    EXPECT_TRUE(IsWindowVisible(popup->GetHWND()));

    FakeChatApp second({"--class", "fakechat,FakeChat", "--title", "客户二"});
    StartApp(second, "660", "60");
    RECT other{};
    RECT own{};
    // The check is repeated on each turn until the box reaches the second window's dock position.
    // If it never does, the assert prints both positions.
    const bool moved = WaitUntil(
        [&] {
            Turn();
            check.OnFollowCheck();
            desktop->GetWindowRect(HandleFromForeignId(second.Window()), &other);
            GetWindowRect(box->GetHWND(), &own);
            return own.left == other.left - 1 && own.top == other.bottom;
        },
        kWait);
    ASSERT_TRUE(moved) << "box " << own.left << "," << own.top << " app " << other.left << "," << other.bottom;
    EXPECT_FALSE(IsWindowVisible(popup->GetHWND()));
    Turn();
    // One more turn lets the edit's clearing on re-dock take effect.
    EXPECT_EQ(edit->GetText(), u"");
}

TEST_F(SearchBoxX11Test, TheGlobalSearchHotkeyOpensTheWindowAndAlt1SendsTheFirstRowIntoTheApp) {
    FakeChatApp app({"--class", "fakechat,FakeChat", "--title", "客户一"});
    StartApp(app, "100", "80");
    check.OnFollowCheck();
    HotkeyManager& hotkeys = HotkeyManager::GetInstance();
    HotkeyItem& item = hotkeys.EnsureGlobalSearchItem();
    // Per the comment, this binds Alt+G.
    item.Parse(u"Alt_71"); // Alt+G: the window manager keeps Alt+Space for itself
    // WM_HOTKEY then goes to main, where OnMainMessage turns it into the show message.
    item.window = main.Handle();
    hotkeys.RegisterAll();
    ASSERT_TRUE(item.registered);

    ASSERT_EQ(e2e::Run({"xdotool", "key", "alt+g"}).status, 0);
    std::string own;
    // Done only when the window is shown, found on the X server, holds the X focus, and has its
    // edit as the DUI focus, so typing lands in that edit.
    ASSERT_TRUE(WaitUntil(
        [&] {
            Turn();
            own = XidOfTitle(kTitleGlobalSearch);
            return IsWindowVisible(search->GetHWND()) && !own.empty() && FocusedXid() == own &&
                   search->GetPaintManager().GetFocus() == search->GetEdit();
        },
        kWait))
        << "hotkey presses seen: " << main.Count(WM_HOTKEY);
    ASSERT_EQ(e2e::Run({"xdotool", "type", "--delay", "60", "BaoYou"}).status, 0);
    ASSERT_TRUE(WaitUntil(
        [&] {
            Turn();
            return search->GetResultList()->GetCount() > 0;
        },
        kWait))
        << "typed: " << Utf16ToUtf8(search->GetEdit()->GetText());
    app.Collect(200);
    // Alt+1 sends the first result row and hides the window. The paste is expected in the app that
    // was in front before the search window took the focus.
    ASSERT_EQ(e2e::Run({"xdotool", "key", "alt+1"}).status, 0);
    ASSERT_TRUE(WaitUntil(
        [&] {
            Turn();
            return !IsWindowVisible(search->GetHWND());
        },
        kWait));
    EXPECT_EQ(Steps(app), (std::vector<std::string>{"paste 全场满 99 元包邮", "enter"}));
}

} // namespace
