#include "platform/desktop/SimulatedDesktop.h"

#include "platform/desktop/Clipboard.h"
#include "platform/desktop/KeyTable.h"
#include "platform/desktop/LastError.h"
#include "platform/win/Clock.h"
#include "platform/win/VirtualKeys.h"
#include "platform/win/Window.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr UINT kModifierMask = MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN;

} // namespace

HWND SimulatedDesktop::AddWindow(Window window) {
    std::lock_guard guard(m_lock);
    const HWND hwnd = HandleFromForeignId(m_nextId++);
    m_windows.emplace(hwnd, std::move(window));
    m_order.push_back(hwnd);
    return hwnd;
}

void SimulatedDesktop::RemoveWindow(HWND hwnd) {
    std::lock_guard guard(m_lock);
    m_windows.erase(hwnd);
    std::erase(m_order, hwnd);
    if (m_foreground == hwnd) {
        m_foreground = nullptr;
    }
}

void SimulatedDesktop::SetForeground(HWND hwnd) {
    std::lock_guard guard(m_lock);
    m_foreground = hwnd;
    // The active window comes to the top of the stack, as a window manager raises it.
    if (std::erase(m_order, hwnd) > 0) {
        m_order.push_back(hwnd);
    }
}

void SimulatedDesktop::HoldHotkey(UINT modifiers, UINT virtualKey) {
    std::lock_guard guard(m_lock);
    m_held.emplace(modifiers & kModifierMask, virtualKey);
}

bool SimulatedDesktop::PressHotkey(UINT modifiers, UINT virtualKey) {
    std::vector<Hotkey> matches;
    {
        std::lock_guard guard(m_lock);
        for (const Hotkey& hotkey : m_hotkeys) {
            if ((hotkey.modifiers & kModifierMask) == (modifiers & kModifierMask) && hotkey.virtualKey == virtualKey) {
                matches.push_back(hotkey);
            }
        }
    }
    for (const Hotkey& hotkey : matches) {
        ::PostMessage(hotkey.window, WM_HOTKEY, static_cast<WPARAM>(hotkey.id),
                      MAKELPARAM(hotkey.modifiers & kModifierMask, hotkey.virtualKey));
    }
    return !matches.empty();
}

std::vector<SimulatedDesktop::Hotkey> SimulatedDesktop::RegisteredHotkeys() const {
    std::lock_guard guard(m_lock);
    return m_hotkeys;
}

void SimulatedDesktop::SetForeignClipboard(std::vector<ClipboardTarget> targets) {
    std::lock_guard guard(m_lock);
    m_clipboard = std::move(targets);
    m_clipboardOurs = false;
}

std::vector<ClipboardTarget> SimulatedDesktop::ClipboardContent() const {
    std::lock_guard guard(m_lock);
    return m_clipboard;
}

void SimulatedDesktop::FailClipboardOwn(int count) {
    std::lock_guard guard(m_lock);
    m_failOwn = count;
}

void SimulatedDesktop::SetClipboardUnanswered(bool unanswered) {
    std::lock_guard guard(m_lock);
    m_unanswered = unanswered;
}

size_t SimulatedDesktop::ClipboardOwnCount() const {
    std::lock_guard guard(m_lock);
    return m_ownCount;
}

const SimulatedDesktop::Window* SimulatedDesktop::Find(HWND hwnd) const {
    auto it = m_windows.find(hwnd);
    return it == m_windows.end() ? nullptr : &it->second;
}

std::u16string SimulatedDesktop::Title(HWND hwnd) {
    std::lock_guard guard(m_lock);
    const Window* w = Find(hwnd);
    return w ? w->title : std::u16string();
}

uint32_t SimulatedDesktop::ProcessId(HWND hwnd) {
    std::lock_guard guard(m_lock);
    const Window* w = Find(hwnd);
    return w ? w->pid : 0;
}

HWND SimulatedDesktop::ForegroundWindow() {
    std::lock_guard guard(m_lock);
    return m_foreground;
}

