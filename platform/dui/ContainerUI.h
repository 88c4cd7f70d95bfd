#pragma once

#include "platform/dui/ControlUI.h"
#include "platform/dui/ScrollBarUI.h"

#include <memory>
#include <vector>

// A control with children. The plain container gives every child its whole client area; the
// layouts (vertical, horizontal, tab, tile) override LayoutChildren. Children are owned here:
// Add takes them, Remove destroys them (after the event being handled), Detach gives them back.
class CContainerUI : public CControlUI {
public:
    CContainerUI();
    ~CContainerUI() override;

    std::u16string_view GetClass() const override { return u"ContainerUI"; }

    int GetCount() const { return static_cast<int>(m_items.size()); }
    CControlUI* GetItemAt(int index) const;
    int GetItemIndex(CControlUI* control) const;
    virtual bool SetItemIndex(CControlUI* control, int newIndex);
    virtual CControlUI* Add(std::unique_ptr<CControlUI> control);
    virtual CControlUI* AddAt(std::unique_ptr<CControlUI> control, int index);
    template <class T> T* Add(std::unique_ptr<T> control) {
        return static_cast<T*>(Add(std::unique_ptr<CControlUI>(std::move(control))));
    }
    template <class T> T* AddAt(std::unique_ptr<T> control, int index) {
        return static_cast<T*>(AddAt(std::unique_ptr<CControlUI>(std::move(control)), index));
    }
    virtual bool Remove(CControlUI* control);
    virtual bool RemoveAt(int index);
    virtual void RemoveAll();
    // Takes a child out without destroying it.
    virtual std::unique_ptr<CControlUI> Detach(CControlUI* control);

    int GetChildCount() const override { return GetCount(); }
    CControlUI* GetChildAt(int index) const override { return GetItemAt(index); }

    RECT GetInset() const; // scaled
    void SetInset(RECT inset);
    int GetChildPadding() const; // scaled
    void SetChildPadding(int padding);
    UINT GetChildAlign() const { return m_childAlign; }
    void SetChildAlign(UINT align);
    UINT GetChildVAlign() const { return m_childVAlign; }
    void SetChildVAlign(UINT align);
    bool IsMouseChildEnabled() const { return m_mouseChildEnabled; }
    void SetMouseChildEnabled(bool enabled = true) { m_mouseChildEnabled = enabled; }

    // --- Scrolling ---
    void EnableScrollBar(bool vertical = true, bool horizontal = false);
    CScrollBarUI* GetVerticalScrollBar() const { return m_verticalScrollBar.get(); }
    CScrollBarUI* GetHorizontalScrollBar() const { return m_horizontalScrollBar.get(); }
    SIZE GetScrollPos() const;
    SIZE GetScrollRange() const;
    virtual void SetScrollPos(SIZE pos);
    // Pixels of one wheel step or line at 100 % (30 unless set).
    void SetScrollStepSize(int size) { m_scrollStepSize = size; }
    int GetScrollStepSize() const;
    virtual void LineUp();
    virtual void LineDown();
    virtual void PageUp();
    virtual void PageDown();
    virtual void HomeUp();
    virtual void EndDown();
    // Scrolls the least that shows rc (window pixels) whole, or its top when it is higher than the view.
    void ScrollIntoView(const RECT& rc);

    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
    void SetVisible(bool visible = true) override;
    void SetInternVisible(bool visible = true) override;
    void EnableChanged() override;
    void SetPos(RECT rc, bool needInvalidate = true) override;
    CControlUI* FindControlFromPoint(POINT pt) override;
    void DoEvent(TEventUI& event) override;
    bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* stopControl = nullptr) override;
    void SetAttribute(std::u16string_view name, std::u16string_view value) override;

    // The area the children share: the rectangle less the inset and the shown scroll bars.
    RECT GetClientRect() const;
    // Where a floating child goes from its "pos" in this container as laid out now, at the size it
    // asks for; also for a hidden child, to learn whether it would fit.
    RECT CalcFloatPos(CControlUI* item);

protected:
    // Places the children in m_rcItem (already set).
    virtual void LayoutChildren();
    // Places a floating child from its "pos" relative to this container.
    void SetFloatPos(int index);
    // Sets the ranges from the content size; true when a scroll bar appeared or went, which
    // changes the client area (the caller lays out again).
    bool ProcessScrollBar(int cxRequired, int cyRequired);
    void ReleaseChild(std::unique_ptr<CControlUI> child);

    std::vector<std::unique_ptr<CControlUI>> m_items;
    RECT m_rcInset{};
    int m_childPadding = 0;
    UINT m_childAlign = DT_LEFT;
    UINT m_childVAlign = DT_TOP;
    bool m_mouseChildEnabled = true;
    int m_scrollStepSize = 0;
    std::unique_ptr<CScrollBarUI> m_verticalScrollBar;
    std::unique_ptr<CScrollBarUI> m_horizontalScrollBar;
};
