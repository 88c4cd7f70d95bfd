/*
 * Checks the text helpers through expected outputs: conversion between UTF-8, UTF-16 and GBK with
 * replacement of bad input and a stop at NUL, ASCII-only lower-casing, trimming, replacing,
 * splitting and joining, key-value parsing, line-break rewriting, keyword tokens and highlight
 * markup, URL encoding and hotkey names.
 */
#include "foundation/TextUtils.h"

#include "foundation/Digest.h"
#include "platform/win/VirtualKeys.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

TEST(TextUtils, Utf8AndUtf16ConvertBothWays) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const std::vector<Case> cases = {
        {"", u""},
        {"abc", u"abc"},
        {"退款政策", u"退款政策"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"}, // outside the BMP: a surrogate pair
        {"\xC3\xA4\xEF\xBC\xA1", u"äＡ"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.utf8;
    }
}

TEST(TextUtils, InvalidInputBecomesReplacementCharacter) {
    EXPECT_EQ(Utf8ToUtf16("a\xFF"
                          "b"),
              u"a\uFFFDb");
    EXPECT_EQ(Utf8ToUtf16("a\xE9\x80"), u"a\uFFFD");               // cut sequence at the end
    // The lead byte C0 can never start a valid sequence, so each of the two bytes becomes its own
    // replacement; the encoded surrogate below likewise gives one per byte.
    EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");           // overlong form
    EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD"); // encoded surrogate
    // Stray continuation bytes take more units than well-formed text of their length would.
    EXPECT_EQ(Utf8ToUtf16("\x80\xBF\xF0\x9F\x98\x80"), u"\uFFFD\uFFFD\U0001F600");
    // F5 is no valid lead byte and the final 80 follows no lead, so each gives one replacement
    // around the intact four-byte character.
    EXPECT_EQ(Utf8ToUtf16("\xF5\xF0\x9F\x98\x80\x80"), u"\uFFFD\U0001F600\uFFFD");
    const std::u16string lone = u"x"s + char16_t(0xD800) + u"y";
    EXPECT_EQ(Utf16ToUtf8(lone), "x\xEF\xBF\xBDy");
}

TEST(TextUtils, ConversionsStopAtEmbeddedNul) {
    EXPECT_EQ(Utf8ToUtf16("ab\0cd"s), u"ab");
    EXPECT_EQ(Utf16ToUtf8(u"ab\0cd"s), "ab");
    EXPECT_EQ(AnsiToUtf16("ab\0cd"s), u"ab");
    EXPECT_EQ(Utf16ToAnsi(u"ab\0cd"s), "ab");
}

TEST(TextUtils, GbkRoundTrip) {
    const std::u16string text = u"话术知识库 ABC 123，退款！";
    const std::string gbk = Utf16ToAnsi(text);
    EXPECT_EQ(gbk.substr(0, 4), "\xBB\xB0\xCA\xF5"); // 话术 in GBK
    EXPECT_EQ(AnsiToUtf16(gbk), text);
    EXPECT_EQ(AnsiToUtf16(""), u"");
    EXPECT_EQ(Utf16ToAnsi(u""), "");
}

TEST(TextUtils, CharactersOutsideGbkBecomeQuestionMarks) {
    // U+0E01 (Thai) and an emoji are not in GBK; each becomes one "?".
    EXPECT_EQ(Utf16ToAnsi(u"a\u0E01b"), "a?b");
    EXPECT_EQ(Utf16ToAnsi(u"a\U0001F600b"), "a?b");
    // Md5Name hashes the GBK bytes of its text, a character outside GBK entering as ?; empty text
    // gives an empty name rather than a hash, and abc gives its lowercase hex MD5.
    EXPECT_EQ(Md5Name(u"图\u0E01片"), AsciiToUtf16(Md5Hex(Utf16ToAnsi(u"图") + "?" + Utf16ToAnsi(u"片"))));
    EXPECT_EQ(Md5Name(u""), u"");
    EXPECT_EQ(Md5Name(u"abc"), u"900150983cd24fb0d6963f7d28e17f72");
}

TEST(TextUtils, LowerCasingChangesOnlyAsciiLetters) {
    EXPECT_EQ(ToLowerW(u"ABC xyz Ä Ａ Σ 1"), u"abc xyz Ä Ａ Σ 1");
    EXPECT_EQ(ToLowerA("ABC\xC3\x84"), "abc\xC3\x84");
}

TEST(TextUtils, TrimReplaceJoin) {
    EXPECT_EQ(TrimString("  a b  ", " "), "a b");
    EXPECT_EQ(TrimString("xxx", "x"), "");
    EXPECT_EQ(TrimW(u"\t a \t", u" \t"), u"a");

    std::string s = "aXbXc";
    ReplaceAll(s, "X", "XX"); // the replacement is not scanned again
    EXPECT_EQ(s, "aXXbXXc");
    ReplaceAll(s, "", "y");
    EXPECT_EQ(s, "aXXbXXc");
    std::u16string w = u"话术话术";
    ReplaceAllW(w, u"术", u"");
    EXPECT_EQ(w, u"话话");

    EXPECT_EQ(JoinStrings({"a", "b", "c"}, ", "), "a, b, c");
    EXPECT_EQ(JoinStrings({}, ","), "");
    EXPECT_EQ(JoinW({u"a", u"b"}, u"|||"), u"a|||b");
}

TEST(TextUtils, ReplaceAllWMatchesWholeUnitsOnly) {
    struct Case {
        std::u16string text, search, replacement, result;
    };
    // In xxxy the match starting at index 0 fails on the third unit and the one at index 1
    // succeeds, giving x then Z; in aa each inserted aa is skipped, so it grows once to aaaa.
    const std::vector<Case> cases = {
        {u"a#分段#b#分段#", u"#分段#", u"\r\n", u"a\r\nb\r\n"},
        // Units that share a byte with "#" (0x23).
        {u"\u4E23\u2300#x#", u"#x#", u"", u"\u4E23\u2300"},
        {u"\u4E23\u2300", u"#", u"!", u"\u4E23\u2300"},
        // A first unit with a zero byte, among ASCII units whose other byte is zero.
        {u"ab\u4E00cd\u4E00", u"\u4E00c", u"-", u"ab-d\u4E00"},
        {u"\u0100\u0001\u0100", u"\u0100", u"x", u"x\u0001x"},
        // A match at the very end, after a false start.
        {u"xxxy", u"xxy", u"Z", u"xZ"},
        {u"aa", u"a", u"aa", u"aaaa"},
        {u"abc", u"abcd", u"", u"abc"},
        {u"abc", u"", u"y", u"abc"},
    };
    for (const Case& c : cases) {
        std::u16string text = c.text;
        ReplaceAllW(text, c.search, c.replacement);
        EXPECT_EQ(text, c.result) << Utf16ToUtf8(c.text);
    }
}

TEST(TextUtils, SplitStringCutsAtEachSeparatorCharacter) {
    std::vector<std::string> out = {"stale"};
    // Runs of separators give no empty pieces and the blank before b is dropped; the stale entry
    // is gone, so the vector is cleared first.
    EXPECT_EQ(SplitString("a, b;;c", ",;", out), 3u);
    EXPECT_EQ(out, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(SplitString("", ",", out), 0u);
    EXPECT_TRUE(out.empty());
}

TEST(TextUtils, SplitWKeepsOrDropsEmptyPieces) {
    std::vector<std::u16string> out;
    // The six bars after b are two separators, which yield the two empty pieces; with the last
    // argument false they are dropped.
    EXPECT_EQ(SplitW(out, u"a||| b ||||||", u"|||", true, true), 4u);
    EXPECT_EQ(out, (std::vector<std::u16string>{u"a", u"b", u"", u""}));
    out.clear();
    EXPECT_EQ(SplitW(out, u"a||| b ||||||", u"|||", true, false), 2u);
    EXPECT_EQ(out, (std::vector<std::u16string>{u"a", u"b"}));
    // Appends and never clears; empty text or separator adds nothing.
    EXPECT_EQ(SplitW(out, u"c", u",", false, false), 3u);
    EXPECT_EQ(SplitW(out, u"", u",", false, true), 0u);
    EXPECT_EQ(SplitW(out, u"x,y", u"", false, true), 0u);
    EXPECT_EQ(out.size(), 3u);
    EXPECT_EQ(SplitImageList(u" a.png ||| b.png|||"), (std::vector<std::u16string>{u"a.png", u"b.png"}));
    EXPECT_TRUE(SplitImageList(u"").empty());
}

TEST(TextUtils, ParseKeyValueListKeepsFirstValue) {
    std::map<std::string, std::string> out = {{"old", "1"}};
    // A repeated key keeps its first value, a piece with an empty key or no = is skipped, only the
    // first = splits, and the old entry is gone, so the map is cleared first.
    EXPECT_TRUE(ParseKeyValueList("a=1&b=2&a=3&=x&c&d=e=f", "&", "=", out));
    EXPECT_EQ(out, (std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}, {"d", "e=f"}}));
}