std::vector<HWND> SimulatedDesktop::TopLevelWindows() {
    std::lock_guard guard(m_lock);
    std::vector<HWND> top;
    for (const HWND hwnd : m_order) {
        if (!Find(hwnd)->parent) {
            top.push_back(hwnd);
        }
    }
    return top;
}

bool SimulatedDesktop::IsWindow(HWND hwnd) {
    std::lock_guard guard(m_lock);
    return Find(hwnd) != nullptr;
}

bool SimulatedDesktop::IsWindowVisible(HWND hwnd) {
    std::lock_guard guard(m_lock);
    const Window* w = Find(hwnd);
    return w && w->visible;
}

WindowClassHint SimulatedDesktop::ClassHint(HWND hwnd) {
    std::lock_guard guard(m_lock);
    const Window* w = Find(hwnd);
    return w ? w->classHint : WindowClassHint();
}

ProcessProgram SimulatedDesktop::Program(HWND hwnd) {
    std::lock_guard guard(m_lock);
    const Window* w = Find(hwnd);
    return w ? w->program : ProcessProgram();
}

bool SimulatedDesktop::IsDialog(HWND hwnd) {
    std::lock_guard guard(m_lock);
    const Window* w = Find(hwnd);
    return w && w->dialog;
}

HWND SimulatedDesktop::TransientFor(HWND hwnd) {
    std::lock_guard guard(m_lock);
    const Window* w = Find(hwnd);
    return w ? w->transientFor : nullptr;
}

