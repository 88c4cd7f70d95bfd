/*
 * Tests CListUI and CTreeViewUI in a 300 x 300 manager with no window. Messages are sent straight
 * to MessageHandler, and a Recorder registered as the notifier captures notifications. Rows come
 * from CTestRowUI at 30 pixels each, which fixes the scroll arithmetic. The tests follow item
 * indexes and the selection through inserts, moves and removes. They also cover hidden rows,
 * focus, scrolling, rows laid out only when in view, a handler that removes the row that notified
 * it, and nesting, folding and removal of tree nodes.
 */
#include "DuiTestSupport.h"

#include "platform/dui/ListUI.h"
#include "platform/dui/TreeViewUI.h"
#include "platform/win/VirtualKeys.h"

namespace {

// Notifications of a window-less manager.
class Recorder : public INotifyUI {
public:
    void Notify(TNotifyUI& msg) override {
        // The sender's name is left empty, unlike in the window's recorder.
        notes.push_back({msg.sType, msg.pSender, {}, msg.wParam, msg.lParam});
        // The optional callback runs after the note is stored, so a handler can change the list
        // while a notification is being handled.
        if (onNotify) {
            onNotify(msg);
        }
    }
    size_t Count(std::u16string_view type) const {
        return static_cast<size_t>(
            std::count_if(notes.begin(), notes.end(), [&](const RecordedNotify& n) { return n.type == type; }));
    }
    std::vector<RecordedNotify> notes;
    std::function<void(TNotifyUI&)> onNotify;
};

// A list alone in a manager of 300 x 300 pixels (no window).
class ListTest : public ::testing::Test {
protected:
    void SetUp() override {
        UiTestHarness::Application();
        auto list = std::make_unique<CListUI>();
        m_list = list.get();
        m_pm.SetClientSize(300, 300);
        m_pm.AttachDialog(std::move(list));
        // The recorder must outlive the manager's use of it; as a member of the same fixture, it
        // does.
        m_pm.AddNotifier(&m_recorder);
    }
    void Fill(int count) {
        for (int i = 0; i < count; ++i) {
            // Row i gets tag i, and each row is 30 pixels high.
            m_list->Add(CTestRowUI::Make(u"row", static_cast<UINT_PTR>(i)));
        }
        m_pm.UpdateLayout();
    }
    void ExpectIndexes(CListUI* list = nullptr) {
        list = list ? list : m_list;
        for (int i = 0; i < list->GetCount(); ++i) {
            // Each item's stored index must equal its position in the list.
            EXPECT_EQ(dynamic_cast<IListItemUI*>(list->GetItemAt(i))->GetIndex(), i);
        }
    }
    // Calls the manager's handler directly, without a window; lRes stays 0 unless the handler sets
    // it.
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) {
        LRESULT lRes = 0;
        m_pm.MessageHandler(message, wParam, lParam, lRes);
        return lRes;
    }

    CPaintManagerUI m_pm;
    CListUI* m_list = nullptr;
    Recorder m_recorder;
};

TEST_F(ListTest, InsertsMovesAndRemovesKeepIndexesAndTheSelection) {
    Fill(5);
    ASSERT_TRUE(m_list->SelectItem(3));
    m_list->AddAt(CTestRowUI::Make(u"new", 50), 0);
    // Inserting at 0 pushes the selected row from 3 to 4.
    EXPECT_EQ(m_list->GetCurSel(), 4);
    ExpectIndexes();
    CControlUI* selected = m_list->GetItemAt(4);
    // Moving the selected row to position 1 carries the selection with it.
    ASSERT_TRUE(m_list->SetItemIndex(selected, 1));
    EXPECT_EQ(m_list->GetCurSel(), 1);
    EXPECT_EQ(m_list->GetItemAt(1), selected);
    ExpectIndexes();
    ASSERT_TRUE(m_list->RemoveAt(0));
    // Removing the row before the selection shifts it from 1 to 0.
    EXPECT_EQ(m_list->GetCurSel(), 0);
    ExpectIndexes();
    ASSERT_TRUE(m_list->RemoveAt(0));
    // This removal takes the selected row itself, so nothing is selected; 6 rows minus 2 leaves 4.
    EXPECT_EQ(m_list->GetCurSel(), -1);
    EXPECT_EQ(m_list->GetCount(), 4);
    m_list->RemoveAll();
    EXPECT_EQ(m_list->GetCount(), 0);
    EXPECT_EQ(m_list->GetCurSel(), -1);
}

