/*
 * Answers key, cursor, double-click and screen queries through one replaceable SystemInfoService
 * kept in g_service under g_lock, with a Qt-backed default. The Windows-style functions fetch the
 * service on every call and turn its answers into the system's forms: a high-bit key state, a
 * filled point, and metrics scaled by the primary screen's DPI.
 */
#include "platform/win/SystemInfo.h"

#include "platform/win/VirtualKeys.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QStyleHints>

#include <mutex>

namespace {

RECT ToRect(const QRect& r) {
    // Qt's width and height become exclusive right and bottom edges, so QRect(10, 20, 100, 50)
    // gives {10, 20, 110, 70}.
    return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

class QtSystemInfo final : public SystemInfoService {
public:
    bool IsKeyDown(unsigned vk) override {
        // Without a QGuiApplication, every key reads as up.
        if (!qGuiApp) {
            return false;
        }
        const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
        switch (vk) {
        // Qt's modifiers do not tell sides apart, so the left, right and generic codes read one
        // flag. VK_LCONTROL is true while only the right Control key is held.
        case VK_CONTROL:
        case VK_LCONTROL:
        case VK_RCONTROL:
            return mods.testFlag(Qt::ControlModifier);
        case VK_SHIFT:
        case VK_LSHIFT:
        case VK_RSHIFT:
            return mods.testFlag(Qt::ShiftModifier);
        case VK_MENU:
        case VK_LMENU:
        case VK_RMENU:
            return mods.testFlag(Qt::AltModifier);
        case VK_LBUTTON:
            return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
        case VK_RBUTTON:
            return QGuiApplication::mouseButtons().testFlag(Qt::RightButton);
        case VK_MBUTTON:
            return QGuiApplication::mouseButtons().testFlag(Qt::MiddleButton);
        default:
            return false;
        }
    }

    POINT CursorPos() override {
        if (!qGuiApp) {
            return {};
        }
        const QPoint p = QCursor::pos();
        return {p.x(), p.y()};
    }

    UINT DoubleClickTime() override {
        // Without an application the interval falls back to 500, in Qt's milliseconds.
        return qGuiApp ? static_cast<UINT>(QGuiApplication::styleHints()->mouseDoubleClickInterval()) : 500;
    }

    ScreenInfo PrimaryScreen() override {
        ScreenInfo info;
        QScreen* screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
        if (!screen) {
            // Without a screen, a fixed 1920 by 1080 area is reported as both geometry and work
            // area, and dpi keeps the ScreenInfo default.
            info.geometry = {0, 0, 1920, 1080};
            info.workArea = info.geometry;
            return info;
        }
        info.geometry = ToRect(screen->geometry());
        info.workArea = ToRect(screen->availableGeometry());
        // Rounded to the nearest integer, so 143.9 gives 144.
        info.dpi = static_cast<int>(screen->logicalDotsPerInch() + 0.5);
        return info;
    }
};

std::mutex g_lock;
std::unique_ptr<SystemInfoService> g_service = std::make_unique<QtSystemInfo>();

} // namespace

std::unique_ptr<SystemInfoService> SetSystemInfoService(std::unique_ptr<SystemInfoService> service) {
    std::lock_guard lock(g_lock);
    if (!service) {
        service = std::make_unique<QtSystemInfo>();
    }
    // The old service goes back to the caller, who owns it from then on. A null argument installs
    // a fresh Qt service.
    std::swap(service, g_service);
    return service;
}

SystemInfoService& GetSystemInfoService() {
    std::lock_guard lock(g_lock);
    return *g_service;
}

SHORT GetAsyncKeyState(int virtualKey) {
    return GetSystemInfoService().IsKeyDown(static_cast<unsigned>(virtualKey)) ? static_cast<SHORT>(0x8000) : 0;
}

BOOL GetCursorPos(POINT* point) {
    if (!point) {
        return FALSE;
    }
    *point = GetSystemInfoService().CursorPos();
    return TRUE;
}

UINT GetDoubleClickTime() {
    return GetSystemInfoService().DoubleClickTime();
}

int GetSystemMetrics(int index) {
    const ScreenInfo screen = GetSystemInfoService().PrimaryScreen();
    // A dpi that is not positive counts as 96. Icon sizes use integer division: at 144 DPI icons
    // are 48 and small icons 24, and at 120 DPI they are 40 and 20.
    const int dpi = screen.dpi > 0 ? screen.dpi : 96;
    switch (index) {
    case SM_CXSCREEN:
        return RectWidth(screen.geometry);
    case SM_CYSCREEN:
        return RectHeight(screen.geometry);
    case SM_CXICON:
    case SM_CYICON:
        return 32 * dpi / 96;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16 * dpi / 96;
    default:
        return 0;
    }
}

RECT GetPrimaryWorkArea() {
    return GetSystemInfoService().PrimaryScreen().workArea;
}

int GetPrimaryScreenDpi() {
    return GetSystemInfoService().PrimaryScreen().dpi;
}
