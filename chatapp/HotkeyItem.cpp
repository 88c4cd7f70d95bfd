#include "chatapp/HotkeyItem.h"

#include "foundation/Constants.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "platform/desktop/Hotkeys.h"
#include "platform/win/VirtualKeys.h"

#include <charconv>
#include <vector>

namespace {

// The modifier words of stored hotkey texts and their bits; no other word is known.
bool ModifierBits(std::u16string_view word, unsigned& bits) {
    if (word == kModAlt) {
        bits = HotkeyItem::kModAlt;
    } else if (word == kModCtrl) {
        bits = HotkeyItem::kModCtrl;
    } else if (word == kModCtrlAlt) {
        bits = HotkeyItem::kModCtrl | HotkeyItem::kModAlt;
    } else if (word == kModShift) {
        bits = HotkeyItem::kModShift;
    } else if (word == kModCtrlShift) {
        bits = HotkeyItem::kModCtrl | HotkeyItem::kModShift;
    } else {
        return false;
    }
    return true;
}

// With Shift held the keypad sends its navigation keys, so that is what a Shift+keypad hotkey is.
unsigned ShiftedKeypadKey(unsigned key) {
    static constexpr unsigned kShifted[] = {VK_INSERT, VK_END,   VK_DOWN, VK_NEXT, VK_LEFT,
                                            0x0C,      VK_RIGHT, VK_HOME, VK_UP,   VK_PRIOR};
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) {
        return kShifted[key - VK_NUMPAD0];
    }
    return key == VK_DECIMAL ? static_cast<unsigned>(VK_DELETE) : 0u;
}

constexpr int kAtomBase = 0xC000;

} // namespace

HotkeyItem::~HotkeyItem() {
    if (registered) {
        Unregister();
    }
}

bool HotkeyItem::Register() {
    const ATOM atom = GlobalAddAtom(atomName);
    if (atom == 0) {
        return false;
    }
    const int atomId = static_cast<int>(atom) - kAtomBase;
    unsigned mods = modifiers;
    unsigned code = key;
    if ((mods & kModShift) != 0) {
        if (const unsigned shifted = ShiftedKeypadKey(code); shifted != 0) {
            code = shifted;
            mods &= ~kModShift;
        }
    }
    if (!RegisterHotKey(window, atomId, mods, code)) {
        return false;
    }
    id = atomId;
    registered = true;
    return true;
}

bool HotkeyItem::Unregister() {
    if (!window || id <= 0) {
        return false;
    }
    if (!UnregisterHotKey(window, id)) {
        return false;
    }
    id = 0;
    registered = false;
    return true;
}

void HotkeyItem::Reset() {
    modifiers = 0;
    key = 0;
    atomName.clear();
    displayText.clear();
    modifierText.clear();
    keyName.clear();
    storedValue.clear();
}

void HotkeyItem::Parse(std::u16string_view text) {
    Reset();
    if (text.empty()) {
        return;
    }
    std::vector<std::u16string> parts;
    SplitW(parts, text, u"_", false, true);
    std::u16string keyPart = parts.back();
    parts.pop_back();
    const std::u16string modifier = JoinW(parts, u"_");
    if (modifier.empty() && keyPart.empty()) {
        return;
    }
    unsigned bits = 0;
    if (!modifier.empty() && !ModifierBits(modifier, bits)) {
        // A key stored with a word we do not know would otherwise become a bare key that fires
        // on every press of that key in any program.
        Logger::GetInstance().Warn("hotkey with unknown modifier refused : " + Utf16ToUtf8(text));
        return;
    }
    const std::string digits = Utf16ToUtf8(keyPart);
    unsigned code = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code);
    if (ec != std::errc() || end != digits.data() + digits.size()) {
        code = 0;
    }
    const std::u16string name = code > 0 ? VirtualKeyToText(code) : std::u16string();
    if (name.empty()) {
        return;
    }
    if (!modifier.empty()) {
        modifiers = bits;
        modifierText = modifier;
        storedValue = modifier + u"_";
        displayText = modifier;
        ReplaceAllW(displayText, u"_", u"+");
        displayText += u"+";
    }
    key = code;
    keyName = name;
    displayText += name;
    storedValue += AsciiToUtf16(std::to_string(code));
    atomName = std::u16string(kHotkeySendFaqStem) + u"_" + storedValue;
}

std::u16string HotkeyItem::ConflictText() const {
    return displayText + u"\t" + title;
}

std::string HotkeyItem::LogText(bool succeeded, bool registering) const {
    return std::string(registering ? "reg hotkey " : "release hotkey ") + (succeeded ? "ok" : "ng") + " (" +
           Utf16ToUtf8(displayText) + ")(" + std::to_string(id) + "|" + std::to_string(modifiers) + "|" +
           std::to_string(key) + "|" + std::to_string(reinterpret_cast<uintptr_t>(window)) + ")";
}
