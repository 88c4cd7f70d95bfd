#include "chatapp/HotkeyManager.h"

HotkeyManager& HotkeyManager::GetInstance() {
    static HotkeyManager manager;
    return manager;
}

HotkeyManager::HotkeyManager() {
    EnsureGlobalSearchItem();
}

HotkeyItem& HotkeyManager::EnsureGlobalSearchItem() {
    if (!m_globalSearch) {
        m_globalSearch = std::make_unique<HotkeyItem>();
        m_globalSearch->title = u"全局搜索";
        m_globalSearch->Parse(u"Alt_32");
    }
    return *m_globalSearch;
}
