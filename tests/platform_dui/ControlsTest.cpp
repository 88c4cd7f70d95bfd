/*
 * Covers the paint manager's resource lookup and the rendering and layout of single controls. The
 * resource tests cover a zip held in memory, a skin folder and an animated picture. The layout
 * tests cover image placement at two DPI values, tile and floating layouts, run-time size limits
 * and labels sized by their text. The window tests cover overlays drawn after painting, rich-edit
 * text, embedded pictures and the paste filter, and GIF frames advanced by the window's timers.
 * Resource settings are static in CPaintManagerUI, so each test that sets them restores them when
 * it ends.
 */
#include "DuiTestSupport.h"

#include "platform/dui/DialogBuilder.h"
#include "platform/dui/GifAnimUI.h"
#include "platform/dui/HorizontalLayoutUI.h"
#include "platform/dui/RenderEngine.h"
#include "platform/dui/RichEditUI.h"
#include "platform/dui/TileLayoutUI.h"
#include "platform/dui/VerticalLayoutUI.h"

#include <minizip/zip.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTextEdit>

#include <filesystem>
#include <fstream>
#include <random>

namespace {

namespace fs = std::filesystem;

// A random number is appended to the stem so that test runs do not share a path; the file is not
// created here.
fs::path TempPath(const std::string& stem) {
    return fs::temp_directory_path() / (stem + std::to_string(std::random_device{}()));
}

// Encodes the image as PNG into a byte array in memory through a QBuffer, with no file involved.
std::string PngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// A zip in memory with the given entries (a name ending in "/" is a folder entry).
std::string MakeZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    // minizip writes to a path, so the archive is built in a temporary file, read back into a
    // string, and the file is removed.
    const fs::path path = TempPath("dui_zip_");
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    for (const auto& [name, bytes] : entries) {
        zip_fileinfo info{};
        zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0);
        // A folder entry has no content, so nothing is written for it.
        if (!bytes.empty()) {
            zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
        }
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    std::ifstream in(path, std::ios::binary);
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(path);
    return out;
}

// Lays a layout text out alone in a manager of the given client size.
std::unique_ptr<CPaintManagerUI> Lay(std::u16string_view xml, int cx, int cy, int dpi = 96) {
    // Makes sure the application object exists before any control is built.
    UiTestHarness::Application();
    auto pm = std::make_unique<CPaintManagerUI>();
    CDialogBuilder builder;
    pm->AttachDialog(builder.Create(xml, nullptr, pm.get()));
    // The DPI and the client size are both set before the single UpdateLayout, so positions are
    // computed once with both values in place.
    pm->SetDPI(dpi);
    pm->SetClientSize(cx, cy);
    pm->UpdateLayout();
    return pm;
}

class ResourceTest : public ::testing::Test {
protected:
    // Resource settings are static and outlive the test, so the zip and the folder are both reset
    // for the tests that follow.
    void TearDown() override {
        CPaintManagerUI::ClearResourceZip();
        CPaintManagerUI::SetResourcePath(u"");
    }
};

TEST_F(ResourceTest, ZipInMemoryServesNamesWithoutRegardToCaseOrSlashes) {
    QImage square(3, 2, QImage::Format_ARGB32);
    square.fill(Qt::red);
    // Holds an empty folder entry, a 3 x 2 PNG inside the folder and a layout file at the top
    // level.
    const std::string zip = MakeZip({{"image/", ""}, {"image/Dot.png", PngBytes(square)}, {"Main.xml", "<Window/>"}});
    ASSERT_TRUE(CPaintManagerUI::SetResourceZip(zip.data(), zip.size()));
    EXPECT_TRUE(CPaintManagerUI::IsResourceZip());
    // "main.XML" finds the entry stored as "Main.xml".
    EXPECT_EQ(CPaintManagerUI::LoadResource(u"main.XML").value_or(""), "<Window/>");
    EXPECT_TRUE(CPaintManagerUI::HasResource(u"IMAGE\\dot.png"));
    // A folder entry does not count as a resource.
    EXPECT_FALSE(CPaintManagerUI::HasResource(u"image"));
    const TImageInfo* image = CPaintManagerUI::GetImage(u"image/dot.png");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->nX, 3);
    EXPECT_EQ(image->nY, 2);
    // Bytes that are no zip leave the archive that was open.
    const std::string garbage = "PK\x03\x04 not really";
    // The bytes begin with a zip signature but are not an archive, so the call fails; the next
    // check shows the previous archive is still served.
    EXPECT_FALSE(CPaintManagerUI::SetResourceZip(garbage.data(), garbage.size()));
    EXPECT_TRUE(CPaintManagerUI::HasResource(u"main.xml"));
}

