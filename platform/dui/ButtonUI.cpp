#include "platform/dui/ButtonUI.h"

#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/RenderEngine.h"
#include "platform/win/VirtualKeys.h"

CButtonUI::CButtonUI() {
    m_textStyle = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
}

bool CButtonUI::Activate() {
    if (!IsEnabled() || !IsVisible()) {
        return false;
    }
    if (m_manager) {
        m_manager->SendNotify(this, DUI_MSGTYPE_CLICK);
    }
    return true;
}

void CButtonUI::SetNormalImage(std::u16string_view image) {
    m_normalImage = image;
    Invalidate();
}

void CButtonUI::SetHotImage(std::u16string_view image) {
    m_hotImage = image;
    Invalidate();
}

void CButtonUI::SetPushedImage(std::u16string_view image) {
    m_pushedImage = image;
    Invalidate();
}

void CButtonUI::SetFocusedImage(std::u16string_view image) {
    m_focusedImage = image;
    Invalidate();
}

void CButtonUI::SetDisabledImage(std::u16string_view image) {
    m_disabledImage = image;
    Invalidate();
}

void CButtonUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
        if (IsEnabled() && RectContains(m_rcItem, event.ptMouse)) {
            m_captured = true;
            m_pushed = true;
            Invalidate();
        }
        return;
    case UIEVENT_MOUSEMOVE:
        if (m_captured) {
            const bool inside = RectContains(m_rcItem, event.ptMouse);
            if (inside != m_pushed) {
                m_pushed = inside;
                Invalidate();
            }
        }
        return;
    case UIEVENT_BUTTONUP:
        if (m_captured) {
            m_captured = false;
            m_pushed = false;
            Invalidate();
            if (RectContains(m_rcItem, event.ptMouse)) {
                Activate();
            }
        }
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
        if (IsKeyboardEnabled() && event.chKey == VK_SPACE) {
            Activate();
            return;
        }
        break;
    default:
        break;
    }
    CLabelUI::DoEvent(event);
}

ARGB CButtonUI::StateBkColor() const {
    if (!IsEnabled() && m_disabledBkColor != 0) {
        return m_disabledBkColor;
    }
    if (m_pushed && m_pushedBkColor != 0) {
        return m_pushedBkColor;
    }
    if (m_hot && m_hotBkColor != 0) {
        return m_hotBkColor;
    }
    return m_bkColor;
}

ARGB CButtonUI::StateTextColor() const {
    if (IsEnabled()) {
        if (m_pushed && m_pushedTextColor != 0) {
            return m_pushedTextColor;
        }
        if (m_hot && m_hotTextColor != 0) {
            return m_hotTextColor;
        }
        if (m_focused && m_focusedTextColor != 0) {
            return m_focusedTextColor;
        }
    }
    return CurrentTextColor();
}

const std::u16string* CButtonUI::StateImage() const {
    if (!IsEnabled() && !m_disabledImage.empty()) {
        return &m_disabledImage;
    }
    if (m_pushed && !m_pushedImage.empty()) {
        return &m_pushedImage;
    }
    if (m_hot && !m_hotImage.empty()) {
        return &m_hotImage;
    }
    if (m_focused && !m_focusedImage.empty()) {
        return &m_focusedImage;
    }
    return &m_normalImage;
}

void CButtonUI::PaintBkColor(HDC hDC) {
    const ARGB color = StateBkColor();
    if (color == 0) {
        return;
    }
    const SIZE round = GetBorderRound();
    if (round.cx > 0 || round.cy > 0) {
        CRenderEngine::FillRoundRect(hDC, m_rcItem, round.cx, round.cy, color);
    } else {
        CRenderEngine::DrawColor(hDC, m_rcItem, color);
    }
}

void CButtonUI::PaintStatusImage(HDC hDC) {
    const std::u16string* image = StateImage();
    if (image && !image->empty()) {
        DrawImage(hDC, *image);
    }
    if (!m_foreImage.empty()) {
        DrawImage(hDC, m_foreImage);
    }
}

void CButtonUI::SetForeImage(std::u16string_view image) {
    if (m_foreImage != image) {
        m_foreImage = image;
        Invalidate();
    }
}

void CButtonUI::PaintText(HDC hDC) {
    if (m_text.empty()) {
        return;
    }
    RECT rc = RectDeflate(m_rcItem, GetTextPadding());
    if (m_showHtml) {
        CRenderEngine::DrawHtmlText(hDC, m_manager, rc, m_text, StateTextColor(), m_font, m_textStyle);
    } else {
        CRenderEngine::DrawText(hDC, m_manager, rc, m_text, StateTextColor(), m_font, m_textStyle);
    }
}

void CButtonUI::SetAttribute(std::u16string_view name, std::u16string_view value) {
    if (name == u"normalimage") {
        SetNormalImage(value);
    } else if (name == u"hotimage") {
        SetHotImage(value);
    } else if (name == u"pushedimage") {
        SetPushedImage(value);
    } else if (name == u"focusedimage") {
        SetFocusedImage(value);
    } else if (name == u"disabledimage") {
        SetDisabledImage(value);
    } else if (name == u"foreimage") {
        SetForeImage(value);
    } else if (name == u"hottextcolor") {
        SetHotTextColor(ParseColorAttr(value));
    } else if (name == u"pushedtextcolor") {
        SetPushedTextColor(ParseColorAttr(value));
    } else if (name == u"focusedtextcolor") {
        SetFocusedTextColor(ParseColorAttr(value));
    } else if (name == u"hotbkcolor") {
        SetHotBkColor(ParseColorAttr(value));
    } else if (name == u"pushedbkcolor") {
        SetPushedBkColor(ParseColorAttr(value));
    } else if (name == u"disabledbkcolor") {
        m_disabledBkColor = ParseColorAttr(value);
    } else {
        CLabelUI::SetAttribute(name, value);
    }
}
