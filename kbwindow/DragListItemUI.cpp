/*
 * Turns press, move and release events on a list row into drag notifications and paints a ghost of
 * the row while it is dragged. A press records its points and the ghost rectangle and registers
 * the row for post-painting; moves promote the press to a drag past DragStartDistance, then shift
 * the ghost in steps larger than GhostStep; release unregisters and reports the drop. DoPostPaint
 * draws the ghost only while captured and dragging, and the destructor unregisters the row so the
 * paint manager keeps no pointer to it.
 */
#include "kbwindow/DragListItemUI.h"

#include "foundation/GlobalData.h"
#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/RenderEngine.h"

#include <algorithm>
#include <cstdlib>

namespace {

// ARGB colours of the ghost's background and text.
constexpr ARGB kGhostColor = 0xFAEBEDF0;
constexpr ARGB kGhostTextColor = 0xFF384256;

} // namespace

CDragListItemUI::~CDragListItemUI() {
    if (m_manager) {
        m_manager->RemovePostPaint(this);
    }
}

// Stops the ghost's post-painting; the press and drag flags are left to the release handler.
void CDragListItemUI::ReleaseCapture() {
    m_captured = false;
    if (m_manager) {
        m_manager->RemovePostPaint(this);
    }
}

void CDragListItemUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
        // A press records its point as the press, the last reported point and the ghost's anchor,
        // and starts the ghost on the row's own rectangle.
        if (CanStartDrag()) {
            m_pressed = true;
            m_dragging = false;
            m_downPoint = m_lastPoint = m_ghostPoint = event.ptMouse;
            m_ghost = m_rcItem;
            m_captured = true;
            if (m_manager) {
                m_manager->AddPostPaint(this);
            }
        }
        break;
    case UIEVENT_MOUSEMOVE:
        if (!m_pressed) {
            m_dragging = false;
            break;
        }
        // Only vertical distance counts: with a start distance of 5, a press at y 100 becomes a
        // drag once the pointer reaches y 106 or y 94.
        if (!m_dragging && std::abs(event.ptMouse.y - m_downPoint.y) > DragStartDistance()) {
            m_dragging = true;
            if (m_manager) {
                m_manager->SendNotify(this, DUI_MSGTYPE_DRAGBEGIN);
            }
        }
        // The ghost follows only a move larger than GhostStep since the last followed one; with a
        // step of 3, moving from y 100 to 103 does nothing and to 104 shifts the ghost down by 4.
        if (m_dragging && std::abs(event.ptMouse.y - m_lastPoint.y) > GhostStep()) {
            m_lastPoint = event.ptMouse;
            if (m_manager) {
                m_manager->SendNotify(this, DUI_MSGTYPE_DRAGGING);
            }
            const RECT old = m_ghost;
            m_ghost = RectOffset(m_ghost, 0, event.ptMouse.y - m_ghostPoint.y);
            m_ghostPoint = event.ptMouse;
            // When pressed moves are kept from the list, only these followed moves are handed to
            // the parent directly.
            if (!PassesPressedMoves() && m_parent) {
                m_parent->DoEvent(event);
            }
            if (m_manager) {
                // Repaints the union of the old and new ghost, so no trace of the old position
                // stays.
                m_manager->Invalidate(RectUnion(old, m_ghost));
            }
        }
        // Without pass-through, no move during a press reaches the base handler.
        if (!PassesPressedMoves()) {
            return;
        }
        break;
    case UIEVENT_BUTTONUP:
        ReleaseCapture();
        if (m_pressed && m_dragging) {
            m_lastPoint = event.ptMouse;
            m_pressed = false;
            m_dragging = false;
            if (m_manager) {
                m_manager->Invalidate();
                m_manager->SendNotify(this, DUI_MSGTYPE_DRAGEND);
            }
            // The owner may have moved this row or rebuilt the list; this row may be on its way out.
            return;
        }
        // A press that never became a drag ends here and the release goes on to the base handler
        // like any other.
        m_pressed = false;
        break;
    default:
        break;
    }
    CListContainerElementUI::DoEvent(event);
}

// The ghost is cut to the parent's vertical extent and skipped when nothing of it remains; its
// text is drawn 4 DPI-scaled pixels lower than the ghost rectangle.
void CDragListItemUI::DoPostPaint(HDC hDC, const RECT& rcPaint) {
    if (!m_captured || !m_dragging || !m_manager) {
        return;
    }
    RECT ghost = m_ghost;
    if (m_parent) {
        const RECT& bounds = m_parent->GetPos();
        ghost.top = std::max(ghost.top, bounds.top);
        ghost.bottom = std::min(ghost.bottom, bounds.bottom);
        if (ghost.bottom <= ghost.top) {
            return;
        }
    }
    CRenderClip clip(hDC, RectIntersect(rcPaint, ghost));
    CRenderEngine::DrawColor(hDC, ghost, kGhostColor);
    RECT text = RectOffset(ghost, 0, GlobalData::GetInstance().ScaleToDpi(4));
    CRenderEngine::DrawHtmlText(hDC, m_manager, text, GhostText(), kGhostTextColor, GhostFont(),
                                DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
}
