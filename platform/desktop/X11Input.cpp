// Simulated input and the control of other programs' windows for X11Desktop.

#include "platform/desktop/KeyTable.h"
#include "platform/desktop/LastError.h"
#include "platform/desktop/X11DesktopImpl.h"
#include "platform/win/Window.h"


#include <xcb/xtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

// EWMH: the request comes from a pager or another tool acting for the user, which window
// managers honour without their focus-stealing prevention.
constexpr uint32_t kSourceTool = 2;
constexpr uint32_t kStateRemove = 0;
constexpr uint32_t kStateAdd = 1;
constexpr uint32_t kIconicState = 3;
constexpr uint32_t kNorthWestGravity = 1;

xcb_window_t Xid(HWND hwnd) {
    return static_cast<xcb_window_t>(ForeignIdOfHandle(hwnd));
}

bool IsForeign(HWND hwnd) {
    return hwnd && !IsOwnWindowHandle(hwnd) && ForeignIdOfHandle(hwnd) <= 0xFFFFFFFFu;
}

bool Fail(DWORD error) {
    SetLastError(error);
    return false;
}

void RoundTrip(xcb_connection_t* c) {
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

} // namespace

// --- Impl helpers ---

xcb_keycode_t X11Desktop::Impl::KeycodeOfKeysym(uint32_t keysym) const {
    if (keysym == 0 || keysymsPerKeycode == 0) {
        return 0;
    }
    // The unshifted column first, so that a letter is typed without Shift.
    for (size_t col = 0; col < keysymsPerKeycode; ++col) {
        for (size_t row = 0; row * keysymsPerKeycode + col < keysyms.size(); ++row) {
            if (keysyms[row * keysymsPerKeycode + col] == keysym) {
                return static_cast<xcb_keycode_t>(minKeycode + row);
            }
        }
    }
    return 0;
}

UINT X11Desktop::Impl::Inject(const std::vector<INPUT>& inputs, DWORD& error) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(events)).data;
    const int width = screen ? screen->width_in_pixels : 1;
    const int height = screen ? screen->height_in_pixels : 1;
    UINT done = 0;
    for (const INPUT& input : inputs) {
        if (input.type == INPUT_KEYBOARD) {
            const xcb_keycode_t code = KeycodeOfKeysym(InjectedKeysymOfVirtualKey(input.ki.wVk));
            if (code == 0) {
                error = ERROR_INVALID_PARAMETER;
                break;
            }
            const bool up = (input.ki.dwFlags & KEYEVENTF_KEYUP) != 0;
            xcb_test_fake_input(events, up ? XCB_KEY_RELEASE : XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                                0);
        } else if (input.type == INPUT_MOUSE) {
            const DWORD flags = input.mi.dwFlags;
            if (flags & MOUSEEVENTF_MOVE) {
                if (flags & MOUSEEVENTF_ABSOLUTE) {
                    const auto x = static_cast<int16_t>(std::lround(input.mi.dx * (width - 1) / 65535.0));
                    const auto y = static_cast<int16_t>(std::lround(input.mi.dy * (height - 1) / 65535.0));
                    xcb_test_fake_input(events, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, x, y, 0);
                } else {
                    xcb_test_fake_input(events, XCB_MOTION_NOTIFY, 1, XCB_CURRENT_TIME, XCB_NONE,
                                        static_cast<int16_t>(input.mi.dx), static_cast<int16_t>(input.mi.dy), 0);
                }
            }
            if (flags & MOUSEEVENTF_LEFTDOWN) {
                xcb_test_fake_input(events, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            }
            if (flags & MOUSEEVENTF_LEFTUP) {
                xcb_test_fake_input(events, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            }
        } else {
            error = ERROR_INVALID_PARAMETER;
            break;
        }
        ++done;
    }
    // The server has taken every event before the caller goes on (and looks at the focus).
    RoundTrip(events);
    return done;
}

void X11Desktop::Impl::SendClientMessage(xcb_window_t destination, xcb_window_t window, xcb_atom_t type,
                                         std::array<uint32_t, 5> data, uint32_t eventMask) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    for (size_t i = 0; i < data.size(); ++i) {
        event.data.data32[i] = data[i];
    }
    xcb_send_event(query, 0, destination, eventMask, reinterpret_cast<const char*>(&event));
    xcb_flush(query);
}

