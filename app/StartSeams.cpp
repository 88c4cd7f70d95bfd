#include "app/StartSeams.h"

#include "foundation/Logger.h"
#include "platform/win/Window.h"

bool RunUpgradeCheck() {
    return false;
}

void RunFirstSyncWindow() {
    Logger::GetInstance().Info("first sync: no first-sync window in this build");
}

HWND CreateMainWindow() {
    return nullptr;
}

void CreatePanels() {}

void PrepareWindowsAfterStart() {}

int RunMainMessageLoop() {
    return RunMessageLoop();
}

void TearDownWindows() {}
