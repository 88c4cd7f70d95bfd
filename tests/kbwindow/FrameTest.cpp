// The frame of the knowledge-base window: what it is, how it closes, its size rules, pane heights,
// the side bar as a drag handle, the first scope tab, minimising and docking.

#include "KbTestSupport.h"
#include "chatapp/FollowCheck.h"
#include "kbwindow/EmoticonPanel.h"
#include "kbwindow/TagUIContainer.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/LabelUI.h"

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

// Two kinds of close request are sent. The window must survive both, and each must post
// WM_EXIT_APP to the main window, which is why two are counted.
TEST_F(FrameTest, ClosingAsksTheProgramToEndInstead) {
    Open(1);
    Send(WM_CLOSE);
    // Setting bits in the low four shows that the handler masks them off before comparing the
    // command with SC_CLOSE; otherwise this request would not count as a close.
    Send(WM_SYSCOMMAND, SC_CLOSE | 3); // the low four bits are the system's own
    EXPECT_TRUE(IsWindow(Hwnd()));
    ASSERT_EQ(main.Count(WM_EXIT_APP), 2u);
    // The exit request carries no arguments: both wParam and lParam are zero.
    EXPECT_EQ(main.Messages(WM_EXIT_APP)[0].wParam, 0u);
    EXPECT_EQ(main.Messages(WM_EXIT_APP)[0].lParam, 0);
}

TEST_F(FrameTest, TheFirstThreeSizesKeepThePanelWidthLaterOnesStoreAtLeast180) {
    window = CreateFaqSortWnd();
    ASSERT_TRUE(window);
    GlobalData& data = GlobalData::GetInstance();
    SetWindowPos(Hwnd(), nullptr, 0, 0, 150, 640, SWP_NOZORDER | SWP_NOACTIVATE);
    // GetSizeCount counts the WM_SIZE messages the window has handled. Looping until it reaches 3
    // absorbs however many sizes creation already counted. Every one of the first three leaves the
    // stored width at 360, although the window is only 150 px wide.
    while (window->GetSizeCount() < 3) {
        Send(WM_SIZE, 0, MAKELPARAM(150, 640));
        EXPECT_EQ(data.panelWidth, 360);
    }
    // From the fourth size on, the width is stored with a floor of 180, so 150 becomes 180.
    Send(WM_SIZE, 0, MAKELPARAM(150, 640));
    EXPECT_EQ(data.panelWidth, 180);
    SetWindowPos(Hwnd(), nullptr, 0, 0, 300, 640, SWP_NOZORDER | SWP_NOACTIVATE);
    Send(WM_SIZE, 0, MAKELPARAM(300, 640));
    // Above the floor, the width is stored as it is: 300 stays 300.
    EXPECT_EQ(data.panelWidth, 300);
    // The tag bars may take half the window's height.
    EXPECT_EQ(window->GetTagBar(1)->GetMaxHeight(), 320);
    // The window is 640 px high, so both tag bars may grow to 640 / 2 = 320.
    EXPECT_EQ(window->GetTagBar(3)->GetMaxHeight(), 320);
    // So may the four emoticon bars.
    for (int type = 0; type < 4; ++type) {
        // The assertion stops the test before a missing bar is dereferenced. The streamed type
        // then names the emoticon bar that failed.
        ASSERT_NE(window->Emoticons()->TagBar(type), nullptr);
        EXPECT_EQ(window->Emoticons()->TagBar(type)->GetMaxHeight(), 320) << type;
    }
}

