/*
 * Tests HotkeyManager, a process-wide singleton, against a simulated desktop that records
 * registered hotkeys and can hold keys as taken by other applications. The fixture points the main
 * window setting at a recording window, so registrations and WM_HOTKEY presses land there. It
 * resets the manager before and after each test because the manager's state outlives a test. The
 * cases cover conflict reporting, switched-off items, the global search key, reply hotkeys parsed
 * from strings, release logging and HotkeyItem cleanup.
 */
#include "ChatAppTestSupport.h"
#include "chatapp/HotkeyManager.h"
#include "foundation/GlobalData.h"
#include "platform/desktop/KeyTable.h"
#include "platform/win/VirtualKeys.h"
#include "platform/win/testing/UiTestHarness.h"

namespace {

class HotkeyManagerTest : public chatapptest::DesktopFixture {
protected:
    HotkeyManagerTest() {
        GlobalData::GetInstance().systemConf.mainWnd = main.Handle();
        Manager().ResetForTest();
    }
    ~HotkeyManagerTest() override {
        Manager().ResetForTest();
        GlobalData::GetInstance().systemConf.mainWnd = nullptr;
    }
    static HotkeyManager& Manager() { return HotkeyManager::GetInstance(); }
    // True only if the desktop holds exactly this modifier and key pair for the main window; the
    // same keys held for another window do not count.
    bool Registered(UINT modifiers, UINT key) const {
        for (const SimulatedDesktop::Hotkey& h : desktop->RegisteredHotkeys()) {
            if (h.modifiers == modifiers && h.virtualKey == key && h.window == main.Handle()) {
                return true;
            }
        }
        return false;
    }

    UiTestHarness ui;
    RecordingWindow main{u"parlavox_MainWnd"};
};

TEST_F(HotkeyManagerTest, ConflictsAreReportedInOneBox) {
    // Holding Alt+Z, Alt+W and Alt+X makes the focus-mini, focus-side and show-hide items fail.
    // All three are listed in one box, in that order, and the conflict list is empty once
    // reported.
    desktop->HoldHotkey(MOD_ALT, 'Z');
    desktop->HoldHotkey(MOD_ALT, 'W');
    desktop->HoldHotkey(MOD_ALT, 'X');
    Manager().RegisterAll();
    const std::vector<MessageBoxRequest> boxes = ui.MessageBoxes().Requests();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"检测到以下快捷键与其他应用冲突\n\nAlt+Z\t聚焦底部搜索框\nAlt+W\t聚焦主窗口\nAlt+X\t"
                             u"显示/隐藏主窗口");
    EXPECT_EQ(boxes[0].caption, u"Verbika客服聊天助手");
    EXPECT_EQ(boxes[0].style, static_cast<UINT>(MB_SYSTEMMODAL | MB_ICONERROR));
    EXPECT_TRUE(Manager().Conflicts().empty());
    EXPECT_TRUE(Registered(MOD_CONTROL | MOD_ALT, VK_SPACE)); // the global search got its default key
    EXPECT_EQ(LogCount("reg hotkey ng (Alt+Z)(0|1|90|"), 1u);
    EXPECT_FALSE(Manager().GetFocusMiniItem()->registered);
}

TEST_F(HotkeyManagerTest, SwitchedOffHotkeysAreNeitherRegisteredNorReported) {
    desktop->HoldHotkey(MOD_ALT, 'W');
    Manager().enableFocusSide = false;
    Manager().RegisterAll();
    EXPECT_TRUE(ui.MessageBoxes().Requests().empty());
    EXPECT_TRUE(Registered(MOD_ALT, 'Z'));
    EXPECT_FALSE(Registered(MOD_ALT, 'W'));
    EXPECT_TRUE(Registered(MOD_ALT, 'X'));
    // The settings switch it on later: registered, and its conflict reported at once.
    Manager().enableFocusSide = true;
    // Clearing first keeps the box to the conflict of this single registration.
    Manager().ClearConflicts();
    EXPECT_FALSE(Manager().RegisterFocusSide());
    Manager().ReportConflicts();
    ASSERT_EQ(ui.MessageBoxes().Requests().size(), 1u);
    EXPECT_EQ(ui.MessageBoxes().Requests()[0].text, u"检测到以下快捷键与其他应用冲突\n\nAlt+W\t聚焦主窗口");
}

TEST_F(HotkeyManagerTest, GlobalSearchSettings) {
    HotkeyItem& search = Manager().EnsureGlobalSearchItem();
    search.Parse(u""); // "none"
    Manager().RegisterAll();
    EXPECT_FALSE(Registered(MOD_CONTROL | MOD_ALT, VK_SPACE));
    EXPECT_FALSE(search.registered);
    Manager().UnregisterAll();
    // A hotkey string is modifier names joined by underscores, then the decimal virtual-key code:
    // Alt_83 is Alt+S, and Ctrl_Shift_65 is Ctrl+Shift+A.
    Manager().EnsureGlobalSearchItem().Parse(u"Alt_83");
    Manager().RegisterAll();
    EXPECT_TRUE(Registered(MOD_ALT, 'S'));
    Manager().UnregisterGlobalSearch();
    EXPECT_FALSE(Registered(MOD_ALT, 'S'));
    EXPECT_EQ(LogCount("release hotkey ok (Alt+S)"), 1u);
}

