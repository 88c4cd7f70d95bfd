#pragma once

// What the X11 tests of the bulk windows share: the fixture of a real X server (Xvfb with openbox,
// started by run-under-x; Qt on xcb) over the editor tests' account and stand-in, finding a window
// by its title and clicking a control of it with xdotool, the UI harness pumped while waiting.

#include "E2eSupport.h"
#include "EditorTestSupport.h"

#include "foundation/TextUtils.h"
#include "kbwindow/FaqListItemUI.h"
#include "kbwindow/FaqSortWnd.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/PaintManagerUI.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace x11clicks {

constexpr int kWait = 20000;

// Waits (pumping) until done() or kWait milliseconds have gone.
inline bool Until(const std::function<void()>& pump, const std::function<bool()>& done) {
    return e2e::WaitUntil(
        [&] {
            pump();
            return done();
        },
        kWait);
}

// The X window id of the visible window with exactly this title; empty when none appeared.
inline std::string XWindowNamed(const std::function<void()>& pump, const std::string& title) {
    std::string id;
    Until(pump, [&] {
        const e2e::RunResult found = e2e::Run({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, 2000);
        id = found.out.substr(0, found.out.find('\n'));
        return !id.empty();
    });
    return id;
}

// A click of xdotool in the middle of the control of that window.
inline void ClickOn(const std::function<void()>& pump, const std::string& xwindow, CPaintManagerUI& pm,
                    std::u16string_view name) {
    pm.UpdateLayout();
    CControlUI* control = pm.FindControl(name);
    ASSERT_NE(control, nullptr) << Utf16ToUtf8(name);
    const RECT& rc = control->GetPos();
    ASSERT_EQ(e2e::Run({"xdotool", "mousemove", "--window", xwindow, std::to_string((rc.left + rc.right) / 2),
                        std::to_string((rc.top + rc.bottom) / 2), "click", "1"})
                  .status,
              0);
    e2e::WaitUntil(
        [&] {
            pump();
            return false;
        },
        150);
}

class BulkX11Test : public editortest::EditorTest {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        ASSERT_TRUE(display && *display) << "run through tests/e2e/run-under-x";
        EditorTest::SetUp();
        // The X server delivers the pointer in real time.
        Ui().Clock().Uninstall();
        GlobalData& data = GlobalData::GetInstance();
        data.adaptDpi = false;
        data.dpiScale = 100;
        data.periodicSyncRunning = false;
        data.importRunning = false;
        ConfigManager::GetInstance().GetSystemSetting().cateMode = 1;
        ConfigManager::GetInstance().GetSystemSetting().firstRunAtStart = false;
    }
    void TearDown() override {
        GlobalData& data = GlobalData::GetInstance();
        data.adaptDpi = true;
        data.periodicSyncRunning = false;
        EditorTest::TearDown();
    }

    void Pump() { Ui().PumpUntilIdle(); }
    bool Until(const std::function<bool()>& done) { return x11clicks::Until([this] { Pump(); }, done); }
    std::string XWindowNamed(const std::string& title) { return x11clicks::XWindowNamed([this] { Pump(); }, title); }
    void ClickOn(const std::string& xwindow, CPaintManagerUI& pm, std::u16string_view name) {
        x11clicks::ClickOn([this] { Pump(); }, xwindow, pm, name);
    }

    // The questions the knowledge-base window lists for a private category.
    static std::vector<std::u16string> ShownQuestions(CFaqSortWnd* kb, int categoryId) {
        kb->ShowCategoryReplies(kb->GetList(2), categoryId);
        std::vector<std::u16string> rows;
        CListUI* list = kb->GetList(2);
        for (int i = 0; i < list->GetCount(); ++i) {
            if (auto* row = dynamic_cast<CFaqListItemUI*>(list->GetItemAt(i)); row && !row->IsCategoryRow()) {
                rows.push_back(row->Data().question);
            }
        }
        return rows;
    }
};

} // namespace x11clicks
