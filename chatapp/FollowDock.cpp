/*
 * Places the knowledge-base window in both modes and keeps its top-row buttons in step with the
 * system setting. ShowFollow asks ComputeFollowRect for a rectangle beside the chat window and
 * adds the search box height when that box is visible. It then picks the z-order from whether this
 * process or the chat window was in front; HideFollow hides the window without moving it. The
 * click handlers change winMode, topmost and followState in the shared setting and GlobalData,
 * then call UpdateFollowButtons, which reads those settings back, so each setting must change
 * before that refresh. Redock reuses ShowFollow with FollowManager's current entry.
 */
#include "chatapp/FollowDock.h"

#include "chatapp/FollowManager.h"
#include "chatapp/InputSimulation.h"
#include "data/ConfigManager.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/SystemUtils.h"
#include "foundation/TextUtils.h"
#include "platform/desktop/Input.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/PaintManagerUI.h"
#include "platform/win/SystemInfo.h"
#include "platform/win/Window.h"

namespace {

// Right edge used for the overlap test only (the panel itself is the panel width wide).
constexpr int kOverlapWidth = 350;
// How far the dock may reach into the chat window's rectangle before ShowFollow counts the two as
// overlapping; unlike the other sizes it is compared without DPI scaling.
constexpr int kOverlapSlack = 50;
// Height of the standby window before DPI scaling, used only on its first placement.
constexpr int kStandbyHeight = 600;

// Converts a design-size pixel value to the current DPI through GlobalData.
int Scale(int value) {
    return GlobalData::GetInstance().ScaleToDpi(value);
}

struct ButtonLook {
    const char16_t* normal;
    const char16_t* hot;
    const char16_t* pushed;
    const char16_t* tip;
};

// A missing control is skipped; the focused image reuses the hot one, so a focused button looks
// hovered.
void Apply(CButtonUI* button, const ButtonLook& look) {
    if (!button) {
        return;
    }
    button->SetNormalImage(look.normal);
    button->SetHotImage(look.hot);
    button->SetFocusedImage(look.hot);
    button->SetPushedImage(look.pushed);
    button->SetToolTip(look.tip);
}

} // namespace

// The row width is read once, with every button present, so UpdateFollowButtons always narrows
// from the full width and never shrinks the row twice.
FollowDock::FollowDock(HWND window, CPaintManagerUI* pm) : m_hwnd(window), m_pm(pm) {
    if (m_pm) {
        if (CControlUI* row = m_pm->FindControl(u"top_menu_layout")) {
            m_rowWidth = row->GetFixedWidth();
        }
    }
}

// The three faqOffset values of the current entry's profile shift the rectangle: [0] horizontally
// away from the chat window, [1] the top, [2] the bottom, all DPI-scaled; with no current profile
// all are zero. Example, attached right at unit scale, chat {100,50,900,700}, offsets {10,5,-20}:
// left 910, top 55, right 1260, bottom 680.
RECT FollowDock::ComputeFollowRect(const RECT& chat) const {
    const FollowEntry* current = FollowManager::GetInstance().currentEntry;
    int dx = 0;
    int topOffset = 0;
    int bottomOffset = 0;
    if (current && current->app) {
        dx = Scale(current->app->faqOffset[0]);
        topOffset = Scale(current->app->faqOffset[1]);
        bottomOffset = Scale(current->app->faqOffset[2]);
    }
    RECT out{};
    if (!ConfigManager::GetInstance().GetSystemSetting().FaqAttachLeft) {
        out.left = chat.right + dx;
    } else {
        RECT own{};
        GetWindowRect(m_hwnd, &own);
        // Attached left, the window's present width is subtracted so its right edge lands dx
        // pixels left of the chat window.
        out.left = chat.left - RectWidth(own) - dx;
    }
    out.top = chat.top + topOffset;
    out.right = out.left + Scale(kOverlapWidth);
    out.bottom = chat.bottom + bottomOffset;
    return out;
}

