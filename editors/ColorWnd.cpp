/*
 * A popup of colour buttons for category scopes. InitWindow finds the skin's colour container and
 * fills it once from the global colour list. Each button click posts the colour's id and the
 * current scope to the owner. Losing the focus hides the window rather than closing it, so the
 * owner can show the same window again after changing scope or owner.
 */
#include "editors/ColorWnd.h"

#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "kbwindow/FaqSortMessages.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/ContainerUI.h"
#include "platform/dui/HorizontalLayoutUI.h"
#include "platform/win/Window.h"

namespace {

constexpr int kPerRow = 5;
constexpr std::u16string_view kButtonAttributes =
    u"keyboard=\"false\" width=\"20\" height=\"20\" padding=\"3,3,3,3\" normalimage=\"\" hotimage=\"\" "
    u"focusedimage=\"\" pushedimage=\"\" disabledimage=\"\"";

} // namespace

CColorWnd::~CColorWnd() = default;

void CColorWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    m_container = m_pm.FindControl<CContainerUI>(u"color_container");
    if (m_container) {
        BuildButtons();
    }
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
}

void CColorWnd::BuildButtons() {
    const std::vector<Color>& colors = GlobalData::GetInstance().colors;
    CHorizontalLayoutUI* row = nullptr;
    for (size_t i = 0; i < colors.size(); ++i) {
        // A new row starts at the first colour and at every fifth one after it: 12 colours give
        // rows of 5, 5 and 2.
        if (!row || (i > 0 && i % kPerRow == 0)) {
            auto fresh = std::make_unique<CHorizontalLayoutUI>();
            fresh->SetFixedHeight(26);
            row = m_container->Add(std::move(fresh));
        }
        auto button = std::make_unique<CButtonUI>();
        button->ApplyAttributeList(kButtonAttributes);
        button->SetAttribute(u"bkcolor", colors[i].value);
        button->SetAttribute(u"tooltip", colors[i].name);
        // The tag carries the colour id, which the click handler sends as wParam.
        button->SetTag(static_cast<UINT_PTR>(colors[i].id));
        button->SetCursor(UICursor::Hand);
        CButtonUI* added = row->Add(std::move(button));
        // Scope and owner are read when the button is clicked, not when it is made, so SetScope
        // and SetOwner between showings take effect.
        added->OnNotify += [this, added](TNotifyUI& msg) {
            if (msg.sType == DUI_MSGTYPE_CLICK && m_owner) {
                ::PostMessage(m_owner, WM_SET_CATE_COLOR, added->GetTag(), static_cast<LPARAM>(m_scope));
            }
            return true;
        };
    }
}

LRESULT CColorWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (uMsg == WM_KILLFOCUS) {
        Logger& log = Logger::GetInstance();
        log.Info("CColorWnd::HandleCustomMessage : WM_KILLFOCUS " + std::to_string(WM_KILLFOCUS));
        // Hides without activating another window or changing the z-order; a window that is
        // already hidden is left as it is.
        if (::IsWindowVisible(m_hWnd)) {
            log.Info("hide...Color Wnd");
            ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                           SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
        }
        // WM_KILLFOCUS is consumed here and never reaches the base class.
        bHandled = TRUE;
        return 0;
    }
    return CustomWindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}
