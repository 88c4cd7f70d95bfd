#pragma once

#include "platform/win/WinTypes.h"

// The messages the main window and the settings post to the docked search box and to the global
// search window, and the one the phrase manager posts to the settings.
enum : UINT {
    // To the search box: focus its search edit (the focus hotkey).
    WM_FOCUS_SEARCH_BOX = 2034,
    // To the search box: its result popup was hidden.
    WM_SEARCH_RESULT_HIDDEN = 2035,
    // To the settings window: show the page of wParam (2: the phrase bar).
    WM_SETTING_SELECT_PAGE = 4031,
    // To the global search window: the global-search hotkey changed.
    WM_SEARCH_HOTKEY_CHANGED = 4032,
    // To the global search window: the search scope setting changed.
    WM_GLOBAL_SEARCH_SCOPE_CHANGED = 4072,
    // To the global search window: wParam 1 shows it, anything else hides it.
    WM_SHOW_GLOBAL_SEARCH = 4111,
    WM_FOCUS_GLOBAL_SEARCH = 4112,
};
