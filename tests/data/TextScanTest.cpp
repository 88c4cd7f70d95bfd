#include "data/TextScan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every word of up to four letters over a small alphabet against texts of every length around the
// vector widths, with the library's find as the judge: matches at the edges of each 8- and
// 16-unit block, first and last units that agree while the middle does not, and words longer than
// the text.
TEST(TextScanTest, AgreesWithFindAcrossBlockEdges) {
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 16;
    };
    std::vector<std::u16string> words;
    for (const char16_t* alphabet : {u"ab", u"退款"}) {
        std::vector<std::u16string> level = {u""};
        for (int length = 1; length <= 4; ++length) {
            std::vector<std::u16string> longer;
            for (const std::u16string& word : level) {
                longer.push_back(word + alphabet[0]);
                longer.push_back(word + alphabet[1]);
            }
            words.insert(words.end(), longer.begin(), longer.end());
            level = longer;
        }
    }
    for (size_t length = 0; length <= 40; ++length) {
        for (int round = 0; round < 4; ++round) {
            std::u16string text;
            std::u16string chinese;
            for (size_t i = 0; i < length; ++i) {
                text += next() % 2 ? u'a' : u'b';
                chinese += next() % 2 ? u'退' : u'款';
            }
            const std::string bytes(text.begin(), text.end());
            for (const std::u16string& word : words) {
                const ScanWord scan(word);
                for (const std::u16string* haystack : {&text, &chinese}) {
                    const bool expected = haystack->find(word) != std::u16string::npos;
                    ASSERT_EQ(ContainsText(*haystack, word), expected);
                    ASSERT_EQ(scan.In(*haystack), expected);
                }
                if (scan.IsAscii()) {
                    ASSERT_EQ(scan.InBytes(bytes), bytes.find(scan.Bytes()) != std::string::npos);
                }
            }
        }
    }
}

TEST(TextScanTest, EdgeWords) {
    EXPECT_TRUE(ContainsText(u"abc", u""));
    EXPECT_TRUE(ContainsText(u"", u""));
    EXPECT_FALSE(ContainsText(u"", u"a"));
    EXPECT_TRUE(ContainsUnit(u"0123456789abcdef\u9000", u'\u9000'));
    EXPECT_FALSE(ContainsUnit(u"0123456789abcdef", u'\u9000'));
    // A word with a character outside ASCII is never in a one-byte text.
    const ScanWord chinese(u"tui退");
    EXPECT_FALSE(chinese.IsAscii());
    EXPECT_FALSE(chinese.InBytes("tuituituituituituituituitui"));
    EXPECT_TRUE(ScanWord(u"").InBytes(""));
}

} // namespace
