/*
 * Decides on each check whether the knowledge-base panel and the mini search box follow the chat
 * window in front. UpdateFollowState sorts the foreground window into GlobalData::followState: 0
 * hides the panels, 1 docks them and 2 leaves them as they are. Along the way it finds or creates
 * the window's FollowEntry in FollowManager, and ApplyFollowEntry makes that entry current.
 * OnFollowCheck compares the state before and after the update to decide whether to show,
 * reposition or hide. Panels set through SetPanels may be null, and null panels are skipped.
 */
#include "chatapp/FollowCheck.h"

#include "chatapp/FollowManager.h"
#include "chatapp/ImStrategies.h"
#include "chatapp/InputSimulation.h"
#include "data/ConfigManager.h"
#include "foundation/Constants.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/SystemUtils.h"
#include "foundation/TextUtils.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/Input.h"
#include "platform/win/Window.h"

void FollowCheck::SetPanels(IFollowPanel* faqWnd, ISearchBoxPanel* searchBox) {
    m_faqWnd = faqWnd;
    m_searchBox = searchBox;
}

// The requested state is lowered to 0 unless the current chat window is visible, not minimized and
// not maximized. So a maximized chat window never gets docked panels.
void FollowCheck::SetFollowState(int state) {
    GlobalData& data = GlobalData::GetInstance();
    const FollowEntry* current = FollowManager::GetInstance().currentEntry;
    if (current && IsWindowVisible(current->hwnd) && !IsIconic(current->hwnd) && !IsZoomed(current->hwnd)) {
        data.followState = state;
    } else {
        data.followState = 0;
    }
}

void FollowCheck::ApplyFollowEntry(FollowEntry* entry) {
    FollowManager& follow = FollowManager::GetInstance();
    ConfigManager& config = ConfigManager::GetInstance();
    const bool followMode = config.GetSystemSetting().IsTopmostMode();
    // The no-IM entry becomes only the front window, not the current or dock entry. It flags a
    // refresh, which a later change from 2 to 1 uses.
    if (entry->app == &config.GetNoIm()) {
        follow.frontWindow = entry->hwnd;
        GlobalData::GetInstance().followRefreshPending = true;
        SetFollowState(2);
        return;
    }
    // A generic chat app follows without the size check below.
    if (entry->app == &config.GetGenericIm()) {
        follow.currentEntry = entry;
        follow.frontWindow = entry->hwnd;
        if (followMode) {
            follow.dockWindow = entry->hwnd;
        }
        SetFollowState(1);
        return;
    }
    if (followMode) {
        follow.dockWindow = entry->hwnd;
    }
    follow.currentEntry = entry;
    follow.frontWindow = entry->hwnd;
    const GlobalData& data = GlobalData::GetInstance();
    RECT rect{};
    GetWindowRect(entry->hwnd, &rect);
    // A known app follows only if its config allows docking (sorb) and its window is at least
    // dockWidth by dockHeight. A window one pixel narrower than dockWidth gets state 0.
    if (entry->app->sorb && RectWidth(rect) >= data.dockWidth && RectHeight(rect) >= data.dockHeight) {
        SetFollowState(1);
    } else {
        GlobalData::GetInstance().followState = 0;
    }
}

void FollowCheck::UpdateFollowState() {
    GlobalData& data = GlobalData::GetInstance();
    const SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
    // Nothing follows while logged out or while waiting for a sync.
    if (!data.loggedIn.load() || data.awaitingSync.load()) {
        data.followState = 0;
        return;
    }
    // In topmost mode with neither bottom nor right docking enabled, nothing follows.
    if (setting.IsTopmostMode() && !setting.SorbBottom && !setting.SorbRight) {
        data.followState = 0;
        return;
    }
    const HWND front = GetForegroundWindow();
    if (!front) {
        SetFollowState(2);
        return;
    }
    data.lastForegroundWindow = front;
    // When one of the program's own windows is in front, the panel, the search box or its popup
    // keeps state 1. Any other own window gives 2, still subject to the checks in SetFollowState.
    if (IsOwnProcessWindow(front)) {
        const bool panel = (m_faqWnd && front == m_faqWnd->GetHWND()) ||
                           (m_searchBox && (front == m_searchBox->GetHWND() || front == m_searchBox->GetPopupHWND()));
        SetFollowState(panel ? 1 : 2);
        return;
    }
    FollowManager& follow = FollowManager::GetInstance();
    // A foreground window is matched against the configs only the first time it is seen. The
    // result, including a no-IM match, is cached in FollowManager.
    FollowEntry* entry = follow.Find(front);
    if (!entry) {
        std::unique_ptr<FollowEntry> made = FindSupportIMForWindow(front);
        Logger& log = Logger::GetInstance();
        if (log.IsEnabled()) {
            std::u16string line = u"[hwnd] " + AsciiToUtf16(HandleText(front)) + u" [class] " +
                                  GetClassNameOfWindow(front) + u" [title] " + GetWindowTextString(front) +
                                  u" match follow config ";
            if (made->app != &ConfigManager::GetInstance().GetNoIm()) {
                line += made->app->ToString();
            }
            log.InfoW(line);
        }
        entry = follow.Insert(std::move(made));
    }
    if (entry->app->id == kAppDingTalk || entry->app->id == kAppXiaohongshuQianfan) {
        UiaTable::GetInstance().Add(entry->hwnd);
    }
    ApplyFollowEntry(entry);
}

