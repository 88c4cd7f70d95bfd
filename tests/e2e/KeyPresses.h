#pragma once

// Key presses of the tests that run on a real X server, sent through the desktop layer.

#include "platform/desktop/Input.h"
#include "platform/win/VirtualKeys.h"

#include <vector>

namespace e2e {

inline INPUT KeyInput(UINT key, bool up) {
    INPUT input{};
    input.ki.wVk = static_cast<decltype(input.ki.wVk)>(key);
    input.ki.dwFlags = up ? static_cast<DWORD>(KEYEVENTF_KEYUP) : 0u;
    return input;
}

inline bool SendKeys(std::vector<INPUT> keys) {
    return SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT)) == keys.size();
}

// Alt with a key the keyboard has, pressed and released: no keyboard mapping change, which
// xdotool may cause for a moment, so a grabbed hotkey stays grabbed. False when not all went out.
inline bool PressWithAlt(UINT key) {
    return SendKeys({KeyInput(VK_MENU, false), KeyInput(key, false), KeyInput(key, true), KeyInput(VK_MENU, true)});
}

// Alt with a key, held down: the X server repeats the key until it is let go.
inline bool KeyDownWithAlt(UINT key) {
    return SendKeys({KeyInput(VK_MENU, false), KeyInput(key, false)});
}

inline bool KeyUpWithAlt(UINT key) {
    return SendKeys({KeyInput(key, true), KeyInput(VK_MENU, true)});
}

} // namespace e2e