TEST_F(ListTest, HiddenRowsTakeNoRoomAndTheKeysPassThem) {
    Fill(5);
    m_list->GetItemAt(2)->SetVisible(false);
    m_pm.UpdateLayout();
    // The hidden row takes no space, so row 3 starts where row 1 ends.
    EXPECT_EQ(m_list->GetItemAt(3)->GetPos().top, m_list->GetItemAt(1)->GetPos().bottom);
    // A hidden row cannot be selected.
    EXPECT_FALSE(m_list->SelectItem(2));
    ASSERT_TRUE(m_list->SelectItem(1, true));
    Send(WM_KEYDOWN, VK_DOWN, 0);
    // Down from row 1 skips the hidden row 2.
    EXPECT_EQ(m_list->GetCurSel(), 3);
    Send(WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(m_list->GetCurSel(), 1);
    Send(WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(m_list->GetCurSel(), 4);
}

TEST_F(ListTest, SelectionTakesTheFocusOnlyWhenAskedAndNotifiesUnlessTold) {
    Fill(6);
    m_recorder.notes.clear();
    ASSERT_TRUE(m_list->SelectItem(3, true));
    EXPECT_EQ(m_pm.GetFocus(), m_list->GetItemAt(3));
    ASSERT_TRUE(m_list->SelectItem(4, false));
    EXPECT_EQ(m_pm.GetFocus(), m_list->GetItemAt(3));
    EXPECT_TRUE(dynamic_cast<IListItemUI*>(m_list->GetItemAt(4))->IsSelected());
    EXPECT_FALSE(dynamic_cast<IListItemUI*>(m_list->GetItemAt(3))->IsSelected());
    ASSERT_EQ(m_recorder.Count(DUI_MSGTYPE_ITEMSELECT), 2u);
    EXPECT_EQ(m_recorder.notes.back().wParam, 4u);
    EXPECT_EQ(m_recorder.notes.back().lParam, 3);
    ASSERT_TRUE(m_list->SelectItem(1, false, false));
    EXPECT_EQ(m_recorder.Count(DUI_MSGTYPE_ITEMSELECT), 2u);
}

TEST_F(ListTest, ScrollsByRangeAndPositionAndLaysOutOnlyRowsInView) {
    Fill(100);
    // 100 rows of 30 in a view of 300.
    EXPECT_EQ(m_list->GetScrollRange().cy, 2700);
    auto* far = static_cast<CTestRowUI*>(m_list->GetItemAt(90));
    auto* near = static_cast<CTestRowUI*>(m_list->GetItemAt(1));
    EXPECT_EQ(near->Text()->GetPos().top, 30);
    EXPECT_TRUE(RectIsEmpty(far->Text()->GetPos())); // never laid out yet
    // The row itself has its position (90 * 30 = 2700), but its children were never placed because
    // the row is out of view.
    EXPECT_EQ(far->GetPos().top, 2700);

    m_list->SetScrollPos(SIZE{0, 1000});
    EXPECT_EQ(m_list->GetScrollPos().cy, 1000);
    // Row 40 starts at 1200, which is 200 inside the view after scrolling 1000.
    EXPECT_EQ(m_list->GetItemAt(40)->GetPos().top, 200);
    m_list->EnsureVisible(99);
    EXPECT_EQ(m_list->GetScrollPos().cy, 2700);
    // Point 10,285 falls on the last row once scrolled to 2700.
    m_pm.FindControl(POINT{10, 285}); // a hit lays the row out
    // At a scroll of 2700, row 90 is at the top of the view, so once laid out its label starts at
    // 0.
    EXPECT_EQ(far->Text()->GetPos().top, 0);
    m_list->EnsureVisible(0);
    EXPECT_EQ(m_list->GetScrollPos().cy, 0);
    // One wheel step down scrolls one line.
    Send(WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<uint16_t>(-120)) << 16, MAKELPARAM(10, 10));
    EXPECT_EQ(m_list->GetScrollPos().cy, m_list->GetScrollStepSize());
}

TEST_F(ListTest, AHandlerMayRemoveTheRowThatNotifiedIt) {
    Fill(3);
    m_recorder.onNotify = [this](TNotifyUI& msg) {
        if (msg.sType == DUI_MSGTYPE_ITEMCLICK) {
            m_list->RemoveAll();
        }
    };
    // y = 45 falls inside row 1, which spans 30 to 60.
    const LPARAM at = MAKELPARAM(10, 45);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, at);
    Send(WM_LBUTTONUP, 0, at);
    EXPECT_EQ(m_list->GetCount(), 0);
    EXPECT_EQ(m_recorder.Count(DUI_MSGTYPE_ITEMCLICK), 1u);
    // The rows are gone by the time selection would follow the click, so no ITEMSELECT is sent and
    // the focus is empty.
    EXPECT_EQ(m_recorder.Count(DUI_MSGTYPE_ITEMSELECT), 0u);
    EXPECT_EQ(m_pm.GetFocus(), nullptr);
}