void FollowDock::ShowFollow(HWND hwnd, HWND topHwnd) {
    const SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
    // With SorbRight off the panel never docks; it is hidden instead.
    if (!setting.SorbRight) {
        HideFollow();
        return;
    }
    Logger::GetInstance().Info("show...faq (follow)");
    GlobalData& data = GlobalData::GetInstance();
    FollowManager& follow = FollowManager::GetInstance();
    RECT before{};
    GetWindowRect(m_hwnd, &before);
    const int width = Scale(data.panelWidth);
    RECT chat{};
    // The rectangle of topHwnd, when set, is the one docked to; otherwise that of hwnd itself.
    GetWindowRect(topHwnd ? topHwnd : hwnd, &chat);
    const RECT dock = ComputeFollowRect(chat);
    int height = RectHeight(dock);
    // Height is the dock height plus the visible search box, plus, when hwnd is the current
    // entry's window, its miniOffset[0] gap minus its faqOffset[2]; these two offsets are not
    // DPI-scaled here.
    if (m_searchBox && IsWindowVisible(m_searchBox->GetHWND())) {
        RECT box{};
        GetWindowRect(m_searchBox->GetHWND(), &box);
        height += RectHeight(box);
        if (follow.currentEntry && follow.currentEntry->hwnd == hwnd) {
            height += follow.GetSearchBoxGap() - follow.GetKbBottomOffset();
        }
    }
    const bool chatTopMost = IsTopMostWindow(hwnd) != FALSE;
    bool overlap = false;
    // When a window of this process was last in front, one HWND_TOP placement suffices and overlap
    // stays false.
    if (IsOwnProcessWindow(data.lastForegroundWindow)) {
        SetWindowPos(m_hwnd, HWND_TOP, dock.left, dock.top, width, height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    } else {
        // A topmost chat window always counts as overlapping. Example, attached right: chat.right
        // 1000 and dock.left 920 give 970 < 1000, so overlap.
        if (chatTopMost) {
            overlap = true;
        } else if (!setting.FaqAttachLeft) {
            overlap = dock.left + kOverlapSlack < chat.right;
        } else {
            overlap = chat.left + kOverlapSlack < dock.right;
        }
        // Move and resize are separate calls, the second also making the window topmost; if either
        // fails, one combined call retries, using HWND_TOP when the window already has
        // WS_EX_TOPMOST and HWND_TOPMOST when not.
        const bool moved = SetWindowPos(m_hwnd, nullptr, dock.left, dock.top, 0, 0,
                                        SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW | SWP_NOACTIVATE) != FALSE;
        const bool sized = SetWindowPos(m_hwnd, HWND_TOPMOST, 0, 0, width, height,
                                        SWP_NOMOVE | SWP_SHOWWINDOW | SWP_NOACTIVATE) != FALSE;
        if (!moved || !sized) {
            const bool topMost = (GetWindowLong(m_hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
            SetWindowPos(m_hwnd, topMost ? HWND_TOP : HWND_TOPMOST, dock.left, dock.top, width, height,
                         SWP_SHOWWINDOW | SWP_NOACTIVATE);
        }
        if (!chatTopMost) {
            // Just above the chat window, not above everything.
            SetWindowPos(m_hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
    }
    RECT after{};
    GetWindowRect(m_hwnd, &after);
    // A last HWND_TOP raise when the dock overlaps the chat window or the window's rectangle
    // changed; an unchanged, non-overlapping window keeps its z-order.
    if (overlap || !(after == before)) {
        SetWindowPos(m_hwnd, HWND_TOP, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
    }
}

void FollowDock::HideFollow() {
    // An already hidden window returns at once, so repeated hides log nothing.
    if (!IsWindowVisible(m_hwnd)) {
        return;
    }
    Logger::GetInstance().Info("hide...faq (follow)");
    // Hidden in place: position, size and z-order are kept for the next show.
    SetWindowPos(m_hwnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    const HWND last = GlobalData::GetInstance().lastForegroundWindow;
    // Logs the window last in front, unless none is recorded or it is this window itself.
    if (last && last != m_hwnd) {
        RECT rect{};
        GetWindowRect(last, &rect);
        Logger::GetInstance().InfoW(
            u"pvx show -> hide, for wnd=" + AsciiToUtf16(HandleText(last)) + u", class=" + GetClassNameOfWindow(last) +
            u", title=" + GetWindowTextString(last) + u", rect=[" + AsciiToUtf16(std::to_string(rect.left)) + u"," +
            AsciiToUtf16(std::to_string(rect.top)) + u"," + AsciiToUtf16(std::to_string(rect.right)) + u"," +
            AsciiToUtf16(std::to_string(rect.bottom)) + u"]");
    }
}

void FollowDock::UpdateFollowButtons() {
    if (!m_pm) {
        return;
    }
    const SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
    // The follow button shows its "on" images when IsTopmostMode holds and the "off" images
    // otherwise; the pin button appears only when IsDockMode holds, with images chosen by
    // setting.topmost.
    const bool followMode = setting.IsTopmostMode();
    Apply(m_pm->FindControl<CButtonUI>(u"follow_btn"),
          followMode ? ButtonLook{u"file='image/magic.png'", u"file='image/magic_hot.png'",
                                  u"file='image/magic_pushed.png'", u"取消吸附"}
                     : ButtonLook{u"file='image/magic_off.png'", u"file='image/magic_off_hot.png'",
                                  u"file='image/magic_off_pushed.png'", u"吸附"});
    CButtonUI* pin = m_pm->FindControl<CButtonUI>(u"hover_btn");
    const bool pinShown = setting.IsDockMode();
    if (pin) {
        pin->SetVisible(pinShown);
        if (pinShown) {
            Apply(pin, setting.topmost
                           ? ButtonLook{u"file='image/pin_selected.png'", u"file='image/pin_selected_hot.png'",
                                        u"file='image/pin_selected_pushed.png'", u"取消置顶"}
                           : ButtonLook{u"file='image/pin.png'", u"file='image/pin_hot.png'",
                                        u"file='image/pin_pushed.png'", u"置顶"});
        }
    }
    // Hiding the pin narrows the row by the pin's fixed width, passed through ScaleFromDpi before
    // it is set. Example: a full width of 120 and a 24-wide pin give 96. With no measured width
    // (0) the row is left alone.
    CControlUI* row = m_pm->FindControl(u"top_menu_layout");
    if (row && m_rowWidth > 0) {
        const int pinWidth = pin ? pin->GetFixedWidth() : 0;
        row->SetFixedWidth(GlobalData::GetInstance().ScaleFromDpi(pinShown ? m_rowWidth : m_rowWidth - pinWidth));
    }
}

void FollowDock::HideSearchBox() {
    if (m_searchBox) {
        m_searchBox->HideMiniSearch();
    }
}

void FollowDock::OnFollowButtonClick() {
    SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
    // followState goes back to 0 and the tool-window style is added before the mode switch.
    GlobalData::GetInstance().followState = 0;
    setting.firstRunAtStart = false;
    SetWindowLong(m_hwnd, GWL_EXSTYLE, GetWindowLong(m_hwnd, GWL_EXSTYLE) | WS_EX_TOOLWINDOW);
    // Outside dock mode the click makes the window topmost, sets winMode 2 and hides the search
    // box; in dock mode it lowers the window to HWND_TOP, hides it and sets winMode 1.
    if (!setting.IsDockMode()) {
        Logger::GetInstance().Info("swich follow to standby");
        setting.topmost = true;
        setting.winMode = 2;
        SetWindowPos(m_hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
        HideSearchBox();
    } else {
        SetWindowPos(m_hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        Logger::GetInstance().Info("switch standby to follow");
        ShowWindow(m_hwnd, SW_HIDE);
        setting.winMode = 1;
    }
    UpdateFollowButtons();
}

void FollowDock::OnPinButtonClick() {
    SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
    setting.firstRunAtStart = false;
    SetWindowLong(m_hwnd, GWL_EXSTYLE, GetWindowLong(m_hwnd, GWL_EXSTYLE) | WS_EX_TOOLWINDOW);
    // The toggle reads the window's real WS_EX_TOPMOST bit, not setting.topmost, then stores the
    // new state in the setting, so both agree after each click.
    const bool topMost = (GetWindowLong(m_hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    SetWindowPos(m_hwnd, topMost ? HWND_NOTOPMOST : HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    setting.topmost = !topMost;
    UpdateFollowButtons();
}

void FollowDock::OnTipClick() {
    if (m_pm) {
        if (CControlUI* tip = m_pm->FindControl(u"tip_hover")) {
            tip->SetVisible(false);
        }
    }
}

void FollowDock::SwitchToStandby() {
    SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
    setting.showFloat = false;
    setting.winMode = 2;
    UpdateFollowButtons();
    // Only the first switch sizes and places the window: at the right screen edge, vertically
    // centred. Example: a 1920x1080 screen, width 300 and height 600 give x 1620, y 240. A screen
    // too small for either (x or y at most 0) puts it at 0,0. Later switches only show it topmost
    // where it is.
    if (!m_standbyPlaced) {
        m_standbyPlaced = true;
        const GlobalData& data = GlobalData::GetInstance();
        const int width = Scale(data.panelWidth);
        const int height = Scale(kStandbyHeight);
        int x = GetSystemMetrics(SM_CXSCREEN) - width;
        int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
        if (x <= 0 || y <= 0) {
            x = 0;
            y = 0;
        }
        SetWindowPos(m_hwnd, HWND_TOPMOST, x, y, width, height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    } else {
        SetWindowPos(m_hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
    }
    // The window is shown topmost first so it comes forward, then dropped to non-topmost unless
    // the pin setting keeps it on top.
    if (!setting.topmost) {
        SetWindowPos(m_hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

void FollowDock::SwitchToFollow() {
    SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
    setting.showFloat = false;
    setting.winMode = 2;
    // A notify on the real follow button runs the window's click handling as a press would;
    // without a paint manager or the button, OnFollowButtonClick runs directly.
    CControlUI* button = m_pm ? m_pm->FindControl(u"follow_btn") : nullptr;
    if (button) {
        m_pm->SendNotify(button, DUI_MSGTYPE_CLICK);
    } else {
        OnFollowButtonClick();
    }
}

void FollowDock::Redock() {
    const SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
    const FollowEntry* current = FollowManager::GetInstance().currentEntry;
    // Redocks only in topmost mode, with SorbRight on, while the window is visible and a chat
    // window is followed.
    if (setting.IsTopmostMode() && setting.SorbRight && IsWindowVisible(m_hwnd) && current) {
        ShowFollow(current->hwnd, current->topHwnd);
    }
}
