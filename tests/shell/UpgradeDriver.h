#pragma once

#include "platform/dui/ButtonUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/win/Window.h"
#include "platform/win/testing/UiTestHarness.h"
#include "shell/UpgradeWnd.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace logintest {

// What the upgrade window showed when it was first seen.
struct UpgradeSeen {
    std::u16string version;
    std::u16string message;
    bool download = false;
    bool install = false;
    bool cancel = false;
    bool close = false;
    int exitFlag = 0;
};

inline bool ControlVisible(CUpgradeWnd& wnd, std::u16string_view name) {
    const CControlUI* control = wnd.GetPaintManager().FindControl(name);
    return control && control->IsVisible();
}

inline void ClickControl(CUpgradeWnd& wnd, std::u16string_view name) {
    wnd.GetPaintManager().SendNotify(wnd.GetPaintManager().FindControl(name), DUI_MSGTYPE_CLICK);
}

// Drives the upgrade window while a modal loop runs it: on every tick of its timer the step runs
// on the open window until it answers true. The first sight of the window is kept.
class UpgradeDriver {
public:
    using Step = std::function<bool(CUpgradeWnd& wnd)>;

    explicit UpgradeDriver(Step step) {
        auto seen = m_seen;
        auto shared = std::make_shared<Step>(std::move(step));
        m_window = std::make_unique<RecordingWindow>(
            u"parlavox_TestUpgradeDriver", std::u16string(),
            [seen, shared](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
                if (message != WM_TIMER) {
                    return std::nullopt;
                }
                auto* wnd = dynamic_cast<CUpgradeWnd*>(WindowImplBase::FromHandle(FindWindow(u"parlavox_UpgradeWnd")));
                if (!wnd || !::IsWindow(wnd->GetHWND())) {
                    return std::nullopt;
                }
                if (seen->empty()) {
                    CPaintManagerUI& pm = wnd->GetPaintManager();
                    seen->push_back({pm.FindControl(u"new_ver")->GetText(), pm.FindControl(u"new_ver_msg")->GetText(),
                                     ControlVisible(*wnd, u"downloadbtn"), ControlVisible(*wnd, u"installbtn"),
                                     ControlVisible(*wnd, u"cancelbtn"), ControlVisible(*wnd, u"closebtn"),
                                     wnd->GetExitFlag()});
                }
                if ((*shared)(*wnd)) {
                    KillTimer(hwnd, 1);
                }
                return std::nullopt;
            });
        SetTimer(m_window->Handle(), 1, 10);
    }

    // Empty when no upgrade window was seen.
    std::optional<UpgradeSeen> Seen() const {
        return m_seen->empty() ? std::nullopt : std::optional<UpgradeSeen>(m_seen->front());
    }

private:
    std::shared_ptr<std::vector<UpgradeSeen>> m_seen = std::make_shared<std::vector<UpgradeSeen>>();
    std::unique_ptr<RecordingWindow> m_window;
};

} // namespace logintest
