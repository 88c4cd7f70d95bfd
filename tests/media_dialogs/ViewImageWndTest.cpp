// The image viewer: the size each kind of picture is shown at, browsing with wrap-around, the
// buttons and counter by the number of pictures, and closing on Esc and on focus loss.

#include "foundation/GlobalData.h"
#include "foundation/SkinArchive.h"
#include "media/dialogs/ViewImageWnd.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/WindowImplBase.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/VirtualKeys.h"
#include "platform/win/testing/UiTestHarness.h"
#include "tests/fixtures/ImageFixtures.h"

#include <gtest/gtest.h>

namespace {

using namespace fixtures;

// Writes three pictures and a three-byte file that is no image into a temporary folder, opens
// CViewImageWnd over a list of them at a start index, and drives it with ShowNext, arrow keys,
// Escape and focus loss. Checks read the window's shown size, GIF flag and index, and named
// controls found through its paint manager. SetUp fixes the DPI values in GlobalData before any
// window opens. U widens each byte of a narrow path into one UTF-16 unit for the window's API.
std::u16string U(const fs::path& path) {
    const std::string text = path.string();
    return std::u16string(text.begin(), text.end());
}

class ViewImageWndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(OpenSkinArchive(u"" PARLAVOX_SKIN_ARCHIVE));
        GlobalData& data = GlobalData::GetInstance();
        data.dpiScale = 100;
        data.monitorDpi = 96;
        m_png = U(SaveQuadrants(m_folder / "wide.png", 100, 50, ImageFormat::Png));
        m_gif = U(SaveQuadrants(m_folder / "small.gif", 100, 50, ImageFormat::Gif));
        m_bigGif = U(SaveQuadrants(m_folder / "big.gif", 1040, 500, ImageFormat::Gif));
        m_broken = U(m_folder / "broken.png");
        WriteBytes(m_folder / "broken.png", {1, 2, 3});
    }
    void TearDown() override {
        if (IsWindow(m_hwnd)) {
            DestroyWindow(m_hwnd);
        }
        m_ui.PumpUntilIdle();
        CPaintManagerUI::ClearResourceZip();
    }
    CViewImageWnd* Open(const std::vector<std::u16string>& images, int index) {
        m_window = WindowImplBase::New<CViewImageWnd>();
        m_window->SetImages(images, index);
        m_hwnd = m_window->Create(nullptr, u"查看图片", UI_WNDSTYLE_DIALOG, 0);
        EXPECT_TRUE(m_hwnd);
        m_ui.PumpUntilIdle();
        return m_window;
    }
    std::u16string Counter() { return m_window->GetPaintManager().FindControl<CLabelUI>(u"image_label")->GetText(); }
    bool Visible(std::u16string_view name) { return m_window->GetPaintManager().FindControl(name)->IsVisible(); }

    UiTestHarness m_ui;
    TempFolder m_folder;
    std::u16string m_png, m_gif, m_bigGif, m_broken;
    CViewImageWnd* m_window = nullptr;
    HWND m_hwnd = nullptr;
};

TEST_F(ViewImageWndTest, StillPicturesFillTheBoxAndGifsShrinkOnlyWhenTooLarge) {
    struct Case {
        std::u16string* path;
        SIZE shown;
        bool gif;
    };
    // The box is 520 wide: a still picture grows to it, a small GIF keeps its size.
    const Case cases[] = {
        {&m_png, {520, 260}, false},
        {&m_gif, {100, 50}, true},
        {&m_bigGif, {520, 250}, true},
        {&m_broken, {520, 520}, false},
    };
    // The cases must follow the order given to Open, since each pass ends with ShowNext: the
    // 100×50 PNG grows by 5.2 to 520×260, the 1040×500 GIF halves to 520×250, the 100×50 GIF stays
    // as it is, and the undecodable file fills 520×520.
    Open({m_png, m_gif, m_bigGif, m_broken}, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path->begin(), c.path->end()));
        EXPECT_EQ(m_window->GetShownSize().cx, c.shown.cx);
        EXPECT_EQ(m_window->GetShownSize().cy, c.shown.cy);
        EXPECT_EQ(m_window->ShowsGif(), c.gif);
        // The image control is shown only for a still picture and hidden for a GIF.
        EXPECT_EQ(Visible(u"image_ctrl"), !c.gif);
        m_window->ShowNext();
    }
}

TEST_F(ViewImageWndTest, BrowsingWrapsAroundAndTheCounterFollows) {
    Open({m_png, m_gif, m_bigGif}, 2);
    // The counter is one-based: index 2 of three pictures shows "3 / 3".
    EXPECT_EQ(Counter(), u"3 / 3");
    ::SendMessage(m_hwnd, WM_KEYDOWN, VK_RIGHT, 0);
    // Right from the last picture wraps to index 0, and left from index 0 wraps back to 2.
    EXPECT_EQ(m_window->GetIndex(), 0);
    EXPECT_EQ(Counter(), u"1 / 3");
    ::SendMessage(m_hwnd, WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_EQ(m_window->GetIndex(), 2);
    EXPECT_TRUE(Visible(u"previous_btn"));
    EXPECT_TRUE(Visible(u"next_btn"));
}

TEST_F(ViewImageWndTest, OnePictureHasNoButtonsNoCounterAndAnIndexOutsideStartsFirst) {
    // Index 7 is past the only picture, so the window starts at 0; with one picture the arrows and
    // counter are hidden, and a right key leaves the index at 0.
    Open({m_png}, 7);
    EXPECT_EQ(m_window->GetIndex(), 0);
    EXPECT_FALSE(Visible(u"previous_btn"));
    EXPECT_FALSE(Visible(u"next_btn"));
    EXPECT_EQ(Counter(), u"");
    ::SendMessage(m_hwnd, WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(m_window->GetIndex(), 0);
}

TEST_F(ViewImageWndTest, EscapeAndFocusLossClose) {
    // Each message gets a fresh window; Escape arrives as WM_KEYDOWN, and focus loss as
    // WM_KILLFOCUS with a zero wParam.
    for (const UINT message : {UINT(WM_KEYDOWN), UINT(WM_KILLFOCUS)}) {
        Open({m_png, m_gif}, 0);
        ::SendMessage(m_hwnd, message, message == WM_KEYDOWN ? WPARAM(VK_ESCAPE) : WPARAM(0), 0);
        // The window is checked as closed only after the queue has been pumped.
        m_ui.PumpUntilIdle();
        EXPECT_FALSE(IsWindow(m_hwnd)) << message;
    }
}

} // namespace
