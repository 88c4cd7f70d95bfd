#pragma once

#include "platform/dui/ControlUI.h"

class CContainerUI;

// The scroll bar of a container: owned and placed by it, shown while its content does not fit
// (and the window has not hidden it), dragged by its thumb, paged by a click on its track.
class CScrollBarUI : public CControlUI {
public:
    CScrollBarUI(CContainerUI* owner, bool horizontal);

    std::u16string_view GetClass() const override { return u"ScrollBarUI"; }
    bool IsHorizontal() const { return m_horizontal; }
    CContainerUI* GetOwner() const { return m_owner; }

    int GetScrollRange() const { return m_range; }
    void SetScrollRange(int range);
    int GetScrollPos() const { return m_pos; }
    // Moves the owner's content.
    void SetScrollPos(int pos);
    int GetLineSize() const;
    void SetLineSize(int size) { m_lineSize = size; }
    // Thickness at 100 %.
    int GetThickness() const { return m_thickness; }
    void SetThickness(int thickness) { m_thickness = thickness; }

    // The content does not fit: set by the owner's layout.
    bool IsNeeded() const { return m_range > 0; }
    // Shown, taking its strip of the owner: needed and not hidden by the window.
    bool IsShown() const { return IsNeeded() && m_visible; }

    void SetVisible(bool visible = true) override;
    bool IsStaticForCaption() const override { return false; }
    void DoEvent(TEventUI& event) override;
    bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* stopControl = nullptr) override;
    RECT GetThumbRect() const;

private:
    friend class CContainerUI;

    CContainerUI* m_owner;
    bool m_horizontal;
    int m_range = 0;
    int m_pos = 0;
    int m_lineSize = 0;
    int m_thickness = 8;
    bool m_dragging = false;
    bool m_hot = false;
    int m_dragStartMouse = 0;
    int m_dragStartPos = 0;
};
