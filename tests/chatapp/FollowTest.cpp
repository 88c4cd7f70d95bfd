// Following the chat app in front: the follow check with the dock stand-in, the floating button and
// the follow chooser, on the simulated desktop.

#include "SenderTestSupport.h"
#include "chatapp/ChatAppMessages.h"
#include "chatapp/FloatWnd.h"
#include "chatapp/FollowCheck.h"
#include "FollowDockWnd.h"
#include "chatapp/FollowWnd.h"
#include "foundation/SkinArchive.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/CheckBoxUI.h"
#include "platform/dui/LabelUI.h"

#include <gmock/gmock.h>

namespace {

using chatapptest::SenderFixture;
using ::testing::ElementsAre;

// The search box as the follow check sees it.
class SearchBoxStandIn final : public ISearchBoxPanel {
public:
    HWND GetHWND() const override { return window.Handle(); }
    HWND GetPopupHWND() const override { return popup.Handle(); }
    void ShowMiniSearch(HWND hwnd, HWND, bool) override { shown.push_back(hwnd); }
    void HideMiniSearch() override { ++hidden; }
    void SwapBars(HWND foreground) override { swaps.push_back(foreground); }

    // These are real windows, so their handles can be put in front on the simulated desktop like
    // any other window's.
    RecordingWindow window{u"parlavox_MiniChatWnd"};
    RecordingWindow popup{u"parlavox_SearchListWnd"};
    std::vector<HWND> shown;
    std::vector<HWND> swaps;
    int hidden = 0;
};

class FollowTest : public SenderFixture {
protected:
    // GlobalData is shared by all tests, so every follow value the tests read is reset first; then
    // the dock and the search box are handed to the check and the dock, and pending messages are
    // pumped.
    FollowTest() {
        OpenSkinArchive(u"" PARLAVOX_SKIN_ARCHIVE);
        GlobalData& data = GlobalData::GetInstance();
        data.awaitingSync = false;
        data.followState = -1;
        data.followRefreshPending = false;
        data.lastForegroundWindow = nullptr;
        // A width of 360 is the panel width found in the expected dock rectangles below.
        data.dockWidth = 360;
        data.dockHeight = 360;
        Setting().firstRunAtStart = false;
        dock = WindowImplBase::New<CFollowDockWnd>();
        dock->Create(nullptr, u"知识库", WS_POPUP, 0);
        check.SetPanels(dock, &searchBox);
        dock->SetSearchBox(&searchBox);
        ui.PumpUntilIdle();
    }
    // The dock window is destroyed and its messages pumped before the skin archive is dropped; the
    // shared follow values are then put back for the next test.
    ~FollowTest() override {
        DestroyWindow(dock->GetHWND());
        ui.PumpUntilIdle();
        CPaintManagerUI::ClearResourceZip();
        GlobalData& data = GlobalData::GetInstance();
        data.followState = -1;
        data.lastForegroundWindow = nullptr;
        data.followRefreshPending = false;
    }
    // A window of a program, classified by the table only (nothing in the follow data yet).
    HWND Program(const char16_t* className, RECT rect = {100, 100, 900, 700}, uint32_t pid = 4242) {
        SimulatedDesktop::Window window;
        window.classHint = {u"x", className};
        window.title = std::u16string(className) + u" 窗口";
        window.pid = pid;
        window.rect = rect;
        return desktop->AddWindow(window);
    }
    void Table() {
        // Two chat apps: QQ with the follow offsets 4, 6 and -10, and DingTalk with no offsets.
        ConfigManager::GetInstance().ParseSupportImJson(
            R"({"profile":{"supportim":[{"id":"QQ","name":"QQ","class":"QQChat","hook":10,"offsetf":"4,6,-10"},)"
            R"({"id":"DingTalk","name":"钉钉","class":"DingChat","hook":24}]}})");
    }
    RECT DockRect() const {
        RECT rect{};
        GetWindowRect(dock->GetHWND(), &rect);
        return rect;
    }
    int State() const { return GlobalData::GetInstance().followState; }