void X11Desktop::Impl::SendToRoot(xcb_window_t window, xcb_atom_t type, std::array<uint32_t, 5> data) {
    SendClientMessage(root, window, type, data,
                      XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
}

std::vector<uint32_t> X11Desktop::Impl::Frame(xcb_window_t window) {
    std::vector<uint32_t> frame = GetCardinals(window, atoms.frameExtents);
    frame.resize(4, 0); // left, right, top, bottom
    return frame;
}

bool X11Desktop::Impl::HasWmState(xcb_window_t window) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        query, xcb_get_property(query, 0, window, atoms.wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr);
    const bool has = reply && reply->type != XCB_NONE;
    std::free(reply);
    return has;
}

xcb_window_t X11Desktop::Impl::ClientWindowAt(int x, int y) {
    auto childAt = [&](xcb_window_t window) -> xcb_window_t {
        xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
            query, xcb_translate_coordinates(query, root, window, static_cast<int16_t>(x), static_cast<int16_t>(y)),
            nullptr);
        const xcb_window_t child = reply ? reply->child : XCB_NONE;
        std::free(reply);
        return child;
    };
    const xcb_window_t top = childAt(root);
    if (top == XCB_NONE) {
        return XCB_NONE;
    }
    // The window manager's frame holds the program's window (the one with WM_STATE).
    xcb_window_t window = top;
    for (int depth = 0; depth < 8 && window != XCB_NONE; ++depth) {
        if (HasWmState(window)) {
            return window;
        }
        window = childAt(window);
    }
    return top;
}

xcb_window_t X11Desktop::Impl::FocusedClient() {
    xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(query, xcb_get_input_focus(query), nullptr);
    xcb_window_t window = focus ? focus->focus : XCB_NONE;
    std::free(focus);
    // Focus None and PointerRoot are the values 0 and 1.
    for (int depth = 0; depth < 8 && window > 1 && window != root; ++depth) {
        if (HasWmState(window)) {
            return window;
        }
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(query, xcb_query_tree(query, window), nullptr);
        window = tree ? tree->parent : XCB_NONE;
        std::free(tree);
    }
    return XCB_NONE;
}

