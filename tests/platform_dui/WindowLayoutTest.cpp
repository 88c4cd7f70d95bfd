/*
 * Checks a test window built from its layout. The tests cover control positions at 100 % and after
 * a switch to 150 %, the colours and clipping seen in a screenshot, elision of a long label at
 * several widths, and that an unknown layout gives no window while a layout may name a custom
 * control. Each test opens the window through the fixture's Open and looks controls up by name
 * through the paint manager. Each calls UpdateLayout before reading positions or grabbing pixels.
 * The helpers compare pixel colours inside rectangles, clipped to the image.
 */
#include "DuiTestSupport.h"

#include "platform/dui/ListUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/TabLayoutUI.h"
#include "platform/dui/TreeViewUI.h"

#include <QColor>
#include <QImage>
#include <QPixmap>

#include <filesystem>
#include <random>

namespace {

// One control's expected rectangle, looked up by name, at 100 % and at 150 %. The 150 % values are
// the 100 % ones times 3/2: closebtn 362..392 becomes 543..588.
struct Expected {
    const char16_t* name;
    RECT at100;
    RECT at150;
};

// Positions after layout at 100 % (400 x 300) and at 150 % (600 x 450).
const std::vector<Expected> kGeometry = {
    {u"caption_bar", {0, 0, 400, 30}, {0, 0, 600, 45}},
    {u"closebtn", {362, 0, 392, 30}, {543, 0, 588, 45}},
    {u"tab_rows", {4, 32, 64, 56}, {6, 48, 96, 84}},
    {u"tab_tree", {68, 32, 128, 56}, {102, 48, 192, 84}},
    {u"search_edit", {276, 32, 396, 56}, {414, 48, 594, 84}},
    {u"pages", {0, 58, 400, 264}, {0, 87, 600, 396}},
    {u"ok_btn", {244, 268, 314, 296}, {366, 402, 471, 444}},
    {u"cancel_btn", {322, 268, 392, 296}, {483, 402, 588, 444}},
};

// Adds count rows. Each row's text carries the digit i mod 10, so rows 2 and 12 read alike. Its
// second argument is i + 1.
void FillRows(CListUI* list, int count) {
    for (int i = 0; i < count; ++i) {
        list->Add(CTestRowUI::Make(u"第" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) + u"行", i + 1));
    }
}

// Sums the absolute red, green and blue differences and compares the sum with tolerance; alpha is
// ignored. For example, (255,255,255) against (240,240,240) sums to 45, which is over 40, so the
// colours differ.
bool Differs(QRgb a, QRgb b, int tolerance = 40) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > tolerance;
}

// Counts the pixels in rc that pass test, with right and bottom exclusive. The rectangle is
// clipped to the image first, so a strip beyond the image edge counts nothing, and an empty
// rectangle gives 0.
int CountPixels(const QImage& image, const RECT& rc, const std::function<bool(QRgb)>& test) {
    int count = 0;
    for (int y = std::max<LONG>(rc.top, 0); y < std::min<LONG>(rc.bottom, image.height()); ++y) {
        for (int x = std::max<LONG>(rc.left, 0); x < std::min<LONG>(rc.right, image.width()); ++x) {
            if (test(image.pixel(x, y))) {
                ++count;
            }
        }
    }
    return count;
}

