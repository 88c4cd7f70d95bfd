#include "platform/desktop/SimulatedDesktop.h"

#include "platform/desktop/KeyTable.h"
#include "platform/desktop/LastError.h"
#include "platform/win/Window.h"

#include <algorithm>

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
    return m_order;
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