bool X11Desktop::Impl::SyntheticEvent(xcb_window_t window, UINT message, WPARAM wParam, LPARAM lParam, UINT modifiers) {
    switch (message) {
    case WM_NULL:
        return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: {
        // The point is relative to the outer rectangle, as GetWindowRect gives it; the event's is
        // relative to the program's own window inside the frame.
        const std::vector<uint32_t> frame = Frame(window);
        const auto x = static_cast<int16_t>(static_cast<int16_t>(LOWORD(lParam)) - static_cast<int>(frame[0]));
        const auto y = static_cast<int16_t>(static_cast<int16_t>(HIWORD(lParam)) - static_cast<int>(frame[2]));
        xcb_translate_coordinates_reply_t* origin =
            xcb_translate_coordinates_reply(events, xcb_translate_coordinates(events, window, root, x, y), nullptr);
        if (!origin) {
            return false;
        }
        xcb_button_press_event_t event{};
        event.response_type = message == WM_LBUTTONDOWN ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE;
        event.detail = 1;
        event.time = XCB_CURRENT_TIME;
        event.root = root;
        event.event = window;
        event.child = XCB_NONE;
        event.root_x = origin->dst_x;
        event.root_y = origin->dst_y;
        event.event_x = x;
        event.event_y = y;
        event.state = static_cast<uint16_t>(MaskOf(modifiers) | (message == WM_LBUTTONUP ? XCB_BUTTON_MASK_1 : 0));
        event.same_screen = 1;
        std::free(origin);
        xcb_send_event(events, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        RoundTrip(events);
        return true;
    }
    case WM_KEYDOWN:
    case WM_KEYUP: {
        const xcb_keycode_t code = KeycodeOfKeysym(InjectedKeysymOfVirtualKey(static_cast<UINT>(wParam)));
        if (code == 0) {
            return false;
        }
        xcb_key_press_event_t event{};
        event.response_type = message == WM_KEYDOWN ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
        event.detail = code;
        event.time = XCB_CURRENT_TIME;
        event.root = root;
        event.event = window;
        event.child = XCB_NONE;
        event.state = MaskOf(modifiers);
        event.same_screen = 1;
        xcb_send_event(events, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        RoundTrip(events);
        return true;
    }
    default:
        return false;
    }
}

// --- X11Desktop ---

UINT X11Desktop::SendInput(const std::vector<INPUT>& inputs) {
    struct Result {
        UINT done = 0;
        DWORD error = ERROR_TIMEOUT;
    };
    const Result result = m->Run([&] {
        Result r;
        r.error = ERROR_SUCCESS;
        r.done = m->Inject(inputs, r.error);
        return r;
    });
    if (result.done < inputs.size()) {
        SetLastError(result.error);
    }
    return result.done;
}

bool X11Desktop::SetCursorPos(POINT point) {
    xcb_warp_pointer(m->query, XCB_NONE, m->root, 0, 0, 0, 0, static_cast<int16_t>(point.x),
                     static_cast<int16_t>(point.y));
    RoundTrip(m->query);
    return true;
}

std::optional<POINT> X11Desktop::CursorPos() {
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(m->query, xcb_query_pointer(m->query, m->root), nullptr);
    if (!reply) {
        SetLastError(ERROR_INVALID_HANDLE);
        return std::nullopt;
    }
    const POINT point{reply->root_x, reply->root_y};
    std::free(reply);
    return point;
}

UINT X11Desktop::HeldModifiers() {
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(m->query, xcb_query_pointer(m->query, m->root), nullptr);
    if (!reply) {
        return 0;
    }
    const uint16_t mask = reply->mask;
    std::free(reply);
    UINT modifiers = 0;
    if (mask & XCB_MOD_MASK_SHIFT) {
        modifiers |= MOD_SHIFT;
    }
    if (mask & XCB_MOD_MASK_CONTROL) {
        modifiers |= MOD_CONTROL;
    }
    if (mask & m->altMask) {
        modifiers |= MOD_ALT;
    }
    if (mask & m->superMask) {
        modifiers |= MOD_WIN;
    }
    return modifiers;
}

bool X11Desktop::HotkeyKeyHeld() {
    uint32_t press = m->hotkeyKey.load();
    const auto code = static_cast<xcb_keycode_t>(press & 0xff);
    if (code == 0) {
        return false;
    }
    // The keyboard's logical state: a repeating key stays down in it.
    xcb_query_keymap_reply_t* keys = xcb_query_keymap_reply(m->query, xcb_query_keymap(m->query), nullptr);
    if (!keys) {
        return false;
    }
    const bool down = (keys->keys[code / 8] & (1u << (code % 8))) != 0;
    std::free(keys);
    if (!down) {
        // Once let go the grab is over: the key pressed later on its own is no hotkey's.
        m->hotkeyKey.compare_exchange_strong(press, 0);
    }
    return down;
}

void X11Desktop::SetActivationTimeout(int milliseconds) {
    m->activationTimeoutMs.store(milliseconds);
}

bool X11Desktop::ActivateWindow(HWND hwnd) {
    if (!IsForeign(hwnd) || !IsWindow(hwnd)) {
        return Fail(ERROR_INVALID_WINDOW_HANDLE);
    }
    const HWND before = ForegroundWindow();
    if (before == hwnd) {
        return true;
    }
    m->SendToRoot(Xid(hwnd), m->atoms.activeWindow,
                  {kSourceTool, XCB_CURRENT_TIME, before ? Xid(before) : static_cast<uint32_t>(XCB_NONE), 0, 0});
    const auto deadline = Clock::now() + std::chrono::milliseconds(m->activationTimeoutMs.load());
    for (;;) {
        if (ForegroundWindow() == hwnd) {
            return true;
        }
        if (Clock::now() >= deadline) {
            return Fail(ERROR_TIMEOUT);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool X11Desktop::RaiseWindow(HWND hwnd) {
    if (!IsForeign(hwnd)) {
        return Fail(ERROR_INVALID_WINDOW_HANDLE);
    }
    m->SendToRoot(Xid(hwnd), m->atoms.restackWindow, {kSourceTool, XCB_NONE, XCB_STACK_MODE_ABOVE, 0, 0});
    return true;
}

bool X11Desktop::ShowWindow(HWND hwnd, int command) {
    if (!IsForeign(hwnd)) {
        return Fail(ERROR_INVALID_WINDOW_HANDLE);
    }
    const xcb_window_t id = Xid(hwnd);
    switch (command) {
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        m->SendToRoot(id, m->atoms.wmChangeState, {kIconicState, 0, 0, 0, 0});
        return true;
    case SW_SHOWMAXIMIZED:
        m->SendToRoot(id, m->atoms.netWmState,
                      {kStateAdd, m->atoms.netWmStateMaxVert, m->atoms.netWmStateMaxHorz, kSourceTool, 0});
        return ActivateWindow(hwnd);
    case SW_SHOWNORMAL:
    case SW_SHOW:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
        return ActivateWindow(hwnd);
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
        // Mapping an iconic window brings it back to the normal state (ICCCM) without the focus.
        xcb_map_window(m->query, id);
        xcb_flush(m->query);
        return true;
    default:
        return Fail(ERROR_NOT_SUPPORTED);
    }
}

bool X11Desktop::SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    if (!IsForeign(hwnd)) {
        return Fail(ERROR_INVALID_WINDOW_HANDLE);
    }
    const xcb_window_t id = Xid(hwnd);
    const Impl::Atoms& a = m->atoms;
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
            m->SendToRoot(
                id, a.netWmState,
                {insertAfter == HWND_TOPMOST ? kStateAdd : kStateRemove, a.netWmStateAbove, 0, kSourceTool, 0});
        } else if (insertAfter == HWND_TOP || insertAfter == HWND_BOTTOM) {
            m->SendToRoot(id, a.restackWindow,
                          {kSourceTool, XCB_NONE,
                           static_cast<uint32_t>(insertAfter == HWND_TOP ? XCB_STACK_MODE_ABOVE : XCB_STACK_MODE_BELOW),
                           0, 0});
        } else {
            xcb_window_t sibling = XCB_NONE;
            if (IsOwnWindowHandle(insertAfter)) {
                // Our windows are X windows of the toolkit (when it runs on this display).
                sibling = static_cast<xcb_window_t>(NativeWindowId(insertAfter));
            } else if (IsForeign(insertAfter)) {
                sibling = Xid(insertAfter);
            }
            if (sibling != XCB_NONE) {
                m->SendToRoot(id, a.restackWindow, {kSourceTool, sibling, XCB_STACK_MODE_BELOW, 0, 0});
            }
        }
    }
    if (!(flags & SWP_NOMOVE) || !(flags & SWP_NOSIZE)) {
        const std::vector<uint32_t> frame = m->Frame(id);
        uint32_t present = 0;
        if (!(flags & SWP_NOMOVE)) {
            present |= (1u << 8) | (1u << 9);
        }
        if (!(flags & SWP_NOSIZE)) {
            present |= (1u << 10) | (1u << 11);
        }
        const auto width = static_cast<uint32_t>(std::max<int>(1, cx - static_cast<int>(frame[0] + frame[1])));
        const auto height = static_cast<uint32_t>(std::max<int>(1, cy - static_cast<int>(frame[2] + frame[3])));
        m->SendToRoot(id, a.moveResizeWindow,
                      {kNorthWestGravity | present | (kSourceTool << 12), static_cast<uint32_t>(x),
                       static_cast<uint32_t>(y), width, height});
    }
    if (flags & SWP_SHOWWINDOW) {
        xcb_map_window(m->query, id);
        xcb_flush(m->query);
    }
    return true;
}

Desktop::WindowState X11Desktop::State(HWND hwnd) {
    WindowState state;
    if (!IsForeign(hwnd)) {
        return state;
    }
    const std::vector<uint32_t> atoms = m->GetCardinals(Xid(hwnd), m->atoms.netWmState);
    const auto has = [&](xcb_atom_t atom) { return std::find(atoms.begin(), atoms.end(), atom) != atoms.end(); };
    state.maximized = has(m->atoms.netWmStateMaxVert) && has(m->atoms.netWmStateMaxHorz);
    state.topMost = has(m->atoms.netWmStateAbove);
    const std::vector<uint32_t> wmState = m->GetCardinals(Xid(hwnd), m->atoms.wmState);
    state.minimized = has(m->atoms.netWmStateHidden) || (!wmState.empty() && wmState[0] == kIconicState);
    return state;
}

HWND X11Desktop::WindowFromPoint(POINT point) {
    const xcb_window_t window = m->ClientWindowAt(point.x, point.y);
    return window == XCB_NONE ? nullptr : HandleFromForeignId(window);
}

std::vector<HWND> X11Desktop::ChildWindows(HWND hwnd) {
    std::vector<HWND> children;
    if (!IsForeign(hwnd)) {
        return children;
    }
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m->query, xcb_query_tree(m->query, Xid(hwnd)), nullptr);
    if (!tree) {
        return children;
    }
    const xcb_window_t* ids = xcb_query_tree_children(tree);
    for (int i = xcb_query_tree_children_length(tree); i-- > 0;) {
        children.push_back(HandleFromForeignId(ids[i]));
    }
    std::free(tree);
    return children;
}

bool X11Desktop::PostWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT modifiers) {
    if (!IsForeign(hwnd) || !IsWindow(hwnd)) {
        return Fail(ERROR_INVALID_WINDOW_HANDLE);
    }
    const bool ok = m->Run([&] { return m->SyntheticEvent(Xid(hwnd), message, wParam, lParam, modifiers); });
    return ok || Fail(ERROR_NOT_SUPPORTED);
}

bool X11Desktop::SendWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT modifiers) {
    return PostWindowMessage(hwnd, message, wParam, lParam, modifiers);
}
