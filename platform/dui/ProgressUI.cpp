/*
 * A progress bar built on the label control. It keeps a value within a min and max range, and
 * paints the filled share of its rectangle either in a color or with an image clipped to that
 * share. Each setter asks for a repaint, and the layout attributes map onto the setters.
 */
#include "platform/dui/ProgressUI.h"

#include "platform/dui/RenderEngine.h"

#include <algorithm>

// Raising min above max pulls max up with it, so the range never inverts.
void CProgressUI::SetMinValue(int value) {
    m_min = value;
    if (m_max < m_min) {
        m_max = m_min;
    }
    Invalidate();
}

void CProgressUI::SetMaxValue(int value) {
    m_max = std::max(value, m_min);
    Invalidate();
}

void CProgressUI::SetValue(int value) {
    // The value is clamped into the range, and a repaint happens only on a real change.
    value = std::clamp(value, m_min, m_max);
    if (value != m_value) {
        m_value = value;
        Invalidate();
    }
}

void CProgressUI::SetHorizontal(bool horizontal) {
    m_horizontal = horizontal;
    Invalidate();
}

void CProgressUI::SetForeColor(ARGB color) {
    m_foreColor = color;
    Invalidate();
}

void CProgressUI::SetForeImage(std::u16string_view image) {
    m_foreImage = image;
    Invalidate();
}

RECT CProgressUI::GetForeRect() const {
    RECT rc = m_rcItem;
    const int span = m_max - m_min;
    // An empty range gives zero fill instead of dividing by zero. For example, min 0, max 200,
    // value 50 and width 80 give a right edge of left plus 20.
    const double part = span > 0 ? static_cast<double>(m_value - m_min) / span : 0.0;
    if (m_horizontal) {
        rc.right = rc.left + static_cast<LONG>((rc.right - rc.left) * part);
    } else {
        // Vertical bars fill upward from the bottom edge.
        rc.top = rc.bottom - static_cast<LONG>((rc.bottom - rc.top) * part);
    }
    return rc;
}

void CProgressUI::PaintStatusImage(HDC hDC) {
    const RECT fore = GetForeRect();
    // A bar with zero fill paints nothing.
    if (RectIsEmpty(fore)) {
        return;
    }
    if (!m_foreImage.empty()) {
        // The image spans the bar; the value shows as much of it as is filled.
        CRenderClip clip(hDC, fore);
        DrawImage(hDC, m_foreImage);
        return;
    }
    CRenderEngine::DrawColor(hDC, fore, m_foreColor);
}

void CProgressUI::SetAttribute(std::u16string_view name, std::u16string_view value) {
    if (name == u"min") {
        SetMinValue(ParseIntAttr(value));
    } else if (name == u"max") {
        SetMaxValue(ParseIntAttr(value, 100));
    } else if (name == u"value") {
        SetValue(ParseIntAttr(value));
    } else if (name == u"hor") {
        SetHorizontal(ParseBoolAttr(value));
    } else if (name == u"forecolor") {
        SetForeColor(ParseColorAttr(value));
    } else if (name == u"foreimage") {
        SetForeImage(value);
    } else {
        CLabelUI::SetAttribute(name, value);
    }
}
