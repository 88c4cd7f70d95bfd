// The frame of the knowledge-base window: what it is, how it closes, its size rules, pane heights,
// the side bar as a drag handle, the first scope tab, minimising and docking.

#include "KbTestSupport.h"
#include "chatapp/FollowCheck.h"
#include "platform/dui/ButtonUI.h"

#include <gmock/gmock.h>

namespace {

using kbtest::KbWindowTest;
using kbtest::Setting;
using ::testing::ElementsAre;

class FrameTest : public KbWindowTest {};

TEST_F(FrameTest, IsAHiddenToolWindowThatRegistersItself) {
    window = CreateFaqSortWnd();
    ASSERT_TRUE(window);
    ui.PumpUntilIdle();
    EXPECT_EQ(GetClassName(Hwnd()), u"parlavox_FaqListWnd");
    EXPECT_EQ(GetWindowText(Hwnd()), u"知识库");
    EXPECT_FALSE(IsWindowVisible(Hwnd()));
    EXPECT_TRUE(GetWindowLong(Hwnd(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    EXPECT_EQ(GlobalData::GetInstance().faqSortWindow.load(), Hwnd());
    EXPECT_EQ(GlobalData::GetInstance().sideBarWidth, 48); // the layout's side bar
    DestroyWindow(Hwnd());
    ui.PumpUntilIdle();
    EXPECT_EQ(GlobalData::GetInstance().faqSortWindow.load(), nullptr);
    window = nullptr;
}

TEST_F(FrameTest, ClosingAsksTheProgramToEndInstead) {
    Open(1);
    Send(WM_CLOSE);
    Send(WM_SYSCOMMAND, SC_CLOSE | 3); // the low four bits are the system's own
    EXPECT_TRUE(IsWindow(Hwnd()));
    ASSERT_EQ(main.Count(WM_EXIT_APP), 2u);
    EXPECT_EQ(main.Messages(WM_EXIT_APP)[0].wParam, 0u);
    EXPECT_EQ(main.Messages(WM_EXIT_APP)[0].lParam, 0);
}

TEST_F(FrameTest, TheFirstThreeSizesKeepThePanelWidthLaterOnesStoreAtLeast180) {
    window = CreateFaqSortWnd();
    ASSERT_TRUE(window);
    GlobalData& data = GlobalData::GetInstance();
    SetWindowPos(Hwnd(), nullptr, 0, 0, 150, 640, SWP_NOZORDER | SWP_NOACTIVATE);
    while (window->GetSizeCount() < 3) {
        Send(WM_SIZE, 0, MAKELPARAM(150, 640));
        EXPECT_EQ(data.panelWidth, 360);
    }
    Send(WM_SIZE, 0, MAKELPARAM(150, 640));
    EXPECT_EQ(data.panelWidth, 180);
    SetWindowPos(Hwnd(), nullptr, 0, 0, 300, 640, SWP_NOZORDER | SWP_NOACTIVATE);
    Send(WM_SIZE, 0, MAKELPARAM(300, 640));
    EXPECT_EQ(data.panelWidth, 300);
    // The tag bars may take half the window's height.
    EXPECT_EQ(window->GetTagBar(1)->GetMaxHeight(), 320);
    EXPECT_EQ(window->GetTagBar(3)->GetMaxHeight(), 320);
}

TEST_F(FrameTest, TheTopMenuShowsOnlyWhereItFitsBesideTheScopeTabs) {
    Open(1);
    CControlUI* menu = Find(u"top_menu_layout");
    ASSERT_TRUE(menu);
    while (window->GetSizeCount() < 4) {
        Send(WM_SIZE, 0, MAKELPARAM(360, 640));
    }
    for (const int width : {200, 420, 210}) {
        SetWindowPos(Hwnd(), nullptr, 0, 0, width, 640, SWP_NOZORDER | SWP_NOACTIVATE);
        Settle();
        Send(WM_SIZE, 0, MAKELPARAM(width, 640));
        const int tabsEnd = Find(u"search_faq_option")->GetPos().right;
        EXPECT_EQ(menu->IsOwnVisible(), width - tabsEnd >= menu->GetFixedWidth()) << width;
        EXPECT_EQ(menu->IsOwnVisible(), width > 300) << width;
    }
}

TEST_F(FrameTest, PaneHeightsAreStoredAtLeast10AndHiddenBarsNot) {
    Open(1);
    struct Case {
        int height;
        bool hidden;
        int stored;
    };
    const std::vector<Case> cases = {{60, false, 60}, {4, false, 10}, {10, false, 10}, {40, true, 120}};
    for (const Case& c : cases) {
        Setting().tagHeightPub = 120;
        CTagUIContainer* bar = window->GetTagBar(1);
        bar->SetFixedHeight(c.height);
        bar->SetVisible(!c.hidden);
        Settle();
        SaveFaqWndLayoutConfig();
        EXPECT_EQ(Setting().tagHeightPub, c.stored) << c.height;
    }
}

TEST_F(FrameTest, TheSideBarDragsTheWindowExceptOnItsButtonsAndItsRightEdge) {
    Open(1);
    const RECT bar = Find(u"side_bar_layout")->GetPos();
    const POINT button = Center(Find(u"side_faq_option"));
    struct Case {
        POINT pt;
        bool caption;
    };
    const std::vector<Case> cases = {
        {{bar.left + 10, 500}, true},   {{bar.right - 5, 500}, true}, {{bar.right - 4, 500}, false}, {button, false},
        {{bar.right + 40, 500}, false},
    };
    for (const Case& c : cases) {
        const LRESULT hit = SendMessage(Hwnd(), WM_NCHITTEST, 0, MAKELPARAM(c.pt.x, c.pt.y));
        EXPECT_EQ(hit == HTCAPTION, c.caption) << c.pt.x << "," << c.pt.y;
    }
}

TEST_F(FrameTest, TheFirstScopeTabAndTheTabOrderComeFromTheSettings) {
    Setting().tagOrderFirst = 3;
    Setting().tagOrderSecond = 1;
    Setting().tagOrderThird = 2;
    Open(1);
    EXPECT_EQ(window->GetShownScope(), 3);
    EXPECT_EQ(window->GetCurrentList(), window->GetList(3));
    EXPECT_TRUE(Find<COptionUI>(u"grp_faq_option")->IsSelected());
    auto* tabs = Find<CContainerUI>(u"top_faq_tabs");
    std::vector<std::u16string> order;
    for (int i = 0; i < tabs->GetCount(); ++i) {
        order.push_back(tabs->GetItemAt(i)->GetName());
    }
    EXPECT_THAT(order, ElementsAre(u"grp_faq_option", u"switch_group_faq_btn", u"pub_faq_option", u"pri_faq_option",
                                   u"search_faq_option"));
}

TEST_F(FrameTest, MinimiseHidesThePanelAndShowsTheFloatingButton) {
    Open(1);
    int floats = 0;
    window->Services().showFloatWnd = [&] { ++floats; };
    auto* minimise = Find<CButtonUI>(u"min_btn");
    minimise->Activate();
    Settle();
    EXPECT_FALSE(IsWindowVisible(Hwnd()));
    EXPECT_EQ(floats, 1);

    // Without the main window nothing of it happens.
    GlobalData::GetInstance().systemConf.mainWnd = nullptr;
    ShowWindow(Hwnd(), SW_SHOWNOACTIVATE);
    minimise->Activate();
    Settle();
    EXPECT_TRUE(IsWindowVisible(Hwnd()));
    EXPECT_EQ(floats, 1);
}

TEST_F(FrameTest, DocksBesideTheChatAppInFront) {
    Open(1);
    GlobalData& data = GlobalData::GetInstance();
    data.awaitingSync = false;
    data.dockWidth = data.dockHeight = 360;
    data.lastForegroundWindow = nullptr;
    ShowWindow(Hwnd(), SW_HIDE);
    Setting().winMode = 1;
    Setting().SorbRight = true;
    Setting().SorbBottom = false;
    ConfigManager::GetInstance().ParseSupportImJson(
        R"({"profile":{"supportim":[{"id":"QQ","name":"QQ","class":"Chat","hook":10,"offsetf":"4,6,-10"}]}})");
    SimulatedDesktop::Window chat;
    chat.classHint = {u"chat", u"Chat"};
    chat.title = u"客户";
    chat.pid = 4242;
    chat.rect = {100, 100, 900, 700};
    const HWND hwnd = desktop->AddWindow(chat);
    desktop->SetForeground(hwnd);

    FollowCheck check;
    check.SetPanels(window, nullptr);
    check.OnFollowCheck();
    EXPECT_EQ(data.followState, 1);
    EXPECT_TRUE(IsWindowVisible(Hwnd()));
    RECT rect{};
    GetWindowRect(Hwnd(), &rect);
    EXPECT_EQ(rect, (RECT{904, 106, 1264, 690}));

    desktop->SetWindowState(hwnd, true, false); // minimised: nothing to dock to
    check.OnFollowCheck();
    EXPECT_FALSE(IsWindowVisible(Hwnd()));
    data.followState = -1;
    data.lastForegroundWindow = nullptr;
}

} // namespace
