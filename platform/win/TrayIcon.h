#pragma once

#include "platform/win/WinTypes.h"

#include <filesystem>
#include <memory>
#include <string>

// The notification-area icon. Mouse actions on it reach the owner window as its callback message
// with the icon id in wParam and WM_LBUTTONUP, WM_RBUTTONUP or WM_LBUTTONDBLCLK in lParam.
// Desktops without a tray exist (and Qt reports none under offscreen or a bare window manager):
// adding then fails and the program goes on without the icon.

enum : DWORD {
    NIM_ADD = 0,
    NIM_MODIFY = 1,
    NIM_DELETE = 2,
};
enum : UINT {
    NIF_MESSAGE = 0x0001,
    NIF_ICON = 0x0002,
    NIF_TIP = 0x0004,
};

// Tips longer than this are cut, as the system's tray record holds no more.
inline constexpr size_t kTrayTipMax = 127;

struct NOTIFYICONDATA {
    HWND hWnd = nullptr;
    UINT uID = 0;
    UINT uFlags = 0;
    UINT uCallbackMessage = 0;
    std::filesystem::path iconFile; // empty: the program icon
    std::u16string tip;
};

class TrayService {
public:
    virtual ~TrayService() = default;
    virtual bool IsAvailable() = 0;
    virtual bool Add(const NOTIFYICONDATA& data) = 0;
    virtual bool Modify(const NOTIFYICONDATA& data) = 0;
    virtual bool Remove(HWND owner, UINT id) = 0;
};

// Null restores the Qt service. Returns the service that was installed.
std::unique_ptr<TrayService> SetTrayService(std::unique_ptr<TrayService> service);
TrayService& GetTrayService();

BOOL Shell_NotifyIcon(DWORD message, const NOTIFYICONDATA& data);
