/*
 * Tests the scripted services that UiTestHarness puts in place of system UI. Message boxes are
 * answered from a script and recorded, and popup menus pick a scripted id and post WM_COMMAND
 * later. Cursor, key state and screen metrics come from a scripted system, and tray icons are kept
 * in a scripted tray. The Windows filter-string parser is checked without a harness.
 */
#include "platform/win/FileDialog.h"
#include "platform/win/MessageBox.h"
#include "platform/win/PopupMenu.h"
#include "platform/win/SystemInfo.h"
#include "platform/win/TrayIcon.h"
#include "platform/win/VirtualKeys.h"
#include "platform/win/Window.h"
#include "platform/win/testing/UiTestHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Services, MessageBoxesAreAnsweredByTheScript) {
    UiTestHarness ui;
    RecordingWindow owner(u"parlavoxWnd");
    // The scripted answer is used by the next box. The unscripted boxes that follow take their
    // first button, such as IDYES for MB_YESNOCANCEL.
    ui.MessageBoxes().Answer(IDNO);
    EXPECT_EQ(MessageBoxWithProgramIcon(owner.Handle(), u"您确定要退出，更换其他帐号登录吗？", u"Verbika客服聊天助手",
                                        MB_YESNO | MB_ICONWARNING | MB_SYSTEMMODAL),
              IDNO);
    // Unscripted boxes take their first button.
    EXPECT_EQ(MessageBox(nullptr, u"已经在运行了", u"Verbika客服聊天助手", MB_OK | MB_ICONINFORMATION), IDOK);
    EXPECT_EQ(MessageBox(nullptr, u"?", u"c", MB_YESNOCANCEL), IDYES);

    const std::vector<MessageBoxRequest> asked = ui.MessageBoxes().Requests();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].owner, owner.Handle());
    EXPECT_EQ(asked[0].caption, u"Verbika客服聊天助手");
    // MB_MODEMASK isolates the modality bits from the button and icon flags.
    EXPECT_EQ(asked[0].style & MB_MODEMASK, static_cast<UINT>(MB_SYSTEMMODAL));
    // Only MessageBoxWithProgramIcon sets programIcon; a plain MessageBox leaves it false.
    EXPECT_TRUE(asked[0].programIcon);
    EXPECT_FALSE(asked[1].programIcon);
}

class MenuTest : public ::testing::Test {
protected:
    // Items sit at indexes 0 to 3: separator at 1, grayed at 2, checked at 3. The checks on
    // tracked items below rely on this.
    MenuTest() {
        AppendMenu(m_menu, MF_STRING, 2026, u"新建话术");
        AppendMenu(m_menu, MF_SEPARATOR, 0, u"");
        AppendMenu(m_menu, MF_GRAYED, 2027, u"定位话术");
        AppendMenu(m_menu, MF_CHECKED, 2044, u"智能排序");
    }

    UiTestHarness m_ui;
    RecordingWindow m_owner{u"parlavox_FaqListWnd"};
    PopupMenu m_menu;
};

TEST_F(MenuTest, TheChoiceArrivesLaterAsAPostedCommand) {
    m_ui.System().SetCursorPos({640, 360});
    m_ui.Menus().Choose(2044);
    POINT at;
    GetCursorPos(&at);
    // Without TPM_RETURNCMD the call returns true and posts the chosen id as WM_COMMAND. The
    // command is delivered only by the pump below.
    EXPECT_TRUE(TrackPopupMenu(m_menu, TPM_LEFTBUTTON, at.x, at.y, m_owner.Handle()));
    EXPECT_EQ(m_owner.Count(WM_COMMAND), 0u); // the menu has closed; the command is still queued
    m_ui.PumpUntilIdle();
    const std::vector<RecordingWindow::Received> commands = m_owner.Messages(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, 2044u);

    const std::vector<TrackedMenu> tracked = m_ui.Menus().Tracked();
    ASSERT_EQ(tracked.size(), 1u);
    // The recorded position is the cursor position the script set, read back through GetCursorPos.
    EXPECT_EQ(tracked[0].at, (POINT{640, 360}));
    EXPECT_EQ(tracked[0].owner, m_owner.Handle());
    ASSERT_EQ(tracked[0].items.size(), 4u);
    EXPECT_TRUE(tracked[0].items[1].IsSeparator());
    EXPECT_TRUE(tracked[0].items[2].IsGrayed());
    EXPECT_TRUE(tracked[0].items[3].IsChecked());
}

TEST_F(MenuTest, GreyedItemsSeparatorsAndDismissalPostNothing) {
    // 2027 is grayed, 0 matches the separator, and 9999 matches no item. Each call still returns
    // true but posts nothing.
    for (UINT choice : {2027u, 0u, 9999u}) {
        m_ui.Menus().Choose(choice);
        EXPECT_TRUE(TrackPopupMenu(m_menu, TPM_LEFTBUTTON, 0, 0, m_owner.Handle()));
    }
    m_ui.PumpUntilIdle();
    EXPECT_EQ(m_owner.Count(WM_COMMAND), 0u);
}

