#include "platform/desktop/Desktop.h"

#include "platform/desktop/LastError.h"
#include "platform/desktop/X11Desktop.h"
#include "platform/win/Window.h"

#include <QWidget>

#include <cstdlib>
#include <mutex>

namespace {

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

std::mutex g_lock;
std::shared_ptr<Desktop> g_desktop;

const std::shared_ptr<Desktop>& Empty() {
    static const std::shared_ptr<Desktop> empty = std::make_shared<EmptyDesktop>();
    return empty;
}

// Foreign handles in platform/win reach the installed desktop through this one object, which
// never goes away, so a swap of desktops cannot pull it from under a caller.
class ForeignWindows final : public ForeignWindowBackend {
public:
    bool IsWindow(HWND hwnd) override { return GetDesktop()->IsWindow(hwnd); }
    bool IsWindowVisible(HWND hwnd) override { return GetDesktop()->IsWindowVisible(hwnd); }
    std::u16string GetClassName(HWND hwnd) override { return GetDesktop()->ClassName(hwnd); }
    std::u16string GetWindowText(HWND hwnd) override { return GetDesktop()->Title(hwnd); }
    bool GetWindowRect(HWND hwnd, RECT* rect) override { return GetDesktop()->GetWindowRect(hwnd, rect); }
    // Showing, activating and placing other programs' windows, and messages to them, are served
    // once the desktop layer has them; until then they fail.
    bool ShowWindow(HWND, int) override { return false; }
    bool SetForegroundWindow(HWND) override { return false; }
    bool SetWindowPos(HWND, HWND, int, int, int, int, UINT) override { return false; }
    bool PostMessage(HWND, UINT, WPARAM, LPARAM) override { return false; }
    LRESULT SendMessage(HWND, UINT, WPARAM, LPARAM) override { return 0; }
};

ForeignWindows& ForeignAdapter() {
    static ForeignWindows adapter;
    return adapter;
}

} // namespace

std::shared_ptr<Desktop> GetDesktop() {
    std::lock_guard lock(g_lock);
    return g_desktop ? g_desktop : Empty();
}

void SetDesktop(std::shared_ptr<Desktop> desktop) {
    {
        std::lock_guard lock(g_lock);
        g_desktop = desktop;
    }
    SetDesktopWindows(desktop);
    SetForeignWindowBackend(desktop ? &ForeignAdapter() : nullptr);
}

std::shared_ptr<Desktop> OpenSystemDesktop() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        return nullptr;
    }
    return X11Desktop::Open(display);
}

HWND GetForegroundWindow() {
    const HWND front = GetDesktop()->ForegroundWindow();
    if (front && IsUiThread()) {
        if (QWidget* widget = QWidget::find(static_cast<WId>(ForeignIdOfHandle(front)))) {
            if (const HWND own = WindowFromWidget(widget->window())) {
                return own;
            }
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
    if (flags == GA_PARENT) {
        return nullptr;
    }
    // A transient chain may loop in a broken program; a bound keeps the walk finite.
    HWND current = hwnd;
    for (int depth = 0; depth < 32; ++depth) {
        const HWND up = desktop->TransientFor(current);
        if (!up || up == current || !desktop->IsWindow(up)) {
            break;
        }
        current = up;
    }
    return current;
}
