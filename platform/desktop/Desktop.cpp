/*
 * Keeps the desktop of the process behind a lock and falls back to a shared empty desktop that
 * answers queries empty and fails actions with ERROR_NOT_SUPPORTED. The Desktop base class fails
 * its optional actions the same way. SetDesktop installs a backend and then hands it to the
 * DesktopWindows layer and, through one lasting adapter, to foreign handles; the adapter looks the
 * desktop up again on each call. GetForegroundWindow and GetAncestor are built on GetDesktop.
 */
#include "platform/desktop/Desktop.h"

#include "platform/desktop/LastError.h"
#include "platform/desktop/X11Desktop.h"
#include "platform/win/Window.h"


#include <cstdlib>
#include <mutex>

namespace {

// Queries answer empty, null or false without setting the last error; actions fail with
// ERROR_NOT_SUPPORTED.
class EmptyDesktop final : public Desktop {
public:
    std::u16string Title(HWND) override { return {}; }
    uint32_t ProcessId(HWND) override { return 0; }
    HWND ForegroundWindow() override { return nullptr; }
    std::vector<HWND> TopLevelWindows() override { return {}; }
    bool IsWindow(HWND) override { return false; }
    bool IsWindowVisible(HWND) override { return false; }
    WindowClassHint ClassHint(HWND) override { return {}; }
    ProcessProgram Program(HWND) override { return {}; }
    bool IsDialog(HWND) override { return false; }
    HWND TransientFor(HWND) override { return nullptr; }
    bool GetWindowRect(HWND, RECT*) override { return Unsupported(); }
    bool RegisterHotKey(HWND, int, UINT, UINT) override { return Unsupported(); }
    bool UnregisterHotKey(HWND, int) override { return Unsupported(); }
    bool OwnClipboard(std::vector<ClipboardTarget>) override { return Unsupported(); }
    bool ClipboardIsOurs() override { return false; }
    std::optional<std::vector<std::string>> ClipboardTargets() override { return std::nullopt; }
    std::optional<std::string> ReadClipboard(std::string_view) override { return std::nullopt; }

private:
    static bool Unsupported() {
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
};

// Sets the error and returns false, so a default can report both in one return.
bool Unsupported() {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
}

// Guards only the pointer; calls on the desktop itself run outside the lock.
std::mutex g_lock;
std::shared_ptr<Desktop> g_desktop;

// Made on first use and shared by every caller while no desktop is installed.
const std::shared_ptr<Desktop>& Empty() {
    static const std::shared_ptr<Desktop> empty = std::make_shared<EmptyDesktop>();
    return empty;
}

// Foreign handles in platform/win reach the installed desktop through this one object, which
// never goes away, so a swap of desktops cannot pull it from under a caller.
class ForeignWindows final : public ForeignWindowBackend {
public:
    // Each call takes its own shared_ptr from GetDesktop, which keeps that desktop alive for the
    // call even if SetDesktop replaces it meanwhile.
    bool IsWindow(HWND hwnd) override { return GetDesktop()->IsWindow(hwnd); }
    bool IsWindowVisible(HWND hwnd) override { return GetDesktop()->IsWindowVisible(hwnd); }
    std::u16string GetClassName(HWND hwnd) override { return GetDesktop()->ClassName(hwnd); }
    std::u16string GetWindowText(HWND hwnd) override { return GetDesktop()->Title(hwnd); }
    bool GetWindowRect(HWND hwnd, RECT* rect) override { return GetDesktop()->GetWindowRect(hwnd, rect); }
    bool ShowWindow(HWND hwnd, int command) override { return GetDesktop()->ShowWindow(hwnd, command); }
    bool SetForegroundWindow(HWND hwnd) override { return GetDesktop()->ActivateWindow(hwnd); }
    bool SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) override {
        return GetDesktop()->SetWindowPos(hwnd, insertAfter, x, y, cx, cy, flags);
    }
    // A key message carries the modifiers the sending thread marked down in its key state table,
    // as the attached input state of Win32 does.
    bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override {
        return GetDesktop()->PostWindowMessage(hwnd, message, wParam, lParam, KeyboardStateModifiers());
    }
    LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override {
        // Win32 callers get 1 for a message delivered and 0 for a failure; no reply value is
        // passed back.
        return GetDesktop()->SendWindowMessage(hwnd, message, wParam, lParam, KeyboardStateModifiers()) ? 1 : 0;
    }
};

// A function-local static, so the pointer handed to SetForeignWindowBackend stays valid for the
// life of the process.
ForeignWindows& ForeignAdapter() {
    static ForeignWindows adapter;
    return adapter;
}

} // namespace

