/*
 * Gives a row built on a horizontal layout its list behaviour: selection shared with its owner,
 * click notifications, and backgrounds taken from the owner's TListInfoUI. Keys and the wheel go
 * to the owner, so the list handles them and the row does not.
 */
#include "platform/dui/ListContainerElementUI.h"

#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/RenderEngine.h"

// A disabled row refuses with false, and an unchanged state returns true without repainting.
// Selecting makes the owner select this index without taking focus; deselecting changes only the
// row.
bool CListContainerElementUI::Select(bool select, bool sendNotify) {
    if (!IsEnabled()) {
        return false;
    }
    if (m_selected == select) {
        return true;
    }
    m_selected = select;
    if (select && m_owner) {
        m_owner->SelectItem(m_index, false, sendNotify);
    }
    Invalidate();
    return true;
}

// Changes only the row's own flag; the owner is not told.
bool CListContainerElementUI::SelectMulti(bool select) {
    if (!IsEnabled()) {
        return false;
    }
    if (m_selected == select) {
        return true;
    }
    m_selected = select;
    Invalidate();
    return true;
}

SIZE CListContainerElementUI::EstimateSize(SIZE available) {
    SIZE size = CHorizontalLayoutUI::EstimateSize(available);
    if (size.cy == 0) {
        // A row without a height of its own takes the list's item height, or 25 with no owner,
        // scaled for DPI.
        size.cy = Scale(m_owner ? m_owner->GetListInfo()->nItemHeight : 25);
    }
    return size;
}

void CListContainerElementUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
        if (IsEnabled()) {
            if (m_manager) {
                m_manager->SendNotify(this, DUI_MSGTYPE_ITEMCLICK);
            }
            // A handler may have removed the row; a removed row has no owner any more.
            if (m_owner) {
                Select();
            }
            Invalidate();
        }
        return;
    case UIEVENT_DBLCLICK:
        if (IsEnabled() && m_manager) {
            m_manager->SendNotify(this, DUI_MSGTYPE_ITEMDBCLICK);
        }
        return;
    case UIEVENT_RBUTTONDOWN:
        if (IsEnabled() && m_manager) {
            m_manager->SendNotify(this, DUI_MSGTYPE_ITEMRCLICK);
        }
        return;
    // Releases are swallowed here, so the layout underneath never acts on them.
    case UIEVENT_BUTTONUP:
    case UIEVENT_RBUTTONUP:
        return;
    case UIEVENT_MOUSEENTER:
        if (IsEnabled()) {
            m_hot = true;
            Invalidate();
        }
        return;
    case UIEVENT_MOUSELEAVE:
        m_hot = false;
        Invalidate();
        return;
    case UIEVENT_KEYDOWN:
    case UIEVENT_SCROLLWHEEL:
        if (m_owner) {
            m_owner->DoEvent(event);
            return;
        }
        break;
    default:
        break;
    }
    CHorizontalLayoutUI::DoEvent(event);
}

void CListContainerElementUI::PaintBkColor(HDC hDC) {
    const TListInfoUI* info = m_owner ? m_owner->GetListInfo() : nullptr;
    ARGB color = m_bkColor;
    if (info) {
        // The order is disabled, selected, hot, the row's own colour, then the list's background.
        // A 0 in the list means that state has no colour.
        if (!IsEnabled() && info->dwDisabledBkColor != 0) {
            color = info->dwDisabledBkColor;
        } else if (m_selected && info->dwSelectedBkColor != 0) {
            color = info->dwSelectedBkColor;
        } else if (m_hot && info->dwHotBkColor != 0) {
            color = info->dwHotBkColor;
        } else if (color == 0) {
            color = info->dwBkColor;
        }
    }
    CRenderEngine::DrawColor(hDC, m_rcItem, color);
}
