/*
 * Checks a check list's header box against its rows, using a list built from layout text and shown
 * in a 400 x 300 manager with no window. The header is ticked before any row exists, and three
 * ticked rows with tags 101 to 103 follow. Ticking a single row must change the header's state.
 * Ticking the header must change every row. GetCheckedTags reports the tags of the ticked rows in
 * row order.
 */
#include "DuiTestSupport.h"

#include "platform/dui/CheckBoxUI.h"
#include "platform/dui/CheckListUI.h"
#include "platform/dui/DialogBuilder.h"
#include "platform/dui/ListUI.h"

namespace {

// A check list made from a layout, alone in a manager of 400 x 300 pixels (no window).
class CheckListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Creates the application object before any control is built.
        UiTestHarness::Application();
        CDialogBuilder builder;
        std::unique_ptr<CControlUI> root = builder.Create(
            u"<CheckList name=\"faq_list\" columns=\"编号|问题|答案\" widths=\"40|120|0\"/>", nullptr, &m_pm);
        // The root of the built layout must be the check list itself; the cast yields null for any
        // other kind of root.
        m_list = dynamic_cast<CCheckListUI*>(root.get());
        ASSERT_NE(m_list, nullptr);
        m_pm.SetClientSize(400, 300);
        m_pm.AttachDialog(std::move(root));
        // The header is ticked while the list is empty, so each ticked row added afterwards must
        // leave it ticked.
        m_list->SetHeaderChecked(true);
        for (int i = 1; i <= 3; ++i) {
            // Builds a one-digit string, so i = 2 gives "2", the tag 102 and cell texts ending in
            // "2".
            const std::u16string n(1, static_cast<char16_t>(u'0' + i));
            m_list->AddRow(static_cast<UINT_PTR>(100 + i), {n, u"问题" + n, u"答案" + n}, u"编号" + n, true);
        }
        m_pm.UpdateLayout();
    }
    // A tick of a row's check box as the pointer gives it (through its notification).
    void TickRow(int index) {
        // Assumes each row is a container whose first child is its check box.
        auto* row = dynamic_cast<CContainerUI*>(m_list->GetList()->GetItemAt(index));
        // Activate goes through the same notification path as a click, so the list updates its
        // header as it would for the pointer.
        static_cast<CCheckBoxUI*>(row->GetItemAt(0))->Activate();
    }

    CPaintManagerUI m_pm;
    CCheckListUI* m_list = nullptr;
};

TEST_F(CheckListTest, HeaderTicksEveryRowAndShowsWhetherAllAreTicked) {
    EXPECT_EQ(m_list->GetHeaderCheck()->GetName(), CCheckListUI::kHeaderCheckName);
    EXPECT_EQ(m_list->GetRowCount(), 3);
    // Row 1 and column 1 hold the second row's middle cell.
    EXPECT_EQ(m_list->GetCellText(1, 1), u"问题2");
    EXPECT_EQ(m_list->GetCheckedTags(), (std::vector<UINT_PTR>{101, 102, 103}));

    // Unticks row 1 (tag 102), so its tag drops out of the checked list and the header clears.
    TickRow(1);
    EXPECT_FALSE(m_list->IsHeaderChecked());
    EXPECT_EQ(m_list->GetCheckedTags(), (std::vector<UINT_PTR>{101, 103}));
    TickRow(1);
    EXPECT_TRUE(m_list->IsHeaderChecked());

    // With every row ticked, activating the header unticks them all.
    m_list->GetHeaderCheck()->Activate();
    EXPECT_TRUE(m_list->GetCheckedTags().empty());
    // A row added unticked clears the header again.
    m_list->AddRow(104, {u"4", u"问题4", u"答案4"}, u"", false);
    EXPECT_FALSE(m_list->IsHeaderChecked());
    m_list->GetHeaderCheck()->Activate();
    EXPECT_EQ(m_list->GetCheckedTags(), (std::vector<UINT_PTR>{101, 102, 103, 104}));
}

} // namespace
