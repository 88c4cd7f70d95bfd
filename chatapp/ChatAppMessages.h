#pragma once

#include "platform/win/WinTypes.h"

// Window messages the chat-app integration posts, and those of its own windows.
enum : UINT {
    // To the knowledge-base window: a reply's cached cloud document is missing (wParam reply id).
    WM_FAQ_MISSING_FILE = 4053,
    // To the search windows: wParam 0 and lParam 1 the history changed, wParam 1 the phrase bar's
    // layout changed.
    WM_SEARCH_HISTORY_CHANGED = 4066,
    // To the knowledge-base and global search windows: rebuild the most-used list.
    WM_TOPUSED_CHANGED = 4071,
    // From a row of the follow chooser to the chooser: wParam the row's window.
    WM_APP_ROW_MENU = 4164,
    // To the search box: rebuild the phrase bar.
    WM_REBUILD_PHRASE_BAR = 4182,
    // To a docked panel: dock again beside the followed chat window.
    WM_REDOCK = 4183,
    // To the knowledge-base window: open the follow chooser.
    WM_SHOW_FOLLOW = 4316,
    // To the main window: end the program.
    WM_EXIT_APP = 5023,
};
