#pragma once

#include "platform/win/WinTypes.h"

#include <array>
#include <memory>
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
    // The other part of WM_CLASS (its instance name); the class pattern may match either part.
    std::u16string classInstance;
};

// How the program of a window reads file paths inside clipboard formats.
enum class FormatPathStyle {
    Native, // "/home/agent/a.png"
    Wine,   // "Z:\home\agent\a.png", for a Windows program run under Wine
};

// One classified foreign window. The profile belongs to ConfigManager.
struct FollowEntry {
    SupportIM* app = nullptr; // never null
    HWND hwnd = nullptr;
    // The window to follow: the top of the transient chain for WeChat and Weixin, else hwnd.
    HWND topHwnd = nullptr;
    FormatPathStyle pathStyle = FormatPathStyle::Native;
};

// Match kinds: 0 equal only, 1 whole-text regular expression (ECMAScript), 2 contains,
// 3 starts with, 4 ends with; equal text always matches. A pattern that does not compile never
// matches (and is logged once).
bool MatchPattern(std::u16string_view pattern, std::u16string_view text, int kind);

// The first table entry that accepts the window, else ConfigManager's no-app profile.
SupportIM& MatchSupportIM(const ImWindowInfo& info);
// Classifies a foreign window: its program (the file name of /proc/<pid>/exe, or of the Windows
// program for a process under Wine), WM_CLASS, title, window type and transient parent. The
// description is read only for a program named AliWorkbench run under Wine. Never null.
std::unique_ptr<FollowEntry> FindSupportIMForWindow(HWND hwnd);

// Derives exeList and descList from exe and desc.
void ParseSupportImLists(SupportIM& profile);
// Derives the offset numbers from their texts.
void ParseSupportImOffsets(SupportIM& profile);
