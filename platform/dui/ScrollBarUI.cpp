/*
 * A container's scroll bar that paints a flat track and a round-ended thumb sized to the share of
 * the content in view. The owner sets the range through SetScrollRange and the visibility through
 * SetVisible. Clicks and drags on the bar go back to the owner as page moves or SetScrollPos
 * calls. GetThumbRect supplies the thumb's place for both painting and dragging.
 */
#include "platform/dui/ScrollBarUI.h"

#include "platform/dui/ContainerUI.h"
#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/RenderEngine.h"

#include <algorithm>

namespace {

constexpr ARGB kTrackColor = 0x14000000;
constexpr ARGB kThumbColor = 0x50000000;
constexpr ARGB kThumbHotColor = 0x90000000;
constexpr int kMinThumb = 16;

} // namespace

CScrollBarUI::CScrollBarUI(CContainerUI* owner, bool horizontal) : m_owner(owner), m_horizontal(horizontal) {}

void CScrollBarUI::SetScrollRange(int range) {
    // A negative range is taken as 0 (no scrolling). When the range shrinks, the position is
    // pulled inside it, so with a range of 500 and position 400, a new range of 300 leaves
    // position 300.
    range = std::max(0, range);
    if (m_range == range) {
        return;
    }
    m_range = range;
    m_pos = std::clamp(m_pos, 0, m_range);
    Invalidate();
}

void CScrollBarUI::SetScrollPos(int pos) {
    if (!m_owner) {
        m_pos = std::clamp(pos, 0, m_range);
        return;
    }
    // With an owner, the new position goes to the owner's SetScrollPos together with its current
    // position on the other axis. It is stored here only when there is no owner.
    SIZE now = m_owner->GetScrollPos();
    if (m_horizontal) {
        now.cx = pos;
    } else {
        now.cy = pos;
    }
    m_owner->SetScrollPos(now);
}

int CScrollBarUI::GetLineSize() const {
    // An explicit line size is scaled for the DPI. Otherwise the owner's step is used, and without
    // an owner it is 30 pixels, scaled.
    return m_lineSize > 0 ? Scale(m_lineSize) : (m_owner ? m_owner->GetScrollStepSize() : Scale(30));
}

void CScrollBarUI::SetVisible(bool visible) {
    if (m_visible == visible) {
        return;
    }
    m_visible = visible;
    if (m_owner) {
        // Showing or hiding takes or frees the strip the content lies in.
        m_owner->NeedUpdate();
    }
}

RECT CScrollBarUI::GetThumbRect() const {
    const RECT& rc = m_rcItem;
    const int track = m_horizontal ? rc.right - rc.left : rc.bottom - rc.top;
    if (track <= 0 || m_range <= 0) {
        return RECT{};
    }
    // The thumb takes the part of the track that the view takes of view plus range. It is at least
    // 16 scaled pixels, unless the track is shorter. For example, track 200 and range 600 give
    // 200*200/800 = 50, and position 300 puts it at an offset of 150*300/600 = 75.
    const int thumb = std::clamp(static_cast<int>(static_cast<int64_t>(track) * track / (track + m_range)),
                                 std::min(Scale(kMinThumb), track), track);
    const int offset = static_cast<int>(static_cast<int64_t>(track - thumb) * m_pos / m_range);
    if (m_horizontal) {
        return RECT{rc.left + offset, rc.top, rc.left + offset + thumb, rc.bottom};
    }
    return RECT{rc.left, rc.top + offset, rc.right, rc.top + offset + thumb};
}

void CScrollBarUI::DoEvent(TEventUI& event) {
    const int mouse = m_horizontal ? event.ptMouse.x : event.ptMouse.y;
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK: {
        if (!IsEnabled()) {
            return;
        }
        const RECT thumb = GetThumbRect();
        if (RectContains(thumb, event.ptMouse)) {
            m_dragging = true;
            m_dragStartMouse = mouse;
            m_dragStartPos = m_pos;
        } else if (m_owner) {
            const int thumbStart = m_horizontal ? thumb.left : thumb.top;
            if (mouse < thumbStart) {
                m_owner->PageUp();
            } else {
                m_owner->PageDown();
            }
        }
        return;
    }
    case UIEVENT_MOUSEMOVE:
        if (m_dragging) {
            const RECT thumb = GetThumbRect();
            const int track = m_horizontal ? GetWidth() : GetHeight();
            const int thumbLength = m_horizontal ? thumb.right - thumb.left : thumb.bottom - thumb.top;
            const int movable = track - thumbLength;
            if (movable > 0) {
                // Mouse travel is turned into scroll distance by the ratio of range to free track,
                // measured from where the drag began. With range 600 and 150 free pixels, a move
                // of 15 pixels scrolls 60.
                const int64_t delta = static_cast<int64_t>(mouse - m_dragStartMouse) * m_range / movable;
                SetScrollPos(static_cast<int>(m_dragStartPos + delta));
            }
        }
        return;
    case UIEVENT_BUTTONUP:
        m_dragging = false;
        return;
    case UIEVENT_MOUSEENTER:
        m_hot = true;
        Invalidate();
        return;
    case UIEVENT_MOUSELEAVE:
        m_hot = false;
        Invalidate();
        return;
    case UIEVENT_SCROLLWHEEL:
        if (m_owner) {
            m_owner->DoEvent(event);
        }
        return;
    default:
        break;
    }
    CControlUI::DoEvent(event);
}

bool CScrollBarUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* /*stopControl*/) {
    if (!IsShown() || !RectIntersects(rcPaint, m_rcItem)) {
        return true;
    }
    CRenderEngine::DrawColor(hDC, m_rcItem, kTrackColor);
    // The thumb is narrowed by one pixel on each side across the bar. A radius as large as its
    // thickness gives it round ends.
    const RECT thumb = RectInflate(GetThumbRect(), m_horizontal ? 0 : -1, m_horizontal ? -1 : 0);
    const int radius = m_horizontal ? thumb.bottom - thumb.top : thumb.right - thumb.left;
    CRenderEngine::FillRoundRect(hDC, thumb, radius, radius, (m_hot || m_dragging) ? kThumbHotColor : kThumbColor);
    return true;
}
