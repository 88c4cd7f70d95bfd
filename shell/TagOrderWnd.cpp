/*
 * Wires the popup's three scope buttons to its owner. InitWindow stores each button's scope in its
 * tag and hooks its click to OnTagClick. OnTagClick posts the position set by SetPosition together
 * with that scope, then hides the popup. Losing the focus hides it as well. Hide only hides the
 * window and never destroys it, so the same popup can be shown again.
 */
#include "shell/TagOrderWnd.h"

#include "foundation/Logger.h"
#include "kbwindow/FaqSortMessages.h"
#include "platform/dui/ButtonUI.h"
#include "platform/win/Window.h"

void CTagOrderWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    // The scopes 1 to 3 travel in the buttons' tags, so the one handler below serves all three
    // buttons.
    const std::pair<std::u16string_view, int> buttons[] = {
        {u"TopTagPublic", 1}, {u"TopTagPrivate", 2}, {u"TopTagGroup", 3}};
    for (const auto& [name, scope] : buttons) {
        auto* button = m_pm.FindControl<CButtonUI>(name);
        // A button that is missing from the skin is skipped, and the others still work.
        if (!button) {
            continue;
        }
        button->SetTag(static_cast<UINT_PTR>(scope));
        // The handler reads the scope back from the captured button's tag at click time.
        button->OnNotify += [this, button](TNotifyUI& msg) {
            if (msg.sType == DUI_MSGTYPE_CLICK) {
                OnTagClick(static_cast<int>(button->GetTag()));
            }
            return true;
        };
    }
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
}

void CTagOrderWnd::OnTagClick(int scope) {
    // Without an owner the choice is dropped, but the popup still hides.
    if (m_owner) {
        ::PostMessage(m_owner, WM_SET_TAG_ORDER, static_cast<WPARAM>(m_position), static_cast<LPARAM>(scope));
    }
    Hide();
}

void CTagOrderWnd::Hide() {
    // An already hidden popup returns here, so a focus loss after a click's hide neither logs nor
    // repositions.
    if (!::IsWindowVisible(m_hWnd)) {
        return;
    }
    Logger::GetInstance().Info("hide...Tag Order Wnd");
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                   SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
}

LRESULT CTagOrderWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // The message is marked handled here, so the base class never sees a focus loss.
    if (uMsg == WM_KILLFOCUS) {
        Logger::GetInstance().Info("CTagOrderWnd::HandleCustomMessage : WM_KILLFOCUS " + std::to_string(WM_KILLFOCUS));
        Hide();
        bHandled = TRUE;
        return 0;
    }
    return CustomWindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}
