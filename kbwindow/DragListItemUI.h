#pragma once

#include "platform/dui/ListContainerElementUI.h"

#include <string>

// A list row the agent drags up or down to reorder. The row only reports the drag ("dragbegin",
// "dragging", "dragend") and paints a ghost of itself under the pointer meanwhile; its owner reads
// the press and drop points on "dragend" and moves it.
class CDragListItemUI : public CListContainerElementUI {
public:
    CDragListItemUI() = default;
    ~CDragListItemUI() override;

    // Where the last drag went down and where it was last seen (window pixels).
    POINT GetDownPoint() const { return m_downPoint; }
    POINT GetLastPoint() const { return m_lastPoint; }
    bool IsDragging() const { return m_dragging; }
    RECT GetGhostRect() const { return m_ghost; }
    // The mark-up the ghost shows.
    virtual std::u16string GhostText() const = 0;

    void DoEvent(TEventUI& event) override;
    void DoPostPaint(HDC hDC, const RECT& rcPaint) override;

protected:
    // How far (pixels) the pointer leaves the press point before a press becomes a drag.
    virtual int DragStartDistance() const = 0;
    // How far (pixels) the pointer moves before the ghost follows, so that slow moves do not repaint
    // for every pixel.
    virtual int GhostStep() const = 0;
    // The font the ghost's text is drawn in; -1 for the default.
    virtual int GhostFont() const = 0;
    virtual bool CanStartDrag() const { return true; }
    // Whether moves during a press reach the list; if not, only the moves the ghost follows do.
    virtual bool PassesPressedMoves() const { return true; }
    // A press that ends elsewhere than in a drop.
    void ForgetPress() { m_pressed = false; }

private:
    void ReleaseCapture();

    bool m_pressed = false;
    bool m_dragging = false;
    bool m_captured = false;
    POINT m_downPoint{};
    POINT m_lastPoint{};
    POINT m_ghostPoint{};
    RECT m_ghost{};
};
