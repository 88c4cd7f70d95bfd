#pragma once

#include "platform/win/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

// Simulated input and the foreign-window calls the reply sender drives a chat app with, in the
// words of the system's code. Served by the installed desktop: on X, keys and the mouse go through
// the XTEST extension to whatever has the input focus, window messages to another program become
// synthetic events sent to its window. Without a desktop every call fails (ERROR_NOT_SUPPORTED).

using BYTE = uint8_t;

enum : DWORD {
    INPUT_MOUSE = 0,
    INPUT_KEYBOARD = 1,
};
enum : DWORD {
    KEYEVENTF_EXTENDEDKEY = 0x0001,
    KEYEVENTF_KEYUP = 0x0002,
};
enum : DWORD {
    MOUSEEVENTF_MOVE = 0x0001,
    MOUSEEVENTF_LEFTDOWN = 0x0002,
    MOUSEEVENTF_LEFTUP = 0x0004,
    MOUSEEVENTF_ABSOLUTE = 0x8000,
};
enum : UINT {
    MAPVK_VK_TO_VSC = 0,
};
enum : UINT {
    SMTO_NORMAL = 0x0000,
    SMTO_BLOCK = 0x0001,
    SMTO_ABORTIFHUNG = 0x0002,
};

struct KEYBDINPUT {
    uint16_t wVk = 0;
    uint16_t wScan = 0;
    DWORD dwFlags = 0;
    DWORD time = 0;
    uintptr_t dwExtraInfo = 0;
};

// Absolute coordinates run from 0 to 65535 over the primary screen.
struct MOUSEINPUT {
    LONG dx = 0;
    LONG dy = 0;
    DWORD mouseData = 0;
    DWORD dwFlags = 0;
    DWORD time = 0;
    uintptr_t dwExtraInfo = 0;
};

// The record of SendInput; the field the type names is read.
struct INPUT {
    DWORD type = INPUT_KEYBOARD;
    KEYBDINPUT ki;
    MOUSEINPUT mi;
};

// Injects the records in order, as one uninterrupted sequence; the number injected (fewer than
// count, with the last error set, when the desktop refused).
UINT SendInput(UINT count, const INPUT* inputs, int size);
// The set-1 scan code of a virtual key (MAPVK_VK_TO_VSC); 0 for keys without one.
UINT MapVirtualKey(UINT code, UINT mapType);
uintptr_t GetMessageExtraInfo();

// The calling thread's key state table: a window message that stands for a key press carries the
// modifiers marked down here (the high bit of VK_SHIFT, VK_CONTROL and VK_MENU).
BOOL GetKeyboardState(BYTE* state);
BOOL SetKeyboardState(const BYTE* state);
// MOD_ALT, MOD_CONTROL and MOD_SHIFT of the calling thread's key state table.
UINT KeyboardStateModifiers();

// X has no input queues per thread: every program reads the one keyboard, so attaching is a
// formality that always succeeds. Thread ids are the process's own numbers.
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId);
DWORD GetCurrentThreadId();
BOOL AttachThreadInput(DWORD attachFrom, DWORD attachTo, BOOL attach);

// The pointer of the desktop (not of the toolkit's view of it).
BOOL SetCursorPos(int x, int y);
BOOL GetPhysicalCursorPos(POINT* point);
// MOD_ALT, MOD_CONTROL, MOD_SHIFT and MOD_WIN held on the keyboard now.
UINT GetHeldModifiers();
// The key of the hotkey pressed last is still down (Desktop::HotkeyKeyHeld).
bool IsHotkeyKeyHeld();
void mouse_event(DWORD flags, DWORD dx, DWORD dy, DWORD data, uintptr_t extraInfo);

// The top-level window of another program under a screen point; null over nothing or our own.
HWND WindowFromPoint(POINT point);
// Client coordinates are those of the outer window rectangle on this desktop.
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
// The window stays above normal windows (_NET_WM_STATE_ABOVE), as WS_EX_TOPMOST does.
BOOL IsTopMostWindow(HWND hwnd);
// The direct children of another program's window, top of the stack first.
std::vector<HWND> GetChildWindows(HWND parent);
// A window message with a time limit: WM_NULL asks whether the program still answers. Nonzero
// when it answered within the time.
LRESULT SendMessageTimeout(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                           uintptr_t* result);