UINT Desktop::SendInput(const std::vector<INPUT>&) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
}

bool Desktop::SetCursorPos(POINT) {
    return Unsupported();
}

std::optional<POINT> Desktop::CursorPos() {
    SetLastError(ERROR_NOT_SUPPORTED);
    return std::nullopt;
}

bool Desktop::ActivateWindow(HWND) {
    return Unsupported();
}

bool Desktop::RaiseWindow(HWND) {
    return Unsupported();
}

bool Desktop::ShowWindow(HWND, int) {
    return Unsupported();
}

bool Desktop::SetWindowPos(HWND, HWND, int, int, int, int, UINT) {
    return Unsupported();
}

bool Desktop::PostWindowMessage(HWND, UINT, WPARAM, LPARAM, UINT) {
    return Unsupported();
}

bool Desktop::SendWindowMessage(HWND, UINT, WPARAM, LPARAM, UINT) {
    return Unsupported();
}

HRESULT Desktop::DoDragDrop(IDataObject&, IDropSource&, DWORD, DWORD* effect) {
    // The effect is set to none before failing, so a caller that reads it sees no drop.
    if (effect) {
        *effect = DROPEFFECT_NONE;
    }
    SetLastError(ERROR_NOT_SUPPORTED);
    return E_NOTIMPL;
}

std::shared_ptr<Desktop> GetDesktop() {
    std::lock_guard lock(g_lock);
    // Returns a copy taken under the lock; the caller's copy keeps the desktop alive after a swap.
    return g_desktop ? g_desktop : Empty();
}

void SetDesktop(std::shared_ptr<Desktop> desktop) {
    {
        std::lock_guard lock(g_lock);
        g_desktop = desktop;
    }
    SetDesktopWindows(desktop);
    // With null, foreign handles get no backend at all, while GetDesktop answers with the empty
    // desktop.
    SetForeignWindowBackend(desktop ? &ForeignAdapter() : nullptr);
}

std::shared_ptr<Desktop> OpenSystemDesktop() {
    const char* display = std::getenv("DISPLAY");
    // An unset or empty DISPLAY gives null without trying to connect.
    if (!display || !*display) {
        return nullptr;
    }
    return X11Desktop::Open(display);
}

HWND GetForegroundWindow() {
    const HWND front = GetDesktop()->ForegroundWindow();
    // The X id is mapped back to an own handle only on the UI thread; when no own window has that
    // id, the X handle is returned.
    if (front && IsUiThread()) {
        if (const HWND own = WindowFromNativeId(ForeignIdOfHandle(front))) {
            return own;
        }
    }
    return front;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
    if (!hwnd || IsOwnWindowHandle(hwnd)) {
        return hwnd; // our own windows are all top-level
    }
    const std::shared_ptr<Desktop> desktop = GetDesktop();
    if (!desktop->IsWindow(hwnd)) {
        return nullptr;
    }
    // A top-level window has no parent here, so GA_PARENT ends before the walk.
    if (flags == GA_PARENT) {
        return nullptr;
    }
    // A transient chain may loop in a broken program; a bound keeps the walk finite.
    HWND current = hwnd;
    // Stops at a window with no owner, one that names itself, or a dead owner, and returns the
    // last live window; a dialog transient for a main window gives the main window for GA_ROOT and
    // GA_ROOTOWNER alike.
    for (int depth = 0; depth < 32; ++depth) {
        const HWND up = desktop->TransientFor(current);
        if (!up || up == current || !desktop->IsWindow(up)) {
            break;
        }
        current = up;
    }
    return current;
}
