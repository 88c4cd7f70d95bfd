/*
 * Checks that CRenderEngine::DrawHtmlText draws the same pixels whether it reuses text layouts
 * kept from earlier paints or builds them afresh. Cases lists mark-up texts, styles and box sizes
 * chosen around truncation: ellipses, mixed directions, prefix marks, wrapping, and lines whose
 * hidden tail is taller than the visible part. Draw paints one case twice into one image, so the
 * second paint can find what the first kept. Tests switch reuse with SetTextLayoutReuse, and
 * TearDown turns it back on. The second test changes one input at a time and checks that a layout
 * kept from the earlier paint is never served for the changed one.
 */
#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/RenderEngine.h"
#include "platform/win/testing/UiTestHarness.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A single vertically centred line, cut with an ellipsis and drawing & as is. This is the style
// most cases use.
constexpr UINT kRowStyle = DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;

// A reply of a list row: far longer than a row shows, a highlighted keyword in the shown part.
const std::u16string kLongReply =
    u"亲，您好！<c #FF2D7CF6>退款</c>申请已经收到，我们会在三个工作日内处理完毕，请您耐心等待，"
    u"如有其他问题欢迎随时联系客服，祝您生活愉快，再次感谢您对本店的支持与信任。";

// what labels failures; width and height are the size of the box the text is drawn in.
struct TextCase {
    const char* what;
    std::u16string text;
    UINT style;
    LONG width;
    LONG height;
};

std::vector<TextCase> Cases() {
    const std::u16string latin = u"Your <b>refund</b> of order <u>20240518-7731</u> was approved and the money "
                                 u"goes back to the card you paid with within three to five working days.";
    std::u16string hiddenTail = kLongReply;
    // Past what shows: a bigger font of the table and a character of a fallback font, both of
    // which make the whole line taller than the part drawn.
    hiddenTail += u"<f 1>大字</f> ☃ ✈ 结束";
    // The widths are small enough that every long text is cut, and several cut points fall inside
    // coloured, bold, blank or right-to-left runs. The last two cases wrap instead of keeping one
    // line, while "prefix marks" and "no ellipsis" each drop one of the row flags.
    return {
        {"short, fits", u"普通 <c #FFFF0000>红色</c> 文字", kRowStyle, 200, 30},
        {"long row reply", kLongReply, kRowStyle, 150, 30},
        {"long row reply, narrow", kLongReply, kRowStyle, 61, 24},
        {"coloured run at the cut", u"订单<c #FF00A000>" + std::u16string(60, u'货') + u"</c>", kRowStyle, 130, 30},
        {"latin, centred", latin, kRowStyle | DT_CENTER, 200, 30},
        {"latin, right", latin, kRowStyle | DT_RIGHT, 170, 26},
        {"taller tail, centred", hiddenTail, kRowStyle, 160, 30},
        {"taller tail, top", hiddenTail, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS, 160, 30},
        {"taller tail, bottom", hiddenTail, DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS, 160, 30},
        {"blanks before the cut", u"退款" + std::u16string(70, u' ') + u"<b>已处理</b>" + kLongReply, kRowStyle, 120,
         30},
        {"right-to-left first", u"مرحبا بالعالم، طلب الاسترداد " + kLongReply, kRowStyle, 180, 30},
        {"right-to-left inside", u"客户留言：שלום עולם مرحبا بالعالم " + kLongReply, kRowStyle, 180, 30},
        {"prefix marks", u"&Save <c #FF0000FF>&&</c> 退款" + kLongReply, DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS,
         140, 30},
        {"no ellipsis", kLongReply, DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, 150, 30},
        {"word break, cut to the height",
         u"第一行<n><b>第二行</b>很长很长很长很长很长很长很长很长很长很长<n><c #FFFF0000>第三行</c>" + kLongReply,
         DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS, 140, 60},
        {"word break, centred", u"Refund <i>approved</i>, see " + kLongReply, DT_WORDBREAK | DT_CENTER | DT_VCENTER,
         150, 70},
    };
}

class TextRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        UiTestHarness::Application();
        // Font 1, at size 18, is the table font that <f 1> mark-up selects. The second test
        // resizes it and then restores these values.
        m_pm.SetDefaultFont(u"", 12, false, false, false);
        m_pm.AddFont(1, u"", 18, true, false, false);
    }
    // Reuse is turned back on after every test, so a failed assertion partway through cannot leave
    // it off for the next test.
    void TearDown() override { CRenderEngine::SetTextLayoutReuse(true); }

    // The text drawn twice, at two places of one picture: the second finds what the first kept.
    QImage Draw(const TextCase& c, ARGB color = 0xFF202020, int font = -1) {
        // Room for two boxes side by side with margins, plus 40 extra pixels of height: the second
        // box starts at y 31 and ends at 31 + height.
        QImage canvas(2 * (c.width + 12), c.height + 40, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        // The second box is at another x and y, so equal images show that the reused layout is
        // drawn at the new rectangle.
        for (const POINT at : {POINT{5, 7}, POINT{c.width + 17, 31}}) {
            RECT rc{at.x, at.y, at.x + c.width, at.y + c.height};
            CRenderEngine::DrawHtmlText(&painter, &m_pm, rc, c.text, color, font, c.style);
        }
        return canvas;
    }

    CPaintManagerUI m_pm;
};

TEST_F(TextRenderTest, KeptLayoutsDrawEveryPixelAsALayoutAfresh) {
    const std::vector<TextCase> cases = Cases();
    std::vector<QImage> afresh;
    // Reference images are made with reuse off. Two rounds with reuse on follow, and in the second
    // round every case is drawn after all the others have been kept.
    CRenderEngine::SetTextLayoutReuse(false);
    for (const TextCase& c : cases) {
        afresh.push_back(Draw(c));
    }
    CRenderEngine::SetTextLayoutReuse(true);
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < cases.size(); ++i) {
            const QImage drawn = Draw(cases[i]);
            EXPECT_EQ(drawn, afresh[i]) << cases[i].what << ", round " << round;
            // Blank pictures would prove nothing.
            QImage blank(drawn.size(), drawn.format());
            blank.fill(Qt::white);
            EXPECT_NE(drawn, blank) << cases[i].what;
        }
    }
}

TEST_F(TextRenderTest, AChangedTextSizeColourStyleOrFontIsNeverServedFromAnEarlierPaint) {
    const TextCase row{"row", kLongReply, kRowStyle, 150, 30};
    const TextCase wrapped{"wrapped", kLongReply, DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS, 150, 60};
    const std::u16string inTableFont = u"<f 1>" + kLongReply + u"</f>";
    struct Change {
        const char* what;
        TextCase before;
        TextCase after;
        ARGB color = 0xFF202020;
        int font = -1;
        int tableFontSize = 18; // of font 1 for the second paint
    };
    const std::vector<Change> changes = {
        {"text", row, {"", u"您" + kLongReply.substr(1), kRowStyle, 150, 30}},
        {"keyword", row, {"", u"亲，您好！<c #FF2D7CF6>退货</c>" + kLongReply.substr(20), kRowStyle, 150, 30}},
        {"width", row, {"", kLongReply, kRowStyle, 190, 30}},
        {"height", wrapped, {"", kLongReply, wrapped.style, 150, 40}},
        {"colour", row, row, 0xFFFF0000},
        {"font", row, row, 0xFF202020, 1},
        {"style", row, {"", kLongReply, kRowStyle | DT_RIGHT, 150, 30}},
        {"table font of the mark-up",
         {"", inTableFont, kRowStyle, 150, 30},
         {"", inTableFont, kRowStyle, 150, 30},
         0xFF202020,
         -1,
         22},
    };
    // For each change, reuse off first gives reference images for before and after and checks that
    // the change is visible at all. Reuse on then paints the same pair again, so the after paint
    // follows a before paint that may have kept a layout, and both must match their references.
    for (const Change& change : changes) {
        CRenderEngine::SetTextLayoutReuse(false);
        const QImage before = Draw(change.before);
        // Font 1 is resized only around the after paint and is restored to 18 straight away. For
        // every change except the table-font one, this re-adds the same font.
        m_pm.AddFont(1, u"", change.tableFontSize, true, false, false);
        const QImage afresh = Draw(change.after, change.color, change.font);
        m_pm.AddFont(1, u"", 18, true, false, false);
        ASSERT_NE(afresh, before) << change.what;

        CRenderEngine::SetTextLayoutReuse(true);
        EXPECT_EQ(Draw(change.before), before) << change.what;
        m_pm.AddFont(1, u"", change.tableFontSize, true, false, false);
        EXPECT_EQ(Draw(change.after, change.color, change.font), afresh) << change.what;
        m_pm.AddFont(1, u"", 18, true, false, false);
    }
}

} // namespace