// Reuses the list fixture's manager, recorder and helpers for trees.
class TreeTest : public ListTest {};

TEST_F(TreeTest, NodesNestFoldHideAndLeaveWithTheirDescendants) {
    auto tree = std::make_unique<CTreeViewUI>();
    CTreeViewUI* view = tree.get();
    // The tree replaces the list as the manager's root.
    m_pm.AttachDialog(std::move(tree));
    auto node = [](const char16_t* text, UINT_PTR tag) {
        auto n = std::make_unique<CTreeNodeUI>();
        n->SetItemText(text);
        n->SetTag(tag);
        return n;
    };
    CTreeNodeUI* a = view->AddNode(node(u"A", 1));
    CTreeNodeUI* b = view->AddNode(node(u"B", 2));
    CTreeNodeUI* a1 = a->AddChildNode(node(u"A1", 11));
    CTreeNodeUI* a2 = a->AddChildNode(node(u"A2", 12));
    CTreeNodeUI* a1x = a1->AddChildNode(node(u"A1x", 111));
    // Rows in tree order, levels by depth.
    const std::vector<CTreeNodeUI*> order = {a, a1, a1x, a2, b};
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(view->GetNodeAt(static_cast<int>(i)), order[i]);
    }
    // Root nodes are at level 0, so a grandchild is at level 2.
    EXPECT_EQ(a1x->GetTreeLevel(), 2);
    EXPECT_EQ(a1x->GetParentNode(), a1);
    EXPECT_EQ(view->GetRootNodes(), (std::vector<CTreeNodeUI*>{a, b}));

    // a1 is folded first, so it stays folded when a is opened again below.
    a1->Expand(false);
    a->Expand(false);
    EXPECT_FALSE(a1->IsVisible());
    EXPECT_FALSE(a2->IsVisible());
    a->Expand(true);
    EXPECT_TRUE(a1->IsVisible());
    EXPECT_FALSE(a1x->IsVisible()); // its own parent stays folded
    a1->Expand(true);
    EXPECT_TRUE(a1x->IsVisible());
    // Hiding a node hides its descendants as well.
    a1->SetVisible(false);
    EXPECT_FALSE(a1x->IsVisible());
    a1->SetVisible(true);

    // Check boxes are hidden unless asked for; a check notifies with its state.
    EXPECT_FALSE(a->GetCheckBox()->IsVisible());
    view->SetVisibleCheckBtn(true);
    EXPECT_TRUE(a->GetCheckBox()->IsVisible());
    m_recorder.notes.clear();
    // Setting the check sends one ITEMCHECK from the node, with wParam 1 for checked.
    a->SetCheck(true);
    ASSERT_EQ(m_recorder.Count(DUI_MSGTYPE_ITEMCHECK), 1u);
    for (const RecordedNotify& n : m_recorder.notes) {
        if (n.type == DUI_MSGTYPE_ITEMCHECK) {
            EXPECT_EQ(n.sender, a);
            EXPECT_EQ(n.wParam, 1u);
        }
    }

    // Removing a1 takes a1x with it: 5 nodes minus 2 leaves 3, and a2 becomes a's only child.
    ASSERT_TRUE(view->RemoveNode(a1));
    EXPECT_EQ(view->GetNodeCount(), 3);
    EXPECT_EQ(a->GetCountChild(), 1);
    EXPECT_EQ(a->GetChildNode(0), a2);
    ExpectIndexes(view);
}

} // namespace