TEST_F(MenuTest, ReturnCommandGivesTheIdInsteadOfPosting) {
    m_ui.Menus().Choose(2026);
    TPMPARAMS params;
    params.rcExclude = {10, 20, 110, 44};
    // With TPM_RETURNCMD the id is returned instead of posted, and the exclusion rectangle is
    // recorded as given.
    EXPECT_EQ(TrackPopupMenuEx(m_menu, TPM_RETURNCMD, 10, 46, m_owner.Handle(), &params), 2026);
    m_ui.PumpUntilIdle();
    EXPECT_EQ(m_owner.Count(WM_COMMAND), 0u);
    const std::vector<TrackedMenu> tracked = m_ui.Menus().Tracked();
    ASSERT_EQ(tracked.size(), 1u);
    ASSERT_TRUE(tracked[0].exclude.has_value());
    EXPECT_EQ(*tracked[0].exclude, (RECT{10, 20, 110, 44}));
}

TEST(Services, FileDialogFiltersAreReadFromTheWindowsForm) {
    struct Case {
        std::u16string filter;
        std::vector<std::pair<std::u16string, std::u16string>> expected;
    };
    // Explicit lengths keep the embedded NULs that a plain literal would stop at. Text is read as
    // description/pattern pairs, and a description with no pattern, like "dangling", yields no
    // pair.
    const std::vector<Case> cases = {
        {std::u16string(u"图片\0*.png;*.jpg\0所有文件\0*.*\0\0", 24),
         {{u"图片", u"*.png;*.jpg"}, {u"所有文件", u"*.*"}}},
        {std::u16string(u"Excel\0*.xls\0", 12), {{u"Excel", u"*.xls"}}},
        {std::u16string(u"dangling\0", 9), {}},
        {u"", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::u16string, std::u16string>> got;
        for (const FileDialogFilter& f : ParseFileDialogFilter(c.filter)) {
            got.emplace_back(f.description, f.patterns);
        }
        EXPECT_EQ(got, c.expected);
    }
}

TEST(Services, KeyStateCursorAndScreenComeFromTheScript) {
    UiTestHarness ui;
    EXPECT_EQ(GetAsyncKeyState(VK_CONTROL), 0);
    ui.System().SetKeyDown(VK_CONTROL, true);
    // The high bit 0x8000 marks a key as down; keys never set read as 0.
    EXPECT_NE(GetAsyncKeyState(VK_CONTROL) & 0x8000, 0);
    EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);

    ScreenInfo screen;
    screen.geometry = {0, 0, 2880, 1620};
    screen.workArea = {0, 0, 2880, 1560};
    screen.dpi = 144;
    ui.System().SetScreen(screen);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 2880);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1620);
    // Icon sizes follow the dpi: 144 / 96 = 1.5, so 32 becomes 48 and 16 becomes 24.
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), 48);
    EXPECT_EQ(GetSystemMetrics(SM_CXSMICON), 24);
    EXPECT_EQ(GetPrimaryScreenDpi(), 144);
    EXPECT_EQ(GetPrimaryWorkArea(), (RECT{0, 0, 2880, 1560}));
    ui.System().SetDoubleClickTime(400);
    EXPECT_EQ(GetDoubleClickTime(), 400u);
}

TEST(Services, TheProgramGoesOnWithoutATray) {
    UiTestHarness ui;
    RecordingWindow main(u"parlavoxWnd");
    NOTIFYICONDATA data;
    data.hWnd = main.Handle();
    data.uID = 109;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = RegisterWindowMessage(u"WM_TRAYICON");
    data.tip = u"Verbika客服聊天助手";
    // The harness tray is unavailable until SetAvailable(true), so adding an icon fails and the
    // program must go on without it.
    EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, data));

    // Qt's own tray service finds no tray under the headless platform either.
    std::unique_ptr<TrayService> scripted = SetTrayService(nullptr);
    EXPECT_FALSE(GetTrayService().IsAvailable());
    EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, data));
    SetTrayService(std::move(scripted));
}

TEST(Services, TrayClicksReachTheOwnerAsItsCallbackMessage) {
    UiTestHarness ui;
    ui.Tray().SetAvailable(true);
    RecordingWindow main(u"parlavoxWnd");
    const UINT trayMessage = RegisterWindowMessage(u"WM_TRAYICON");
    NOTIFYICONDATA data;
    data.hWnd = main.Handle();
    data.uID = 109;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = trayMessage;
    // A 200-character tip is cut to kTrayTipMax when stored.
    data.tip = std::u16string(200, u'x');
    ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, data));
    // A second add with the same window and uID is refused.
    EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, data)); // already there
    EXPECT_EQ(ui.Tray().Icon(main.Handle(), 109)->tip.size(), kTrayTipMax);

    // The click arrives as the icon's callback message, with wParam as the uID and lParam as the
    // mouse message.
    EXPECT_TRUE(ui.Tray().Click(main.Handle(), 109, WM_RBUTTONUP));
    ui.PumpUntilIdle();
    const std::vector<RecordingWindow::Received> got = main.Messages(trayMessage);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].wParam, 109u);
    EXPECT_EQ(got[0].lParam, static_cast<LPARAM>(WM_RBUTTONUP));

    EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, data));
    EXPECT_EQ(ui.Tray().IconCount(), 0u);
}

} // namespace
