#pragma once

#include "platform/win/WinTypes.h"

#include <memory>

// What the system asks of the machine: key and mouse-button state, the cursor, the double-click
// time and the primary screen. One replaceable service; tests script it.

struct ScreenInfo {
    RECT geometry{};
    RECT workArea{};
    int dpi = 96;
};

class SystemInfoService {
public:
    virtual ~SystemInfoService() = default;
    // Only the modifiers (Ctrl, Shift, Alt, either side) and the mouse buttons are known.
    virtual bool IsKeyDown(unsigned virtualKey) = 0;
    virtual POINT CursorPos() = 0;
    virtual UINT DoubleClickTime() = 0;
    virtual ScreenInfo PrimaryScreen() = 0;
};

// Null restores the Qt service. Returns the service that was installed.
std::unique_ptr<SystemInfoService> SetSystemInfoService(std::unique_ptr<SystemInfoService> service);
SystemInfoService& GetSystemInfoService();

// High bit set while the key is down.
SHORT GetAsyncKeyState(int virtualKey);
BOOL GetCursorPos(POINT* point);
UINT GetDoubleClickTime();

enum : int {
    SM_CXSCREEN = 0,
    SM_CYSCREEN = 1,
    SM_CXICON = 11,
    SM_CYICON = 12,
    SM_CXSMICON = 49,
    SM_CYSMICON = 50,
};
// Screen sizes of the primary screen; icon sizes follow its DPI (32 and 16 at 96 DPI).
int GetSystemMetrics(int index);
RECT GetPrimaryWorkArea();
int GetPrimaryScreenDpi();
