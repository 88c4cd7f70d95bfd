/*
 * Checks the GBK-to-pinyin conversion: the fixed syllable table and its start codes, the
 * conversion of byte strings into full syllables and initials through both ChineseConvertPy and
 * GetPinyin, a double-byte character cut off at the end, and a sweep over every level-1 GB2312
 * code checked against the reading dictionary on disk. The cut-character test points the shared
 * Logger at a temporary folder and restores its folder and level before reading the log.
 */
#include "foundation/Pinyin.h"

#include "TestSupport.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

// A Debian pinyin data file: "character<TAB>syllable<TAB>weight" lines (rime-data-pinyin-simp).
constexpr const char* kPinyinData = "/usr/share/rime-data/pinyin_simp.dict.yaml";

// Each int is narrowed to one char, so Gbk({0xD6, 0xD0}) is a two-byte string; values are meant to
// lie in 0 to 255.
std::string Gbk(std::initializer_list<int> bytes) {
    std::string text;
    for (const int b : bytes) {
        text += static_cast<char>(b);
    }
    return text;
}

} // namespace

TEST(PinyinTable, HasTheSyllableListInRisingCodeOrder) {
    const auto table = PinyinTable();
    ASSERT_EQ(396u, table.size());
    for (size_t i = 1; i < table.size(); ++i) {
        EXPECT_LT(table[i - 1].startCode, table[i].startCode) << table[i].syllable;
    }
    // For a, the expected -20319 is the first level-1 code B0A1 (45217) minus 65536.
    const std::map<std::string, int> telling = {{"a", -20319},   {"ai", -20317},   {"an", -20304},
                                                {"ba", -20283},  {"guan", -17961}, {"na", -15165},
                                                {"sui", -13340}, {"zun", -10256},  {"zuo", -10254}};
    // Only rows whose syllable is in the sample are compared, so a sample syllable missing from
    // the table passes unnoticed.
    for (const PinyinRow& row : table) {
        if (auto it = telling.find(row.syllable); it != telling.end()) {
            EXPECT_EQ(it->second, row.startCode) << row.syllable;
        }
    }
    EXPECT_STREQ("a", table.front().syllable);
    EXPECT_STREQ("zuo", table.back().syllable);
}

