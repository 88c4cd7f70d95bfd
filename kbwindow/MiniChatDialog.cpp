#include "kbwindow/MiniChatDialog.h"

#include "chatapp/ChatAppMessages.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "kbwindow/PanelMessages.h"
#include "platform/win/Window.h"

LRESULT CMiniChatDialog::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    // Closing the search box asks the program to end; the main window decides.
    bHandled = TRUE;
    if (const HWND main = GlobalData::GetInstance().systemConf.mainWnd) {
        ::PostMessage(main, WM_EXIT_APP, 0, 0);
    }
    return 0;
}

LRESULT CMiniChatDialog::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (uMsg == WM_FOCUS_SEARCH_BOX || uMsg == WM_REDOCK) {
        bHandled = TRUE;
        Logger::GetInstance().Info("(Mini Wnd) RECV MSG : " + std::to_string(uMsg));
        return 0;
    }
    return CustomWindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

void CMiniChatDialog::ShowMiniSearch(HWND /*hwnd*/, HWND /*topHwnd*/, bool /*isWeWork*/) {
    // Nothing to search with yet: the box stays hidden.
}

void CMiniChatDialog::HideMiniSearch() {
    if (::IsWindowVisible(m_hWnd)) {
        ::ShowWindow(m_hWnd, SW_HIDE);
    }
}

void CMiniChatDialog::SwapBars(HWND /*foreground*/) {}
