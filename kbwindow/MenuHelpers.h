#pragma once

#include "platform/win/PopupMenu.h"
#include "platform/win/SystemInfo.h"
#include "platform/win/Window.h"

// Small pieces of the knowledge-base window's popup menus.
namespace kbmenu {

inline UINT Grayed(bool grayed) {
    return grayed ? MF_GRAYED : MF_STRING;
}

inline void Separator(PopupMenu& menu) {
    AppendMenu(menu, MF_SEPARATOR, 0, u"");
}

// Opens the menu at the pointer, the left button tracking.
inline void TrackAtCursor(const PopupMenu& menu, HWND owner) {
    POINT pt{};
    GetCursorPos(&pt);
    TrackPopupMenu(menu, TPM_LEFTBUTTON, pt.x, pt.y, owner);
}

} // namespace kbmenu