void FollowCheck::ShowFollowWnd(bool show) {
    if (!show) {
        HideFollowWnd();
        return;
    }
    const FollowEntry* current = FollowManager::GetInstance().currentEntry;
    if (!current || !IsWindow(current->hwnd)) {
        return;
    }
    // Panels anchor to the entry's top-level handle when it has one, otherwise to the chat window
    // itself.
    const HWND top = current->topHwnd ? current->topHwnd : current->hwnd;
    if (m_searchBox) {
        m_searchBox->ShowMiniSearch(current->hwnd, top, current->app && current->app->isWeWork);
    }
    if (m_faqWnd) {
        m_faqWnd->ShowFollow(current->hwnd, top);
    }
}

void FollowCheck::HideFollowWnd() {
    if (m_faqWnd) {
        m_faqWnd->HideFollow();
    }
    if (m_searchBox) {
        m_searchBox->HideMiniSearch();
    }
}

void FollowCheck::OnFollowCheck() {
    GlobalData& data = GlobalData::GetInstance();
    SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
    const int before = data.followState;
    UpdateFollowState();
    const int now = data.followState;
    // Outside topmost mode nothing is shown or hidden here. A state of 1 only clicks the panel's
    // follow button, and only when firstRunAtStart is set.
    if (!setting.IsTopmostMode()) {
        if (setting.firstRunAtStart && now == 1 && m_faqWnd) {
            m_faqWnd->ClickFollowButton();
        }
        return;
    }
    // The bars are swapped on every check while bottom docking or the phrase bar is on.
    if (data.lastForegroundWindow && m_searchBox && (setting.SorbBottom || setting.showphrase)) {
        m_searchBox->SwapBars(data.lastForegroundWindow);
    }
    if (before != now) {
        Logger::GetInstance().Info("follow state change from " + std::to_string(before) + " to " + std::to_string(now));
    }
    FollowManager& follow = FollowManager::GetInstance();
    if (now == 1) {
        // While the state stays at 1, the panels are reshown only when the dock window's rectangle
        // changed, that is, when it moved or was resized.
        if (before == 1) {
            RECT rect{};
            GetWindowRect(follow.dockWindow, &rect);
            if (!(rect == follow.lastDockRect)) {
                follow.lastDockRect = rect;
                ShowFollowWnd(true);
            }
        } else if (before == 2) {
            // After 2, the panels are reshown only if the no-IM entry flagged a refresh. The flag
            // is cleared so this runs once.
            if (data.followRefreshPending) {
                data.followRefreshPending = false;
                const FollowEntry* current = follow.currentEntry;
                // If an own window is in front and the current chat window is not the front
                // window, the chat window is placed directly under that own window in z-order,
                // without activating it.
                if (current && current->hwnd != follow.frontWindow && IsOwnProcessWindow(data.lastForegroundWindow)) {
                    Logger::GetInstance().Info("bring window " + HandleText(current->hwnd) + " to top");
                    SetWindowPos(current->hwnd, data.lastForegroundWindow, 0, 0, 0, 0,
                                 SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
                }
                ShowFollowWnd(true);
            }
        } else {
            // After 0 the panels are always shown. A state of 2 falls through and changes nothing.
            ShowFollowWnd(true);
        }
    } else if (now == 0) {
        if (m_searchBox) {
            m_searchBox->HideMiniSearch();
        }
        if (m_faqWnd) {
            m_faqWnd->HideFollow();
        }
    }
}

// Periodically drops entries from FollowManager through EraseDeadWindows, with log lines before
// and after.
void FollowCheck::OnCleanTimer() {
    Logger::GetInstance().Info("[TIMER][clean invalid follow wnd] start");
    FollowManager::GetInstance().EraseDeadWindows();
    Logger::GetInstance().Info("[TIMER][clean invalid follow wnd] end");
}
