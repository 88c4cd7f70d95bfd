/*
 * Drives a test window with real Qt mouse and keyboard input and checks the notifications its DUI
 * controls send. Each test opens a window, finds controls by name through its paint manager, and
 * sends input at a control's centre. It then pumps the UI until idle and reads the recorded
 * notifications by type through Of. The notes list is cleared between steps, so each step's counts
 * cover only its own input. CKeyWatchWnd also records every raw key-down the window's message
 * filter sees, and it swallows one key so the test can show the filter runs ahead of the edit.
 */
#include "DuiTestSupport.h"

#include "platform/dui/ComboUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/TabLayoutUI.h"
#include "platform/dui/TreeViewUI.h"
#include "platform/win/VirtualKeys.h"

#include <QLineEdit>
#include <QTest>

namespace {

// Records the keys the window's input filter sees (as the windows' MessageHandler does).
class CKeyWatchWnd : public CTestWnd {
public:
    // Each key-down is recorded before any other handling, so even the key this override consumes
    // still shows up in keys.
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
        if (uMsg == WM_KEYDOWN) {
            keys.push_back(static_cast<unsigned>(wParam));
            // The test presses F5 and expects this code among the recorded keys. It is the only
            // key this override takes.
            if (wParam == (VK_F1 + 4)) {
                bHandled = TRUE; // taken by the window, never reaches the edit
                return 1;
            }
        }
        return CTestWnd::MessageHandler(uMsg, wParam, lParam, bHandled);
    }
    // Virtual-key codes in arrival order. The test never clears it, so it gathers every key of the
    // test.
    std::vector<unsigned> keys;
};

class NotificationTest : public DuiWindowTest {
protected:
    // Clicks at the control's centre in host-widget coordinates, then pumps so queued
    // notifications arrive before the caller looks at them.
    void Click(CTestWnd* wnd, const CControlUI* control, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(Host(wnd), button, {}, Center(control));
        m_ui.PumpUntilIdle();
    }
    void Move(CTestWnd* wnd, QPoint at) {
        QTest::mouseMove(Host(wnd), at);
        m_ui.PumpUntilIdle();
    }
};

TEST_F(NotificationTest, ButtonsAndRadioOptionsNotifyWithTheirSender) {
    CTestWnd* wnd = Open();
    ASSERT_NE(wnd, nullptr);
    Click(wnd, wnd->PM().FindControl(u"ok_btn"));
    ASSERT_EQ(wnd->Of(DUI_MSGTYPE_CLICK).size(), 1u);
    EXPECT_EQ(wnd->Of(DUI_MSGTYPE_CLICK)[0].senderName, u"ok_btn");

    // Clearing here makes the SELECTCHANGED count below cover only the click on tab_tree.
    wnd->notes.clear();
    auto* rows = wnd->PM().FindControl<COptionUI>(u"tab_rows");
    auto* tree = wnd->PM().FindControl<COptionUI>(u"tab_tree");
    Click(wnd, tree);
    const auto changed = wnd->Of(DUI_MSGTYPE_SELECTCHANGED);
    // Two notices in order: the previously selected tab_rows is deselected by the group, then
    // tab_tree is selected.
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[0].senderName, u"tab_rows"); // cleared first by the group
    EXPECT_EQ(changed[1].senderName, u"tab_tree");
    EXPECT_TRUE(tree->IsSelected());
    EXPECT_FALSE(rows->IsSelected());
    // A selected option of a group stays selected when clicked again.
    wnd->notes.clear();
    Click(wnd, tree);
    EXPECT_TRUE(wnd->Of(DUI_MSGTYPE_SELECTCHANGED).empty());
    EXPECT_TRUE(tree->IsSelected());
}