TEST_F(ResourceTest, FolderServesNamesWithoutRegardToCaseAndAbsolutePathsAsTheyAre) {
    const fs::path root = TempPath("dui_skin_");
    fs::create_directories(root / "Image");
    std::ofstream(root / "Image" / "Logo.PNG", std::ios::binary) << PngBytes(QImage(4, 4, QImage::Format_RGB32));
    // The folder stores "Image/Logo.PNG", and the lookup below uses lowercase names.
    CPaintManagerUI::SetResourcePath(FromQtPath(root));
    EXPECT_TRUE(CPaintManagerUI::HasResource(u"image/logo.png"));
    EXPECT_FALSE(CPaintManagerUI::HasResource(u"image/other.png"));
    // An absolute path is used as given and is not joined to the resource folder.
    const std::u16string absolute = FromQtPath(root / "Image" / "Logo.PNG");
    ASSERT_NE(CPaintManagerUI::GetImage(absolute), nullptr);
    fs::remove_all(root);
}

TEST_F(ResourceTest, AnimatedPicturesKeepEveryFrame) {
    CPaintManagerUI::SetResourcePath(u"" PARLAVOX_SOURCE_DIR "/skins/default");
    const TImageInfo* gif = CPaintManagerUI::GetImage(u"image/loading.gif");
    ASSERT_NE(gif, nullptr);
    // The picture must decode into eight frames, each with its own delay, and the first delay is
    // 100 ms.
    EXPECT_EQ(gif->frames.size(), 8u);
    EXPECT_EQ(gif->delaysMs.front(), 100);
    EXPECT_EQ(gif->nX, 16);
}

TEST(RenderEngine, ImageStringsPlaceSourceIntoDestAtTheWindowsScale) {
    UiTestHarness::Application();
    // Four quadrants of 20 pixels: red, green / blue, black.
    QImage quad(40, 40, QImage::Format_ARGB32);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            quad.setPixel(x, y,
                          y < 20 ? (x < 20 ? qRgb(255, 0, 0) : qRgb(0, 255, 0))
                                 : (x < 20 ? qRgb(0, 0, 255) : qRgb(0, 0, 0)));
        }
    }
    // Saved to a real file so that the image string can refer to it through file='...'.
    const fs::path file = TempPath("dui_quad_") += ".png";
    quad.save(QString::fromStdString(file.string()));
    // Source and dest are written at 100 %: at 150 % a caller gives the green quadrant as
    // 13,0,27,13, which the toolkit scales to 20,0,40,20 of the picture.
    for (const auto& [dpi, source] : {std::pair{96, u"20,0,40,20"}, std::pair{144, u"13,0,27,13"}}) {
        // Each pass uses its own manager, so the DPI of one pass does not carry into the next.
        CPaintManagerUI pm;
        pm.SetDPI(dpi);
        QImage canvas(100, 100, QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        const RECT item{0, 0, 100, 100};
        const std::u16string attr = u"file='" + FromQtPath(file) + u"' source='" + source + u"' dest='10,10,30,30'";
        ASSERT_TRUE(CRenderEngine::DrawImageString(&painter, &pm, item, item, attr));
        painter.end();
        // The dest rectangle is scaled by the manager's DPI. At 96, lo = 10 and hi = 30, so pixels
        // 2 inside each corner must be green and pixels 2 outside must stay white.
        const int lo = pm.GetDPIObj()->Scale(10);
        const int hi = pm.GetDPIObj()->Scale(30);
        EXPECT_EQ(canvas.pixel(lo + 2, lo + 2), qRgb(0, 255, 0)) << dpi;
        EXPECT_EQ(canvas.pixel(hi - 2, hi - 2), qRgb(0, 255, 0)) << dpi;
        EXPECT_EQ(canvas.pixel(lo - 2, lo - 2), qRgb(255, 255, 255)) << dpi;
        EXPECT_EQ(canvas.pixel(hi + 2, hi + 2), qRgb(255, 255, 255)) << dpi;
    }
    fs::remove(file);
}

