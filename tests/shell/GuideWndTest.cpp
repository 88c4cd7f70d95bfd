/*
 * Tests the guide window: a page count reached by clicking next, going back with the other button,
 * closing from the first or last page, and that each page picture is present in the skin. The
 * fixture opens the window through WindowImplBase::New and Create and pumps the UI until idle
 * after each click, so the page has changed before Page reads the two button texts and the
 * background image of v_layout.
 */
#include "shell/GuideWnd.h"

#include "LoginTestSupport.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/WindowStyles.h"

namespace {

using namespace logintest;

class GuideWndTest : public LoginTest {
protected:
    void Open() {
        m_wnd = WindowImplBase::New<CGuideWnd>();
        ASSERT_NE(m_wnd->Create(nullptr, kTitleGuide, UI_WNDSTYLE_DIALOG, 0), nullptr);
        m_hwnd = m_wnd->GetHWND();
        m_ui.PumpUntilIdle();
    }
    CControlUI* Find(std::u16string_view name) { return m_wnd->GetPaintManager().FindControl(name); }
    void Click(std::u16string_view name) {
        m_wnd->GetPaintManager().SendNotify(Find(name), DUI_MSGTYPE_CLICK);
        m_ui.PumpUntilIdle();
    }
    // Uses the saved handle rather than m_wnd to tell whether the window has closed.
    bool Closed() const { return !::IsWindow(m_hwnd); }
    // The texts of both buttons and the picture.
    std::tuple<std::u16string, std::u16string, std::u16string> Page() {
        return {Find(u"nextbtn")->GetText(), Find(u"lastbtn")->GetText(), Find(u"v_layout")->GetBkImage()};
    }

    CGuideWnd* m_wnd = nullptr;
    HWND m_hwnd = nullptr;
};

TEST_F(GuideWndTest, ThirteenClicksReachTheLastPageAndTheFourteenthCloses) {
    Open();
    EXPECT_EQ(Page(), std::make_tuple(u"开始", u"跳过，直接用", u"image/guide_1.png"));
    for (int page = 2; page <= 14; ++page) {
        Click(u"nextbtn");
        ASSERT_FALSE(Closed());
        EXPECT_EQ(m_wnd->GetPage(), page);
        // Only the last page, 14, shows the closing text on the next button.
        const std::u16string next = page == 14 ? u"我知道了" : u"继续";
        EXPECT_EQ(Page(), std::make_tuple(next, u"上一个", CGuideWnd::PageImage(page)));
    }
    Click(u"nextbtn");
    EXPECT_TRUE(Closed());
}

TEST_F(GuideWndTest, BackToTheFirstPageRestoresItsButtonsAndSkipCloses) {
    Open();
    Click(u"nextbtn");
    Click(u"nextbtn");
    // From page 3 the last button goes back one page; on page 1 it becomes the skip button, so a
    // further click closes the window.
    Click(u"lastbtn");
    EXPECT_EQ(Page(), std::make_tuple(u"继续", u"上一个", u"image/guide_2.png"));
    Click(u"lastbtn");
    EXPECT_EQ(Page(), std::make_tuple(u"开始", u"跳过，直接用", u"image/guide_1.png"));
    Click(u"lastbtn");
    EXPECT_TRUE(Closed());
}

TEST_F(GuideWndTest, EveryPagePictureIsInTheSkin) {
    for (int page = 1; page <= CGuideWnd::kPageCount; ++page) {
        const std::optional<std::string> bytes = CPaintManagerUI::LoadResource(CGuideWnd::PageImage(page));
        ASSERT_TRUE(bytes) << page;
        // Bytes 1 to 3 of every PNG file spell "PNG", so this checks that each resource is a PNG
        // image.
        EXPECT_EQ(bytes->substr(1, 3), "PNG") << page;
    }
}

} // namespace