TEST(TextUtils, LineBreakConversions) {
    // A lone LF, a lone CR and a vertical tab each become CR LF while an existing CR LF stays one
    // break; ConvertToLf leaves the vertical tab alone.
    EXPECT_EQ(ConvertToCrLf(u"\nA\rB\r\nC\vD"), u"\r\nA\r\nB\r\nC\r\nD");
    EXPECT_EQ(ConvertToLf(u"A\r\nB\rC\nD\v"), u"A\nB\nC\nD\v");
    EXPECT_EQ(LineBreaksToSpaces(u" a\r\nb\tc "), u"a b c");
    EXPECT_EQ(StripExternalTag(u" [外部]退款 [外部] "), u"退款");
}

TEST(TextUtils, MobileNumberIsElevenUnitsStartingWithOne) {
    EXPECT_TRUE(IsMobileNumber(u"13800138000"));
    EXPECT_TRUE(IsMobileNumber(u"1abcdefghij"));
    EXPECT_FALSE(IsMobileNumber(u"23800138000"));
    EXPECT_FALSE(IsMobileNumber(u"1380013800"));
}

TEST(TextUtils, KeywordTokensSplitCjkAndBlanks) {
    std::set<std::u16string> tokens = {u"stale"};
    SplitKeywordTokens(u"退款 abc退货 abc", tokens);
    // Each CJK character becomes its own token, other text splits at blanks, duplicates merge, and
    // the stale entry shows the set is cleared on each call.
    EXPECT_EQ(tokens, (std::set<std::u16string>{u"abc", u"款", u"货", u"退"}));
    // U+4E00 and U+4E01 lie outside the range and stay in the run.
    SplitKeywordTokens(u"a\u4E00b \u4E02", tokens);
    EXPECT_EQ(tokens, (std::set<std::u16string>{u"a\u4E00b", u"\u4E02"}));
    SplitKeywordTokens(u"   ", tokens);
    EXPECT_TRUE(tokens.empty());
}

