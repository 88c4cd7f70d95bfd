#pragma once

#include "platform/win/WinTypes.h"

// Window messages of the login and the program start.
enum : UINT {
    // To the login window from its login thread; the reply travels as owned message data.
    WM_LOGIN_OK = 2025,
    WM_LOGIN_NG = 2026,
    // To the login window itself: show the login notice once the current handler has returned.
    WM_SHOW_LOGIN_MSG = 4295,
};
