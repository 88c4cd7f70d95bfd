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
// holds the combination. A grab holds the keyboard from the press until its key is let go: the
// key's auto-repeat (a release and a press of one time) is no new press, and keys injected
// meanwhile come back to the grab (HotkeyKeyHeld). Clipboard: the targets given, TARGETS,
// TIMESTAMP and MULTIPLE, with INCR for large data, both ways.
// Input: keys and the pointer through XTEST on the event connection (so a paste follows the
// clipboard it reads); activation, raising, restacking and placement by EWMH client messages to
// the window manager; window messages to another program as synthetic events of its window.
// Drag and drop: an XDND source (version 5) serving XdndSelection from the same selection code.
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
    // How many presses the hotkey grabs brought were a held key's auto-repeat (no press of a hotkey).
    uint64_t HotkeyRepeats() const;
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
    uint64_t ClipboardFetches() override;
    UINT SendInput(const std::vector<INPUT>& inputs) override;
    bool SetCursorPos(POINT point) override;
    std::optional<POINT> CursorPos() override;
    UINT HeldModifiers() override;
    bool HotkeyKeyHeld() override;
    bool ActivateWindow(HWND hwnd) override;
    bool RaiseWindow(HWND hwnd) override;
    bool ShowWindow(HWND hwnd, int command) override;
    bool SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) override;
    WindowState State(HWND hwnd) override;
    HWND WindowFromPoint(POINT point) override;
    std::vector<HWND> ChildWindows(HWND hwnd) override;
    bool PostWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT modifiers) override;
    bool SendWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT modifiers) override;
    HRESULT DoDragDrop(IDataObject& data, IDropSource& source, DWORD okEffects, DWORD* effect) override;
    // How long ActivateWindow waits for the window manager (1000 ms unless set).
    void SetActivationTimeout(int milliseconds);

    struct Impl;

private:
    explicit X11Desktop(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m;
};