bool SimulatedDesktop::GetWindowRect(HWND hwnd, RECT* rect) {
    std::lock_guard guard(m_lock);
    const Window* w = Find(hwnd);
    if (!w || !rect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    *rect = w->rect;
    return true;
}

bool SimulatedDesktop::RegisterHotKey(HWND window, int id, UINT modifiers, UINT virtualKey) {
    std::lock_guard guard(m_lock);
    const UINT mods = modifiers & kModifierMask;
    if (KeysymsOfVirtualKey(virtualKey).empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const bool taken =
        m_held.contains({mods, virtualKey}) || std::any_of(m_hotkeys.begin(), m_hotkeys.end(), [&](const Hotkey& h) {
            return (h.modifiers & kModifierMask) == mods && h.virtualKey == virtualKey;
        });
    if (taken) {
        SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
        return false;
    }
    m_hotkeys.push_back({window, id, modifiers, virtualKey});
    return true;
}

bool SimulatedDesktop::UnregisterHotKey(HWND window, int id) {
    std::lock_guard guard(m_lock);
    const size_t removed = std::erase_if(m_hotkeys, [&](const Hotkey& h) { return h.window == window && h.id == id; });
    if (removed == 0) {
        SetLastError(ERROR_HOTKEY_NOT_REGISTERED);
        return false;
    }
    return true;
}

bool SimulatedDesktop::OwnClipboard(std::vector<ClipboardTarget> targets) {
    std::lock_guard guard(m_lock);
    if (m_failOwn > 0) {
        --m_failOwn;
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    m_clipboard = std::move(targets);
    m_clipboardOurs = true;
    ++m_ownCount;
    m_fetches = 0;
    return true;
}

bool SimulatedDesktop::ClipboardIsOurs() {
    std::lock_guard guard(m_lock);
    return m_clipboardOurs;
}

std::optional<std::vector<std::string>> SimulatedDesktop::ClipboardTargets() {
    std::lock_guard guard(m_lock);
    if (m_unanswered) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (const ClipboardTarget& target : m_clipboard) {
        names.push_back(target.name);
    }
    return names;
}

std::optional<std::string> SimulatedDesktop::ReadClipboard(std::string_view target) {
    std::lock_guard guard(m_lock);
    if (m_unanswered) {
        SetLastError(ERROR_TIMEOUT);
        return std::nullopt;
    }
    for (const ClipboardTarget& t : m_clipboard) {
        if (t.name == target) {
            return t.bytes;
        }
    }
    SetLastError(ERROR_NOT_FOUND);
    return std::nullopt;
}

// --- Input, window control and drag and drop ---

namespace {

constexpr int kDragTurns = 3000;
constexpr DWORD kDragTurnMs = 10;
// The key state a drag reports: the left button held (MK_LBUTTON).
constexpr DWORD kLeftButtonDown = 0x0001;

bool IsKeyMessage(UINT message) {
    return message == WM_KEYDOWN || message == WM_KEYUP;
}

} // namespace

SimulatedDesktop::Window* SimulatedDesktop::FindMutable(HWND hwnd) {
    auto it = m_windows.find(hwnd);
    return it == m_windows.end() ? nullptr : &it->second;
}

void SimulatedDesktop::Record(Event event, std::vector<Event>& out) {
    event.time = GetTickCount64();
    m_events.push_back(event);
    out.push_back(std::move(event));
}

void SimulatedDesktop::Notify(const std::vector<Event>& events) {
    std::function<void(const Event&)> observer;
    {
        std::lock_guard guard(m_lock);
        observer = m_observer;
    }
    if (observer) {
        for (const Event& event : events) {
            observer(event);
        }
    }
}

void SimulatedDesktop::LimitNextInput(int records) {
    std::lock_guard guard(m_lock);
    m_inputLimit = records;
}

void SimulatedDesktop::SetPasteFetches(bool fetches) {
    std::lock_guard guard(m_lock);
    m_pasteFetches = fetches;
}

void SimulatedDesktop::SetScreenSize(int width, int height) {
    std::lock_guard guard(m_lock);
    m_screenWidth = width;
    m_screenHeight = height;
}

void SimulatedDesktop::SetHeldModifiers(UINT modifiers, int releaseAfterQueries) {
    std::lock_guard guard(m_lock);
    m_heldModifiers = modifiers;
    m_heldQueriesLeft = releaseAfterQueries;
}

void SimulatedDesktop::SetHotkeyKeyHeld(bool held, int releaseAfterQueries) {
    std::lock_guard guard(m_lock);
    m_hotkeyKeyHeld = held;
    m_hotkeyKeyQueriesLeft = releaseAfterQueries;
}

void SimulatedDesktop::SetWindowState(HWND hwnd, bool minimized, bool maximized) {
    std::lock_guard guard(m_lock);
    if (Window* w = FindMutable(hwnd)) {
        w->minimized = minimized;
        w->maximized = maximized;
    }
}

void SimulatedDesktop::SetAcceptsDrop(HWND hwnd, bool accepts) {
    std::lock_guard guard(m_lock);
    if (Window* w = FindMutable(hwnd)) {
        w->acceptsDrop = accepts;
    }
}

void SimulatedDesktop::SetHung(HWND hwnd, bool hung) {
    std::lock_guard guard(m_lock);
    if (Window* w = FindMutable(hwnd)) {
        w->hung = hung;
    }
}

std::vector<SimulatedDesktop::Event> SimulatedDesktop::Events() const {
    std::lock_guard guard(m_lock);
    return m_events;
}

std::vector<SimulatedDesktop::Event> SimulatedDesktop::Events(Event::Kind kind) const {
    std::lock_guard guard(m_lock);
    std::vector<Event> out;
    std::copy_if(m_events.begin(), m_events.end(), std::back_inserter(out),
                 [kind](const Event& e) { return e.kind == kind; });
    return out;
}

void SimulatedDesktop::ClearEvents() {
    std::lock_guard guard(m_lock);
    m_events.clear();
}

void SimulatedDesktop::SetEventObserver(std::function<void(const Event&)> observer) {
    std::lock_guard guard(m_lock);
    m_observer = std::move(observer);
}

uint64_t SimulatedDesktop::ClipboardFetches() {
    std::lock_guard guard(m_lock);
    return m_clipboardOurs ? m_fetches : 0;
}

UINT SimulatedDesktop::HeldInjectedModifiers() const {
    UINT modifiers = 0;
    for (const UINT vk : m_keysDown) {
        if (vk == VK_CONTROL || vk == VK_LCONTROL || vk == VK_RCONTROL) {
            modifiers |= MOD_CONTROL;
        } else if (vk == VK_SHIFT || vk == VK_LSHIFT || vk == VK_RSHIFT) {
            modifiers |= MOD_SHIFT;
        } else if (vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU) {
            modifiers |= MOD_ALT;
        }
    }
    return modifiers;
}

void SimulatedDesktop::KeyToWindow(HWND window, UINT vk, bool down, UINT modifiers, bool fromMessage,
                                   std::vector<Event>& out) {
    if (!down || !window) {
        return;
    }
    if (vk == 'V' && (modifiers & MOD_CONTROL)) {
        Event paste;
        paste.kind = Event::Paste;
        paste.window = window;
        paste.modifiers = modifiers;
        paste.content = m_clipboard;
        paste.code = fromMessage ? 1 : 0;
        if (m_pasteFetches && m_clipboardOurs) {
            ++m_fetches;
        }
        Record(std::move(paste), out);
    } else if (vk == VK_RETURN) {
        Event enter;
        enter.kind = Event::Enter;
        enter.window = window;
        enter.modifiers = modifiers;
        enter.code = fromMessage ? 1 : 0;
        Record(std::move(enter), out);
    }
}

UINT SimulatedDesktop::SendInput(const std::vector<INPUT>& inputs) {
    std::vector<Event> out;
    UINT done = 0;
    {
        std::lock_guard guard(m_lock);
        const int limit = std::exchange(m_inputLimit, -1);
        for (const INPUT& input : inputs) {
            if (limit >= 0 && static_cast<int>(done) >= limit) {
                break;
            }
            if (input.type == INPUT_KEYBOARD) {
                const UINT vk = input.ki.wVk;
                const bool down = !(input.ki.dwFlags & KEYEVENTF_KEYUP);
                if (down) {
                    m_keysDown.insert(vk);
                } else {
                    m_keysDown.erase(vk);
                }
                Event key;
                key.kind = down ? Event::KeyDown : Event::KeyUp;
                key.window = m_foreground;
                key.code = vk;
                key.modifiers = HeldInjectedModifiers();
                Record(key, out);
                KeyToWindow(m_foreground, vk, down, key.modifiers, false, out);
            } else if (input.type == INPUT_MOUSE) {
                const DWORD flags = input.mi.dwFlags;
                if (flags & MOUSEEVENTF_MOVE) {
                    if (flags & MOUSEEVENTF_ABSOLUTE) {
                        m_cursor.x = static_cast<LONG>(std::lround(input.mi.dx * (m_screenWidth - 1) / 65535.0));
                        m_cursor.y = static_cast<LONG>(std::lround(input.mi.dy * (m_screenHeight - 1) / 65535.0));
                    } else {
                        m_cursor.x += input.mi.dx;
                        m_cursor.y += input.mi.dy;
                    }
                    Event move;
                    move.kind = Event::CursorMove;
                    move.point = m_cursor;
                    Record(move, out);
                }
                for (const auto& [bit, kind] : {std::pair{MOUSEEVENTF_LEFTDOWN, Event::ButtonDown},
                                                std::pair{MOUSEEVENTF_LEFTUP, Event::ButtonUp}}) {
                    if (flags & bit) {
                        Event button;
                        button.kind = kind;
                        button.point = m_cursor;
                        button.window = TopWindowAt(m_cursor);
                        Record(button, out);
                    }
                }
            } else {
                break;
            }
            ++done;
        }
    }
    Notify(out);
    if (done < inputs.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
    }
    return done;
}

bool SimulatedDesktop::SetCursorPos(POINT point) {
    std::vector<Event> out;
    {
        std::lock_guard guard(m_lock);
        m_cursor = point;
        Event move;
        move.kind = Event::CursorMove;
        move.point = point;
        Record(move, out);
    }
    Notify(out);
    return true;
}

std::optional<POINT> SimulatedDesktop::CursorPos() {
    std::lock_guard guard(m_lock);
    return m_cursor;
}

UINT SimulatedDesktop::HeldModifiers() {
    std::lock_guard guard(m_lock);
    if (m_heldQueriesLeft == 0) {
        m_heldModifiers = 0;
    } else if (m_heldQueriesLeft > 0) {
        --m_heldQueriesLeft;
    }
    return m_heldModifiers;
}

bool SimulatedDesktop::HotkeyKeyHeld() {
    std::lock_guard guard(m_lock);
    if (m_hotkeyKeyQueriesLeft == 0) {
        m_hotkeyKeyHeld = false;
    } else if (m_hotkeyKeyQueriesLeft > 0) {
        --m_hotkeyKeyQueriesLeft;
    }
    return m_hotkeyKeyHeld;
}

bool SimulatedDesktop::ActivateWindow(HWND hwnd) {
    std::vector<Event> out;
    bool ok = false;
    {
        std::lock_guard guard(m_lock);
        const Window* w = Find(hwnd);
        ok = w && !w->refusesActivation;
        if (ok) {
            m_foreground = hwnd;
            if (std::erase(m_order, hwnd) > 0) {
                m_order.push_back(hwnd);
            }
        }
        Event activate;
        activate.kind = Event::Activate;
        activate.window = hwnd;
        activate.code = ok ? 1 : 0;
        Record(activate, out);
    }
    Notify(out);
    if (!ok) {
        SetLastError(ERROR_ACCESS_DENIED);
    }
    return ok;
}

bool SimulatedDesktop::RaiseWindow(HWND hwnd) {
    std::vector<Event> out;
    bool ok = false;
    {
        std::lock_guard guard(m_lock);
        ok = Find(hwnd) != nullptr;
        if (ok && std::erase(m_order, hwnd) > 0) {
            m_order.push_back(hwnd);
        }
        Event raise;
        raise.kind = Event::Raise;
        raise.window = hwnd;
        Record(raise, out);
    }
    Notify(out);
    return ok;
}

bool SimulatedDesktop::ShowWindow(HWND hwnd, int command) {
    std::vector<Event> out;
    bool ok = false;
    {
        std::lock_guard guard(m_lock);
        Window* w = FindMutable(hwnd);
        ok = w != nullptr;
        if (w) {
            w->visible = command != SW_HIDE;
            w->minimized = command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE;
            if (command == SW_RESTORE) {
                w->maximized = false;
            }
        }
        Event show;
        show.kind = Event::Show;
        show.window = hwnd;
        show.code = static_cast<UINT>(command);
        Record(show, out);
    }
    Notify(out);
    return ok;
}

bool SimulatedDesktop::SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    std::vector<Event> out;
    bool ok = false;
    {
        std::lock_guard guard(m_lock);
        Window* w = FindMutable(hwnd);
        ok = w != nullptr;
        if (w) {
            if (!(flags & SWP_NOMOVE)) {
                w->rect = {x, y, x + RectWidth(w->rect), y + RectHeight(w->rect)};
            }
            if (!(flags & SWP_NOSIZE)) {
                w->rect.right = w->rect.left + cx;
                w->rect.bottom = w->rect.top + cy;
            }
            if (flags & SWP_SHOWWINDOW) {
                w->visible = true;
            }
            if (!(flags & SWP_NOZORDER)) {
                if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
                    w->topMost = insertAfter == HWND_TOPMOST;
                } else if (insertAfter == HWND_TOP || insertAfter == HWND_BOTTOM || Find(insertAfter)) {
                    std::erase(m_order, hwnd);
                    auto at = insertAfter == HWND_TOP      ? m_order.end()
                              : insertAfter == HWND_BOTTOM ? m_order.begin()
                                                           : std::find(m_order.begin(), m_order.end(), insertAfter);
                    m_order.insert(at, hwnd);
                }
            }
        }
        Event place;
        place.kind = Event::Place;
        place.window = hwnd;
        place.insertAfter = insertAfter;
        place.code = flags;
        place.point = {x, y};
        Record(place, out);
    }
    Notify(out);
    return ok;
}

Desktop::WindowState SimulatedDesktop::State(HWND hwnd) {
    std::lock_guard guard(m_lock);
    const Window* w = Find(hwnd);
    return w ? WindowState{w->minimized, w->maximized, w->topMost} : WindowState{};
}

HWND SimulatedDesktop::TopWindowAt(POINT point) const {
    for (auto it = m_order.rbegin(); it != m_order.rend(); ++it) {
        const Window* w = Find(*it);
        if (w && !w->parent && w->visible && !w->minimized && point.x >= w->rect.left && point.x < w->rect.right &&
            point.y >= w->rect.top && point.y < w->rect.bottom) {
            return *it;
        }
    }
    return nullptr;
}

HWND SimulatedDesktop::WindowFromPoint(POINT point) {
    std::lock_guard guard(m_lock);
    return TopWindowAt(point);
}

std::vector<HWND> SimulatedDesktop::ChildWindows(HWND hwnd) {
    std::lock_guard guard(m_lock);
    std::vector<HWND> children;
    for (auto it = m_order.rbegin(); it != m_order.rend(); ++it) {
        const Window* w = Find(*it);
        if (w && w->parent == hwnd) {
            children.push_back(*it);
        }
    }
    return children;
}

bool SimulatedDesktop::PostWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT modifiers) {
    return DeliverWindowMessage(Event::PostMessage, hwnd, message, wParam, lParam, modifiers);
}

