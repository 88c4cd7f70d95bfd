/*
 * Keeps the single table of classified windows keyed by handle, each entry owned by a unique_ptr,
 * with currentEntry a plain pointer into that table. Insert and EraseDeadWindows keep currentEntry
 * from pointing at a freed entry. GetTargetEntry and SnapshotTarget pick the entry a send uses and
 * copy it out.
 */
#include "chatapp/FollowManager.h"

#include "chatapp/InputSimulation.h"
#include "data/ConfigManager.h"
#include "foundation/Logger.h"
#include "platform/win/Window.h"

FollowManager& FollowManager::GetInstance() {
    static FollowManager manager;
    return manager;
}

FollowEntry* FollowManager::Find(HWND hwnd) const {
    auto it = windowTable.find(hwnd);
    return it == windowTable.end() ? nullptr : it->second.get();
}

FollowEntry* FollowManager::Insert(std::unique_ptr<FollowEntry> entry) {
    const HWND hwnd = entry->hwnd;
    auto& slot = windowTable[hwnd];
    // When the current window's entry is replaced, currentEntry moves to the new entry before the
    // assignment frees the old one.
    if (slot && slot.get() == currentEntry) {
        currentEntry = entry.get();
    }
    slot = std::move(entry);
    return slot.get();
}

FollowEntry* FollowManager::GetTargetEntry() {
    if (ConfigManager::GetInstance().GetSystemSetting().IsTopmostMode()) {
        // Looked up again by handle, so a current entry no longer in the table yields null.
        return currentEntry ? Find(currentEntry->hwnd) : nullptr;
    }
    return Find(frontWindow);
}

SendTarget MakeSendTarget(const FollowEntry& entry) {
    SendTarget target;
    target.hwnd = entry.hwnd;
    target.topHwnd = entry.topHwnd ? entry.topHwnd : entry.hwnd;
    target.pathStyle = entry.pathStyle;
    if (entry.app) {
        target.app = *entry.app;
        // The pause table is copied by value and the copy's pointer cleared, so the target holds
        // nothing pointing into the entry's profile.
        if (entry.app->pauseTable) {
            target.pauses = *entry.app->pauseTable;
        }
    }
    target.app.pauseTable = nullptr;
    return target;
}

std::optional<SendTarget> FollowManager::SnapshotTarget() {
    const FollowEntry* entry = GetTargetEntry();
    if (!entry || !entry->app) {
        return std::nullopt;
    }
    return MakeSendTarget(*entry);
}

int FollowManager::GetKbBottomOffset() const {
    return currentEntry && currentEntry->app ? currentEntry->app->faqOffset[2] : 0;
}

int FollowManager::GetSearchBoxGap() const {
    return currentEntry && currentEntry->app ? currentEntry->app->miniOffset[0] : 0;
}

void FollowManager::EraseDeadWindows() {
    for (auto it = windowTable.begin(); it != windowTable.end();) {
        // The current entry survives even when its window is gone; erase hands back the next
        // iterator, so none is skipped.
        if (it->second.get() != currentEntry && !IsWindow(it->first)) {
            Logger::GetInstance().Info("erase non-exist follow window " + HandleText(it->first));
            it = windowTable.erase(it);
        } else {
            ++it;
        }
    }
}

void FollowManager::ResetForTest() {
    frontWindow = nullptr;
    dockWindow = nullptr;
    lastDockRect = {};
    currentEntry = nullptr;
    windowTable.clear();
    clipboardBackup.Clear();
}
