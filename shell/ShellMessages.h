#pragma once

#include "platform/win/WinTypes.h"

// Window messages of the login, the program start and the main window.
enum : UINT {
    // To the login window from its login thread; the reply travels as owned message data.
    WM_LOGIN_OK = 2025,
    WM_LOGIN_NG = 2026,
    // To the main window from the settings window's logout button.
    WM_SETTING_LOGOUT = 4124,
    // To the login window itself: show the login notice once the current handler has returned.
    WM_SHOW_LOGIN_MSG = 4295,
    // To the reply-hotkey dialog while it records a key: wParam the virtual-key code that a
    // registered hotkey swallowed.
    WM_FAQ_HOTKEY_KEY = 2045,
    // To the sign-up window from its captcha: the right answer was typed.
    WM_CAPTCHA_OK = 4122,
};

// The sign-up window's countdown of the SMS-code button, one tick a second.
inline constexpr UINT_PTR TIMER_SMS_CODE = 90;

// Commands of the tray menu (WM_COMMAND to the main window, the id in wParam).
enum : UINT {
    IDM_SETTING = 3225,
    IDM_CONTACT_US = 3226,
    IDM_HELP = 3227,
    IDM_EXIT_APP = 3230,
    IDM_LOGIN = 3237,
    IDM_LOGOUT = 3238,
    IDM_DISP_MODE = 3239,
};
