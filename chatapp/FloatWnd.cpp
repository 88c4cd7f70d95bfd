/*
 * Implements the floating button that stands in for the knowledge-base window. InitWindow keeps it
 * off the taskbar as a tool window and routes the "floatbtn" control's events to OnButtonEvent.
 * ShowFloat stores the double-click mode that OnButtonEvent later acts on. A drag moves the window
 * by the cursor offset recorded at button-down. A double click hands control back to the m_faqWnd
 * panel and hides the button.
 */
#include "chatapp/FloatWnd.h"

#include "chatapp/ChatAppMessages.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/UiTexts.h"
#include "platform/dui/ButtonUI.h"
#include "platform/win/SystemInfo.h"
#include "platform/win/Window.h"

namespace {

// Every position and size in this file goes through this conversion, so the button keeps its look
// at any DPI.
int Scale(int value) {
    return GlobalData::GetInstance().ScaleToDpi(value);
}

} // namespace

std::u16string CFloatWnd::GetWindowClassName() const {
    return WindowClassNameOf(u"CFloatWnd");
}

std::u16string CFloatWnd::GetSkinFile() {
    return SkinFileOf(u"CFloatWnd");
}

void CFloatWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    SetWindowLong(m_hWnd, GWL_EXSTYLE, GetWindowLong(m_hWnd, GWL_EXSTYLE) | WS_EX_TOOLWINDOW);
    if (CControlUI* button = m_pm.FindControl(u"floatbtn")) {
        button->OnEvent += [this](TEventUI& event) { return OnButtonEvent(event); };
    }
}

LRESULT CFloatWnd::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    // The button is the program's only window in float mode: closing it ends the program.
    bHandled = TRUE;
    // The exit is posted rather than sent, so it runs after this handler has returned.
    if (const HWND main = GlobalData::GetInstance().systemConf.mainWnd) {
        ::PostMessage(main, WM_EXIT_APP, 0, 0);
    }
    return 0;
}

void CFloatWnd::ShowFloat(int mode) {
    m_mode = mode;
    if (CControlUI* button = m_pm.FindControl(u"floatbtn")) {
        // Any other mode leaves the previous tooltip in place.
        if (mode == 1) {
            button->SetToolTip(u"双击后自动吸附");
        } else if (mode == 2) {
            button->SetToolTip(u"双击后置顶显示");
        }
    }
    // Only the first show places the button near the top-right corner. On a 1920-pixel-wide screen
    // at 100% scale it lands at left 1738 (1920 - 182), top 134, size 120x40. Later shows only
    // raise it, keeping where the agent dragged it.
    if (m_firstShow) {
        m_firstShow = false;
        SetWindowPos(m_hWnd, HWND_TOPMOST, GetSystemMetrics(SM_CXSCREEN) - Scale(182), Scale(134), Scale(kWidth),
                     Scale(kHeight), SWP_SHOWWINDOW | SWP_NOACTIVATE);
    } else {
        SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
    }
}

void CFloatWnd::HideFloat() {
    if (IsWindowVisible(m_hWnd)) {
        ::ShowWindow(m_hWnd, SW_HIDE);
    }
}

bool CFloatWnd::OnButtonEvent(TEventUI& event) {
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN: {
        POINT cursor{};
        GetCursorPos(&cursor);
        RECT rect{};
        GetWindowRect(m_hWnd, &rect);
        // The grab point inside the window is kept so it stays under the cursor. If the button is
        // grabbed at (30,10), a cursor at (500,300) moves the window's corner to (470,290).
        m_offsetX = cursor.x - rect.left;
        m_offsetY = cursor.y - rect.top;
        m_dragging = true;
        break;
    }
    case UIEVENT_MOUSEMOVE:
        if (m_dragging) {
            POINT cursor{};
            GetCursorPos(&cursor);
            SetWindowPos(m_hWnd, HWND_TOPMOST, cursor.x - m_offsetX, cursor.y - m_offsetY, Scale(kWidth),
                         Scale(kHeight), SWP_SHOWWINDOW | SWP_NOACTIVATE);
        }
        break;
    case UIEVENT_BUTTONUP:
        m_dragging = false;
        break;
    // A double click also ends the drag that its own button-down started.
    case UIEVENT_DBLCLICK:
        m_dragging = false;
        if (m_mode == 1) {
            GlobalData::GetInstance().followState = 0;
            if (m_faqWnd) {
                m_faqWnd->SwitchToFollow();
            }
            HideFloat();
        } else if (m_mode == 2) {
            if (m_faqWnd) {
                m_faqWnd->SwitchToStandby();
            }
            HideFloat();
        }
        break;
    default:
        break;
    }
    return true;
}
