#pragma once

#include "platform/desktop/Desktop.h"

#include <memory>
#include <string>

// The desktop on an X server (xcb), for an EWMH window manager.
//
// Two connections: queries about windows go over one that any thread may use (xcb is thread-safe);
// the other belongs to an event thread of the backend, which owns the CLIPBOARD selection (so a
// chat app's paste is answered even while the sending thread sleeps), holds the hotkey grabs on
// the root window and renews them when the keyboard mapping changes. Calls that need that thread
// hand it a task and wait for the result; hotkey presses reach windows as posted WM_HOTKEY.
//
// Windows: _NET_ACTIVE_WINDOW, _NET_CLIENT_LIST_STACKING, WM_CLASS, _NET_WM_NAME (else WM_NAME),
// _NET_WM_PID with /proc for the program, _NET_WM_WINDOW_TYPE, WM_TRANSIENT_FOR, the geometry with
// _NET_FRAME_EXTENTS. Hotkeys: XGrabKey of every key code of the key, once per combination of
// NumLock and CapsLock (and ScrollLock where it is a modifier); BadAccess means another client
// holds the combination. Clipboard: the targets given, TARGETS, TIMESTAMP and MULTIPLE, with INCR
// for large data, both ways.
class X11Desktop final : public Desktop {
public:
    // Null when the display cannot be opened.
    static std::shared_ptr<X11Desktop> Open(const std::string& display);
    ~X11Desktop() override;
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    // Waits (real time) until an EWMH window manager announces itself on the root window.
    bool WaitForWindowManager(int timeoutMs);
    // How often the hotkey grabs were renewed after a change of the keyboard mapping.
    uint64_t GrabRenewals() const;
    // How long a read of another program's clipboard may wait for its owner (2000 ms unless set).
    void SetClipboardTimeout(int milliseconds);

    std::u16string Title(HWND hwnd) override;
    uint32_t ProcessId(HWND hwnd) override;
    HWND ForegroundWindow() override;
    std::vector<HWND> TopLevelWindows() override;
    bool IsWindow(HWND hwnd) override;
    bool IsWindowVisible(HWND hwnd) override;
    WindowClassHint ClassHint(HWND hwnd) override;
    ProcessProgram Program(HWND hwnd) override;
    bool IsDialog(HWND hwnd) override;
    HWND TransientFor(HWND hwnd) override;
    bool GetWindowRect(HWND hwnd, RECT* rect) override;
    bool RegisterHotKey(HWND window, int id, UINT modifiers, UINT virtualKey) override;
    bool UnregisterHotKey(HWND window, int id) override;
    bool OwnClipboard(std::vector<ClipboardTarget> targets) override;
    bool ClipboardIsOurs() override;
    std::optional<std::vector<std::string>> ClipboardTargets() override;
    std::optional<std::string> ReadClipboard(std::string_view target) override;

    struct Impl;

private:
    explicit X11Desktop(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m;
};