TEST(ChineseConvertPy, ConvertsCharactersAndSkipsTheRest) {
    struct Case {
        const char* what;
        std::string input;
        std::string full;
        std::string initials;
    };
    const std::vector<Case> cases = {
        {"zhong guo", Gbk({0xD6, 0xD0, 0xB9, 0xFA}), "zhongguo", "zg"},
        {"ASCII adds nothing", "a1" + Gbk({0xD6, 0xD0}), "zhong", "z"},
        {"empty", "", "", ""},
        {"level-2 character", Gbk({0xD8, 0xA1}), "zuo", "z"},
        {"last level-2 character", Gbk({0xF7, 0xFE}), "zuo", "z"},
        {"full-width comma", Gbk({0xA3, 0xAC}), "", ""},
        {"GBK extension below B0", Gbk({0x81, 0x40}), "", ""},
        {"GBK extension B0 40 counts as code -20160", Gbk({0xB0, 0x40}), "bao", "b"},
        {"0xFF before ASCII drops only the lead byte", Gbk({0xFF, 0x41}) + Gbk({0xB0, 0xA1}), "a", "a"},
        {"first and last level-1 characters", Gbk({0xB0, 0xA1, 0xD7, 0xF9}), "azuo", "az"},
        {"u-umlaut as v", Gbk({0xC2, 0xC0, 0xC5, 0xAE}), "lvnv", "ln"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The outputs start empty because ChineseConvertPy appends to them, as the cut-character
        // test shows with its x and y prefixes.
        std::string full = "";
        std::string initials = "";
        EXPECT_EQ(0, ChineseConvertPy(c.input, full, initials));
        EXPECT_EQ(c.full, full);
        EXPECT_EQ(c.initials, initials);
        // A non-empty start value shows that GetPinyin replaces its second argument instead of
        // appending to it.
        std::string shortKey = "stale";
        EXPECT_EQ(c.full, GetPinyin(c.input, shortKey));
        EXPECT_EQ(c.initials, shortKey);
    }
}

TEST(ChineseConvertPy, CutCharacterKeepsWhatCameBeforeAndIsLogged) {
    testsupport::TempDir dir;
    Logger& log = Logger::GetInstance();
    const auto oldFolder = log.LogsFolder();
    const int oldLevel = log.GetLevel();
    log.SetLogsFolder(dir.Path());
    log.SetLevel(1);

    std::string full = "x";
    std::string initials = "y";
    // The last byte starts a character that never finishes: the call answers -1, yet the syllable
    // of the whole character before it has already been appended.
    EXPECT_EQ(-1, ChineseConvertPy(Gbk({0xD6, 0xD0, 0xB9}), full, initials));
    EXPECT_EQ("xzhong", full);
    EXPECT_EQ("yz", initials);
    std::string shortKey;
    EXPECT_EQ("zhong", GetPinyin(Gbk({0xD6, 0xD0, 0xB9}), shortKey));

    log.SetLevel(oldLevel);
    log.SetLogsFolder(oldFolder);
    EXPECT_NE(std::string::npos, testsupport::ReadFile(dir / "log.log").find("ChineseConvertPy exception : "));
}

// Level 1 of GB2312 is ordered by reading, so the table must give every character the reading
// it was sorted by. The Debian data file knows each character's readings; the few whose sorting
// reading the file lacks are listed with the syllable the table gives them.
TEST(PinyinTable, GivesEveryLevel1CharacterItsReading) {
    std::ifstream in(kPinyinData);
    ASSERT_TRUE(in) << kPinyinData << " is missing: scripts/install-deps installs rime-data-pinyin-simp";
    std::map<std::string, std::set<std::string>> readings;
    std::string line;
    // A line yields an entry only if a tab follows the character; the syllable stops at the next
    // tab, so the weight is dropped, and a character on several lines gathers all its readings in
    // one set.
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string character;
        std::string syllable;
        if (std::getline(fields, character, '\t') && std::getline(fields, syllable, '\t')) {
            readings[character].insert(syllable);
        }
    }
    const std::map<std::string, std::string> listed = {
        {"剖", "po"},    // pou is no syllable of the table; sorted between po and pu
        {"帧", "zheng"}, // sorted by its former reading zheng
    };
    int checked = 0;
    std::set<std::string> differing;
    // Forty lead bytes B0 to D7 times 94 trail bytes A1 to FE make 3760 codes; leaving out D7FA to
    // D7FE gives the 3755 counted at the end.
    for (int hi = 0xB0; hi <= 0xD7; ++hi) {
        for (int lo = 0xA1; lo <= 0xFE; ++lo) {
            if (hi == 0xD7 && lo > 0xF9) {
                break; // D7FA to D7FE are unassigned
            }
            const std::string gbk = Gbk({hi, lo});
            // The dictionary is keyed by UTF-8 text, so the GBK bytes are brought into that form
            // before the lookup.
            const std::string character = Utf16ToUtf8(AnsiToUtf16(gbk));
            std::string initials;
            const std::string syllable = GetPinyin(gbk, initials);
            ++checked;
            // A listed character must get exactly its listed syllable; it enters differing only
            // while the dictionary still lacks that syllable, and the initials check is skipped
            // for it.
            if (auto it = listed.find(character); it != listed.end()) {
                EXPECT_EQ(it->second, syllable) << character;
                if (!readings[character].contains(syllable)) {
                    differing.insert(character);
                }
                continue;
            }
            EXPECT_TRUE(readings[character].contains(syllable))
                << character << " " << std::hex << hi << lo << " gets " << syllable;
            EXPECT_EQ(std::string(1, syllable[0]), initials);
        }
    }
    EXPECT_EQ(3755, checked);
    EXPECT_EQ(listed.size(), differing.size()) << "a listed character no longer differs";
}
