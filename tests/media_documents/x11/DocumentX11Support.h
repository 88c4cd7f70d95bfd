#pragma once

// The document and emoticon dialogs with the knowledge-base window on a real X server (started by
// run-under-x): the desktop, a real-time clock and a screen of 1280 x 1024 at 100 %.

#include "tests/media_documents/DocumentTestSupport.h"

#include "data/ConfigManager.h"
#include "platform/desktop/X11Desktop.h"
#include "platform/win/testing/UiTestHarness.h"

#include <cstdlib>
#include <memory>

namespace doctest {

class DocumentX11Test : public DocumentServiceTest {
protected:
    static constexpr int kWait = 15000;

    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        ASSERT_TRUE(display && *display) << "run through tests/e2e/run-under-x";
        DocumentServiceTest::SetUp();
        desktop = X11Desktop::Open(display);
        ASSERT_TRUE(desktop);
        ASSERT_TRUE(desktop->WaitForWindowManager(kWait));
        SetDesktop(desktop);
        // The chat app, the transfers and the sends run in real time.
        Ui().Clock().Uninstall();
        Ui().System().SetScreen({{0, 0, 1280, 1024}, {0, 0, 1280, 1024}, 96});
        GlobalData& data = GlobalData::GetInstance();
        data.adaptDpi = false;
        data.awaitingSync = false;
        data.panelWidth = 360;
        SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
        setting.winMode = 1;
        setting.showFloat = false;
        setting.firstRunAtStart = false;
    }
    void TearDown() override {
        GlobalData::GetInstance().adaptDpi = true;
        SetDesktop(nullptr);
        desktop.reset();
        DocumentServiceTest::TearDown();
    }

    std::shared_ptr<X11Desktop> desktop;
};

} // namespace doctest
