#pragma once

#include "platform/win/WinTypes.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Popup menus as the windows build them: items with a command id, a text and the greyed and
// checked flags, and separators. Tracking shows the menu (Qt, or a test script) and the choice
// reaches the owner window later as a posted WM_COMMAND with the item's id in wParam.

enum : UINT {
    MF_STRING = 0x0000,
    MF_ENABLED = 0x0000,
    MF_UNCHECKED = 0x0000,
    MF_GRAYED = 0x0001,
    MF_DISABLED = 0x0002,
    MF_CHECKED = 0x0008,
    MF_SEPARATOR = 0x0800,
};

enum : UINT {
    TPM_LEFTBUTTON = 0x0000,
    TPM_RIGHTBUTTON = 0x0002,
    TPM_LEFTALIGN = 0x0000,
    TPM_CENTERALIGN = 0x0004,
    TPM_RIGHTALIGN = 0x0008,
    TPM_TOPALIGN = 0x0000,
    TPM_VCENTERALIGN = 0x0010,
    TPM_BOTTOMALIGN = 0x0020,
    TPM_NONOTIFY = 0x0080,
    TPM_RETURNCMD = 0x0100,
};

struct MenuItem {
    UINT flags = MF_STRING;
    UINT id = 0;
    std::u16string text;

    bool IsSeparator() const { return (flags & MF_SEPARATOR) != 0; }
    bool IsGrayed() const { return (flags & (MF_GRAYED | MF_DISABLED)) != 0; }
    bool IsChecked() const { return (flags & MF_CHECKED) != 0; }
};

class PopupMenu {
public:
    void Append(UINT flags, UINT id, std::u16string_view text);
    const std::vector<MenuItem>& Items() const { return m_items; }
    // True when id names an item that can be chosen (not greyed, not a separator).
    bool CanChoose(UINT id) const;

private:
    std::vector<MenuItem> m_items;
};

// The vocabulary of the windows' code.
BOOL AppendMenu(PopupMenu& menu, UINT flags, UINT_PTR id, std::u16string_view text);

// The area to keep clear when the menu opens (the button that opened it).
struct TPMPARAMS {
    UINT cbSize = sizeof(TPMPARAMS);
    RECT rcExclude{};
};

struct MenuTrackRequest {
    const PopupMenu* menu = nullptr;
    UINT flags = 0;
    POINT at{};
    std::optional<RECT> exclude;
    HWND owner = nullptr;
};

class MenuService {
public:
    virtual ~MenuService() = default;
    // Shows the menu until the agent chooses or dismisses it; the chosen id, or 0.
    virtual UINT Track(const MenuTrackRequest& request) = 0;
};

// Null restores the Qt service. Returns the service that was installed.
std::unique_ptr<MenuService> SetMenuService(std::unique_ptr<MenuService> service);
MenuService& GetMenuService();

// Without TPM_RETURNCMD: posts WM_COMMAND (id, 0) to the owner when an item was chosen and returns
// TRUE when the menu was shown. With TPM_RETURNCMD: returns the chosen id (0 for none) and posts
// nothing. A choice that is not an enabled item of the menu counts as none.
BOOL TrackPopupMenu(const PopupMenu& menu, UINT flags, int x, int y, HWND owner);
BOOL TrackPopupMenuEx(const PopupMenu& menu, UINT flags, int x, int y, HWND owner, const TPMPARAMS* params);
