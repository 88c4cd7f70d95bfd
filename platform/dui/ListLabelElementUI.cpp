/*
 * A one-label row of a list. It selects and notifies as CListContainerElementUI does, but paints
 * as CLabelUI does. Text colour, font, prefix handling, mark-up and padding come from the owner's
 * TListInfoUI wherever the label leaves them unset.
 */
#include "platform/dui/ListLabelElementUI.h"

#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/RenderEngine.h"

bool CListLabelElementUI::Select(bool select, bool sendNotify) {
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

// Unlike Select, it sets the flag and repaints even when nothing changed, and does not tell the
// owner.
bool CListLabelElementUI::SelectMulti(bool select) {
    if (!IsEnabled()) {
        return false;
    }
    m_selected = select;
    Invalidate();
    return true;
}

SIZE CListLabelElementUI::EstimateSize(SIZE available) {
    SIZE size = CLabelUI::EstimateSize(available);
    // Without a fixed height the row takes the list's item height, or 25 with no owner, scaled.
    // This replaces any height autocalcheight worked out.
    if (GetFixedHeight() == 0) {
        size.cy = Scale(m_owner ? m_owner->GetListInfo()->nItemHeight : 25);
    }
    return size;
}

void CListLabelElementUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
        if (IsEnabled()) {
            if (m_manager) {
                m_manager->SendNotify(this, DUI_MSGTYPE_ITEMCLICK);
            }
            if (m_owner) {
                Select();
            }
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
    case UIEVENT_MOUSEENTER:
        // A disabled row does not turn hot, but it still repaints.
        m_hot = IsEnabled();
        Invalidate();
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
    CLabelUI::DoEvent(event);
}

void CListLabelElementUI::PaintBkColor(HDC hDC) {
    const TListInfoUI* info = m_owner ? m_owner->GetListInfo() : nullptr;
    ARGB color = m_bkColor;
    if (info) {
        // There is no disabled colour here, so a disabled row is coloured by its selected state or
        // its own background.
        if (m_selected && info->dwSelectedBkColor != 0) {
            color = info->dwSelectedBkColor;
        } else if (m_hot && info->dwHotBkColor != 0) {
            color = info->dwHotBkColor;
        } else if (color == 0) {
            color = info->dwBkColor;
        }
    }
    CRenderEngine::DrawColor(hDC, m_rcItem, color);
}

void CListLabelElementUI::PaintText(HDC hDC) {
    if (m_text.empty()) {
        return;
    }
    const TListInfoUI* info = m_owner ? m_owner->GetListInfo() : nullptr;
    ARGB color = CurrentTextColor();
    int font = m_font;
    UINT style = m_textStyle;
    bool html = m_showHtml;
    RECT padding = GetTextPadding();
    if (info) {
        // The label's own text colour always wins. Otherwise selected, then hot, then the list's
        // text colour apply, and if all are 0 the CurrentTextColor result stays.
        if (m_textColor == 0) {
            if (m_selected && info->dwSelectedTextColor != 0) {
                color = info->dwSelectedTextColor;
            } else if (m_hot && info->dwHotTextColor != 0) {
                color = info->dwHotTextColor;
            } else if (info->dwTextColor != 0) {
                color = info->dwTextColor;
            }
        }
        if (font < 0) {
            font = info->nFont;
        }
        // Only DT_NOPREFIX is taken from the list's style; alignment and line bits stay the
        // label's own.
        style |= info->uTextStyle & DT_NOPREFIX;
        html = html || info->bShowHtml;
        // The list's padding applies only when the label's left and right padding are both 0; top
        // and bottom are not checked.
        if (padding.left == 0 && padding.right == 0) {
            padding = Scale(info->rcTextPadding);
        }
    }
    RECT rc = RectDeflate(m_rcItem, padding);
    if (html) {
        CRenderEngine::DrawHtmlText(hDC, m_manager, rc, m_text, color, font, style);
    } else {
        CRenderEngine::DrawText(hDC, m_manager, rc, m_text, color, font, style);
    }
}
