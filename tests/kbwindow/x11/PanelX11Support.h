#pragma once

// The start and end that the panels' tests on a real X server share: the server's desktop as the
// program's, and the program's state as a logged-in agent's panels start it.

#include "chatapp/FaqSender.h"
#include "chatapp/FollowManager.h"
#include "chatapp/HotkeyManager.h"
#include "data/ConfigManager.h"
#include "foundation/GlobalData.h"
#include "foundation/SkinArchive.h"
#include "platform/desktop/X11Desktop.h"
#include "platform/dui/PaintManagerUI.h"
#include "platform/win/testing/UiTestHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace x11test {

// The desktop of the test's X server, made the program's; real time (the chat app and the sends
// run in it), one 1280×1024 screen, the skin, fresh managers, a logged-in agent whose main window
// is mainWnd. Null, with a failure, without an X server or window manager.
inline std::shared_ptr<X11Desktop> StartPanelDesktop(UiTestHarness& ui, HWND mainWnd, int waitMs) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        ADD_FAILURE() << "run through tests/e2e/run-under-x";
        return nullptr;
    }
    std::shared_ptr<X11Desktop> desktop = X11Desktop::Open(display);
    if (!desktop || !desktop->WaitForWindowManager(waitMs)) {
        ADD_FAILURE() << "no X server or window manager";
        return nullptr;
    }
    SetDesktop(desktop);
    ui.Clock().Uninstall();
    ui.System().SetScreen({{0, 0, 1280, 1024}, {0, 0, 1280, 1024}, 96});
    EXPECT_TRUE(OpenSkinArchive(u"" PARLAVOX_SKIN_ARCHIVE));
    ConfigManager::GetInstance().ResetForTest();
    FollowManager::GetInstance().ResetForTest();
    FaqSender::GetInstance().ResetForTest();
    HotkeyManager::GetInstance().ResetForTest();
    GlobalData& data = GlobalData::GetInstance();
    data.loggedIn = true;
    data.adaptDpi = false;
    data.awaitingSync = false;
    data.systemConf.mainWnd = mainWnd;
    return desktop;
}

// Undoes StartPanelDesktop once the test's windows are gone.
inline void EndPanelDesktop(std::shared_ptr<X11Desktop>& desktop) {
    FaqSender::GetInstance().ResetForTest();
    FollowManager::GetInstance().ResetForTest();
    ConfigManager::GetInstance().ResetForTest();
    GlobalData& data = GlobalData::GetInstance();
    data.faqConf.Clear();
    data.loggedIn = false;
    data.adaptDpi = true;
    data.followState = -1;
    data.lastForegroundWindow = nullptr;
    data.systemConf.mainWnd = nullptr;
    CPaintManagerUI::ClearResourceZip();
    SetDesktop(nullptr);
    desktop.reset();
}

} // namespace x11test