TEST(Layouts, TilesFloatsAndRunTimeLimits) {
    auto pm = Lay(u"<Window><VerticalLayout>"
                  u"<TileLayout name=\"tiles\" height=\"200\" inset=\"25,0,4,0\" childpadding=\"4\" itemsize=\"64,64\">"
                  u"<Control/><Control/><Control/><Control/><Control name=\"fifth\"/></TileLayout>"
                  u"<HorizontalLayout name=\"row\" height=\"30\"><Label text=\"x\"/>"
                  u"<Label name=\"hotkey\" float=\"true\" floatalign=\"right\" pos=\"0,2,60,18\"/></HorizontalLayout>"
                  u"<VerticalLayout name=\"bar\" height=\"200\"/><Control/>"
                  u"</VerticalLayout></Window>",
                  200, 600);
    // (200 - 25 - 4) / 64 = 2 tiles a line: the fifth opens the third line.
    auto* tiles = pm->FindControl<CTileLayoutUI>(u"tiles");
    // The width left for tiles is 200 - 25 - 4 = 171, and 171 / 64 = 2 columns.
    EXPECT_EQ(tiles->GetLaidColumns(), 2);
    // The fifth tile has index 4 and lands in row 2, column 0. Its top is 2 * (64 + 4) = 136 and
    // it spans 25 to 89 across.
    EXPECT_EQ(pm->FindControl(u"fifth")->GetPos(), (RECT{25, 136, 89, 200}));
    // The floating label sits at the right edge of its row, by its own size.
    EXPECT_EQ(pm->FindControl(u"hotkey")->GetPos(), (RECT{140, 202, 200, 218}));
    // "maxheight" set at run time limits the pane.
    CControlUI* bar = pm->FindControl(u"bar");
    // The bar asks for a fixed height of 200, so with no limit it gets all of it.
    EXPECT_EQ(bar->GetHeight(), 200);
    // The new limit takes effect only at the next layout, so UpdateLayout must run before the
    // height is read.
    bar->SetAttribute(u"maxheight", u"50");
    pm->UpdateLayout();
    EXPECT_EQ(bar->GetHeight(), 50);
    // One attribute text can set several attributes; here the limit rises to 120 and the colour
    // changes in the same call.
    bar->SetAttributeList(u"maxheight=\"120\" bkcolor=\"#FF00FF00\"");
    pm->UpdateLayout();
    EXPECT_EQ(bar->GetHeight(), 120);
    EXPECT_EQ(bar->GetBkColor(), 0xFF00FF00u);
}

TEST(Layouts, AHiddenFloatingRowIsPlacedAsItWillBeOnceShown) {
    auto pm = Lay(u"<Window><VerticalLayout name=\"top\">"
                  u"<HorizontalLayout name=\"row\" float=\"true\" floatalign=\"right\" pos=\"2,5,12,31\" "
                  u"autocalcwidth=\"true\" childpadding=\"4\" visible=\"false\">"
                  u"<Control width=\"30\"/><Control width=\"40\"/><Control width=\"50\" visible=\"false\"/>"
                  u"</HorizontalLayout></VerticalLayout></Window>",
                  200, 100);
    // The row is hidden at this point, so the layout has not placed it.
    auto* top = pm->FindControl<CContainerUI>(u"top");
    CControlUI* row = pm->FindControl(u"row");
    // Its shown children and the padding between them, right-aligned 2 pixels from the edge.
    const RECT expected{200 - 2 - 74, 5, 200 - 2, 31};
    // CalcFloatPos works out the floating position even for a hidden row. The width counts only
    // the shown children, 30 + 4 + 40 = 74, placed 2 pixels from the right edge: left 124, right
    // 198.
    EXPECT_EQ(top->CalcFloatPos(row), expected);
    // Once shown and laid out, the row must sit exactly where CalcFloatPos predicted.
    row->SetVisible(true);
    pm->UpdateLayout();
    EXPECT_EQ(row->GetPos(), expected);
    EXPECT_EQ(top->CalcFloatPos(row), expected);
}