TEST(TextUtils, HighlightMergesOverlappingMatches) {
    struct Case {
        std::u16string text;
        std::set<std::u16string> keywords;
        std::u16string expected;
    };
    // Matches are found ignoring ASCII case, and overlapping or touching spans merge into one red
    // span, so REF and fund mark Refund whole and aa marks all of aaaa.
    const std::vector<Case> cases = {
        {u"Refund policy", {u"REF", u"fund"}, u"<c #FF0000>Refund</c> policy"},
        {u"退款退款", {u"款"}, u"退<c #FF0000>款</c>退<c #FF0000>款</c>"},
        {u"aaaa", {u"aa"}, u"<c #FF0000>aaaa</c>"},
        {u"abc", {}, u"abc"},
        {u"", {u"a"}, u""},
        {u"abc", {u""}, u"abc"},
        {u"ÄA", {u"ä"}, u"ÄA"}, // only A to Z fold
        // The reply's own brackets are escaped, marked or not.
        {u"1<2 {x}", {u"x"}, u"1<<2 {{<c #FF0000>x</c>}"},
        {u"<c #00FF00>free</c>", {u"free"}, u"<<c #00FF00><c #FF0000>free</c><</c>"},
        {u"<b>", {}, u"<<b>"},
    };
    // Every < and { in the text is doubled while } stays single, as the last three cases show.
    for (const Case& c : cases) {
        EXPECT_EQ(HighlightKeyword(c.text, c.keywords), c.expected);
    }
}

TEST(TextUtils, UrlEncodeEscapesEverythingButLettersAndDigits) {
    // Space becomes +, and even - . _ ~ are percent-encoded in upper-case hex; the wide form
    // encodes the UTF-8 bytes.
    EXPECT_EQ(UrlEncode("a b-c.d_e~f/1"), "a+b%2Dc%2Ed%5Fe%7Ef%2F1");
    EXPECT_EQ(UrlEncodeW(u"图"), u"%E5%9B%BE");
}

TEST(TextUtils, HotkeyTexts) {
    EXPECT_TRUE(IsReservedHotkey(u"Ctrl_V"));
    EXPECT_TRUE(IsReservedHotkey(u"Alt_F4"));
    // Reserved names are compared with case, so ctrl_c is not reserved.
    EXPECT_FALSE(IsReservedHotkey(u"ctrl_c"));
    EXPECT_FALSE(IsReservedHotkey(u"Ctrl_B"));

    struct Case {
        unsigned vk;
        std::u16string text;
    };
    // Letters and digits name themselves, number-pad keys get the 小 prefix, and F11, F12, Enter,
    // Shift and unmapped codes give empty text; IsHotkeyKey holds exactly for the keys with a
    // name.
    const std::vector<Case> cases = {
        {0x41, u"A"},          {0x5A, u"Z"},        {0x30, u"0"},
        {VK_SPACE, u"空格"},   {VK_F1, u"F1"},      {VK_F10, u"F10"},
        {VK_F11, u""},         {VK_F12, u""},       {VK_NUMPAD0 + 5, u"小5"},
        {VK_MULTIPLY, u"小*"}, {VK_DIVIDE, u"小/"}, {VK_SEPARATOR, u""},
        {VK_OEM_1, u";"},      {VK_OEM_3, u"`"},    {VK_OEM_4, u"["},
        {VK_OEM_7, u"'"},      {VK_RETURN, u""},    {VK_SHIFT, u""},
        {0xC1, u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VirtualKeyToText(c.vk), c.text) << c.vk;
        EXPECT_EQ(IsHotkeyKey(c.vk), !c.text.empty()) << c.vk;
    }
}

} // namespace
