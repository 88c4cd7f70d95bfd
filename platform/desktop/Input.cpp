#include "platform/desktop/Input.h"

#include "platform/desktop/Desktop.h"
#include "platform/desktop/KeyTable.h"
#include "platform/desktop/LastError.h"
#include "platform/win/VirtualKeys.h"
#include "platform/win/Window.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace {

thread_local std::array<BYTE, 256> t_keyState{};

} // namespace

UINT SendInput(UINT count, const INPUT* inputs, int size) {
    if (!inputs || size != static_cast<int>(sizeof(INPUT))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return GetDesktop()->SendInput(std::vector<INPUT>(inputs, inputs + count));
}

UINT MapVirtualKey(UINT code, UINT mapType) {
    return mapType == MAPVK_VK_TO_VSC ? ScanCodeOfVirtualKey(code) : 0;
}

uintptr_t GetMessageExtraInfo() {
    return 0;
}

BOOL GetKeyboardState(BYTE* state) {
    if (!state) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::memcpy(state, t_keyState.data(), t_keyState.size());
    return TRUE;
}

BOOL SetKeyboardState(const BYTE* state) {
    if (!state) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::memcpy(t_keyState.data(), state, t_keyState.size());
    return TRUE;
}

UINT KeyboardStateModifiers() {
    auto down = [](unsigned vk) { return (t_keyState[vk] & 0x80) != 0; };
    UINT modifiers = 0;
    if (down(VK_CONTROL) || down(VK_LCONTROL) || down(VK_RCONTROL)) {
        modifiers |= MOD_CONTROL;
    }
    if (down(VK_SHIFT) || down(VK_LSHIFT) || down(VK_RSHIFT)) {
        modifiers |= MOD_SHIFT;
    }
    if (down(VK_MENU) || down(VK_LMENU) || down(VK_RMENU)) {
        modifiers |= MOD_ALT;
    }
    return modifiers;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
    const DWORD pid = IsOwnWindowHandle(hwnd) ? static_cast<DWORD>(::getpid()) : GetDesktop()->ProcessId(hwnd);
    if (processId) {
        *processId = pid;
    }
    return pid;
}

DWORD GetCurrentThreadId() {
    return static_cast<DWORD>(::syscall(SYS_gettid));
}

BOOL AttachThreadInput(DWORD, DWORD, BOOL) {
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    return GetDesktop()->SetCursorPos({x, y}) ? TRUE : FALSE;
}

BOOL GetPhysicalCursorPos(POINT* point) {
    if (!point) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::optional<POINT> pos = GetDesktop()->CursorPos();
    if (!pos) {
        return FALSE;
    }
    *point = *pos;
    return TRUE;
}

UINT GetHeldModifiers() {
    return GetDesktop()->HeldModifiers();
}

bool IsHotkeyKeyHeld() {
    return GetDesktop()->HotkeyKeyHeld();
}

void mouse_event(DWORD flags, DWORD dx, DWORD dy, DWORD data, uintptr_t extraInfo) {
    INPUT input;
    input.type = INPUT_MOUSE;
    input.mi.dx = static_cast<LONG>(dx);
    input.mi.dy = static_cast<LONG>(dy);
    input.mi.mouseData = data;
    input.mi.dwFlags = flags;
    input.mi.dwExtraInfo = extraInfo;
    GetDesktop()->SendInput({input});
}

HWND WindowFromPoint(POINT point) {
    return GetDesktop()->WindowFromPoint(point);
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
    RECT rect{};
    if (!point || !GetWindowRect(hwnd, &rect)) {
        return FALSE;
    }
    point->x += rect.left;
    point->y += rect.top;
    return TRUE;
}

BOOL IsIconic(HWND hwnd) {
    return !IsOwnWindowHandle(hwnd) && GetDesktop()->State(hwnd).minimized ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
    return !IsOwnWindowHandle(hwnd) && GetDesktop()->State(hwnd).maximized ? TRUE : FALSE;
}

BOOL IsTopMostWindow(HWND hwnd) {
    if (IsOwnWindowHandle(hwnd)) {
        return (GetWindowLong(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) ? TRUE : FALSE;
    }
    return GetDesktop()->State(hwnd).topMost ? TRUE : FALSE;
}

std::vector<HWND> GetChildWindows(HWND parent) {
    if (!parent || IsOwnWindowHandle(parent)) {
        return {};
    }
    return GetDesktop()->ChildWindows(parent);
}

LRESULT SendMessageTimeout(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT, UINT timeoutMs,
                           uintptr_t* result) {
    if (result) {
        *result = 0;
    }
    if (IsOwnWindowHandle(hwnd)) {
        // Our own windows live on the UI thread; only that thread may call into them.
        if (!IsWindow(hwnd) || !IsUiThread()) {
            SetLastError(ERROR_TIMEOUT);
            return 0;
        }
        const LRESULT answer = SendMessage(hwnd, message, wParam, lParam);
        if (result) {
            *result = static_cast<uintptr_t>(answer);
        }
        return 1;
    }
    if (message != WM_NULL) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    if (!GetDesktop()->PingWindow(hwnd, static_cast<int>(timeoutMs))) {
        SetLastError(ERROR_TIMEOUT);
        return 0;
    }
    return 1;
}
