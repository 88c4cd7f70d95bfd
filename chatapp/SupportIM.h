#pragma once

#include <array>
#include <string>
#include <vector>

// Pause times of sending, in milliseconds, indexed by the send-interval level (0 short, 1 normal,
// 2 long, 3 longer). Owned by ConfigManager; profiles only point at one.
struct PauseTable {
    enum Row { kFocus = 0, kClick = 1, kPaste = 2, kMsg = 3 };
    std::array<std::vector<int>, 4> rows;

    // The pause of a row at a level; a level outside 0 to 3 counts as 1, and a row without a value
    // at that level takes the fallback table's.
    int Get(Row row, int level, const PauseTable& fallback) const;
    bool Empty() const;
};

// One supported chat app of the supported-app table.
class SupportIM {
public:
    virtual ~SupportIM() = default;

    std::u16string id;
    std::u16string name;
    std::u16string classPattern; // "class" of the table
    int cstyle = 0;
    std::u16string title;
    int tstyle = 0;
    std::string offsetf;
    std::array<int, 3> faqOffset{};
    std::string offsetm;
    std::array<int, 3> miniOffset{};
    int click = 0;
    std::string offsetc;
    std::array<int, 2> clickOffset{};
    bool sorb = true;
    bool isWeWork = false;
    int hook = 0;
    std::u16string exe;
    std::vector<std::u16string> exeList;
    std::u16string desc;
    std::vector<std::u16string> descList;
    const PauseTable* pauseTable = nullptr;
    std::vector<std::u16string> ignoreMatch;
    std::vector<std::u16string> ignoreFuzzy;

    std::u16string ToString() const;
    bool IsIgnoredTitle(std::u16string_view windowTitle) const;
};

// The window identity matched against the table.
struct ImWindowInfo {
    std::u16string desc;
    std::u16string exe; // file name without extension + ".exe", lower case
    std::u16string className;
    std::u16string title;
};

// Match kinds: 0 equal only, 1 whole-text regular expression (ECMAScript), 2 contains,
// 3 starts with, 4 ends with; equal text always matches. A pattern that does not compile never
// matches (and is logged once).
bool MatchPattern(std::u16string_view pattern, std::u16string_view text, int kind);

// Derives exeList and descList from exe and desc.
void ParseSupportImLists(SupportIM& profile);
// Derives the offset numbers from their texts.
void ParseSupportImOffsets(SupportIM& profile);
