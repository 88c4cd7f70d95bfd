#pragma once

#include "platform/win/WinTypes.h"

#include <string_view>

// Icons of windows as handles, the way the window base hands them to WM_SETICON.
struct HICON__;
using HICON = HICON__*;

enum : WPARAM {
    ICON_SMALL = 0,
    ICON_BIG = 1,
};

// A picture of the skin (or the disk) at cx by cy pixels; null when it cannot be read.
HICON LoadIconImage(std::u16string_view name, int cx, int cy);
BOOL DestroyIcon(HICON icon);
bool IsIconHandle(HICON icon);
SIZE GetIconSize(HICON icon);
