#pragma once

#include "platform/win/Window.h"
#include "platform/win/testing/ScriptedServices.h"
#include "platform/win/testing/VirtualClock.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QApplication;

// The UI thread of a test: a headless Qt application (offscreen), a virtual clock, every service
// scripted, and a record of every posted message. One per test; it destroys every window, queued
// message and timer when it ends and puts the real services back.
class UiTestHarness {
public:
    UiTestHarness();
    ~UiTestHarness();
    UiTestHarness(const UiTestHarness&) = delete;
    UiTestHarness& operator=(const UiTestHarness&) = delete;

    // The one QApplication of the test process, made on first use (offscreen unless
    // QT_QPA_PLATFORM says otherwise).
    static QApplication& Application();

    // Delivers Qt events and posted messages until none is left. Time does not move.
    void PumpUntilIdle();
    // Moves the virtual clock on, firing every timer due on the way in order of its due time, with
    // the posted messages of each step delivered before the next timer.
    void AdvanceBy(uint64_t milliseconds);
    // Runs the nested loop of a modal window (RunModal) until every message posted before the call
    // has been delivered, as while a menu, a box or a dialog is open. For scripts (onShow, onTrack)
    // that let something arrive meanwhile. Time does not move.
    void RunNestedLoop();

    VirtualClock& Clock() { return m_clock; }
    ScriptedMessageBoxes& MessageBoxes() { return *m_messageBoxes; }
    ScriptedMenus& Menus() { return *m_menus; }
    ScriptedFileDialogs& FileDialogs() { return *m_fileDialogs; }
    ScriptedSystemInfo& System() { return *m_system; }
    ScriptedTray& Tray() { return *m_tray; }

    std::vector<PostedMessageRecord> Posted() const;
    // The posts of one message number.
    std::vector<PostedMessageRecord> Posted(UINT message) const;
    void ClearPosted();

private:
    VirtualClock m_clock;
    // Non-owning views of the services installed in the layer (it owns them while installed).
    ScriptedMessageBoxes* m_messageBoxes = nullptr;
    ScriptedMenus* m_menus = nullptr;
    ScriptedFileDialogs* m_fileDialogs = nullptr;
    ScriptedSystemInfo* m_system = nullptr;
    ScriptedTray* m_tray = nullptr;

    mutable std::mutex m_postedLock;
    std::vector<PostedMessageRecord> m_posted;
};

// A window for tests: records every message it gets and answers through an optional handler
// (nullopt falls back to DefWindowProc, so WM_CLOSE destroys it).
class RecordingWindow {
public:
    struct Received {
        UINT message = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
    };
    using Handler = std::function<std::optional<LRESULT>(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)>;

    explicit RecordingWindow(std::u16string className = u"parlavox_TestWnd", std::u16string title = {},
                             Handler handler = {}, HWND owner = nullptr);
    ~RecordingWindow();
    RecordingWindow(const RecordingWindow&) = delete;
    RecordingWindow& operator=(const RecordingWindow&) = delete;

    HWND Handle() const { return m_hwnd; }
    const std::vector<Received>& Messages() const { return *m_received; }
    std::vector<Received> Messages(UINT message) const;
    size_t Count(UINT message) const;

private:
    HWND m_hwnd = nullptr;
    std::shared_ptr<std::vector<Received>> m_received = std::make_shared<std::vector<Received>>();
};
