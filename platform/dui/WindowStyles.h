#pragma once

#include "platform/win/Window.h"

// The toolkit's window styles, as the windows of the system are created with them.
inline constexpr DWORD UI_WNDSTYLE_FRAME = WS_VISIBLE | WS_OVERLAPPEDWINDOW;
inline constexpr DWORD UI_WNDSTYLE_POPUPFRAME = WS_POPUP | UI_WNDSTYLE_FRAME;
inline constexpr DWORD UI_WNDSTYLE_DIALOG =
    WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU;
