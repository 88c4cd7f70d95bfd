/*
 * Holds a label's text settings and measures its text for layout. Setters that change the measured
 * size (text, font, padding and the auto-size switches) call NeedParentUpdate when auto sizing is
 * on, so the layout asks EstimateSize again. The other setters only repaint. EstimateSize measures
 * through GetTextExtent, which keeps one cached result, and PaintText draws with CurrentTextColor
 * inside the padding.
 */
#include "platform/dui/LabelUI.h"

#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/RenderEngine.h"

#include <QFontMetrics>

#include <algorithm>

CLabelUI::CLabelUI() = default;

void CLabelUI::SetText(std::u16string_view text) {
    // Equal text returns early, skipping both relayout and repaint.
    if (m_text == text) {
        return;
    }
    CControlUI::SetText(text);
    if (m_autoCalcWidth || m_autoCalcHeight) {
        NeedParentUpdate();
    }
}

void CLabelUI::SetFont(int font) {
    m_font = font;
    if (m_autoCalcWidth || m_autoCalcHeight) {
        NeedParentUpdate();
    }
    Invalidate();
}

void CLabelUI::SetTextColor(ARGB color) {
    m_textColor = color;
    Invalidate();
}

void CLabelUI::SetDisabledTextColor(ARGB color) {
    m_disabledTextColor = color;
    Invalidate();
}

void CLabelUI::SetTextStyle(UINT style) {
    m_textStyle = style;
    Invalidate();
}

RECT CLabelUI::GetTextPadding() const {
    return Scale(m_rcTextPadding);
}

void CLabelUI::SetTextPadding(RECT padding) {
    m_rcTextPadding = padding;
    if (m_autoCalcWidth || m_autoCalcHeight) {
        NeedParentUpdate();
    }
    Invalidate();
}

void CLabelUI::SetShowHtml(bool showHtml) {
    m_showHtml = showHtml;
    Invalidate();
}

void CLabelUI::SetAutoCalcWidth(bool autoCalc) {
    m_autoCalcWidth = autoCalc;
    NeedParentUpdate();
}

void CLabelUI::SetAutoCalcHeight(bool autoCalc) {
    m_autoCalcHeight = autoCalc;
    NeedParentUpdate();
}

SIZE CLabelUI::GetTextExtent(int maxWidth) const {
    // The cache key holds the font, the DPI scale, the wrap width and the style bits that change
    // the size, with showhtml in bit 30. Without word break the width is stored as -2, so every
    // maxWidth shares one entry: "Hello" in font 2 at scale 150, asked for at 9999 and then at
    // 300, is measured once. Only the last text and key are kept.
    const int scale = m_manager ? m_manager->GetDPIObj()->GetScale() : 100;
    const UINT style = m_textStyle & (DT_WORDBREAK | DT_NOPREFIX);
    const int key[4] = {m_font, scale, (style & DT_WORDBREAK) ? maxWidth : -2,
                        static_cast<int>(style) | (m_showHtml ? 1 << 30 : 0)};
    if (m_measuredText == m_text && std::equal(key, key + 4, m_measuredKey)) {
        return m_measured;
    }
    m_measured = CRenderEngine::GetTextSize(m_manager, m_text, m_font, style, m_showHtml, maxWidth);
    m_measuredText = m_text;
    std::copy(key, key + 4, m_measuredKey);
    return m_measured;
}

SIZE CLabelUI::EstimateSize(SIZE available) {
    SIZE size{GetFixedWidth(), GetFixedHeight()};
    const RECT padding = GetTextPadding();
    if (m_autoCalcWidth) {
        // The width is the text width plus left and right padding, clamped to the min and max
        // widths; empty text asks only for the padding.
        size.cx = m_text.empty() ? padding.left + padding.right : GetTextExtent().cx + padding.left + padding.right;
        size.cx = std::clamp<int>(size.cx, GetMinWidth(), GetMaxWidth());
    }
    if (m_autoCalcHeight) {
        // Wrapping uses the chosen width, or the available width without one, less padding and
        // never below 1. With 200 available and padding 5 and 5, the text wraps at 190.
        const int width = (size.cx > 0 ? size.cx : available.cx) - padding.left - padding.right;
        size.cy = GetTextExtent(std::max(width, 1)).cy + padding.top + padding.bottom;
    } else if (size.cy == 0 && m_manager) {
        // Without a height a label asks for one line of its font.
        size.cy = QFontMetrics(m_manager->GetFont(m_font)).height() + Scale(4);
    }
    return size;
}