TEST_F(DuiWindowTest, GeometryFollowsTheLayoutAt100And150Percent) {
    CTestWnd* wnd = Open();
    ASSERT_NE(wnd, nullptr);
    auto* list = wnd->PM().FindControl<CListUI>(u"row_list");
    ASSERT_NE(list, nullptr);
    // Fifty rows of 30 make the content taller than the list's box, so a scroll range exists.
    FillRows(list, 50);
    // Layout must run after the rows are added, before any position is read.
    wnd->PM().UpdateLayout();
    // Kept for comparison after the DPI change, when text measured from larger fonts should be
    // about 3/2 as wide.
    const int titleWidth100 = wnd->PM().FindControl(u"title")->GetWidth();
    for (const Expected& e : kGeometry) {
        CControlUI* control = wnd->PM().FindControl(e.name);
        // The char16_t name is narrowed unit by unit into a std::string for the failure message,
        // which keeps these ASCII names readable.
        ASSERT_NE(control, nullptr) << std::string(e.name, e.name + std::char_traits<char16_t>::length(e.name));
        EXPECT_EQ(control->GetPos(), e.at100) << "at 100 %: " << control->GetPos().left << "," << control->GetPos().top
                                              << "," << control->GetPos().right << "," << control->GetPos().bottom;
    }
    // Rows of 30 below each other; the scroll bar (8) takes the right edge.
    EXPECT_EQ(list->GetItemAt(3)->GetPos(), (RECT{0, 58 + 90, 392, 58 + 120}));
    // The range is content height minus visible height: 50 rows × 30 = 1500, minus 206, the height
    // from 58 to 264.
    EXPECT_EQ(list->GetScrollRange().cy, 50 * 30 - 206);

    // 144 dpi is 150 % of the 96 dpi baseline, so the window is then expected at 600 x 450.
    wnd->PM().SetDPI(144);
    // Lets queued messages run before the window rectangle is read and layout is redone.
    m_ui.PumpUntilIdle();
    wnd->PM().UpdateLayout();
    RECT rc{};
    GetWindowRect(wnd->GetHWND(), &rc);
    EXPECT_EQ(RectWidth(rc), 600);
    EXPECT_EQ(RectHeight(rc), 450);
    for (const Expected& e : kGeometry) {
        CControlUI* control = wnd->PM().FindControl(e.name);
        EXPECT_EQ(control->GetPos(), e.at150) << "at 150 %: " << control->GetPos().left << "," << control->GetPos().top
                                              << "," << control->GetPos().right << "," << control->GetPos().bottom;
    }
    // At 150 % rows are 45 high, so row 3 starts at 87 + 3 × 45 = 222. Its right edge at 588
    // leaves 12 for the scroll bar, which is 8 × 3/2.
    EXPECT_EQ(list->GetItemAt(3)->GetPos(), (RECT{0, 87 + 135, 588, 87 + 180}));
    // Sizes set at 100 % read back scaled; text grows with the fonts.
    EXPECT_EQ(list->GetItemAt(0)->GetFixedHeight(), 45);
    // A tolerance of 3 px is allowed, because text width comes from scaled fonts rather than from
    // an exact multiplication.
    EXPECT_NEAR(wnd->PM().FindControl(u"title")->GetWidth(), titleWidth100 * 3 / 2, 3);
}

