#pragma once

#include "platform/win/WinTypes.h"

// Window messages that the service layer posts.
enum : UINT {
    // To the main window when the service ended the session (HTTP 401 or 403).
    WM_KICK_OFF = 2028,
    // To the window of a streamed AI answer: wParam 1 more text, 2 the stream ended or was cancelled.
    // The new text travels as owned message data (a std::u16string); the receiver appends it.
    WM_AI_SEARCH_STREAM = 4127,
};
