#pragma once

#include "platform/win/WinTypes.h"

#include <string>
#include <string_view>

// One global hotkey. Stored as the modifier word, "_" and the decimal key code ("Alt_32").
class HotkeyItem {
public:
    // Windows modifier bits.
    static constexpr unsigned kModAlt = 1;
    static constexpr unsigned kModCtrl = 2;
    static constexpr unsigned kModShift = 4;

    HotkeyItem() = default;
    // Unregisters the hotkey when it is registered. The atom stays.
    virtual ~HotkeyItem();
    HotkeyItem(const HotkeyItem&) = delete;
    HotkeyItem& operator=(const HotkeyItem&) = delete;

    // Clears the key and its texts; id, window, title, registered flag and reply id stay.
    void Reset();
    // Rebuilds the item from a stored text; an empty text, a key that is not allowed or an
    // unknown modifier word leave it without a hotkey.
    void Parse(std::u16string_view storedValue);
    bool HasKey() const { return key != 0; }
    // Registers the hotkey on its window under the id of its atom; Shift with a keypad key
    // registers the key the keypad sends while Shift is held, without Shift.
    bool Register();
    // Releases the hotkey when the window is set and the id is above 0; true when it was released.
    bool Unregister();
    // Display text, a tab, title: one line of the conflict report.
    std::u16string ConflictText() const;
    std::string LogText(bool succeeded, bool registering) const;

    int id = 0;
    HWND window = nullptr;
    unsigned modifiers = 0;
    unsigned key = 0;
    std::u16string atomName;
    std::u16string displayText;
    std::u16string title;
    bool registered = false;
    int replyId = 0;
    std::u16string modifierText;
    std::u16string keyName;
    std::u16string storedValue;
};