TEST_F(FrameTest, TheTopMenuShowsOnlyWhereItFitsBesideTheScopeTabs) {
    Open(1);
    CControlUI* menu = Find(u"top_menu_layout");
    ASSERT_TRUE(menu);
    // This gets the window past the first three sizes, which do not store the width, so each later
    // size below takes effect.
    while (window->GetSizeCount() < 4) {
        Send(WM_SIZE, 0, MAKELPARAM(360, 640));
    }
    // The widths go narrow, then wide, then narrow again, so the menu must hide again after it has
    // been shown.
    for (const int width : {200, 420, 210}) {
        SetWindowPos(Hwnd(), nullptr, 0, 0, width, 640, SWP_NOZORDER | SWP_NOACTIVATE);
        Settle();
        Send(WM_SIZE, 0, MAKELPARAM(width, 640));
        const int tabsEnd = Find(u"search_faq_option")->GetPos().right;
        // The menu shows exactly when the room right of the search tab holds its fixed width. For
        // these three widths that threshold lies above 210 and below 420, as the next check pins
        // to width > 300.
        EXPECT_EQ(menu->IsOwnVisible(), width - tabsEnd >= menu->GetFixedWidth()) << width;
        EXPECT_EQ(menu->IsOwnVisible(), width > 300) << width;
    }
}

// Around the widths where the top row starts to fit beside the scope tabs, at 100 % and 150 %,
// docked (no pin button) and in standby (with it): the row is hidden, or every shown control of it
// lies whole inside the window, right of the tabs, and holds all of its text.
TEST_F(FrameTest, TheTopRowIsShownWholeOrHidden) {
    struct Case {
        int scale;
        bool docked;
        int buttons;
    };
    // A docked case expects three visible buttons in the top row and a standby case four, because
    // standby adds the pin button.
    const std::vector<Case> cases = {{100, true, 3}, {100, false, 4}, {150, true, 3}, {150, false, 4}};
    GlobalData& data = GlobalData::GetInstance();
    // The destructor restores the scale and the monitor DPI when the test leaves, even when an
    // ASSERT ends a case early. The default initialisers read the values at construction, before
    // any case changes them.
    struct KeepDpi {
        GlobalData& data;
        int scale = data.dpiScale;
        int dpi = data.monitorDpi;
        ~KeepDpi() {
            data.dpiScale = scale;
            data.monitorDpi = dpi;
        }
    } keep{data};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << " % " << (c.docked ? "docked" : "standby"));
        data.dpiScale = c.scale;
        // The monitor DPI follows the scale from a base of 96: 100 % gives 96 and 150 % gives 96 *
        // 150 / 100 = 144.
        data.monitorDpi = 96 * c.scale / 100;
        Setting().winMode = c.docked ? 1 : 2;
        ASSERT_TRUE(Open(1));
        const HWND chat = Chat();
        // Each case opens a new window, so the size count starts again and has to pass the first
        // three sizes once more.
        while (window->GetSizeCount() < 4) {
            Send(WM_SIZE, 0, MAKELPARAM(data.ScaleToDpi(360), data.ScaleToDpi(640)));
        }
        auto* row = Find<CContainerUI>(u"top_menu_layout");
        ASSERT_TRUE(row);
        bool shownBefore = false;
        int hidden = 0;
        int shown = 0;
        for (int width = 280; width <= 372; ++width) { // in 100 % pixels
            // A docked window takes its width from panelWidth, which ShowFollow applies when it
            // places the window beside the chat window. A standby window is sized directly.
            if (c.docked) {
                data.panelWidth = width;
                window->ShowFollow(chat, chat);
            } else {
                SetWindowPos(Hwnd(), nullptr, 0, 0, data.ScaleToDpi(width), data.ScaleToDpi(640),
                             SWP_NOZORDER | SWP_NOACTIVATE);
            }
            Settle();
            Send(WM_SIZE, 0, MAKELPARAM(data.ScaleToDpi(width), data.ScaleToDpi(640)));
            RECT rect{};
            GetWindowRect(Hwnd(), &rect);
            const RECT client = PM().GetRoot()->GetPos();
            // The root control must span exactly the scaled width and match the outer window rect.
            // Otherwise the bounds checked below would be measured against the wrong edge.
            ASSERT_EQ(client.right, data.ScaleToDpi(width)) << width;
            ASSERT_EQ(RectWidth(rect), client.right) << width;
            // Widths only grow in this loop, so once the row has shown it must stay shown. The
            // threshold must therefore be a single crossing.
            if (!row->IsVisible()) {
                EXPECT_FALSE(shownBefore) << "hidden again at " << width;
                ++hidden;
                continue;
            }
            shownBefore = true;
            ++shown;
            const int tabsEnd = Find(u"search_faq_option")->GetPos().right;
            int buttons = 0;
            // Only the visible children are checked. Each one must start at or right of the tabs'
            // end, end inside the client area and have a positive width, and a label must hold its
            // text extent plus its padding.
            for (int i = 0; i < row->GetCount(); ++i) {
                CControlUI* control = row->GetItemAt(i);
                if (!control->IsVisible()) {
                    continue;
                }
                ++buttons;
                const RECT pos = control->GetPos();
                const std::string name = Utf16ToUtf8(control->GetName());
                EXPECT_GE(pos.left, tabsEnd) << name << " at " << width;
                EXPECT_LE(pos.right, client.right) << name << " at " << width;
                EXPECT_GT(RectWidth(pos), 0) << name << " at " << width;
                if (auto* label = dynamic_cast<CLabelUI*>(control); label && !label->GetText().empty()) {
                    const RECT padding = label->GetTextPadding();
                    EXPECT_LE(label->GetTextExtent().cx + padding.left + padding.right, RectWidth(pos))
                        << name << " at " << width;
                }
            }
            EXPECT_EQ(buttons, c.buttons) << width;
        }
        // The range holds the threshold: the row is hidden where narrow and shown where wide.
        EXPECT_GT(hidden, 0);
        EXPECT_GT(shown, 0);
        // The window is destroyed and `window` is cleared, so the next case's Open builds a fresh
        // window under the new scale and mode.
        DestroyWindow(Hwnd());
        ui.PumpUntilIdle();
        window = nullptr;
    }
}