TEST_F(NotificationTest, ListRowsReportClicksDoubleClicksRightClicksAndSelection) {
    CTestWnd* wnd = Open();
    ASSERT_NE(wnd, nullptr);
    auto* list = wnd->PM().FindControl<CListUI>(u"row_list");
    // Make gets 100 + i, so the button of row 5 later reports tag 105.
    for (int i = 0; i < 20; ++i) {
        list->Add(CTestRowUI::Make(u"row", 100 + i));
    }
    // The rows need positions before clicks are aimed at their centres.
    wnd->PM().UpdateLayout();
    auto* row2 = static_cast<CTestRowUI*>(list->GetItemAt(2));

    Click(wnd, row2->Text());
    ASSERT_EQ(wnd->Of(DUI_MSGTYPE_ITEMCLICK).size(), 1u);
    EXPECT_EQ(wnd->Of(DUI_MSGTYPE_ITEMCLICK)[0].sender, row2);
    const auto selected = wnd->Of(DUI_MSGTYPE_ITEMSELECT);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0].sender, list);
    // The selection notice comes from the list rather than the row, with the new index 2 in wParam
    // and -1 in lParam.
    EXPECT_EQ(selected[0].wParam, 2u);
    EXPECT_EQ(selected[0].lParam, -1);
    EXPECT_EQ(list->GetCurSel(), 2);
    EXPECT_TRUE(row2->IsSelected());

    wnd->notes.clear();
    // Click only single-clicks, so the double click is sent directly and then pumped.
    QTest::mouseDClick(Host(wnd), Qt::LeftButton, {}, Center(row2));
    m_ui.PumpUntilIdle();
    ASSERT_EQ(wnd->Of(DUI_MSGTYPE_ITEMDBCLICK).size(), 1u);
    EXPECT_EQ(wnd->Of(DUI_MSGTYPE_ITEMDBCLICK)[0].sender, row2);

    // A right click: the row hears it; the list (menu="true") asks for its menu.
    auto* row5 = static_cast<CTestRowUI*>(list->GetItemAt(5));
    wnd->notes.clear();
    Click(wnd, row5->Text(), Qt::RightButton);
    ASSERT_EQ(wnd->Of(DUI_MSGTYPE_ITEMRCLICK).size(), 1u);
    EXPECT_EQ(wnd->Of(DUI_MSGTYPE_ITEMRCLICK)[0].sender, row5);
    ASSERT_EQ(wnd->Of(DUI_MSGTYPE_MENU).size(), 1u);
    EXPECT_EQ(wnd->Of(DUI_MSGTYPE_MENU)[0].sender, list);
    EXPECT_EQ(list->GetCurSel(), 2); // a right click does not select

    // The row's own button clicks; the row is not clicked.
    wnd->notes.clear();
    Click(wnd, row5->Button());
    ASSERT_EQ(wnd->Of(DUI_MSGTYPE_CLICK).size(), 1u);
    EXPECT_EQ(wnd->Of(DUI_MSGTYPE_CLICK)[0].sender, row5->Button());
    // The button carries the value its row was made with, 100 + 5.
    EXPECT_EQ(wnd->Of(DUI_MSGTYPE_CLICK)[0].sender->GetTag(), 105u);
    EXPECT_TRUE(wnd->Of(DUI_MSGTYPE_ITEMCLICK).empty());

    // Entering and leaving the list.
    wnd->notes.clear();
    // Entering a row and then moving out to (200, 10) gives two SCROLLSTATE notices: wParam 1 on
    // entering, then 0 on leaving.
    Move(wnd, Center(row5->Text()));
    Move(wnd, QPoint(200, 10));
    const auto states = wnd->Of(DUI_MSGTYPE_SCROLLSTATE);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].wParam, 1u);
    EXPECT_EQ(states[1].wParam, 0u);
}

TEST_F(NotificationTest, EditReportsTypingAndReturnAndTheWindowFilterSeesItsKeysFirst) {
    // Open returns a plain CTestWnd, so the key-watching subclass is created and shown by hand.
    CKeyWatchWnd* wnd = WindowImplBase::New<CKeyWatchWnd>();
    ASSERT_NE(wnd->Create(nullptr, u"keys", WS_POPUP, 0), nullptr);
    wnd->ShowWindow(true, true);
    m_ui.PumpUntilIdle();
    wnd->PM().UpdateLayout();
    auto* edit = wnd->PM().FindControl<CEditUI>(u"search_edit");
    ASSERT_NE(edit, nullptr);
    // The DUI edit is backed by a QLineEdit child of the host widget, and keys go to that widget
    // directly.
    auto* line = Host(wnd)->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->placeholderText(), QStringLiteral("搜索"));

    // These characters have no key of their own, so each is sent with Qt::Key_unknown and only its
    // text. Together with the two characters of "ab", this gives four TEXTCHANGED notices.
    for (const QString& typed : {QStringLiteral("退"), QStringLiteral("款")}) {
        QTest::sendKeyEvent(QTest::Click, line, Qt::Key_unknown, typed, Qt::NoModifier);
    }
    QTest::keyClicks(line, QStringLiteral("ab"));
    m_ui.PumpUntilIdle();
    const auto changes = wnd->Of(DUI_MSGTYPE_TEXTCHANGED);
    ASSERT_EQ(changes.size(), 4u);
    EXPECT_EQ(changes.back().sender, edit);
    EXPECT_EQ(edit->GetText(), u"退款ab");

    // F5 is taken by the window filter. Return then reaches the edit and raises exactly one RETURN
    // notice.
    QTest::keyClick(line, Qt::Key_F5);
    QTest::keyClick(line, Qt::Key_Return);
    m_ui.PumpUntilIdle();
    ASSERT_EQ(wnd->Of(DUI_MSGTYPE_RETURN).size(), 1u);
    EXPECT_EQ(wnd->Of(DUI_MSGTYPE_RETURN)[0].sender, edit);
    EXPECT_NE(std::find(wnd->keys.begin(), wnd->keys.end(), VK_RETURN), wnd->keys.end());
    EXPECT_NE(std::find(wnd->keys.begin(), wnd->keys.end(), (VK_F1 + 4)), wnd->keys.end());

    // A program change sends nothing; focusing selects all.
    wnd->notes.clear();
    edit->SetText(u"new");
    EXPECT_TRUE(wnd->Of(DUI_MSGTYPE_TEXTCHANGED).empty());
    EXPECT_EQ(line->text(), QStringLiteral("new"));
    // Moving focus away and back makes the edit gain focus anew, and that selects its whole text.
    wnd->PM().SetFocus(wnd->PM().FindControl(u"ok_btn"));
    wnd->PM().SetFocus(edit);
    EXPECT_EQ(line->selectedText(), QStringLiteral("new"));
    // A disabled body takes its edits with it, and gives them back.
    wnd->PM().FindControl(u"v_layout")->SetEnabled(false);
    EXPECT_FALSE(line->isEnabled());
    wnd->PM().FindControl(u"v_layout")->SetEnabled(true);
    EXPECT_TRUE(line->isEnabled());
}

