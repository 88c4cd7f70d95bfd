#include "platform/desktop/KeyTable.h"

#include "platform/win/VirtualKeys.h"

#include <X11/keysym.h>

#include <utility>

std::vector<uint32_t> KeysymsOfVirtualKey(UINT vk) {
    if (vk >= '0' && vk <= '9') {
        return {static_cast<uint32_t>(XK_0 + (vk - '0'))};
    }
    if (vk >= 'A' && vk <= 'Z') {
        return {static_cast<uint32_t>(XK_a + (vk - 'A'))};
    }
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
        return {static_cast<uint32_t>(XK_KP_0 + (vk - VK_NUMPAD0))};
    }
    if (vk >= VK_F1 && vk <= VK_F1 + 23) {
        return {static_cast<uint32_t>(XK_F1 + (vk - VK_F1))};
    }
    switch (vk) {
    case VK_SPACE:
        return {XK_space};
    case VK_MULTIPLY:
        return {XK_KP_Multiply};
    case VK_ADD:
        return {XK_KP_Add};
    case VK_SEPARATOR:
        return {XK_KP_Separator};
    case VK_SUBTRACT:
        return {XK_KP_Subtract};
    case VK_DECIMAL:
        return {XK_KP_Decimal};
    case VK_DIVIDE:
        return {XK_KP_Divide};
    case VK_OEM_1:
        return {XK_semicolon};
    case VK_OEM_PLUS:
        return {XK_equal};
    case VK_OEM_COMMA:
        return {XK_comma};
    case VK_OEM_MINUS:
        return {XK_minus};
    case VK_OEM_PERIOD:
        return {XK_period};
    case VK_OEM_2:
        return {XK_slash};
    case VK_OEM_3:
        return {XK_grave};
    case VK_OEM_4:
        return {XK_bracketleft};
    case VK_OEM_5:
        return {XK_backslash};
    case VK_OEM_6:
        return {XK_bracketright};
    case VK_OEM_7:
        return {XK_apostrophe};
    // Windows reports the keypad's navigation keys under the same codes as the main ones.
    case VK_PRIOR:
        return {XK_Prior, XK_KP_Prior};
    case VK_NEXT:
        return {XK_Next, XK_KP_Next};
    case VK_END:
        return {XK_End, XK_KP_End};
    case VK_HOME:
        return {XK_Home, XK_KP_Home};
    case VK_LEFT:
        return {XK_Left, XK_KP_Left};
    case VK_UP:
        return {XK_Up, XK_KP_Up};
    case VK_RIGHT:
        return {XK_Right, XK_KP_Right};
    case VK_DOWN:
        return {XK_Down, XK_KP_Down};
    case VK_INSERT:
        return {XK_Insert, XK_KP_Insert};
    case VK_DELETE:
        return {XK_Delete, XK_KP_Delete};
    case 0x0C: // VK_CLEAR, the keypad's 5 without NumLock
        return {XK_Clear, XK_KP_Begin};
    case VK_RETURN:
        return {XK_Return, XK_KP_Enter};
    case VK_TAB:
        return {XK_Tab};
    case VK_ESCAPE:
        return {XK_Escape};
    case VK_BACK:
        return {XK_BackSpace};
    default:
        return {};
    }
}

uint32_t InjectedKeysymOfVirtualKey(UINT vk) {
    switch (vk) {
    case VK_CONTROL:
    case VK_LCONTROL:
        return XK_Control_L;
    case VK_RCONTROL:
        return XK_Control_R;
    case VK_SHIFT:
    case VK_LSHIFT:
        return XK_Shift_L;
    case VK_RSHIFT:
        return XK_Shift_R;
    case VK_MENU:
    case VK_LMENU:
        return XK_Alt_L;
    case VK_RMENU:
        return XK_Alt_R;
    case VK_LWIN:
        return XK_Super_L;
    case VK_RWIN:
        return XK_Super_R;
    default: {
        const std::vector<uint32_t> syms = KeysymsOfVirtualKey(vk);
        return syms.empty() ? 0 : syms.front();
    }
    }
}

UINT ScanCodeOfVirtualKey(UINT vk) {
    static constexpr char kRowQ[] = "QWERTYUIOP";
    static constexpr char kRowA[] = "ASDFGHJKL";
    static constexpr char kRowZ[] = "ZXCVBNM";
    for (const auto& [row, first] : {std::pair{kRowQ, 0x10u}, std::pair{kRowA, 0x1Eu}, std::pair{kRowZ, 0x2Cu}}) {
        for (UINT i = 0; row[i]; ++i) {
            if (static_cast<UINT>(row[i]) == vk) {
                return first + i;
            }
        }
    }
    if (vk >= '1' && vk <= '9') {
        return 0x02 + (vk - '1');
    }
    switch (vk) {
    case '0':
        return 0x0B;
    case VK_ESCAPE:
        return 0x01;
    case VK_BACK:
        return 0x0E;
    case VK_TAB:
        return 0x0F;
    case VK_RETURN:
        return 0x1C;
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
        return 0x1D;
    case VK_SHIFT:
    case VK_LSHIFT:
        return 0x2A;
    case VK_RSHIFT:
        return 0x36;
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
        return 0x38;
    case VK_SPACE:
        return 0x39;
    default:
        return 0;
    }
}
