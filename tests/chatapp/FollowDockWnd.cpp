/*
 * Hosts a FollowDock in a skinned window, so the follow tests can dock, hide and switch a panel
 * without the knowledge base. InitWindow builds the dock after the base class's InitWindow and
 * hands it any search box already stored by SetSearchBox, so those two calls may come in either
 * order. Clicks on the follow, pin and tip controls and the WM_REDOCK message go to the dock. Each
 * IFollowPanel call is forwarded to the dock and does nothing before InitWindow has run.
 */
#include "FollowDockWnd.h"

#include "chatapp/ChatAppMessages.h"
#include "foundation/Logger.h"
#include "foundation/UiTexts.h"
#include "platform/dui/ButtonUI.h"

std::u16string CFollowDockWnd::GetWindowClassName() const {
    return WindowClassNameOf(u"CFollowDockWnd");
}

std::u16string CFollowDockWnd::GetSkinFile() {
    return SkinFileOf(u"CFollowDockWnd");
}

void CFollowDockWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    m_dock = std::make_unique<FollowDock>(m_hWnd, &m_pm);
    m_dock->SetSearchBox(m_searchBox);
    m_dock->UpdateFollowButtons();
}

void CFollowDockWnd::Notify(TNotifyUI& msg) {
    // Only clicks are routed, and only once the dock exists; every other notification, including
    // clicks on other controls, falls through to the base class.
    if (msg.sType == DUI_MSGTYPE_CLICK && m_dock && msg.pSender) {
        const std::u16string& name = msg.pSender->GetName();
        if (name == u"follow_btn") {
            m_dock->OnFollowButtonClick();
            return;
        }
        if (name == u"hover_btn") {
            m_dock->OnPinButtonClick();
            return;
        }
        if (name == u"tip_hover") {
            m_dock->OnTipClick();
            return;
        }
    }
    CustomWindowImplBase::Notify(msg);
}

LRESULT CFollowDockWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // WM_REDOCK is marked handled and answered with 0 even before the dock exists, so the base
    // class never sees it.
    if (uMsg == WM_REDOCK) {
        bHandled = TRUE;
        Logger::GetInstance().Info("(Dock Wnd) RECV MSG : WM_REDOCK");
        if (m_dock) {
            m_dock->Redock();
        }
        return 0;
    }
    return CustomWindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

void CFollowDockWnd::ShowFollow(HWND hwnd, HWND topHwnd) {
    if (m_dock) {
        m_dock->ShowFollow(hwnd, topHwnd);
    }
}

void CFollowDockWnd::HideFollow() {
    if (m_dock) {
        m_dock->HideFollow();
    }
}

void CFollowDockWnd::SwitchToStandby() {
    if (m_dock) {
        m_dock->SwitchToStandby();
    }
}

void CFollowDockWnd::SwitchToFollow() {
    if (m_dock) {
        m_dock->SwitchToFollow();
    }
}

void CFollowDockWnd::ClickFollowButton() {
    // The click goes through the paint manager, so it takes the same Notify path as a real click;
    // nothing happens if the skin has no follow_btn.
    if (CControlUI* button = m_pm.FindControl(u"follow_btn")) {
        m_pm.SendNotify(button, DUI_MSGTYPE_CLICK);
    }
}

void CFollowDockWnd::SetSearchBox(ISearchBoxPanel* searchBox) {
    // Stored so that InitWindow can pass it on to a dock that is created later.
    m_searchBox = searchBox;
    if (m_dock) {
        m_dock->SetSearchBox(searchBox);
    }
}