// The row is judged again whenever the tabs are laid out, not only when the window is resized: a
// department name that widens the group tab hides it, a shorter one brings it back.
TEST_F(FrameTest, TheTopRowFollowsTheWidthOfTheTabs) {
    Setting().winMode = 2;
    Open(1);
    // A little wider than the tabs and the row need, so that a wider tab leaves the row no room.
    while (window->GetSizeCount() < 4) {
        Send(WM_SIZE, 0, MAKELPARAM(360, 640));
    }
    // The window is set to 320 px, wide enough for the tabs and the row at their usual widths.
    SetWindowPos(Hwnd(), nullptr, 0, 0, 320, 640, SWP_NOZORDER | SWP_NOACTIVATE);
    Settle();
    CControlUI* row = Find(u"top_menu_layout");
    auto* group = Find<COptionUI>(u"grp_faq_option");
    ASSERT_TRUE(row && group);
    // The group tab's own width is kept so that it can be restored after being widened.
    const int narrow = group->GetFixedWidth();
    EXPECT_TRUE(row->IsVisible());
    // The tab grows by 30 px while the window size stays the same. The row must hide through
    // layout alone, with no WM_SIZE.
    group->SetFixedWidth(narrow + 30);
    Settle();
    EXPECT_FALSE(row->IsVisible());
    // The search tab's right edge now reaches past where the row starts, which is why the row had
    // to hide.
    EXPECT_GT(Find(u"search_faq_option")->GetPos().right, row->GetPos().left);
    group->SetFixedWidth(narrow);
    Settle();
    EXPECT_TRUE(row->IsVisible());
}

// Puts back the scale and the emoticon department a test of the top row changed.
struct KeepScaleAndDepartment {
    GlobalData& data;
    // Default member initialisers run in declaration order after `data`, so they capture the scale
    // and DPI from before the test changed them.
    int scale = data.dpiScale;
    int dpi = data.monitorDpi;
    ~KeepScaleAndDepartment() {
        data.dpiScale = scale;
        data.monitorDpi = dpi;
        // The emoticon department goes back to a default-constructed choice.
        data.loginUser.emoticonGroup = DepartmentChoice{};
    }
};

