#pragma once

#include "chatapp/HotkeyItem.h"

#include <memory>

// The registry of every global hotkey of the logged-in account.
class HotkeyManager {
public:
    static HotkeyManager& GetInstance();

    // The configurable hotkey of the global search window ("Alt_32" unless the settings say else).
    HotkeyItem* GetGlobalSearchItem() { return m_globalSearch.get(); }
    // Creates the global-search item when there is none yet and returns it.
    HotkeyItem& EnsureGlobalSearchItem();

    // Enable flags of the three fixed hotkeys, kept in the account settings.
    bool enableFocusMini = true;
    bool enableFocusSide = true;
    bool enableShowHideSide = true;

private:
    HotkeyManager();

    std::unique_ptr<HotkeyItem> m_globalSearch;
};
