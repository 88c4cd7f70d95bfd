// The global hotkeys of X11Desktop: passive key grabs on the root window, on its event thread.

#include "platform/desktop/KeyTable.h"
#include "platform/desktop/LastError.h"
#include "platform/desktop/X11DesktopImpl.h"
#include "platform/win/PlatformLog.h"
#include "platform/win/Window.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The X protocol error code of BadAccess.
constexpr uint8_t kBadAccess = 10;
// Shift, Control and Mod1 to Mod5, without Lock. OnKeyPress also strips whichever of these bits
// carry NumLock and ScrollLock.
constexpr uint16_t kModifierBits = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_2 |
                                   XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;

} // namespace

// Reads the keysym table from the lowest key code to the highest, one row of keysymsPerKeycode
// columns per code, and the modifier map, to learn which modifier bits carry NumLock, ScrollLock,
// Alt and Super. Grabs and key injection depend on these, so the table is reloaded whenever the
// mapping changes.
void X11Desktop::Impl::LoadKeyboard() {
    const xcb_setup_t* setup = xcb_get_setup(events);
    minKeycode = setup->min_keycode;
    const auto count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    keysyms.clear();
    keysymsPerKeycode = 0;
    if (xcb_get_keyboard_mapping_reply_t* map =
            xcb_get_keyboard_mapping_reply(events, xcb_get_keyboard_mapping(events, minKeycode, count), nullptr)) {
        keysymsPerKeycode = map->keysyms_per_keycode;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
        keysyms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(map));
        std::free(map);
    }
    altMask = superMask = numLockMask = scrollLockMask = 0;
    if (xcb_get_modifier_mapping_reply_t* mods =
            xcb_get_modifier_mapping_reply(events, xcb_get_modifier_mapping(events), nullptr)) {
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mods);
        const int perModifier = mods->keycodes_per_modifier;
        // The eight modifiers in order are Shift, Lock, Control and Mod1 to Mod5; modifier i is
        // the state bit 1 << i.
        for (int modifier = 0; modifier < 8; ++modifier) {
            const auto bit = static_cast<uint16_t>(1u << modifier);
            for (int i = 0; i < perModifier; ++i) {
                const xcb_keycode_t code = codes[modifier * perModifier + i];
                // Unused slots of the modifier map hold key code 0, below the lowest key code.
                if (code < minKeycode || keysymsPerKeycode == 0) {
                    continue;
                }
                const size_t row = static_cast<size_t>(code - minKeycode) * keysymsPerKeycode;
                for (size_t col = 0; col < keysymsPerKeycode && row + col < keysyms.size(); ++col) {
                    const uint32_t sym = keysyms[row + col];
                    if (sym == XK_Num_Lock) {
                        numLockMask = bit;
                    } else if (sym == XK_Scroll_Lock) {
                        scrollLockMask = bit;
                    } else if ((sym == XK_Alt_L || sym == XK_Alt_R || sym == XK_Meta_L) && !altMask) {
                        altMask = bit;
                    } else if ((sym == XK_Super_L || sym == XK_Super_R) && !superMask) {
                        superMask = bit;
                    }
                }
            }
        }
        std::free(mods);
    }
    // The customary places when the mapping does not tell.
    if (!altMask) {
        altMask = XCB_MOD_MASK_1;
    }
    if (!superMask) {
        superMask = XCB_MOD_MASK_4;
    }
}

// Gives every key code whose row holds any keysym of the virtual key in any column, each code
// once, in the order found. A keysym on two keys yields both codes; an unloaded table or an
// unknown key yields none.
std::vector<xcb_keycode_t> X11Desktop::Impl::KeycodesOf(UINT virtualKey) const {
    std::vector<xcb_keycode_t> codes;
    if (keysymsPerKeycode == 0) {
        return codes;
    }
    for (const uint32_t sym : KeysymsOfVirtualKey(virtualKey)) {
        for (size_t row = 0; row * keysymsPerKeycode < keysyms.size(); ++row) {
            for (size_t col = 0; col < keysymsPerKeycode; ++col) {
                if (keysyms[row * keysymsPerKeycode + col] == sym) {
                    const auto code = static_cast<xcb_keycode_t>(minKeycode + row);
                    if (std::find(codes.begin(), codes.end(), code) == codes.end()) {
                        codes.push_back(code);
                    }
                    break;
                }
            }
        }
    }
    return codes;
}

