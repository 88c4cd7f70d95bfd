#pragma once

#include "chatapp/ClipboardUtils.h"
#include "chatapp/SendTask.h"
#include "chatapp/SupportIM.h"
#include "platform/win/WinTypes.h"

#include <map>
#include <memory>
#include <optional>

// The follow data of the process: the chat window in front, the one being followed, every foreign
// window classified so far, and the clipboard backup of the sends. UI thread only: the send thread
// gets copies (SnapshotTarget), never entries of the table.
class FollowManager {
public:
    static FollowManager& GetInstance();

    // In follow mode the entry of the followed chat window, else the entry of the window in front.
    FollowEntry* GetTargetEntry();
    // A copy of the target entry with its profile, for a send.
    std::optional<SendTarget> SnapshotTarget();
    int GetKbBottomOffset() const;
    int GetSearchBoxGap() const;
    // Frees the entries of windows that are gone, except the current one.
    void EraseDeadWindows();

    FollowEntry* Find(HWND hwnd) const;
    FollowEntry* Insert(std::unique_ptr<FollowEntry> entry);

    // Back to the state after construction (tests, and a new account in the same process).
    void ResetForTest();

    HWND frontWindow = nullptr;
    HWND dockWindow = nullptr;
    RECT lastDockRect{};
    FollowEntry* currentEntry = nullptr;
    std::map<HWND, std::unique_ptr<FollowEntry>> windowTable;
    CClipboardBackup clipboardBackup;

    FollowManager(const FollowManager&) = delete;
    FollowManager& operator=(const FollowManager&) = delete;

private:
    FollowManager() = default;
};

// A copy of an entry for a send: the profile travels by value (with its pause table), so the send
// thread holds nothing the UI thread may change or free.
SendTarget MakeSendTarget(const FollowEntry& entry);
