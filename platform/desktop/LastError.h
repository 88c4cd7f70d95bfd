#pragma once

#include "platform/win/WinTypes.h"

// The calling thread's last error code, as the desktop's Win32-style calls leave it on failure.
enum : DWORD {
    ERROR_SUCCESS = 0,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_HANDLE = 6,
    ERROR_INVALID_PARAMETER = 87,
    ERROR_NOT_FOUND = 1168,
    ERROR_INVALID_WINDOW_HANDLE = 1400,
    ERROR_HOTKEY_ALREADY_REGISTERED = 1409,
    ERROR_CLIPBOARD_NOT_OPEN = 1418,
    ERROR_HOTKEY_NOT_REGISTERED = 1419,
    ERROR_CLIPBOARD_NOT_OWNED = 1422,
    ERROR_TIMEOUT = 1460,
    ERROR_NOT_SUPPORTED = 50,
};

DWORD GetLastError();
void SetLastError(DWORD code);
