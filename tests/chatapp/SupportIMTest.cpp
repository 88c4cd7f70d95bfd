/*
 * Table-driven tests for chat-app profile helpers: window pattern matching by kind, splitting of
 * the exe and description lists, offset parsing, ignored titles, pause-table fallback and hotkey
 * text parsing.
 */
#include "chatapp/HotkeyItem.h"
#include "chatapp/SupportIM.h"

#include <gtest/gtest.h>

namespace {

TEST(SupportIM, MatchPatternKinds) {
    struct Case {
        std::u16string pattern;
        std::u16string text;
        int kind;
        bool expected;
    };
    // As the cases show: kind 0 is exact, 1 is a regex over the whole text, 2 is contains, 3 is
    // starts-with and 4 is ends-with. An empty pattern never matches, not even empty text.
    const std::vector<Case> cases = {
        {u"", u"", 0, false},
        {u"ChatWnd", u"ChatWnd", 0, true},
        {u"ChatWnd", u"ChatWnd", 7, true}, // equal text matches whatever the kind
        {u"ChatWnd", u"ChatWnd2", 0, false},
        {u"(WeChatMainWndForPC|ChatWnd)", u"ChatWnd", 1, true},
        {u"Chrome_WidgetWin_[0-1]", u"Chrome_WidgetWin_1", 1, true},
        {u"Chrome_WidgetWin_[0-1]", u"Chrome_WidgetWin_10", 1, false}, // whole text only
        {u"^(?:(?!Chrome|DevTools).)*$", u"客服", 1, true},
        {u"^(?:(?!Chrome|DevTools).)*$", u"DevTools - x", 1, false},
        {u"([unclosed", u"([unclosed x", 1, false}, // does not compile: no match, no crash
        {u"客服", u"悉犀客服工作台", 2, true},
        {u"客服工作台长", u"客服", 2, false},
        {u"BOSS", u"BOSS直聘", 3, true},
        {u"直聘", u"BOSS直聘", 3, false},
        {u"ab", u"ab-x-ab", 4, true},
        {u"ab", u"ab-x", 4, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchPattern(c.pattern, c.text, c.kind), c.expected)
            << std::string(c.pattern.begin(), c.pattern.end()) << " kind " << c.kind;
    }
}

TEST(SupportIM, ListsAndOffsets) {
    // Exe names are trimmed, lowercased and given ".exe" when missing ("QQ" → "qq.exe"), and the
    // empty item after the trailing comma is dropped. Descriptions are trimmed but keep their
    // case. "-7,0" fills two of three offsets, leaving the third 0, and an empty string gives all
    // zeros.
    SupportIM im;
    im.exe = u"QQ, TIM.EXE,";
    im.desc = u"千牛工作台, x";
    im.offsetf = "-7,0";
    im.offsetm = "";
    im.offsetc = "0,-60";
    ParseSupportImLists(im);
    ParseSupportImOffsets(im);
    EXPECT_EQ(im.exeList, (std::vector<std::u16string>{u"qq.exe", u"tim.exe"}));
    EXPECT_EQ(im.descList, (std::vector<std::u16string>{u"千牛工作台", u"x"}));
    EXPECT_EQ(im.faqOffset, (std::array<int, 3>{-7, 0, 0}));
    EXPECT_EQ(im.miniOffset, (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(im.clickOffset, (std::array<int, 2>{0, -60}));
}

TEST(SupportIM, IgnoredTitles) {
    SupportIM im;
    EXPECT_FALSE(im.IsIgnoredTitle(u""));
    // An empty title is ignored only when ignoreMatch holds an empty string. Match entries compare
    // exactly ("bb" is not "b"); fuzzy entries match substrings ("xcx" contains "c").
    im.ignoreMatch = {u"a", u"", u"b"};
    im.ignoreFuzzy = {u"c"};
    EXPECT_TRUE(im.IsIgnoredTitle(u""));
    EXPECT_TRUE(im.IsIgnoredTitle(u"b"));
    EXPECT_TRUE(im.IsIgnoredTitle(u"xcx"));
    EXPECT_FALSE(im.IsIgnoredTitle(u"bb"));
}

TEST(SupportIM, PauseTableFallsBack) {
    // A level indexes the row directly: level 2 gives 3. A level out of range is treated as 1 and
    // gives 2. A row empty in both tables gives 0. An empty table falls back to the builtin row,
    // so level 1 gives 200.
    PauseTable builtin;
    builtin.rows[PauseTable::kPaste] = {100, 200, 400, 800};
    PauseTable table;
    table.rows[PauseTable::kPaste] = {1, 2, 3, 4};
    EXPECT_EQ(table.Get(PauseTable::kPaste, 2, builtin), 3);
    EXPECT_EQ(table.Get(PauseTable::kPaste, 9, builtin), 2); // out of range level counts as 1
    EXPECT_EQ(table.Get(PauseTable::kFocus, 1, builtin), 0);
    EXPECT_EQ(PauseTable().Get(PauseTable::kPaste, 1, builtin), 200);
}

TEST(HotkeyItem, ParseStoredTexts) {
    struct Case {
        std::u16string text;
        unsigned modifiers;
        unsigned key;
        std::u16string display;
        std::u16string stored;
        std::u16string atom;
    };
    // Modifier bits from these cases: Alt is 1, Ctrl 2, Shift 4 (Ctrl_Shift gives 6). The atom
    // name is a fixed prefix plus the stored text. Any refused text clears every parsed field but
    // leaves title and replyId as they were.
    const std::vector<Case> cases = {
        {u"Ctrl_Shift_65", 6, 65, u"Ctrl+Shift+A", u"Ctrl_Shift_65", u"ParlaVoxHotKeySendFaq_Ctrl_Shift_65"},
        {u"Alt_32", 1, 32, u"Alt+空格", u"Alt_32", u"ParlaVoxHotKeySendFaq_Alt_32"},
        {u"Ctrl_Alt_112", 3, 112, u"Ctrl+Alt+F1", u"Ctrl_Alt_112", u"ParlaVoxHotKeySendFaq_Ctrl_Alt_112"},
        {u"Shift_98", 4, 98, u"Shift+小2", u"Shift_98", u"ParlaVoxHotKeySendFaq_Shift_98"},
        {u"112", 0, 112, u"F1", u"112", u"ParlaVoxHotKeySendFaq_112"},
        {u"", 0, 0, u"", u"", u""},
        {u"Alt_122", 0, 0, u"", u"", u""}, // F11 is not allowed
        {u"Alt_x", 0, 0, u"", u"", u""},   // not a number
        {u"Win_65", 0, 0, u"", u"", u""},  // unknown modifier: refused, not a bare key
        {u"alt_65", 0, 0, u"", u"", u""},  // the words are case-sensitive
    };
    for (const Case& c : cases) {
        HotkeyItem item;
        item.title = u"发送话术";
        item.replyId = 7;
        item.Parse(c.text);
        const std::string label(c.text.begin(), c.text.end());
        EXPECT_EQ(item.modifiers, c.modifiers) << label;
        EXPECT_EQ(item.key, c.key) << label;
        EXPECT_EQ(item.displayText, c.display) << label;
        EXPECT_EQ(item.storedValue, c.stored) << label;
        EXPECT_EQ(item.atomName, c.atom) << label;
        EXPECT_EQ(item.title, u"发送话术");
        EXPECT_EQ(item.replyId, 7);
    }
    HotkeyItem item;
    item.title = u"全局搜索";
    item.Parse(u"Alt_90");
    // The conflict text is the display text, a tab, then the title.
    EXPECT_EQ(item.ConflictText(), u"Alt+Z\t全局搜索");
    EXPECT_EQ(item.LogText(false, true), "reg hotkey ng (Alt+Z)(0|1|90|0)");
}

} // namespace