// A colour of 0 means unset. A disabled label tries its disabled colour, then the manager's
// default, then a fixed value; an enabled label does the same with the normal colour.
ARGB CLabelUI::CurrentTextColor() const {
    if (!IsEnabled()) {
        if (m_disabledTextColor != 0) {
            return m_disabledTextColor;
        }
        return m_manager ? m_manager->GetDefaultDisabledColor() : 0xFFA7A6AA;
    }
    if (m_textColor != 0) {
        return m_textColor;
    }
    return m_manager ? m_manager->GetDefaultFontColor() : 0xFF000000;
}

void CLabelUI::PaintText(HDC hDC) {
    if (m_text.empty()) {
        return;
    }
    RECT rc = RectDeflate(m_rcItem, GetTextPadding());
    if (m_showHtml) {
        CRenderEngine::DrawHtmlText(hDC, m_manager, rc, m_text, CurrentTextColor(), m_font, m_textStyle);
    } else {
        CRenderEngine::DrawText(hDC, m_manager, rc, m_text, CurrentTextColor(), m_font, m_textStyle);
    }
}

void CLabelUI::SetAttribute(std::u16string_view name, std::u16string_view value) {
    // Words are found as substrings and applied in this order, so "left right" ends right.
    // "center" counts only when "vcenter" is absent, so "center vcenter" centres vertically alone.
    // Missing words leave their bits as they were.
    if (name == u"align") {
        if (value.find(u"left") != std::u16string_view::npos) {
            m_textStyle &= ~(DT_CENTER | DT_RIGHT);
        }
        if (value.find(u"center") != std::u16string_view::npos && value.find(u"vcenter") == std::u16string_view::npos) {
            m_textStyle = (m_textStyle & ~DT_RIGHT) | DT_CENTER;
        }
        if (value.find(u"right") != std::u16string_view::npos) {
            m_textStyle = (m_textStyle & ~DT_CENTER) | DT_RIGHT;
        }
        if (value.find(u"top") != std::u16string_view::npos) {
            m_textStyle &= ~(DT_VCENTER | DT_BOTTOM);
        }
        if (value.find(u"vcenter") != std::u16string_view::npos) {
            m_textStyle = (m_textStyle & ~DT_BOTTOM) | DT_VCENTER;
        }
        if (value.find(u"bottom") != std::u16string_view::npos) {
            m_textStyle = (m_textStyle & ~DT_VCENTER) | DT_BOTTOM;
        }
        Invalidate();
    } else if (name == u"valign") {
        // The vertical bits are cleared first, so "top" or any other word puts the text at the
        // top.
        m_textStyle &= ~(DT_VCENTER | DT_BOTTOM);
        if (value == u"vcenter" || value == u"center") {
            m_textStyle |= DT_VCENTER;
        } else if (value == u"bottom") {
            m_textStyle |= DT_BOTTOM;
        }
        Invalidate();
    } else if (name == u"endellipsis") {
        SetTextStyle(ParseBoolAttr(value) ? (m_textStyle | DT_END_ELLIPSIS) : (m_textStyle & ~DT_END_ELLIPSIS));
    } else if (name == u"wordbreak" || name == u"multiline") {
        // Word break and single line exclude each other.
        if (ParseBoolAttr(value)) {
            SetTextStyle((m_textStyle & ~DT_SINGLELINE) | DT_WORDBREAK);
        } else {
            SetTextStyle((m_textStyle & ~DT_WORDBREAK) | DT_SINGLELINE);
        }
    } else if (name == u"noprefix") {
        SetTextStyle(ParseBoolAttr(value) ? (m_textStyle | DT_NOPREFIX) : (m_textStyle & ~DT_NOPREFIX));
    } else if (name == u"font") {
        // A value that does not parse becomes -1, the value a label starts with.
        SetFont(ParseIntAttr(value, -1));
    } else if (name == u"textcolor") {
        SetTextColor(ParseColorAttr(value));
    } else if (name == u"disabledtextcolor") {
        SetDisabledTextColor(ParseColorAttr(value));
    } else if (name == u"textpadding") {
        SetTextPadding(ParseRectAttr(value));
    } else if (name == u"showhtml") {
        SetShowHtml(ParseBoolAttr(value));
    } else if (name == u"autocalcwidth") {
        SetAutoCalcWidth(ParseBoolAttr(value));
    } else if (name == u"autocalcheight") {
        SetAutoCalcHeight(ParseBoolAttr(value));
    } else {
        CControlUI::SetAttribute(name, value);
    }
}
