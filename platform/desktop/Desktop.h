#pragma once

#include "platform/desktop/DesktopWindows.h"
#include "platform/desktop/Input.h"
#include "platform/desktop/Ole.h"
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The other programs' windows, the global hotkeys and the clipboard, as one replaceable layer with
// two backends: X11 (X11Desktop.h) and a simulated desktop for tests (SimulatedDesktop.h). The
// system's code reaches it through the Win32-style calls of Hotkeys.h, Clipboard.h and the
// functions at the end of this header; foundation's window helpers see it as DesktopWindows.
//
// Foreign window handles are X window ids (WinTypes.h). Calls may come from any thread; a backend
// that needs its own thread (X11) keeps it, and results reach windows as posted messages.

// The program behind a window, as far as it can be learned.
struct ProcessProgram {
    // The program file as the system names it: the Windows path ("C:\Program Files\...\WeChat.exe")
    // for a program run under Wine, else the native path ("/usr/bin/wechat"). Empty when unknown.
    std::u16string path;
    // A readable file of that program on this machine (for its version block); empty when unknown.
    std::filesystem::path file;
    bool wine = false;
};

// The two parts of WM_CLASS.
struct WindowClassHint {
    std::u16string instance;
    std::u16string className;
};

// One target of the clipboard selection and its exact bytes.
struct ClipboardTarget {
    std::string name;
    std::string bytes;

    bool operator==(const ClipboardTarget&) const = default;
};

class Desktop : public DesktopWindowsBackend {
public:
    // --- Windows ---
    // The window with the input focus (else EWMH _NET_ACTIVE_WINDOW); null when none.
    virtual HWND ForegroundWindow() = 0;
    // The managed top-level windows, bottom to top.
    virtual std::vector<HWND> TopLevelWindows() = 0;
    virtual bool IsWindow(HWND hwnd) = 0;
    virtual bool IsWindowVisible(HWND hwnd) = 0;
    virtual WindowClassHint ClassHint(HWND hwnd) = 0;
    virtual ProcessProgram Program(HWND hwnd) = 0;
    // A dialog by its window type (or a transient window without one, as EWMH reads it).
    virtual bool IsDialog(HWND hwnd) = 0;
    // The window a transient window belongs to; null for a window that is not transient.
    virtual HWND TransientFor(HWND hwnd) = 0;
    // The outer rectangle on the screen, frame included.
    virtual bool GetWindowRect(HWND hwnd, RECT* rect) = 0;

    // DesktopWindowsBackend: the class is the second part of WM_CLASS.
    std::u16string ClassName(HWND hwnd) override { return ClassHint(hwnd).className; }
    std::u16string ProgramPath(HWND hwnd) override { return Program(hwnd).path; }

    // --- Global hotkeys ---
    // Posts WM_HOTKEY (wParam id, lParam modifiers | key << 16) to the window on every press of
    // the combination, whatever the state of NumLock and CapsLock; a held key's auto-repeat is no
    // press. False with the last error set (ERROR_HOTKEY_ALREADY_REGISTERED when another program or
    // this one holds the combination).
    virtual bool RegisterHotKey(HWND window, int id, UINT modifiers, UINT virtualKey) = 0;
    virtual bool UnregisterHotKey(HWND window, int id) = 0;

    // --- Clipboard selection ---
    // Takes the clipboard and serves exactly these targets until another program takes it. False
    // (the clipboard unchanged) when it could not be taken.
    virtual bool OwnClipboard(std::vector<ClipboardTarget> targets) = 0;
    // True while the clipboard is the one this process set last.
    virtual bool ClipboardIsOurs() = 0;
    // The targets the clipboard's owner offers (the owner's internal ones, such as TARGETS and
    // TIMESTAMP, left out); an empty list when nobody owns it, nullopt when the owner did not answer.
    virtual std::optional<std::vector<std::string>> ClipboardTargets() = 0;
    // One target's bytes; nullopt when the owner refused or did not answer.
    virtual std::optional<std::string> ReadClipboard(std::string_view target) = 0;

    // Data targets (not TARGETS, TIMESTAMP or MULTIPLE) handed to readers since this process
    // last took the clipboard: a paste has been fetched once it is above 0.
    virtual uint64_t ClipboardFetches() { return 0; }

    // --- Input and window control; the defaults fail with ERROR_NOT_SUPPORTED ---
    // Injects the records in order; the number injected.
    virtual UINT SendInput(const std::vector<INPUT>& inputs);
    virtual bool SetCursorPos(POINT point);
    virtual std::optional<POINT> CursorPos();
    // MOD_ALT, MOD_CONTROL, MOD_SHIFT and MOD_WIN held on the keyboard (0 when unknown).
    virtual UINT HeldModifiers() { return 0; }
    // The key of the hotkey pressed last is still down: until it is let go the hotkey holds the
    // keyboard, and keys injected meanwhile reach no other program. Once seen up the key is
    // forgotten: pressed again on its own it is no hotkey's.
    virtual bool HotkeyKeyHeld() { return false; }
    // Asks for the window to become the active one and waits (a bounded time) until it is.
    virtual bool ActivateWindow(HWND hwnd);
    // Raises the window to the top of the stack without activating it.
    virtual bool RaiseWindow(HWND hwnd);
    virtual bool ShowWindow(HWND hwnd, int command);
    // As SetWindowPos of Win32: insertAfter is a window (the window goes right below it), HWND_TOP,
    // HWND_BOTTOM, HWND_TOPMOST or HWND_NOTOPMOST.
    virtual bool SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
    struct WindowState {
        bool minimized = false;
        bool maximized = false;
        bool topMost = false;
    };
    virtual WindowState State(HWND) { return {}; }
    // The top-level window under a screen point; null over the desktop.
    virtual HWND WindowFromPoint(POINT) { return nullptr; }
    // Direct children, top of the stack first.
    virtual std::vector<HWND> ChildWindows(HWND) { return {}; }
    // A window message to another program's window: mouse buttons and keys become events of that
    // window (keys carrying the modifiers given as MOD_ bits).
    virtual bool PostWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT modifiers);
    virtual bool SendWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT modifiers);
    // Whether the program behind the window answers within the time.
    virtual bool PingWindow(HWND hwnd, int timeoutMs) { return IsWindow(hwnd) && timeoutMs >= 0; }
    // A file drag from this process to the window under the pointer (see Ole.h).
    virtual HRESULT DoDragDrop(IDataObject& data, IDropSource& source, DWORD okEffects, DWORD* effect);
};

// The desktop of the process. Without one installed every query answers empty and every action
// fails (ERROR_NOT_SUPPORTED).
std::shared_ptr<Desktop> GetDesktop();
// Installs the desktop for the whole process: also as foundation's DesktopWindows and as the
// backend of foreign handles in platform/win. Null restores the empty one.
void SetDesktop(std::shared_ptr<Desktop> desktop);

// The X11 desktop when $DISPLAY names a display that can be opened, else null.
std::shared_ptr<Desktop> OpenSystemDesktop();

// --- Win32-style calls on the installed desktop ---

enum : UINT {
    GA_PARENT = 1,
    GA_ROOT = 2,
    GA_ROOTOWNER = 3,
};

// The foreground window. When it is a window of our own (a widget of platform/win) and the call
// comes from the UI thread, its own handle is returned instead of the X id.
HWND GetForegroundWindow();
// GA_ROOT and GA_ROOTOWNER follow WM_TRANSIENT_FOR up to the window that is not transient (a
// top-level X window has no parent the system cares about); GA_PARENT gives null for top-level
// windows. Null for a null or dead window.
HWND GetAncestor(HWND hwnd, UINT flags);
