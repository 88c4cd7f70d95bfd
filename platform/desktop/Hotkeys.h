#pragma once

#include "platform/desktop/KeyTable.h"
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <string_view>

// Global hotkeys in the words of the system's code, served by the installed desktop.

using ATOM = uint16_t;

// The process's atom table: the same name always gives the same atom. Atoms start above 0xC000,
// so that an id taken as atom - 0xC000 is never 0 (0 means "not registered" to the callers).
// 0 when the table is full.
ATOM GlobalAddAtom(std::u16string_view name);

// The window gets WM_HOTKEY with wParam = id and lParam = modifiers | virtualKey << 16.
BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT virtualKey);
BOOL UnregisterHotKey(HWND hwnd, int id);