// Alt and Win take the bits found by LoadKeyboard, so the mask follows the keyboard's modifier
// map.
uint16_t X11Desktop::Impl::MaskOf(UINT modifiers) const {
    uint16_t mask = 0;
    if (modifiers & MOD_SHIFT) {
        mask |= XCB_MOD_MASK_SHIFT;
    }
    if (modifiers & MOD_CONTROL) {
        mask |= XCB_MOD_MASK_CONTROL;
    }
    if (modifiers & MOD_ALT) {
        mask |= altMask;
    }
    if (modifiers & MOD_WIN) {
        mask |= superMask;
    }
    return mask;
}

// Every combination of the lock bits present. With Lock, NumLock on Mod2 and no ScrollLock, that
// gives {0, Lock, Mod2, Lock|Mod2}; with all three it gives eight.
std::vector<uint16_t> X11Desktop::Impl::LockVariants() const {
    std::vector<uint16_t> variants = {0};
    for (const uint16_t lock : {static_cast<uint16_t>(XCB_MOD_MASK_LOCK), numLockMask, scrollLockMask}) {
        if (!lock) {
            continue;
        }
        const size_t count = variants.size();
        for (size_t i = 0; i < count; ++i) {
            variants.push_back(static_cast<uint16_t>(variants[i] | lock));
        }
    }
    return variants;
}

// Grabs every key code with the hotkey's mask joined to each lock variant, so two codes and four
// variants make eight grabs. Only successful grabs enter held, and UngrabKeys releases exactly
// those.
bool X11Desktop::Impl::GrabKeys(Grab& grab, DWORD& error) {
    grab.keycodes = KeycodesOf(grab.virtualKey);
    grab.mask = MaskOf(grab.modifiers);
    if (grab.keycodes.empty()) {
        error = ERROR_INVALID_PARAMETER;
        return false;
    }
    // All requests are sent before any is checked, so their round trips overlap instead of waiting
    // one by one.
    std::vector<std::pair<std::pair<xcb_keycode_t, uint16_t>, xcb_void_cookie_t>> requests;
    for (const xcb_keycode_t code : grab.keycodes) {
        for (const uint16_t lock : LockVariants()) {
            const auto mods = static_cast<uint16_t>(grab.mask | lock);
            requests.push_back(
                {{code, mods},
                 xcb_grab_key_checked(events, 1, root, mods, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)});
        }
    }
    bool taken = false;
    for (const auto& [combination, cookie] : requests) {
        if (xcb_generic_error_t* failure = xcb_request_check(events, cookie)) {
            taken = taken || failure->error_code == kBadAccess;
            // Each failure overwrites the error; if any failure was BadAccess, the error is set to
            // the already-registered code further down.
            error = failure->error_code == kBadAccess ? ERROR_HOTKEY_ALREADY_REGISTERED : ERROR_INVALID_PARAMETER;
            std::free(failure);
        } else {
            grab.held.push_back(combination);
        }
    }
    if (grab.held.size() != requests.size()) {
        // Half a hotkey would fire only in some lock states: all or nothing.
        UngrabKeys(grab);
        if (taken) {
            error = ERROR_HOTKEY_ALREADY_REGISTERED;
        }
        return false;
    }
    return true;
}

void X11Desktop::Impl::UngrabKeys(Grab& grab) {
    for (const auto& [code, mods] : grab.held) {
        xcb_ungrab_key(events, code, root, mods);
    }
    grab.held.clear();
    xcb_flush(events);
}

// A combination counts as taken when another registration has the same virtual key and the same
// four modifier bits and still holds grabs. A registration whose grabs were lost on renewal does
// not block it.
bool X11Desktop::Impl::Register(HWND window, int id, UINT modifiers, UINT virtualKey, DWORD& error) {
    const UINT combination = modifiers & (MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN);
    // X lets a client grab what it holds already; Windows refuses a combination held anywhere.
    for (const Grab& other : grabs) {
        if ((other.modifiers & (MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN)) == combination &&
            other.virtualKey == virtualKey && !other.held.empty()) {
            error = ERROR_HOTKEY_ALREADY_REGISTERED;
            return false;
        }
    }
    Grab grab;
    grab.window = window;
    grab.id = id;
    grab.modifiers = modifiers;
    grab.virtualKey = virtualKey;
    if (!GrabKeys(grab, error)) {
        return false;
    }
    grabs.push_back(std::move(grab));
    return true;
}