// An agent of two departments (so the department switch button shows too) at the default width, at
// 100 % and 150 %, docked and in standby (with the pin button): on the replies page and on the
// emoticon page the department tab keeps as much of the name as leaves room for the top row, a cut
// name ends in "…" with the whole name as the tab's tooltip, and each button of the row is shown
// whole, inside the window, right of the tabs, where a click lands on it.
TEST_F(FrameTest, ALongDepartmentNameLeavesTheTopRowWhole) {
    struct Case {
        int scale;
        bool docked;
        std::u16string name;
    };
    std::vector<Case> cases;
    for (const int scale : {100, 150}) {
        for (const bool docked : {false, true}) {
            // There are three names of 4, 8 and 2 characters, so with 2 scales and 2 modes the
            // test runs 12 cases.
            for (const char16_t* name : {u"售前一组", u"售前客服一组二组", u"部门"}) {
                cases.push_back({scale, docked, name});
            }
        }
    }
    GlobalData& data = GlobalData::GetInstance();
    KeepScaleAndDepartment keep{data};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << " % " << (c.docked ? "docked " : "standby ")
                                        << Utf16ToUtf8(c.name));
        data.dpiScale = c.scale;
        data.monitorDpi = 96 * c.scale / 100;
        // The agent gets two departments so that the department switch button shows. Department 7
        // carries the case's name.
        data.loginUser.groupList = {UserGroup{7, Utf16ToUtf8(c.name), false, 0, {}},
                                    UserGroup{8, "售后", false, 0, {}}};
        data.loginUser.faqGroup = DepartmentChoice{7, c.name, 0};
        data.loginUser.emoticonGroup = DepartmentChoice{7, c.name, 0};
        Setting().winMode = c.docked ? 1 : 2;
        ASSERT_TRUE(Open(1));
        // The window is set to its default 360 × 640, scaled, before the size count is pushed past
        // three.
        SetWindowPos(Hwnd(), nullptr, 0, 0, data.ScaleToDpi(360), data.ScaleToDpi(640), SWP_NOZORDER | SWP_NOACTIVATE);
        while (window->GetSizeCount() < 4) {
            Send(WM_SIZE, 0, MAKELPARAM(data.ScaleToDpi(360), data.ScaleToDpi(640)));
        }
        const struct {
            const char16_t* side;
            const char16_t* group;
            const char16_t* switcher;
        } pages[] = {{u"side_faq_option", u"grp_faq_option", u"switch_group_faq_btn"},
                     {u"side_image_option", u"grp_image_option", u"switch_group_image_btn"}};
        for (const auto& page : pages) {
            SCOPED_TRACE(Utf16ToUtf8(page.side));
            Find<COptionUI>(page.side)->Activate();
            Settle();
            auto* group = Find<COptionUI>(page.group);
            group->Activate(); // the emoticon page names its department tab when it is shown
            Settle();
            ASSERT_TRUE(Find(page.switcher)->IsVisible());
            const std::u16string text = group->GetText();
            // A tab either shows the name whole with no tooltip, or shows a cut name. A cut text
            // of five characters, for example, must match the name's first four characters, end in
            // "…", and carry the whole name as its tooltip.
            if (text == c.name) {
                EXPECT_TRUE(group->GetToolTip().empty());
            } else {
                ASSERT_GT(text.size(), 1u);
                EXPECT_EQ(text.back(), u'…');
                EXPECT_EQ(c.name.substr(0, text.size() - 1), text.substr(0, text.size() - 1));
                EXPECT_EQ(group->GetToolTip(), c.name);
            }
            const RECT padding = group->GetTextPadding();
            EXPECT_LE(group->GetTextExtent().cx + padding.left + padding.right, RectWidth(group->GetPos()));
            // This covers the 2- and 4-character names, which must never be cut.
            if (c.name.size() <= 4) {
                EXPECT_EQ(text, c.name) << "a name of four characters shows whole";
            }

            const RECT client = PM().GetRoot()->GetPos();
            // The tabs' end is the rightmost edge of any visible sibling of the department tab,
            // and that includes the switch button.
            int tabsEnd = 0;
            auto* tabs = static_cast<CContainerUI*>(group->GetParent());
            for (int i = 0; i < tabs->GetCount(); ++i) {
                if (tabs->GetItemAt(i)->IsVisible()) {
                    tabsEnd = std::max(tabsEnd, static_cast<int>(tabs->GetItemAt(i)->GetPos().right));
                }
            }
            ASSERT_TRUE(Find(u"top_menu_layout")->IsVisible());
            // In docked mode the pin button (hover_btn) must be hidden. Every other button must be
            // visible and placed whole right of the tabs.
            for (const char16_t* name : {u"min_btn", u"hover_btn", u"follow_btn", u"more_btn"}) {
                SCOPED_TRACE(Utf16ToUtf8(name));
                CControlUI* button = Find(name);
                if (c.docked && std::u16string_view(name) == u"hover_btn") {
                    EXPECT_FALSE(button->IsVisible());
                    continue;
                }
                ASSERT_TRUE(button->IsVisible());
                const RECT pos = button->GetPos();
                EXPECT_GE(pos.left, tabsEnd);
                EXPECT_LE(pos.right, client.right);
                // Each button must be at least 24 px wide at 100 %, scaled for 150 %.
                EXPECT_GE(RectWidth(pos), data.ScaleToDpi(24));
                // A hit test at the button's centre must find the button itself, so no other
                // control covers it there.
                EXPECT_EQ(PM().FindControl(Center(button)), button);
            }
        }
        DestroyWindow(Hwnd());
        ui.PumpUntilIdle();
        window = nullptr;
    }
}