TEST_F(NotificationTest, TreeNodesClickFoldAndAskForMenus) {
    CTestWnd* wnd = Open();
    ASSERT_NE(wnd, nullptr);
    // The tree sits on tab page 1. Selecting that page and laying out gives the nodes positions to
    // click.
    wnd->PM().FindControl<CTabLayoutUI>(u"pages")->SelectItem(1);
    wnd->PM().UpdateLayout();
    auto* tree = wnd->PM().FindControl<CTreeViewUI>(u"cate_tree");
    auto* a = wnd->PM().FindControl<CTreeNodeUI>(u"node_a");
    auto* a1 = wnd->PM().FindControl<CTreeNodeUI>(u"node_a1");
    ASSERT_TRUE(tree && a && a1);

    wnd->notes.clear();
    Click(wnd, a1->GetItemButton());
    ASSERT_EQ(wnd->Of(DUI_MSGTYPE_ITEMCLICK).size(), 1u);
    EXPECT_EQ(wnd->Of(DUI_MSGTYPE_ITEMCLICK)[0].sender, a1);
    EXPECT_EQ(a1->GetTag(), 11u);
    // Clicking a node's item button also selects it, so the tree's current selection is a1's
    // index.
    EXPECT_EQ(tree->GetCurSel(), tree->GetItemIndex(a1));

    wnd->notes.clear();
    Click(wnd, a->GetItemButton(), Qt::RightButton);
    ASSERT_EQ(wnd->Of(DUI_MSGTYPE_MENU).size(), 1u);
    EXPECT_EQ(wnd->Of(DUI_MSGTYPE_MENU)[0].sender, a); // the node has its own menu

    // The folder button folds the node: its children go, and come back.
    wnd->notes.clear();
    Click(wnd, a->GetFolderButton());
    EXPECT_FALSE(a->IsExpanded());
    EXPECT_FALSE(a1->IsVisible());
    ASSERT_EQ(wnd->Of(DUI_MSGTYPE_ITEMEXPAND).size(), 1u);
    // ITEMEXPAND carries 0 in wParam when the node folds.
    EXPECT_EQ(wnd->Of(DUI_MSGTYPE_ITEMEXPAND)[0].wParam, 0u);
    wnd->PM().UpdateLayout();
    // After a folds and layout reruns, node_b starts exactly where a ends, so the hidden child
    // takes no space.
    EXPECT_EQ(wnd->PM().FindControl<CTreeNodeUI>(u"node_b")->GetPos().top, a->GetPos().bottom);
    Click(wnd, a->GetFolderButton());
    EXPECT_TRUE(a1->IsVisible());
}

TEST_F(NotificationTest, ComboSelectsItemsWithTagsAndTellsTheWindow) {
    CTestWnd* wnd = Open();
    ASSERT_NE(wnd, nullptr);
    auto* combo = wnd->PM().FindControl<CComboUI>(u"combo");
    ASSERT_NE(combo, nullptr);
    // The checks below show the argument order: text, tag, an optional tooltip, then an optional
    // fixed height. Item 0 gets a tooltip and item 2 a height of 30.
    combo->AddItem(u"全部", 0, u"所有范围");
    combo->AddItem(u"公共", 1);
    combo->AddItem(u"个人", 2, {}, 30);
    // Selecting from code still sends ITEMSELECT to the window, with the combo as sender.
    EXPECT_TRUE(combo->SelectItem(1));
    ASSERT_EQ(wnd->Of(DUI_MSGTYPE_ITEMSELECT).size(), 1u);
    EXPECT_EQ(wnd->Of(DUI_MSGTYPE_ITEMSELECT)[0].sender, combo);
    EXPECT_EQ(combo->GetText(), u"公共");
    EXPECT_EQ(combo->GetItemAt(combo->GetCurSel())->GetTag(), 1u);
    EXPECT_EQ(combo->GetItemAt(0)->GetToolTip(), u"所有范围");
    EXPECT_EQ(combo->GetItemAt(2)->GetFixedHeight(), 30);
    // Removing the selected item clears the choice.
    combo->RemoveAt(1);
    EXPECT_EQ(combo->GetCurSel(), -1);
    EXPECT_EQ(combo->GetText(), u"");
}

} // namespace