// Removes every registration with this window and id, releasing its grabs.
bool X11Desktop::Impl::Unregister(HWND window, int id, DWORD& error) {
    bool found = false;
    for (auto it = grabs.begin(); it != grabs.end();) {
        if (it->window == window && it->id == id) {
            UngrabKeys(*it);
            it = grabs.erase(it);
            found = true;
        } else {
            ++it;
        }
    }
    if (!found) {
        error = ERROR_HOTKEY_NOT_REGISTERED;
    }
    return found;
}

void X11Desktop::Impl::RenewGrabs() {
    // The server also tells of a mapping when keys start coming from another device (xdotool's
    // first key, a second keyboard), with the key press right behind: grab the new combinations
    // before letting go of the old, so that press still finds a grab.
    LoadKeyboard();
    for (Grab& grab : grabs) {
        // Clearing after the move makes held empty, since a moved-from vector has unspecified
        // contents.
        const std::vector<std::pair<xcb_keycode_t, uint16_t>> before = std::move(grab.held);
        grab.held.clear();
        DWORD error = ERROR_SUCCESS;
        // When the new grab fails, GrabKeys has already released what it took, so the loop below
        // also releases all the old combinations. The registration stays with no grabs: its key
        // presses are ignored and its combination can be registered again.
        if (!GrabKeys(grab, error)) {
            PlatformLog(PlatformLogLevel::Warn, "desktop: hotkey " + std::to_string(grab.id) +
                                                    " lost after a keyboard mapping change, error " +
                                                    std::to_string(error));
        }
        // A combination held both before and after is not released: grabbing it again succeeded
        // because we hold it, and releasing it would drop the new grab.
        for (const auto& combination : before) {
            if (std::find(grab.held.begin(), grab.held.end(), combination) == grab.held.end()) {
                xcb_ungrab_key(events, combination.first, root, combination.second);
            }
        }
    }
    xcb_flush(events);
    renewals.fetch_add(1);
}

void X11Desktop::Impl::OnKeyPress(const xcb_key_press_event_t* event) {
    // The server repeats a held key as its release and a new press of the same time, back to back
    // (a person's next press comes later than the release). A hotkey acts once per press: its grab
    // holds until the key is let go, whatever the agent does with the modifiers meanwhile, so every
    // repeat comes here and is dropped.
    const bool repeat = lastKey.type == XCB_KEY_RELEASE && lastKey.code == event->detail && lastKey.time == event->time;
    lastKey = {XCB_KEY_PRESS, event->detail, event->time};
    if (repeat) {
        repeats.fetch_add(1);
        return;
    }
    const auto locks = static_cast<uint16_t>(XCB_MOD_MASK_LOCK | numLockMask | scrollLockMask);
    // Lock and the lock modifiers are removed, so the grab's mask must equal the rest exactly.
    // Ctrl+Alt with NumLock on Mod2 gives Control|Mod1|Mod2, which becomes Control|Mod1.
    const auto state = static_cast<uint16_t>(event->state & kModifierBits & ~locks);
    // Only the first matching registration receives WM_HOTKEY.
    for (const Grab& grab : grabs) {
        if (grab.held.empty() || grab.mask != state ||
            std::find(grab.keycodes.begin(), grab.keycodes.end(), event->detail) == grab.keycodes.end()) {
            continue;
        }
        // For example, the third press of key code 38 stores (3 << 8) | 38 = 806.
        hotkeyKey.store(++hotkeyPresses << 8 | event->detail);
        ::PostMessage(grab.window, WM_HOTKEY, static_cast<WPARAM>(grab.id),
                      MAKELPARAM(grab.modifiers & (MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN), grab.virtualKey));
        return;
    }
}

// A release changes only the key last seen, which the next press compares against to recognise an
// auto-repeat.
void X11Desktop::Impl::OnKeyRelease(const xcb_key_release_event_t* event) {
    lastKey = {XCB_KEY_RELEASE, event->detail, event->time};
}