// On a first run, at 100 % and 150 %, in both layout files, on every page and scope (an agent of two
// departments, so that the department switches show too): the hint lies whole inside the window,
// holds all of its text, stands right above the follow button it names, and no visible control lies
// under it. A click on it takes it away and gives its room back to the page.
TEST_F(FrameTest, TheFirstRunHintCoversNoControl) {
    GlobalData& data = GlobalData::GetInstance();
    KeepScaleAndDepartment keep{data};
    // The 8-character department name makes the department tabs cut their text, and the second
    // department brings in the switch buttons.
    data.loginUser.groupList = {UserGroup{7, "售前客服一组二组", false, 0, {}}, UserGroup{8, "售后", false, 0, {}}};
    data.loginUser.faqGroup = DepartmentChoice{7, u"售前客服一组二组", 0};
    data.loginUser.emoticonGroup = DepartmentChoice{7, u"售前客服一组二组", 0};
    // There are twelve page and scope pairs. A null scope marks a side page that has no scope tab
    // to pick.
    const struct {
        const char16_t* side;
        const char16_t* scope;
    } pages[] = {{u"side_faq_option", u"pub_faq_option"},
                 {u"side_faq_option", u"pri_faq_option"},
                 {u"side_faq_option", u"grp_faq_option"},
                 {u"side_faq_option", u"search_faq_option"},
                 {u"side_file_option", nullptr},
                 {u"side_image_option", u"net_image_option"},
                 {u"side_image_option", u"pub_image_option"},
                 {u"side_image_option", u"pri_image_option"},
                 {u"side_image_option", u"grp_image_option"},
                 {u"side_template_option", nullptr},
                 {u"side_ai_option", nullptr},
                 {u"side_search_option", nullptr}};
    // Where a control can be seen: its place cut by every container around it.
    auto seen = [](CControlUI* control) {
        RECT rc = control->GetPos();
        // Each ancestor clips the rect, so a control scrolled or cut out of its container ends
        // with an empty visible rect.
        for (CControlUI* up = control->GetParent(); up; up = up->GetParent()) {
            rc = RectIntersect(rc, up->GetPos());
        }
        return rc;
    };
    for (const int scale : {100, 150}) {
        for (const int mode : {CFaqSortWnd::kModeTopLevel, CFaqSortWnd::kModeTree}) {
            SCOPED_TRACE(testing::Message() << scale << " % layout " << mode);
            data.dpiScale = scale;
            data.monitorDpi = 96 * scale / 100;
            Setting().winMode = 2;
            // Setting the first-run flag is what makes the hint (tip_hover) appear when the window
            // opens.
            Setting().firstRunAtStart = true;
            ASSERT_TRUE(Open(mode));
            SetWindowPos(Hwnd(), nullptr, 0, 0, data.ScaleToDpi(360), data.ScaleToDpi(640),
                         SWP_NOZORDER | SWP_NOACTIVATE);
            Settle();
            auto* tip = Find<CButtonUI>(u"tip_hover");
            ASSERT_TRUE(tip);
            for (const auto& page : pages) {
                SCOPED_TRACE(Utf16ToUtf8(page.scope ? page.scope : page.side));
                Find<COptionUI>(page.side)->Activate();
                Settle();
                if (page.scope) {
                    Find<COptionUI>(page.scope)->Activate();
                    Settle();
                }
                ASSERT_TRUE(tip->IsVisible());
                const RECT hint = tip->GetPos();
                const RECT client = PM().GetRoot()->GetPos();
                // The hint lies whole inside the window exactly when its intersection with the
                // client area equals the hint itself.
                EXPECT_EQ(RectIntersect(hint, client), hint);
                const RECT padding = tip->GetTextPadding();
                // The text is measured at the hint's inner width so that wrapped lines count. Both
                // its width and its height must fit inside the padding.
                const SIZE text = tip->GetTextExtent(RectWidth(hint) - padding.left - padding.right);
                EXPECT_LE(text.cx + padding.left + padding.right, RectWidth(hint));
                EXPECT_LE(text.cy + padding.top + padding.bottom, RectHeight(hint));
                const RECT follow = Find(u"follow_btn")->GetPos();
                // The hint must span the follow button horizontally and end above it, with a gap
                // of at most 10 px, scaled.
                EXPECT_LE(hint.left, follow.left);
                EXPECT_GE(hint.right, follow.right);
                EXPECT_LE(hint.bottom, follow.top);
                EXPECT_LE(follow.top - hint.bottom, data.ScaleToDpi(10));

                // This is a depth-first walk over the control tree. A hidden control is skipped
                // together with its children.
                std::vector<CControlUI*> stack{PM().GetRoot()};
                while (!stack.empty()) {
                    CControlUI* control = stack.back();
                    stack.pop_back();
                    if (!control->IsVisible()) {
                        continue;
                    }
                    if (auto* container = dynamic_cast<CContainerUI*>(control)) {
                        for (int i = 0; i < container->GetCount(); ++i) {
                            stack.push_back(container->GetItemAt(i));
                        }
                    }
                    // The tip and its ancestors contain the hint by design, so only they are
                    // exempt from the overlap check.
                    bool aroundTip = false;
                    for (CControlUI* up = tip; up; up = up->GetParent()) {
                        aroundTip = aroundTip || up == control;
                    }
                    const RECT under = RectIntersect(seen(control), hint);
                    EXPECT_TRUE(aroundTip || RectIsEmpty(under))
                        << Utf16ToUtf8(control->GetName()) << " \"" << Utf16ToUtf8(control->GetText())
                        << "\" lies under the hint";
                }
            }
            // The row's place and the band are recorded before the click. The band runs from the
            // top of v_layout to the bottom of the hint.
            const RECT row = Find(u"top_menu_layout")->GetPos();
            const int band = tip->GetPos().bottom - Find(u"v_layout")->GetPos().top;
            const POINT at = Center(tip);
            ASSERT_EQ(PM().FindControl(at), tip);
            // A move, a press and a release give the button a whole click at its centre.
            Mouse(WM_MOUSEMOVE, at);
            Mouse(WM_LBUTTONDOWN, at, MK_LBUTTON);
            Mouse(WM_LBUTTONUP, at);
            Settle();
            EXPECT_FALSE(tip->IsVisible());
            // The row moves up by the band's height once the hint has gone. For example, with the
            // row at 60 and a band of 30, it ends at 30.
            EXPECT_EQ(Find(u"top_menu_layout")->GetPos().top, row.top - band);
            DestroyWindow(Hwnd());
            ui.PumpUntilIdle();
            window = nullptr;
        }
    }
}

