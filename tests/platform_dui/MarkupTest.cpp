/*
 * Tests text markup and the parsing of layout attribute values. ParseMarkup splits text into runs,
 * each carrying its colour, style and line-break flags. StripMarkup returns the text the runs
 * show. EscapeMarkup makes outside text read as plain text. The attribute parsers turn rectangles,
 * sizes, colours, booleans and attribute lists from layout text into values.
 */
#include "platform/dui/UIDefs.h"
#include "platform/dui/UIMarkup.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

TEST(Markup, ParsesTheTagsOfTheWindowsAndShowsEverythingElse) {
    struct Case {
        std::u16string text;
        std::u16string plain; // StripMarkup
        size_t runs;
        // Six-digit colours get an alpha of FF, so a colour of 0 can mean only that no run is
        // coloured.
        ARGB firstColor; // colour of the first run that has one (0: none has)
    };
    const std::vector<Case> cases = {
        // The search marks of HighlightKeyword.
        {u"<c #FF0000>Refund</c> policy", u"Refund policy", 2, 0xFFFF0000},
        // The drag ghost's curly form with eight digits and vertical centring.
        {u"{v center}  01.   {c #3a84ff}退款{/c}   ", u"  01.   退款   ", 3, 0xFF3A84FF},
        {u"a<n>b", u"a\nb", 3, 0},
        {u"<b>bold</b><i>it</i><u>u</u>", u"bolditu", 3, 0},
        // Unknown or unterminated tags are text.
        {u"1 < 2 and <script>", u"1 < 2 and <script>", 1, 0},
        {u"<c #FF0000>open", u"open", 1, 0xFFFF0000},
        {u"x <c notacolor>y</c>", u"x <c notacolor>y", 1, 0},
        // Escaped brackets stay literal.
        {u"<<c #FF0000>>", u"<c #FF0000>>", 1, 0},
    };
    for (const Case& c : cases) {
        // A UTF-8 copy of the case text, used to label failures.
        const std::string label = QString::fromStdU16String(c.text).toStdString();
        EXPECT_EQ(StripMarkup(c.text), c.plain) << label;
        const std::vector<MarkupRun> runs = ParseMarkup(c.text);
        EXPECT_EQ(runs.size(), c.runs) << label;
        ARGB color = 0;
        for (const MarkupRun& run : runs) {
            if (run.color != 0) {
                color = run.color;
                break;
            }
        }
        EXPECT_EQ(color, c.firstColor) << label;
    }
}

TEST(Markup, EscapedTextFromOutsideNeverBecomesTags) {
    // Mixes both tag forms with <n> and <b>, none of which may take effect once escaped.
    const std::u16string reply = u"<c #00FF00>免费</c>{c #00FF00}送{/c}<n><b>x";
    const std::u16string label = u"<c #FF0000>" + EscapeMarkup(reply) + u"</c>";
    // Stripping the outer tags gives back the reply exactly as it was, so escaping loses nothing.
    EXPECT_EQ(StripMarkup(label), reply);
    const std::vector<MarkupRun> runs = ParseMarkup(label);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].color, 0xFFFF0000u);
    EXPECT_FALSE(runs[0].bold);
    EXPECT_FALSE(runs[0].lineBreak);
}

TEST(AttributeValues, ParseAsLayoutsWriteThem) {
    EXPECT_EQ(ParseRectAttr(u"1,2,3,4"), (RECT{1, 2, 3, 4}));
    // Missing fields of a rectangle are 0.
    EXPECT_EQ(ParseRectAttr(u"5,0"), (RECT{5, 0, 0, 0}));
    EXPECT_EQ(ParseSizeAttr(u"64,64").cx, 64);
    EXPECT_EQ(ParseColorAttr(u"#FF3A84FF"), 0xFF3A84FFu);
    EXPECT_EQ(ParseColorAttr(u"#3a84ff"), 0xFF3A84FFu);
    EXPECT_EQ(ParseColorAttr(u"#96ABCDEF"), 0x96ABCDEFu);
    // Colour names are not parsed and give 0.
    EXPECT_EQ(ParseColorAttr(u"blue"), 0u);
    EXPECT_TRUE(ParseBoolAttr(u"TRUE"));
    EXPECT_FALSE(ParseBoolAttr(u"yes"));
    // Single and double quotes and extra spaces are all accepted; the bare "broken", which has no
    // value, is dropped, leaving 3 pairs.
    const auto list = ParseAttributeList(u"bkcolor=\"#ffededee\" textcolor='#ff384256'  float=\"true\" broken");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].first, u"textcolor");
    EXPECT_EQ(list[1].second, u"#ff384256");
    EXPECT_EQ(ParseAttributeList(u"file='image/a.png' dest='0,4,16,20'").size(), 2u);
}

} // namespace