    CFollowDockWnd* dock = nullptr;
    SearchBoxStandIn searchBox;
    RecordingWindow settings{u"parlavox_SettingWnd"};
    FollowCheck check;
};

TEST_F(FollowTest, TheChatAppInFrontIsClassifiedOnceAndThePanelDocksBesideIt) {
    Table();
    const HWND chat = Program(u"QQChat");
    desktop->SetForeground(chat);
    // The first check classifies the window in front against the table, makes it the follow target
    // and docks the panel.
    check.OnFollowCheck();
    EXPECT_EQ(State(), 1);
    EXPECT_TRUE(IsWindowVisible(dock->GetHWND()));
    // Right of the chat window, with the app's offsets: 4 across, 6 down, 10 less at the bottom.
    EXPECT_EQ(DockRect(), (RECT{904, 106, 1264, 690}));
    EXPECT_THAT(searchBox.shown, ElementsAre(chat));
    EXPECT_EQ(FollowManager::GetInstance().windowTable.size(), 1u);
    EXPECT_EQ(LogCount("match follow config { id: QQ"), 1u);
    EXPECT_EQ(FollowManager::GetInstance().GetTargetEntry()->hwnd, chat);

    check.OnFollowCheck(); // nothing moved: nothing to do
    check.OnFollowCheck();
    EXPECT_EQ(searchBox.shown.size(), 2u); // the first "1 after 1" stores the rectangle
    // Moving the chat window 100 across and 50 down moves the panel with it: 904+100=1004,
    // 106+50=156, 690+50=740.
    desktop->SetWindowPos(chat, nullptr, 200, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    check.OnFollowCheck();
    EXPECT_EQ(DockRect(), (RECT{1004, 156, 1364, 740}));
    EXPECT_EQ(LogCount("match follow config { id: QQ"), 1u); // looked up, not classified again
}

TEST_F(FollowTest, FollowStatesOfTheWindowsThatCanBeInFront) {
    Table();
    struct Case {
        const char* name;
        std::function<HWND()> arrange;
        int state;
    };
    // Each case starts from a followed chat window in state 1, then puts its own window in front;
    // the cases expect 0 for a maximised, minimised or too small chat app, 1 for the search box,
    // the popup and the panel, and 2 for another program, a dialog of ours or no window.
    const std::vector<Case> cases = {
        {"a maximised chat app",
         [&] {
             const HWND h = Program(u"QQChat");
             desktop->SetWindowState(h, false, true);
             return h;
         },
         0},
        {"a minimised chat app",
         [&] {
             const HWND h = Program(u"QQChat");
             desktop->SetWindowState(h, true, false);
             return h;
         },
         0},
        {"a chat app smaller than the docking size",
         [&] {
             // 300 by 300 is below the docking size of 360 by 360.
             return Program(u"QQChat", {0, 0, 300, 300});
         },
         0},
        {"another program", [&] { return Program(u"Editor"); }, 2},
        {"the search box", [&] { return searchBox.GetHWND(); }, 1},
        {"the result popup", [&] { return searchBox.GetPopupHWND(); }, 1},
        {"the knowledge-base window", [&] { return dock->GetHWND(); }, 1},
        {"a dialog of ours", [&] { return settings.Handle(); }, 2},
        {"nothing", [] { return HWND{}; }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The manager and the state are reset for each case, so a window classified in one case
        // cannot change the next.
        FollowManager::GetInstance().ResetForTest();
        GlobalData::GetInstance().followState = -1;
        const HWND chat = Program(u"QQChat"); // followed before
        desktop->SetForeground(chat);
        check.OnFollowCheck();
        ASSERT_EQ(State(), 1);
        desktop->SetForeground(c.arrange());
        check.UpdateFollowState();
        EXPECT_EQ(State(), c.state);
    }
    // A small window of a chat app is not docked to, but it is the target of sends.
    FollowManager::GetInstance().ResetForTest();
    const HWND small = Program(u"QQChat", {0, 0, 300, 300});
    desktop->SetForeground(small);
    check.OnFollowCheck();
    EXPECT_EQ(State(), 0);
    EXPECT_EQ(FollowManager::GetInstance().GetTargetEntry()->hwnd, small);
    EXPECT_FALSE(IsWindowVisible(dock->GetHWND()));

    // The state stays 0 when not logged in, while awaiting sync, and when both SorbBottom and
    // SorbRight are off.
    GlobalData::GetInstance().loggedIn = false;
    check.UpdateFollowState();
    EXPECT_EQ(State(), 0);
    GlobalData::GetInstance().loggedIn = true;
    GlobalData::GetInstance().awaitingSync = true;
    check.UpdateFollowState();
    EXPECT_EQ(State(), 0);
    GlobalData::GetInstance().awaitingSync = false;
    Setting().SorbBottom = false;
    Setting().SorbRight = false;
    check.UpdateFollowState();
    EXPECT_EQ(State(), 0);
}

TEST_F(FollowTest, BackFromAnotherProgramTheChatWindowGoesRightBehindThePanel) {
    Table();
    const HWND chat = Program(u"QQChat");
    desktop->SetForeground(chat);
    check.OnFollowCheck();
    // With an editor in front the state becomes 2; the panel is not hidden, and a refresh is
    // marked pending.
    desktop->SetForeground(Program(u"Editor"));
    check.OnFollowCheck();
    EXPECT_EQ(State(), 2);
    EXPECT_TRUE(IsWindowVisible(dock->GetHWND())); // left where it was
    EXPECT_TRUE(GlobalData::GetInstance().followRefreshPending);

    // Events are cleared so that only the placements caused by the next check are counted.
    desktop->ClearEvents();
    desktop->SetForeground(dock->GetHWND()); // the agent clicks into the panel
    check.OnFollowCheck();
    EXPECT_EQ(State(), 1);
    EXPECT_FALSE(GlobalData::GetInstance().followRefreshPending);
    // Exactly one placement: the chat window is stacked right after the panel, and its flags keep
    // the window's place, size and activation while only showing it.
    const auto places = desktop->Events(SimulatedDesktop::Event::Place);
    ASSERT_EQ(places.size(), 1u);
    EXPECT_EQ(places[0].window, chat);
    EXPECT_EQ(places[0].insertAfter, dock->GetHWND());
    EXPECT_EQ(places[0].code, static_cast<UINT>(SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE));
    // The search box is shown a second time.
    EXPECT_EQ(searchBox.shown.size(), 2u);
}

TEST_F(FollowTest, InStandbyTheFirstChatAppSwitchesToFollowWhileTheHintIsSet) {
    Table();
    // Standby mode with the first-run hint set: the first chat app in front switches to follow
    // mode and clears the hint.
    Setting().winMode = 2;
    Setting().firstRunAtStart = true;
    dock->SwitchToStandby();
    const HWND chat = Program(u"QQChat");
    desktop->SetForeground(chat);
    check.OnFollowCheck();
    EXPECT_EQ(Setting().winMode, 1);
    EXPECT_FALSE(Setting().firstRunAtStart);
    EXPECT_FALSE(IsWindowVisible(dock->GetHWND())); // until the next check docks it
    EXPECT_EQ(LogCount("switch standby to follow"), 1u);
    check.OnFollowCheck();
    EXPECT_TRUE(IsWindowVisible(dock->GetHWND()));
}

TEST_F(FollowTest, DockRectanglesLeftOrRightWithTheSearchBoxAndTheDpi) {
    // Only this table gives QQ an offsetm of 8, which enters the height when the search box is
    // shown.
    ConfigManager::GetInstance().ParseSupportImJson(
        R"({"profile":{"supportim":[{"id":"QQ","name":"QQ","class":"QQChat","hook":10,"offsetf":"4,6,-10",)"
        R"("offsetm":"8"}]}})");
    // The panel attaches on the left, and the search box is shown at 120 pixels high.
    Setting().FaqAttachLeft = true;
    ShowWindow(searchBox.GetHWND(), SW_SHOWNOACTIVATE);
    SetWindowPos(searchBox.GetHWND(), nullptr, 0, 0, 360, 120, SWP_NOMOVE | SWP_NOZORDER);
    const HWND chat = Program(u"QQChat", {1000, 100, 1800, 700});
    desktop->SetForeground(chat);
    // Worked: left 1000-4-360=636, right 1000-4=996, top 100+6=106; the bottom adds the search
    // box's 120, offsetm's 8 and 10 to the 584 of the plain case.
    check.OnFollowCheck();
    // Left of the chat window by the panel's width and the offset; down beside the search box.
    EXPECT_EQ(DockRect(), (RECT{636, 106, 996, 106 + 584 + 120 + 8 + 10}));

    FollowManager::GetInstance().ResetForTest();
    Setting().FaqAttachLeft = false;
    ShowWindow(searchBox.GetHWND(), SW_HIDE);
    // At 150 percent each offset and the width scale by 1.5: left 900+6=906, top 100+9=109, bottom
    // 700-15=685, width 540.
    GlobalData::GetInstance().dpiScale = 150;
    const HWND wide = Program(u"QQChat", {100, 100, 900, 700});
    desktop->SetForeground(wide);
    GlobalData::GetInstance().followState = 0;
    check.OnFollowCheck();
    EXPECT_EQ(DockRect(), (RECT{906, 109, 906 + 540, 685}));
}

TEST_F(FollowTest, TheCleanUpDropsDeadWindowsButTheCurrentOne) {
    Table();
    const HWND current = Program(u"QQChat");
    const HWND gone = Program(u"Editor");
    const HWND alive = Program(u"Other");
    // Putting each window in front once puts all three into the window table, and current, the
    // last one, is the target.
    for (const HWND hwnd : {gone, alive, current}) {
        desktop->SetForeground(hwnd);
        check.OnFollowCheck();
    }
    desktop->RemoveWindow(current);
    desktop->RemoveWindow(gone);
    // current is kept although its window is gone, gone is erased and logged once, and alive
    // stays.
    check.OnCleanTimer();
    FollowManager& follow = FollowManager::GetInstance();
    EXPECT_EQ(follow.windowTable.size(), 2u);
    EXPECT_NE(follow.Find(current), nullptr);
    EXPECT_NE(follow.Find(alive), nullptr);
    EXPECT_EQ(LogCount("erase non-exist follow window"), 1u);
    EXPECT_EQ(LogCount("[TIMER][clean invalid follow wnd] end"), 1u);
}

TEST_F(FollowTest, ChatAppsOfUiAutomationAreNotedForTheirSends) {
    Table();
    const HWND ding = Program(u"DingChat");
    desktop->SetForeground(ding);
    check.OnFollowCheck();
    // The DingTalk window is recorded in UiaTable with 10 attempts left.
    EXPECT_TRUE(UiaTable::GetInstance().Contains(ding));
    EXPECT_EQ(UiaTable::GetInstance().AttemptsLeft(ding), 10);
}

TEST_F(FollowTest, TheFollowAndPinButtonsShowTheModeAndStandbyHasAPlaceOfItsOwn) {
    CPaintManagerUI& pm = dock->GetPaintManager();
    auto* follow = pm.FindControl<CButtonUI>(u"follow_btn");
    auto* pin = pm.FindControl<CButtonUI>(u"hover_btn");
    CControlUI* row = pm.FindControl(u"top_menu_layout");
    // In follow mode the follow button shows magic.png, the pin is hidden and the button row is 32
    // wide.
    dock->Dock()->UpdateFollowButtons();
    EXPECT_EQ(follow->GetNormalImage(), u"file='image/magic.png'");
    EXPECT_EQ(follow->GetToolTip(), u"取消吸附");
    EXPECT_FALSE(pin->IsVisible());
    EXPECT_EQ(row->GetFixedWidth(), 32);

    // Standby shows the pin, widens the row to 56, makes the panel topmost and puts it at a
    // standby rectangle of its own, 360 by 600.
    dock->SwitchToStandby();
    EXPECT_EQ(Setting().winMode, 2);
    EXPECT_EQ(follow->GetNormalImage(), u"file='image/magic_off.png'");
    EXPECT_EQ(follow->GetToolTip(), u"吸附");
    EXPECT_TRUE(pin->IsVisible());
    EXPECT_EQ(pin->GetNormalImage(), u"file='image/pin_selected.png'");
    EXPECT_EQ(row->GetFixedWidth(), 56);
    EXPECT_EQ(DockRect(), (RECT{1560, 240, 1920, 840}));
    EXPECT_TRUE(GetWindowLong(dock->GetHWND(), GWL_EXSTYLE) & WS_EX_TOPMOST);

    // Clicking the pin turns topmost off both in the settings and on the window, and swaps the
    // pin's image and tooltip.
    pm.SendNotify(pin, DUI_MSGTYPE_CLICK);
    EXPECT_FALSE(Setting().topmost);
    EXPECT_EQ(pin->GetNormalImage(), u"file='image/pin.png'");
    EXPECT_EQ(pin->GetToolTip(), u"置顶");
    EXPECT_FALSE(GetWindowLong(dock->GetHWND(), GWL_EXSTYLE) & WS_EX_TOPMOST);

    // A panel moved while in standby keeps that place when standby is switched to again.
    SetWindowPos(dock->GetHWND(), nullptr, 40, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    dock->SwitchToStandby(); // later calls keep the place
    EXPECT_EQ(DockRect(), (RECT{40, 50, 400, 650}));

    // Each follow click flips the mode; going back to standby sets topmost again, and leaving
    // follow hides the search box once.
    pm.SendNotify(follow, DUI_MSGTYPE_CLICK); // standby to follow
    EXPECT_EQ(Setting().winMode, 1);
    EXPECT_FALSE(IsWindowVisible(dock->GetHWND()));
    pm.SendNotify(follow, DUI_MSGTYPE_CLICK); // and back
    EXPECT_EQ(Setting().winMode, 2);
    EXPECT_TRUE(Setting().topmost);
    EXPECT_EQ(searchBox.hidden, 1); // follow to standby takes the search box away
}

class FloatTest : public FollowTest {
protected:
    // Each call makes a new floating button that is given the dock; the tests destroy it
    // themselves.
    CFloatWnd* Float() {
        auto* button = WindowImplBase::New<CFloatWnd>(dock);
        button->Create(nullptr, u"悬浮窗", WS_POPUP, 0);
        return button;
    }
    RECT Rect(HWND hwnd) const {
        RECT rect{};
        GetWindowRect(hwnd, &rect);
        return rect;
    }
    // Moves the cursor, then sends the message with the point made relative to the window's top
    // left; wParam is 1 for button messages and 0 for a move.
    void Mouse(HWND hwnd, UINT message, POINT screen) {
        ui.System().SetCursorPos(screen);
        const RECT rect = Rect(hwnd);
        SendMessage(
            hwnd, message, message == WM_MOUSEMOVE ? 0 : 1,
            MAKELPARAM(static_cast<unsigned>(screen.x - rect.left), static_cast<unsigned>(screen.y - rect.top)));
    }
};

TEST_F(FloatTest, TheButtonStartsBelowTheTopRightCornerAndIsDraggedAnywhere) {
    CFloatWnd* button = Float();
    const HWND hwnd = button->GetHWND();
    button->ShowFloat(1);
    // The first place is 120 by 40, with the right edge 62 pixels left of 1920 and the top at 134.
    EXPECT_EQ(Rect(hwnd), (RECT{1738, 134, 1858, 174}));
    EXPECT_TRUE(GetWindowLong(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(GetWindowLong(hwnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    CControlUI* control = button->GetPaintManager().FindControl(u"floatbtn");
    EXPECT_EQ(control->GetToolTip(), u"双击后自动吸附");

    // The button is grabbed 12 across and 16 down inside it, so releasing at 500,300 puts its
    // corner at 488,284.
    Mouse(hwnd, WM_LBUTTONDOWN, {1750, 150});
    Mouse(hwnd, WM_MOUSEMOVE, {500, 300});
    Mouse(hwnd, WM_LBUTTONUP, {500, 300});
    EXPECT_EQ(Rect(hwnd), (RECT{488, 284, 608, 324}));
    button->HideFloat();
    // Mode 2 changes the tooltip but not the place.
    button->ShowFloat(2);
    EXPECT_EQ(Rect(hwnd), (RECT{488, 284, 608, 324})); // later shows keep the dragged place
    EXPECT_EQ(control->GetToolTip(), u"双击后置顶显示");

    // In standby mode a double-click hides the button and shows the panel at its standby place.
    Mouse(hwnd, WM_LBUTTONDBLCLK, {500, 300});
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_TRUE(IsWindowVisible(dock->GetHWND()));
    EXPECT_EQ(Setting().winMode, 2);
    EXPECT_EQ(DockRect(), (RECT{1560, 240, 1920, 840}));

    // With mode 1 and state 1, a double-click resets the state to 0, switches to follow mode and
    // hides both windows.
    button->ShowFloat(1);
    GlobalData::GetInstance().followState = 1;
    Mouse(hwnd, WM_LBUTTONDBLCLK, {500, 300});
    EXPECT_EQ(GlobalData::GetInstance().followState, 0);
    EXPECT_EQ(Setting().winMode, 1); // follow: hidden until a chat app is in front
    EXPECT_FALSE(IsWindowVisible(dock->GetHWND()));
    EXPECT_FALSE(IsWindowVisible(hwnd));

    // Closing the button ends the program.
    RecordingWindow main{u"parlavoxWnd"};
    GlobalData::GetInstance().systemConf.mainWnd = main.Handle();
    // WM_CLOSE only asks the main window to exit; the button window stays until it is destroyed.
    SendMessage(hwnd, WM_CLOSE);
    ui.PumpUntilIdle();
    EXPECT_EQ(main.Count(WM_EXIT_APP), 1u);
    EXPECT_TRUE(IsWindow(hwnd));
    GlobalData::GetInstance().systemConf.mainWnd = nullptr;
    DestroyWindow(hwnd);
}

TEST_F(FloatTest, AtOneHundredAndFiftyPercentTheFirstPlaceAndSizeAreScaled) {
    GlobalData::GetInstance().dpiScale = 150;
    CFloatWnd* button = Float();
    button->ShowFloat(2);
    // Everything scales by 1.5: 120x40 becomes 180x60, the top 134 becomes 201, and the gap of 182
    // to the right edge becomes 273.
    EXPECT_EQ(Rect(button->GetHWND()), (RECT{1920 - 273, 201, 1920 - 273 + 180, 261}));
    DestroyWindow(button->GetHWND());
}

class ChooserTest : public FollowTest {
protected:
    // The program path is /usr/bin/ followed by the class, the window is 800 by 600 at the origin,
    // and the pid defaults to 500.
    HWND App(const char16_t* className, const char16_t* title, bool visible = true, HWND owner = nullptr,
             uint32_t pid = 500) {
        SimulatedDesktop::Window window;
        window.classHint = {u"x", className};
        window.title = title;
        window.visible = visible;
        window.transientFor = owner;
        window.pid = pid;
        window.program.path = std::u16string(u"/usr/bin/") + className;
        window.rect = {0, 0, 800, 600};
        return desktop->AddWindow(window);
    }
    CFollowWnd* Chooser() {
        // The callback counts how often the chooser asks for the panels to be hidden.
        auto* chooser = WindowImplBase::New<CFollowWnd>([this] { ++hides; });
        chooser->Create(nullptr, u"智能吸附", WS_POPUP, 0);
        ui.PumpUntilIdle();
        return chooser;
    }
    std::vector<std::string> Rows(CFollowWnd* chooser) {
        std::vector<std::string> rows;
        CListUI* list = chooser->AppList();
        for (int i = 0; i < list->GetCount(); ++i) {
            auto* row = dynamic_cast<CAppListItemUI*>(list->GetItemAt(i));
            // Each row reads as its tick followed by the window's title.
            rows.push_back((row->IsChecked() ? "[x] " : "[ ] ") + Utf16ToUtf8(GetWindowText(row->Window())));
        }
        return rows;
    }
    CAppListItemUI* Row(CFollowWnd* chooser, int index) {
        return dynamic_cast<CAppListItemUI*>(chooser->AppList()->GetItemAt(index));
    }
    int hides = 0;
};

TEST_F(ChooserTest, ListsTheVisibleApplicationWindowsThatAreNoChatApps) {
    Table();
    const HWND shop = App(u"Firefox", u"网店后台");
    App(u"Firefox", u"ERP 系统");
    App(u"Alacritty", u"终端");
    App(u"QQChat", u"客户");                                // a supported chat app
    App(u"Editor", u"另存为", true, shop);                  // a dialog of another window
    App(u"Editor", u"后台", false);                         // hidden
    App(u"#32770", u"对话框");                              // a class never listed
    App(u"Editor", u"");                                    // no title
    App(u"Mine", u"自己的窗口", true, nullptr, ::getpid()); // this program's own
    CFollowWnd* chooser = Chooser();
    // Only the three visible, titled, unowned windows of other programs are listed, newest first;
    // the chat app, the owned dialog, the hidden window, the #32770 class, the untitled window and
    // our own process's window are left out.
    EXPECT_THAT(Rows(chooser), ElementsAre("[ ] 终端", "[ ] ERP 系统", "[ ] 网店后台"));
    EXPECT_EQ(CFollowWnd::Entries().size(), 3u);
    EXPECT_EQ(LogCount("[Follow Wnd] wnd="), 3u);
    EXPECT_EQ(Row(chooser, 2)->GetFixedHeight(), CAppListItemUI::kRowHeight);

    // Ticked windows are followed with the generic profile; the chooser closes.
    Row(chooser, 2)->SetChecked(true);
    const HWND chooserWindow = chooser->GetHWND();
    // Submitting closes the chooser and files the ticked window under the generic profile, with
    // one match logged.
    chooser->GetPaintManager().SendNotify(chooser->GetPaintManager().FindControl(u"submitbtn"), DUI_MSGTYPE_CLICK);
    ui.PumpUntilIdle();
    EXPECT_FALSE(IsWindow(chooserWindow));
    const FollowEntry* entry = FollowManager::GetInstance().Find(shop);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->app, &ConfigManager::GetInstance().GetGenericIm());
    EXPECT_EQ(LogCount("match follow config { id: "), 1u);

    // The hand-picked window is docked to like a chat app, whatever its size says.
    desktop->SetForeground(shop);
    check.OnFollowCheck();
    EXPECT_EQ(State(), 1);

    // Unticking the window the panels follow hides them at once.
    CFollowWnd* again = Chooser();
    EXPECT_THAT(Rows(again), ElementsAre("[ ] 终端", "[ ] ERP 系统", "[x] 网店后台"));
    Row(again, 2)->SetChecked(false);
    // Unticking the followed window calls the hide callback once, resets the state to 0 and files
    // the window under the profile that GetNoIm returns.
    again->OnSubmit();
    ui.PumpUntilIdle();
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(State(), 0);
    EXPECT_EQ(FollowManager::GetInstance().Find(shop)->app, &ConfigManager::GetInstance().GetNoIm());
}

TEST_F(ChooserTest, TheRowMenuCopiesTheProgramPathAndASecondOpenBringsTheChooserForward) {
    const HWND shop = App(u"Firefox", u"网店后台");
    CFollowWnd* chooser = Chooser();
    ui.Menus().Choose(kCommandCopyAppPath);
    // The handle of the row's window travels in wParam.
    PostMessage(chooser->GetHWND(), WM_APP_ROW_MENU, reinterpret_cast<WPARAM>(shop), 0);
    ui.PumpUntilIdle();
    ASSERT_EQ(ui.Menus().Tracked().size(), 1u);
    EXPECT_EQ(ui.Menus().Tracked()[0].items.at(0).text, u"复制应用地址");
    std::string text;
    // The last UTF8_STRING target wins; it should hold the program path of the row's window.
    for (const ClipboardTarget& target : desktop->ClipboardContent()) {
        if (target.name == "UTF8_STRING") {
            text = target.bytes;
        }
    }
    EXPECT_EQ(text, "/usr/bin/Firefox");

    CFollowWnd::Open({}); // single instance: the open one comes forward, no second one is made
    EXPECT_EQ(FindAllWindows(u"parlavox_FollowWnd").size(), 1u);
    EXPECT_EQ(GetActiveOwnWindow(), chooser->GetHWND());
    DestroyWindow(chooser->GetHWND());
}

} // namespace
