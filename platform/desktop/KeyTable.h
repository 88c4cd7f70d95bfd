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
// The keysym an injected press of the key types: the modifiers (left-hand ones for the generic
// codes) and otherwise the first of KeysymsOfVirtualKey; 0 for a key the desktop does not know.
uint32_t InjectedKeysymOfVirtualKey(UINT virtualKey);
// The set-1 scan code of the key on a US keyboard (0 when it has none here).
UINT ScanCodeOfVirtualKey(UINT virtualKey);
