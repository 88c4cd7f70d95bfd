// The colour popup: its grid of the program's colours, where a choice goes, and hiding on focus
// loss while a choice does not hide it.

#include "EditorTestSupport.h"

#include "editors/ColorWnd.h"
#include "kbwindow/FaqSortMessages.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/ContainerUI.h"

namespace {

using namespace editortest;

class ColorWndTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        // The colour list is cleared before the defaults are set, so the grid is built from
        // exactly the default colours.
        GlobalData::GetInstance().colors.clear();
        GlobalData::GetInstance().InitDefaultColors();
        m_window = WindowImplBase::New<CColorWnd>(Owner());
        // The owner is given to New; the popup itself is an untitled tool window.
        m_hwnd = m_window->Create(nullptr, u"", kColorWndStyle, WS_EX_TOOLWINDOW);
        ASSERT_TRUE(m_hwnd);
        m_windows.push_back(m_hwnd);
        Ui().PumpUntilIdle();
    }
    // Rows are containers inside the window's container, each holding buttons, so (row, column)
    // indexes two levels; the casts rely on that layout.
    CButtonUI* Button(int row, int column) {
        auto* line = static_cast<CContainerUI*>(m_window->GetContainer()->GetItemAt(row));
        return static_cast<CButtonUI*>(line->GetItemAt(column));
    }

    CColorWnd* m_window = nullptr;
    HWND m_hwnd = nullptr;
};

TEST_F(ColorWndTest, FifteenColoursMakeThreeRowsOfFive) {
    CContainerUI* container = m_window->GetContainer();
    ASSERT_EQ(container->GetCount(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(static_cast<CContainerUI*>(container->GetItemAt(row))->GetCount(), 5);
    }
    // Tags count from 1 across rows of five: row 2, column 4 is 2 × 5 + 4 + 1 = 15.
    EXPECT_EQ(Button(0, 0)->GetTag(), 1u);
    EXPECT_EQ(Button(2, 4)->GetTag(), 15u);
    EXPECT_EQ(Button(2, 4)->GetToolTip(), u"法式洋红");
    EXPECT_EQ(Button(2, 4)->GetBkColor(), 0xFFEB2F96u);
}

TEST_F(ColorWndTest, AChoiceGoesToTheOwnerWithTheScopeOfTheLastOpening) {
    m_window->SetScope(1);
    // Each choice carries the scope set just before it in lParam and the button's tag in wParam,
    // e.g. row 0, column 3 gives 4 and row 1, column 0 gives 6.
    Button(0, 3)->Activate();
    m_window->SetScope(3);
    Button(1, 0)->Activate();
    Ui().PumpUntilIdle();
    const auto got = OwnerGot().Of(WM_SET_CATE_COLOR);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].wParam, 4u);
    EXPECT_EQ(got[0].lParam, 1);
    EXPECT_EQ(got[1].wParam, 6u);
    EXPECT_EQ(got[1].lParam, 3);
    // A choice leaves the popup shown; losing focus hides it but keeps the window.
    EXPECT_TRUE(IsWindowVisible(m_hwnd));

    ::SendMessage(m_hwnd, WM_KILLFOCUS, 0, 0);
    EXPECT_FALSE(IsWindowVisible(m_hwnd));
    EXPECT_TRUE(IsWindow(m_hwnd));
}

} // namespace
