#pragma once

// The start and end that the panels' tests on a real X server share: the server's desktop as the
// program's, and the program's state as a logged-in agent's panels start it.

#include "E2eSupport.h"
#include "chatapp/FaqSender.h"
#include "chatapp/FollowManager.h"
#include "chatapp/HotkeyManager.h"
#include "data/ConfigManager.h"
#include "foundation/GlobalData.h"
#include "foundation/SkinArchive.h"
#include "platform/desktop/X11Desktop.h"
#include "platform/dui/ControlUI.h"
#include "platform/dui/PaintManagerUI.h"
#include "platform/win/testing/UiTestHarness.h"

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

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

// The harness delivers events without ever waiting for one, and Qt hands its requests to the X
// server only when its event loop is about to wait: a short real loop lets it.
inline void TurnEventLoop(UiTestHarness& ui) {
    ui.PumpUntilIdle();
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
    ui.PumpUntilIdle();
}

// A real click in the middle of control, a control of the X window xid, and the wait until the
// control has the focus.
inline void ClickToFocus(UiTestHarness& ui, const std::string& xid, CPaintManagerUI& pm, CControlUI* control,
                         int waitMs) {
    const RECT& at = control->GetPos();
    ASSERT_EQ(e2e::Run({"xdotool", "mousemove", "--window", xid, std::to_string((at.left + at.right) / 2),
                        std::to_string((at.top + at.bottom) / 2), "click", "1"})
                  .status,
              0);
    ASSERT_TRUE(e2e::WaitUntil(
        [&] {
            TurnEventLoop(ui);
            return pm.GetFocus() == control;
        },
        waitMs))
        << "the click did not focus the edit";
}

} // namespace x11test