TEST(Layouts, LabelsMeasureTheirTextForAutomaticSizes) {
    auto pm = Lay(u"<Window><VerticalLayout><HorizontalLayout height=\"30\">"
                  u"<Label name=\"auto\" autocalcwidth=\"true\" textpadding=\"5,0,5,0\" text=\"退款政策\"/>"
                  u"<Label name=\"rest\"/></HorizontalLayout>"
                  u"<Label name=\"tall\" wordbreak=\"true\" autocalcheight=\"true\" "
                  u"text=\"很长的一段文字会折成几行很长的一段文字会折成几行很长的一段文字会折成几行\"/>"
                  u"</VerticalLayout></Window>",
                  150, 400);
    auto* label = pm->FindControl<CLabelUI>(u"auto");
    // The text extent is measured from the label's own font.
    const int text = label->GetTextExtent().cx;
    EXPECT_GT(text, 30);
    // The automatic width is the text plus the text padding on the left and right, 5 + 5.
    EXPECT_EQ(label->GetWidth(), text + 10);
    EXPECT_EQ(pm->FindControl(u"rest")->GetPos().left, text + 10);
    auto* tall = pm->FindControl<CLabelUI>(u"tall");
    // The long text wraps within 150 pixels, so the automatic height is checked against two lower
    // bounds only.
    EXPECT_GT(tall->GetHeight(), 2 * tall->GetTextExtent().cy / 3);
    EXPECT_GE(tall->GetHeight(), 3 * 12);
}

// A control that draws a square of its own colour over everything once the window is painted.
class CGhostUI : public CControlUI {
public:
    // Ignores the rectangle it is given and always fills window pixels 10 to 30 with opaque
    // magenta.
    void DoPostPaint(HDC hDC, const RECT&) override { CRenderEngine::DrawColor(hDC, RECT{10, 10, 30, 30}, 0xFFFF00FF); }
};

TEST_F(DuiWindowTest, PostPaintOverlaysDrawOverTheWholeWindow) {
    CTestWnd* wnd = Open();
    ASSERT_NE(wnd, nullptr);
    auto* bar = wnd->PM().FindControl<CContainerUI>(u"caption_bar");
    // "caption_bar" comes from the fixture layout; the bar owns the ghost, and the returned
    // pointer only refers to it.
    CControlUI* ghost = bar->Add(std::make_unique<CGhostUI>());
    // Controls registered with AddPostPaint draw after the rest of the window has been painted.
    wnd->PM().AddPostPaint(ghost);
    // Pixel 20,20 lies inside the ghost's square, so it shows magenta only while the ghost is
    // registered.
    EXPECT_EQ(Host(wnd)->grab().toImage().pixel(20, 20), qRgb(255, 0, 255));
    wnd->PM().RemovePostPaint(ghost);
    // Removing the registration stops the overlay, even though the ghost stays in the bar.
    EXPECT_NE(Host(wnd)->grab().toImage().pixel(20, 20), qRgb(255, 0, 255));
}

TEST_F(DuiWindowTest, RichEditKeepsTextAndPicturesInOrder) {
    CPaintManagerUI::SetResourcePath(u"" PARLAVOX_SOURCE_DIR "/skins/default");
    CTestWnd* wnd = Open(u"<Window size=\"300,200\"><VerticalLayout><RichEdit name=\"editor\" tipvalue=\"输入话术\"/>"
                         u"</VerticalLayout></Window>");
    ASSERT_NE(wnd, nullptr);
    auto* editor = wnd->PM().FindControl<CRichEditUI>(u"editor");
    ASSERT_NE(editor, nullptr);
    editor->InsertText(u"您好");
    // The picture is inserted at 20 x 20 right after the text, so it becomes the second segment.
    ASSERT_TRUE(editor->InsertImage(u"image/logo.png", 20, 20));
    // A missing file fails and adds no segment, so three segments remain below.
    EXPECT_FALSE(editor->InsertImage(u"image/none.png"));
    editor->InsertText(u"\n再见");
    const std::vector<RichEditSegment> segments = editor->GetSegments();
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[0].text, u"您好");
    EXPECT_TRUE(segments[1].isImage);
    EXPECT_EQ(segments[1].imagePath, u"image/logo.png");
    EXPECT_EQ(segments[2].text, u"\n再见");
    // GetText puts U+FFFC where each picture sits, between the two pieces of text.
    EXPECT_EQ(editor->GetText(), u"您好\uFFFC\n再见");
    EXPECT_EQ(editor->GetImageCount(), 1);
    // Set back in one piece, without notifications; typing notifies; Enter returns.
    wnd->notes.clear();
    // Puts the whole content back from segments; the check that follows expects no TEXTCHANGED
    // from this.
    editor->SetSegments(segments);
    EXPECT_EQ(editor->GetSegments(), segments);
    EXPECT_TRUE(wnd->Of(DUI_MSGTYPE_TEXTCHANGED).empty());
    auto* text = Host(wnd)->findChild<QTextEdit*>();
    ASSERT_NE(text, nullptr);
    // Each typed character gives one TEXTCHANGED, which makes two for "ok".
    QTest::keyClicks(text, QStringLiteral("ok"));
    QTest::keyClick(text, Qt::Key_Return);
    m_ui.PumpUntilIdle();
    // The count stays at two, so Enter produces a RETURN notification and no text change.
    EXPECT_EQ(wnd->Of(DUI_MSGTYPE_TEXTCHANGED).size(), 2u);
    EXPECT_EQ(wnd->Of(DUI_MSGTYPE_RETURN).size(), 1u);
}