TEST_F(HotkeyManagerTest, ReplyHotkeysFromTheServiceList) {
    // The lookup reports reply 14 as gone, so its entry is skipped.
    Manager().SetReplyLookup([](int reply) { return reply != 14; });
    Manager().LoadReplyHotkeys({
        {1, 11, u"Ctrl_Shift_65"},
        {2, 12, u"Ctrl_Shift_65"}, // the same text: the first one keeps it
        {3, 13, u"Shift_98"},
        {4, 0, u"Alt_112"},  // no reply
        {5, 14, u"Alt_113"}, // a reply that is gone
    });
    Manager().RegisterAll();
    // Only the entries for replies 11 and 13 survive.
    EXPECT_EQ(Manager().ReplyHotkeys().size(), 2u);
    EXPECT_TRUE(Registered(MOD_CONTROL | MOD_SHIFT, 'A'));
    EXPECT_TRUE(Registered(0, VK_DOWN)); // Shift + keypad 2 is the Down key without Shift
    EXPECT_FALSE(Registered(MOD_ALT, VK_F1));
    ASSERT_NE(Manager().FindByReplyId(11), nullptr);
    EXPECT_EQ(Manager().FindByReplyId(11)->displayText, u"Ctrl+Shift+A");
    EXPECT_EQ(Manager().FindByReplyId(12), nullptr);
    EXPECT_EQ(Manager().FindByReplyId(14), nullptr);

    // A press reaches the main window; its id names the reply.
    EXPECT_TRUE(desktop->PressHotkey(MOD_CONTROL | MOD_SHIFT, 'A'));
    EXPECT_TRUE(desktop->PressHotkey(MOD_ALT, 'Z'));
    // The presses reach the window only once its messages are pumped.
    ui.PumpUntilIdle();
    const auto presses = main.Messages(WM_HOTKEY);
    ASSERT_EQ(presses.size(), 2u);
    // The wParam of WM_HOTKEY is the hotkey id, and CommandOf maps it back to the reply; 65 is the
    // parsed key code of A.
    const HotkeyCommand reply = Manager().CommandOf(presses[0].wParam);
    EXPECT_EQ(reply.kind, HotkeyCommand::SendReply);
    EXPECT_EQ(reply.replyId, 11);
    EXPECT_EQ(reply.key, 65u);
    EXPECT_EQ(Manager().CommandOf(presses[1].wParam).kind, HotkeyCommand::FocusMini);
    EXPECT_EQ(Manager().CommandOf(Manager().GetGlobalSearchItem()->id).kind, HotkeyCommand::GlobalSearch);
    // An item that failed or never registered keeps id 0, which maps to None.
    EXPECT_EQ(Manager().CommandOf(0).kind, HotkeyCommand::None);
}

TEST_F(HotkeyManagerTest, ReleasingEverything) {
    Manager().enableShowHideSide = false;
    Manager().LoadReplyHotkeys({{1, 11, u"Alt_49"}});
    Manager().RegisterAll();
    // ReleaseAll frees every registration and empties the reply list.
    Manager().ReleaseAll();
    EXPECT_TRUE(desktop->RegisteredHotkeys().empty());
    EXPECT_TRUE(Manager().ReplyHotkeys().empty());
    EXPECT_EQ(LogCount("release hotkey ok (Alt+Z)"), 1u);
    EXPECT_EQ(LogCount("release hotkey ng (Alt+X)"), 1u); // switched off: logged all the same
    EXPECT_EQ(LogCount("release hotkey ok (Alt+1)"), 1u);
    EXPECT_EQ(LogCount("release hotkey ok (Ctrl+Alt+空格)"), 1u);

    Manager().RegisterAll();
    // After UnregisterAll the focus-mini and global search items themselves are gone, not just
    // their registrations.
    Manager().UnregisterAll();
    EXPECT_TRUE(desktop->RegisteredHotkeys().empty());
    EXPECT_EQ(Manager().GetFocusMiniItem(), nullptr);
    EXPECT_EQ(Manager().GetGlobalSearchItem(), nullptr);
}

TEST_F(HotkeyManagerTest, ItemsReleaseTheirHotkeyWhenTheyGo) {
    {
        HotkeyItem item;
        item.window = main.Handle();
        item.Parse(u"Ctrl_Alt_112");
        ASSERT_TRUE(item.Register());
        EXPECT_GT(item.id, 0);
        EXPECT_TRUE(Registered(MOD_CONTROL | MOD_ALT, VK_F1));
        HotkeyItem twin;
        twin.window = main.Handle();
        twin.Parse(u"Ctrl_Alt_112");
        EXPECT_FALSE(twin.Register()); // held already, by the first item
        EXPECT_EQ(twin.id, 0);
    }
    // Leaving the scope destroys the first item, which releases its hotkey.
    EXPECT_FALSE(Registered(MOD_CONTROL | MOD_ALT, VK_F1));
    HotkeyItem stray;
    EXPECT_FALSE(stray.Unregister()); // never registered: nothing changes
}

} // namespace
