#pragma once

// Key presses of the tests that run on a real X server, sent through the desktop layer.

#include "platform/desktop/Input.h"
#include "platform/win/VirtualKeys.h"

#include <vector>

namespace e2e {

// Alt with a key the keyboard has, pressed and released: no keyboard mapping change, which
// xdotool may cause for a moment, so a grabbed hotkey stays grabbed. False when not all went out.
inline bool PressWithAlt(UINT key) {
    std::vector<INPUT> keys(4);
    keys[0].ki.wVk = VK_MENU;
    keys[1].ki.wVk = static_cast<decltype(keys[1].ki.wVk)>(key);
    keys[2].ki.wVk = keys[1].ki.wVk;
    keys[2].ki.dwFlags = KEYEVENTF_KEYUP;
    keys[3].ki.wVk = VK_MENU;
    keys[3].ki.dwFlags = KEYEVENTF_KEYUP;
    return SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT)) == keys.size();
}

} // namespace e2e