TEST_F(DuiWindowTest, RichEditPicturesKeepTheirIdAndKindAndPastesPassTheFilter) {
    CPaintManagerUI::SetResourcePath(u"" PARLAVOX_SOURCE_DIR "/skins/default");
    CTestWnd* wnd = Open(u"<Window size=\"300,200\"><VerticalLayout><RichEdit name=\"editor\"/>"
                         u"</VerticalLayout></Window>");
    ASSERT_NE(wnd, nullptr);
    auto* editor = wnd->PM().FindControl<CRichEditUI>(u"editor");
    ASSERT_NE(editor, nullptr);
    // The same file twice with different meanings stays two objects.
    ASSERT_TRUE(editor->InsertObject(u"image/logo.png", 7, 1, 20, 20));
    ASSERT_TRUE(editor->InsertObject(u"image/logo.png", -1, 2));
    // A plain image insert records id -1 and kind 0, as the third segment shows.
    ASSERT_TRUE(editor->InsertImage(u"image/logo.png"));
    std::vector<RichEditSegment> segments = editor->GetSegments();
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(std::pair(segments[0].objectId, segments[0].objectKind), std::pair(7, 1));
    EXPECT_EQ(std::pair(segments[1].objectId, segments[1].objectKind), std::pair(-1, 2));
    EXPECT_EQ(std::pair(segments[2].objectId, segments[2].objectKind), std::pair(-1, 0));
    // Setting the segments back must keep each object's id and kind, with two objects that share
    // one file still counted as two.
    editor->SetSegments(segments);
    EXPECT_EQ(editor->GetSegments(), segments);

    auto* text = Host(wnd)->findChild<QTextEdit*>();
    ASSERT_NE(text, nullptr);
    QGuiApplication::clipboard()->setText(QStringLiteral("粘贴"));
    int asked = 0;
    bool take = true;
    // The filter runs once for every paste; a true result keeps the clipboard text out of the
    // editor.
    editor->pasteFilter = [&] {
        ++asked;
        return take;
    };
    // The editor is emptied so that the text checks below see only what the pastes bring in.
    editor->Clear();
    text->paste();
    EXPECT_EQ(asked, 1);
    // The filter answered true, so nothing was pasted.
    EXPECT_EQ(editor->GetText(), u"");
    take = false;
    text->paste();
    EXPECT_EQ(asked, 2);
    // With a false answer the clipboard text goes in.
    EXPECT_EQ(editor->GetText(), u"粘贴");
}

TEST_F(DuiWindowTest, AnimatedPicturesStepOnTheWindowsTimers) {
    CPaintManagerUI::SetResourcePath(u"" PARLAVOX_SOURCE_DIR "/skins/default");
    CTestWnd* wnd = Open(u"<Window size=\"100,100\"><VerticalLayout>"
                         u"<GifAnim name=\"spinner\" bkimage=\"image/loading.gif\" width=\"16\" height=\"16\"/>"
                         u"</VerticalLayout></Window>");
    ASSERT_NE(wnd, nullptr);
    auto* gif = wnd->PM().FindControl<CGifAnimUI>(u"spinner");
    ASSERT_EQ(gif->GetFrameCount(), 8);
    EXPECT_TRUE(gif->IsPlaying());
    EXPECT_EQ(gif->GetFrameIndex(), 0);
    // With frames of 100 ms, 250 ms makes two steps, reaching frame 2.
    m_ui.AdvanceBy(250);
    EXPECT_EQ(gif->GetFrameIndex(), 2);
    m_ui.AdvanceBy(700);
    EXPECT_EQ(gif->GetFrameIndex(), 1); // 9 steps of 100 ms wrap around 8 frames
    // After stopping, the index is back at frame 0 and 500 more ms leave it there.
    gif->StopGif();
    m_ui.AdvanceBy(500);
    EXPECT_EQ(gif->GetFrameIndex(), 0);
}

} // namespace
