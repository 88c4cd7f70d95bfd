#pragma once

#include "kbwindow/FaqSortServices.h"
#include "platform/win/WinTypes.h"

#include <functional>

// The steps of the program start that windows built later provide. Each default below stands in
// until its window exists, so the start already runs from the lock to its end; the windows replace
// the bodies in StartSeams.cpp. Tests replace single steps through StartSeams.

// When no agent id is set: the upgrade check and, for a newer version, the upgrade window. True
// ends the start (the agent started the installer, or the update is forced).
bool RunUpgradeCheck();
// The first-sync window, modal; it brings the account database up to date.
SyncWindowOutcome RunFirstSyncWindow();
// The hidden main window with its tray icon; its InitWindow starts the timers. Its handle (also
// stored in SystemConf), or null while there is none: the start then ends after the login.
HWND CreateMainWindow();
// The search box, the knowledge-base window, the floating button and the global search window,
// in this order, linked to the main window and to each other.
void CreatePanels();
// With the windows made and the agent logged in: panels hidden, the floating button or standby,
// the image download thread, the global hotkeys, the follow settings, and the first-run guide.
void PrepareWindowsAfterStart();
// The message loop until the main window is destroyed.
int RunMainMessageLoop();
// After the loop: the panels' objects are released.
void TearDownWindows();

struct StartSeams {
    std::function<bool()> checkUpgrade = &RunUpgradeCheck;
    std::function<SyncWindowOutcome()> firstSync = &RunFirstSyncWindow;
    std::function<HWND()> createMainWindow = &CreateMainWindow;
    std::function<void()> createPanels = &CreatePanels;
    std::function<void()> afterWindows = &PrepareWindowsAfterStart;
    std::function<int()> messageLoop = &RunMainMessageLoop;
    std::function<void()> teardown = &TearDownWindows;
};
