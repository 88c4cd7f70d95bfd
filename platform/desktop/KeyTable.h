#pragma once

#include "platform/win/WinTypes.h"

#include <cstdint>
#include <vector>

// Modifier bits of RegisterHotKey.
enum : UINT {
    MOD_ALT = 0x0001,
    MOD_CONTROL = 0x0002,
    MOD_SHIFT = 0x0004,
    MOD_WIN = 0x0008,
    MOD_NOREPEAT = 0x4000,
};

// The X keysyms a Windows virtual key stands for: letters, digits, the keypad, F1 to F24,
// punctuation of the US layout, navigation keys (with their keypad twins) and a few others.
// Empty for a key the desktop does not know.
std::vector<uint32_t> KeysymsOfVirtualKey(UINT virtualKey);