TEST_F(FrameTest, PaneHeightsAreStoredAtLeast10AndHiddenBarsNot) {
    Open(1);
    struct Case {
        int height;
        bool hidden;
        int stored;
    };
    // The cases work as follows: 60 is stored as it is, 4 is raised to the floor of 10, 10 is
    // kept, and a hidden bar leaves the stored 120 alone whatever its height.
    const std::vector<Case> cases = {{60, false, 60}, {4, false, 10}, {10, false, 10}, {40, true, 120}};
    for (const Case& c : cases) {
        // The stored value is reset to 120 in each case, so the hidden case shows whether anything
        // was written.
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
    // The points 10 px in from the left and 5 px in from the right drag the window. The point 4 px
    // in, a side button and a point 40 px past the bar do not, so the boundary falls between 5 px
    // and 4 px from the bar's right edge.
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
    // With tag 3 first, the group scope is shown first, its list is current and the group tab is
    // selected.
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
    // The group tab comes first with its switch button right after it. The public and private tabs
    // follow, and search stays last.
    EXPECT_THAT(order, ElementsAre(u"grp_faq_option", u"switch_group_faq_btn", u"pub_faq_option", u"pri_faq_option",
                                   u"search_faq_option"));
}

TEST_F(FrameTest, MinimiseHidesThePanelAndShowsTheFloatingButton) {
    Open(1);
    int floats = 0;
    // The floating-window service is replaced by a counter, so the test sees each call without
    // creating that window.
    window->Services().showFloatWnd = [&] { ++floats; };
    auto* minimise = Find<CButtonUI>(u"min_btn");
    minimise->Activate();
    Settle();
    EXPECT_FALSE(IsWindowVisible(Hwnd()));
    EXPECT_EQ(floats, 1);

    // Without the main window nothing of it happens.
    GlobalData::GetInstance().systemConf.mainWnd = nullptr;
    // The window is shown again so that a second minimise has something to hide.
    ShowWindow(Hwnd(), SW_SHOWNOACTIVATE);
    minimise->Activate();
    Settle();
    EXPECT_TRUE(IsWindowVisible(Hwnd()));
    EXPECT_EQ(floats, 1);
}

TEST_F(FrameTest, DocksBesideTheChatAppInFront) {
    Open(1);
    GlobalData& data = GlobalData::GetInstance();
    // The dock is set to 360 × 360 and no last foreground window is recorded, so the follow check
    // starts from a known state.
    data.awaitingSync = false;
    data.dockWidth = data.dockHeight = 360;
    data.lastForegroundWindow = nullptr;
    ShowWindow(Hwnd(), SW_HIDE);
    Setting().winMode = 1;
    // Docked mode with SorbRight places the window against the right side of the chat window.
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
    // The expected rect comes from the chat rect {100,100,900,700}: left 900 + 4 = 904, top 100 +
    // 6 = 106, right 904 + 360 = 1264, bottom 700 − 10 = 690.
    EXPECT_EQ(rect, (RECT{904, 106, 1264, 690}));

    // Once the chat window is minimised, the next check must hide the panel.
    desktop->SetWindowState(hwnd, true, false); // minimised: nothing to dock to
    check.OnFollowCheck();
    EXPECT_FALSE(IsWindowVisible(Hwnd()));
    // The follow state and the foreground record are reset so that later tests start undocked.
    data.followState = -1;
    data.lastForegroundWindow = nullptr;
}

} // namespace