TEST_F(DuiWindowTest, ScreenshotShowsEveryLabelInsideItsBoxInItsColours) {
    CTestWnd* wnd = Open();
    ASSERT_NE(wnd, nullptr);
    // Selecting page 2 of pages shows the labels and progress bar checked below; layout then
    // places them.
    wnd->PM().FindControl<CTabLayoutUI>(u"pages")->SelectItem(2);
    wnd->PM().UpdateLayout();
    // A random file name in the temp folder keeps separate runs from sharing a file. The file is
    // removed right after it is read back.
    const std::filesystem::path png =
        std::filesystem::temp_directory_path() / ("dui_shot_" + std::to_string(std::random_device{}()) + ".png");
    // The host widget's grab is saved as PNG and loaded again, so the checks see the decoded file.
    ASSERT_TRUE(Host(wnd)->grab().save(QString::fromStdString(png.string()), "PNG"));
    QImage shot(QString::fromStdString(png.string()));
    std::filesystem::remove(png);
    ASSERT_FALSE(shot.isNull());
    // Width 400 confirms the 100 % size, which the GetPos rectangles used below assume.
    ASSERT_EQ(shot.width(), 400);

    const QRgb white = qRgb(255, 255, 255);
    const QRgb accent = qRgb(0x3A, 0x84, 0xFF);
    auto pos = [wnd](const char16_t* name) { return wnd->PM().FindControl(name)->GetPos(); };
    auto isRed = [](QRgb p) { return qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90; };
    auto isDark = [](QRgb p) { return qRed(p) < 110 && qGreen(p) < 110 && qBlue(p) < 110; };
    auto isWhitish = [](QRgb p) { return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200; };

    // White title on the accent bar; the bar itself in the accent colour.
    EXPECT_GT(CountPixels(shot, pos(u"title"), isWhitish), 20);
    // Pixel (200, 2) lies inside caption_bar (0..400 by 0..30). Exact equality expects the plain
    // fill there.
    EXPECT_EQ(shot.pixel(200, 2), accent);
    // The mark-up label: dark plain text and red marked text.
    EXPECT_GT(CountPixels(shot, pos(u"html_label"), isDark), 20);
    EXPECT_GT(CountPixels(shot, pos(u"html_label"), isRed), 20);
    // The long label ends inside its box: nothing is drawn right of it.
    const RECT longBox = pos(u"long_label");
    EXPECT_GT(CountPixels(shot, longBox, isDark), 20);
    // A 60 px strip right of the long label's box must be background only. Any pixel more than 40
    // away from white would mean text ran past the box.
    const RECT rightOfLong{longBox.right, longBox.top, longBox.right + 60, longBox.bottom};
    EXPECT_EQ(CountPixels(shot, rightOfLong, [&](QRgb p) { return Differs(p, white); }), 0);
    // Buttons: white text on the accent fill, dark text on white.
    EXPECT_GT(CountPixels(shot, pos(u"ok_btn"), isWhitish), 20);
    EXPECT_GT(CountPixels(shot, pos(u"cancel_btn"), isDark), 20);
    // The progress bar is filled to 40 %.
    const RECT bar = pos(u"progress");
    const int mid = (bar.top + bar.bottom) / 2;
    // A bar filled to 40 % shows accent at 30 % of its width and white at 60 %, each sample well
    // to one side of the fill edge.
    EXPECT_EQ(shot.pixel(bar.left + (bar.right - bar.left) * 3 / 10, mid), accent);
    EXPECT_EQ(shot.pixel(bar.left + (bar.right - bar.left) * 6 / 10, mid), white);
}

TEST_F(DuiWindowTest, TextIsElidedToItsBoxAtEveryWidth) {
    CTestWnd* wnd = Open();
    ASSERT_NE(wnd, nullptr);
    wnd->PM().FindControl<CTabLayoutUI>(u"pages")->SelectItem(2);
    auto* label = wnd->PM().FindControl<CLabelUI>(u"long_label");
    // For each width the label is resized, laid out and grabbed. The 40 px strip right of its box
    // must hold no pixel whose red is below 200, that is, nothing darker than the background.
    for (int width : {20, 60, 120, 300}) {
        label->SetFixedWidth(width);
        wnd->PM().UpdateLayout();
        // Here the grab is converted to an image directly, without the PNG round trip of the test
        // above.
        const QImage shot = Host(wnd)->grab().toImage();
        const RECT box = label->GetPos();
        const RECT after{box.right, box.top, box.right + 40, box.bottom};
        EXPECT_EQ(CountPixels(shot, after, [](QRgb p) { return qRed(p) < 200; }), 0) << "width " << width;
    }
}

TEST_F(DuiWindowTest, UnknownLayoutGivesNoWindowAndLayoutsMayNameCustomControls) {
    // A missing layout file makes Open return null rather than a half-built window. Pumping lets
    // any queued messages run before the next Open.
    EXPECT_EQ(Open(u"NoSuchWindow.xml"), nullptr);
    m_ui.PumpUntilIdle();
    CTestWnd* wnd = Open();
    ASSERT_NE(wnd, nullptr);
    // Finding the control as CTestRowUI shows the layout created the custom type. Its tag and text
    // are then checked against the values expected from the layout.
    auto* custom = wnd->PM().FindControl<CTestRowUI>(u"custom_from_layout");
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->GetTag(), 99u);
    EXPECT_EQ(custom->Text()->GetText(), u"from layout");
}

} // namespace
