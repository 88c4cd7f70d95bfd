#pragma once

#include "platform/win/FileDialog.h"
#include "platform/win/MessageBox.h"
#include "platform/win/PopupMenu.h"
#include "platform/win/SystemInfo.h"
#include "platform/win/TrayIcon.h"

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

// Test doubles of the layer's services: each records what it was asked and answers from a
// script, so the code under test runs as it would with a person at the screen.

class ScriptedMessageBoxes final : public MessageBoxService {
public:
    // Answers of the next boxes, in order. Without a scripted answer a box gets the first button of
    // its style (IDOK, IDYES, IDABORT, IDRETRY).
    void Answer(int answer);
    // Runs while the box is "open", before it answers.
    std::function<void(const MessageBoxRequest&)> onShow;

    std::vector<MessageBoxRequest> Requests() const;
    size_t PendingAnswers() const;

    int Show(const MessageBoxRequest& request) override;

private:
    mutable std::mutex m_lock;
    std::deque<int> m_answers;
    std::vector<MessageBoxRequest> m_requests;
};

struct TrackedMenu {
    std::vector<MenuItem> items;
    UINT flags = 0;
    POINT at{};
    std::optional<RECT> exclude;
    HWND owner = nullptr;
};

class ScriptedMenus final : public MenuService {
public:
    // The command id the next menu returns; 0 dismisses it. Unscripted menus are dismissed.
    void Choose(UINT id);
    std::function<void(const TrackedMenu&)> onTrack;

    std::vector<TrackedMenu> Tracked() const;
    UINT Track(const MenuTrackRequest& request) override;

private:
    mutable std::mutex m_lock;
    std::deque<UINT> m_choices;
    std::vector<TrackedMenu> m_tracked;
};

class ScriptedFileDialogs final : public FileDialogService {
public:
    // The files the next dialog returns (empty: cancelled). Unscripted dialogs are cancelled.
    void Answer(std::vector<std::u16string> paths);
    void Fail(uint32_t errorCode);

    std::vector<FileDialogRequest> Requests() const;
    FileDialogResult Run(const FileDialogRequest& request) override;

private:
    mutable std::mutex m_lock;
    std::deque<FileDialogResult> m_answers;
    std::vector<FileDialogRequest> m_requests;
};

class ScriptedSystemInfo final : public SystemInfoService {
public:
    ScriptedSystemInfo();

    void SetKeyDown(unsigned virtualKey, bool down);
    // When set, asked first for every key (to let a key go after a while, for example).
    std::function<std::optional<bool>(unsigned virtualKey)> keyState;
    void SetCursorPos(POINT point);
    void SetDoubleClickTime(UINT milliseconds);
    void SetScreen(const ScreenInfo& screen);
    // How many key-state questions were asked.
    size_t KeyQueries() const;

    bool IsKeyDown(unsigned virtualKey) override;
    POINT CursorPos() override;
    UINT DoubleClickTime() override;
    ScreenInfo PrimaryScreen() override;

private:
    mutable std::mutex m_lock;
    std::set<unsigned> m_down;
    POINT m_cursor{};
    UINT m_doubleClick = 500;
    ScreenInfo m_screen;
    size_t m_keyQueries = 0;
};

class ScriptedTray final : public TrayService {
public:
    // As under offscreen or a bare window manager: no tray until the test says so.
    void SetAvailable(bool available);
    std::optional<NOTIFYICONDATA> Icon(HWND owner, UINT id) const;
    size_t IconCount() const;
    // A mouse action on the icon: posts its callback message to the owner.
    bool Click(HWND owner, UINT id, UINT mouseMessage);

    bool IsAvailable() override;
    bool Add(const NOTIFYICONDATA& data) override;
    bool Modify(const NOTIFYICONDATA& data) override;
    bool Remove(HWND owner, UINT id) override;

private:
    mutable std::mutex m_lock;
    bool m_available = false;
    std::map<std::pair<HWND, UINT>, NOTIFYICONDATA> m_icons;
};
