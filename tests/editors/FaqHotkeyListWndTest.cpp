// The reply-hotkey list: the replies with a hotkey in the order of their hotkey texts, and a
// change made through a hotkey dialog updating the rows and reaching the owner.

#include "EditorTestSupport.h"

#include "chatapp/HotkeyManager.h"
#include "editors/FaqHotkeyListWnd.h"
#include "foundation/WindowMessages.h"
#include "kbwindow/FaqListItemUI.h"
#include "kbwindow/FaqSortMessages.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/SimulatedDesktop.h"
#include "platform/dui/ListUI.h"

namespace {

using namespace editortest;

// Each test opens the list over three loaded hotkeys on a simulated desktop, reply 99 among them.
class FaqHotkeyListWndTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        SetDesktop(m_desktop);
        HotkeyManager& hotkeys = HotkeyManager::GetInstance();
        hotkeys.ResetForTest();
        // Reply 99 is not in the knowledge base.
        hotkeys.LoadReplyHotkeys({{1, 11, u"Ctrl_66"}, {2, 10, u"116"}, {3, 99, u"Ctrl_67"}});
        m_window = WindowImplBase::New<CFaqHotkeyListWnd>(Owner());
        m_hwnd = m_window->Create(nullptr, u"快捷键管理", UI_WNDSTYLE_DIALOG, 0);
        m_windows.push_back(m_hwnd);
        Ui().PumpUntilIdle();
    }
    void TearDown() override {
        HotkeyManager::GetInstance().ResetForTest();
        EditorTest::TearDown();
        SetDesktop(nullptr);
    }
    // The reply ids of the list rows, top to bottom.
    std::vector<int> RowIds() const {
        std::vector<int> ids;
        for (int i = 0; i < m_window->GetList()->GetCount(); ++i) {
            ids.push_back(static_cast<CFaqListItemUI*>(m_window->GetList()->GetItemAt(i))->GetId());
        }
        return ids;
    }

    std::shared_ptr<SimulatedDesktop> m_desktop = std::make_shared<SimulatedDesktop>();
    CFaqHotkeyListWnd* m_window = nullptr;
    HWND m_hwnd = nullptr;
};

TEST_F(FaqHotkeyListWndTest, RepliesWithAHotkeyAreListedInTheOrderOfTheirTexts) {
    // Reply 99 has no row since it is not in the knowledge base. Reply 10 comes before 11 because
    // its text "116" sorts before "Ctrl_66" ('1' is below 'C').
    EXPECT_EQ(RowIds(), (std::vector<int>{10, 11}));
    EXPECT_EQ(m_window->FindRow(10)->Data().hotkeyValue, u"116");
    // The tooltip joins two texts of reply 11 with an empty line between them.
    EXPECT_EQ(m_window->FindRow(11)->Data().tooltip, u"发票\n\n可以开发票");
}

TEST_F(FaqHotkeyListWndTest, AChangedHotkeyUpdatesItsRowAndARemovedOneDropsItAndTheOwnerIsTold) {
    HotkeyManager& hotkeys = HotkeyManager::GetInstance();
    // Reply 11 loses Ctrl+B and reply 10 moves from F5 to Ctrl+D (68), both made directly in the
    // manager. The posted messages then stand for what a hotkey dialog sends its owner.
    hotkeys.AssignReplyHotkey(u"Ctrl_66", u"", 11, nullptr);
    hotkeys.AssignReplyHotkey(u"116", u"Ctrl_68", 10, nullptr);
    hotkeys.RegisterReplyHotkeys();
    ::PostMessage(m_hwnd, WM_FAQ_HOTKEY_CHANGED, 11, 0);
    ::PostMessage(m_hwnd, WM_FAQ_HOTKEY_CHANGED, 10, 0);
    Ui().PumpUntilIdle();
    EXPECT_EQ(RowIds(), (std::vector<int>{10}));
    // Ctrl_68 is shown as Ctrl+D in the row's label.
    EXPECT_EQ(m_window->FindRow(10)->GetHotkeyLabel()->GetText().find(u"Ctrl+D") != std::u16string::npos, true);
    // The list passes each change on to its own owner, in the order the messages arrived.
    const auto got = OwnerGot().Of(WM_FAQ_HOTKEY_CHANGED);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].wParam, 11u);
    EXPECT_EQ(got[1].wParam, 10u);
}

TEST_F(FaqHotkeyListWndTest, ADoubleClickOnAReplyWithoutHotkeyOpensNothing) {
    ::PostMessage(m_hwnd, WM_FAQ_DOUBLE_CLICK, 12345, 0);
    Ui().PumpUntilIdle();
    EXPECT_EQ(FindWindow(u"parlavox_FaqHotKeyWnd"), nullptr);
}

} // namespace
