#include "kbwindow/GlobalSearchWnd.h"

#include "chatapp/ChatAppMessages.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "kbwindow/PanelMessages.h"
#include "platform/dui/LabelUI.h"
#include "platform/win/Window.h"

void CGlobalSearchWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    if (auto* title = m_pm.FindControl<CLabelUI>(u"title")) {
        title->SetText(kTitleGlobalSearch);
    }
}

void CGlobalSearchWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == u"closebtn") {
        HideGlobalSearch();
        return;
    }
    CustomWindowImplBase::Notify(msg);
}

LRESULT CGlobalSearchWnd::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = TRUE;
    if (const HWND main = GlobalData::GetInstance().systemConf.mainWnd) {
        ::PostMessage(main, WM_EXIT_APP, 0, 0);
    }
    return 0;
}

LRESULT CGlobalSearchWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    switch (uMsg) {
    case WM_SHOW_GLOBAL_SEARCH:
        bHandled = TRUE;
        if (wParam == 1) {
            ShowGlobalSearch();
        } else {
            HideGlobalSearch();
        }
        return 0;
    case WM_GLOBAL_SEARCH_SCOPE_CHANGED:
    case WM_SEARCH_HOTKEY_CHANGED:
    case WM_FOCUS_GLOBAL_SEARCH:
        bHandled = TRUE;
        return 0;
    default:
        break;
    }
    return CustomWindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

void CGlobalSearchWnd::ShowGlobalSearch() {
    CenterWindow();
    SetForegroundWindow(m_hWnd);
}

void CGlobalSearchWnd::HideGlobalSearch() {
    if (::IsWindowVisible(m_hWnd)) {
        ::ShowWindow(m_hWnd, SW_HIDE);
    }
}