bool SimulatedDesktop::SendWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT modifiers) {
    return DeliverWindowMessage(Event::SendMessage, hwnd, message, wParam, lParam, modifiers);
}

bool SimulatedDesktop::DeliverWindowMessage(Event::Kind kind, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                            UINT modifiers) {
    std::vector<Event> out;
    bool ok = false;
    {
        std::lock_guard guard(m_lock);
        const Window* w = Find(hwnd);
        // A hung window still queues posts; only a send waits for an answer it never gets.
        ok = w && (kind == Event::PostMessage || !w->hung);
        Event event;
        event.kind = kind;
        event.window = hwnd;
        event.code = message;
        event.wParam = wParam;
        event.lParam = lParam;
        event.modifiers = modifiers | HeldInjectedModifiers();
        Record(event, out);
        if (ok && IsKeyMessage(message)) {
            KeyToWindow(hwnd, static_cast<UINT>(wParam), message == WM_KEYDOWN, event.modifiers, true, out);
        }
    }
    Notify(out);
    if (!ok) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    }
    return ok;
}

bool SimulatedDesktop::PingWindow(HWND hwnd, int) {
    std::lock_guard guard(m_lock);
    const Window* w = Find(hwnd);
    return w && !w->hung;
}

HRESULT SimulatedDesktop::DoDragDrop(IDataObject& data, IDropSource& source, DWORD okEffects, DWORD* effect) {
    std::string block;
    if (FAILED(data.GetData(CF_HDROP, &block))) {
        return DV_E_FORMATETC;
    }
    std::vector<Event> out;
    {
        std::lock_guard guard(m_lock);
        Event start;
        start.kind = Event::DragStart;
        start.point = m_cursor;
        start.window = TopWindowAt(m_cursor);
        start.files = PathsOfDropFiles(block);
        Record(start, out);
    }
    Notify(out);
    source.GiveFeedback(okEffects & DROPEFFECT_COPY);
    for (int turn = 0; turn < kDragTurns; ++turn) {
        const HRESULT answer = source.QueryContinueDrag(FALSE, kLeftButtonDown);
        if (answer == DRAGDROP_S_CANCEL) {
            return DRAGDROP_S_CANCEL;
        }
        if (answer == DRAGDROP_S_DROP) {
            out.clear();
            {
                std::lock_guard guard(m_lock);
                Event drop;
                drop.point = m_cursor;
                drop.window = TopWindowAt(m_cursor);
                drop.files = PathsOfDropFiles(block);
                const Window* target = Find(drop.window);
                const bool accepted = target && target->acceptsDrop && (okEffects & DROPEFFECT_COPY);
                drop.kind = accepted ? Event::Drop : Event::DropRefused;
                *effect = accepted ? DROPEFFECT_COPY : DROPEFFECT_NONE;
                Record(std::move(drop), out);
            }
            Notify(out);
            return DRAGDROP_S_DROP;
        }
        ::Sleep(kDragTurnMs);
    }
    return DRAGDROP_S_CANCEL;
}
