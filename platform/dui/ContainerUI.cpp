/*
 * Owns child controls in an ordered vector of unique pointers and holds optional vertical and
 * horizontal scroll bars. Adding a child hands it the paint manager. Removing one has the manager
 * drop its references and delays its destruction, and Detach instead gives ownership back to the
 * caller. Layout and painting go through the client rect (the item rect minus inset and shown
 * scroll bars). The base layout stacks every visible non-float child at the client's top-left,
 * places float children by their float rect and alignment, then updates the scroll bars. Scrolling
 * changes the bars' positions, lays out again and sends "scroll". Hit tests and painting walk the
 * children, and float children are not limited to the client rect.
 */
#include "platform/dui/ContainerUI.h"

#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/RenderEngine.h"

#include <algorithm>

CContainerUI::CContainerUI() = default;

CContainerUI::~CContainerUI() {
    // Children go first, while this container is still whole for their destructors.
    m_items.clear();
}

CControlUI* CContainerUI::GetItemAt(int index) const {
    // Out-of-range indexes, -1 included, return null. Callers such as the combo rely on this for
    // "no selection".
    if (index < 0 || index >= GetCount()) {
        return nullptr;
    }
    return m_items[static_cast<size_t>(index)].get();
}

int CContainerUI::GetItemIndex(CControlUI* control) const {
    // This is a linear search by pointer, and -1 means the control is not a child.
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].get() == control) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool CContainerUI::SetItemIndex(CControlUI* control, int newIndex) {
    const int old = GetItemIndex(control);
    // newIndex must already be a valid index. It counts positions after the removal, so with A B
    // C, moving A to 2 gives B C A.
    if (old < 0 || newIndex < 0 || newIndex >= GetCount()) {
        return false;
    }
    if (old == newIndex) {
        return true;
    }
    std::unique_ptr<CControlUI> moving = std::move(m_items[static_cast<size_t>(old)]);
    m_items.erase(m_items.begin() + old);
    m_items.insert(m_items.begin() + newIndex, std::move(moving));
    NeedUpdate();
    return true;
}

CControlUI* CContainerUI::Add(std::unique_ptr<CControlUI> control) {
    return AddAt(std::move(control), GetCount());
}

CControlUI* CContainerUI::AddAt(std::unique_ptr<CControlUI> control, int index) {
    if (!control) {
        return nullptr;
    }
    // Out-of-range indexes are clamped: a negative index inserts first, and a large one appends.
    index = std::clamp(index, 0, GetCount());
    CControlUI* raw = control.get();
    m_items.insert(m_items.begin() + index, std::move(control));
    // A child added to a hidden container starts hidden as well.
    if (!IsVisible()) {
        raw->SetInternVisible(false);
    }
    if (m_manager) {
        // With no manager yet, the child still gets this container as parent. InitControls, or a
        // later SetManager, connects it when a manager arrives.
        m_manager->InitControls(raw, this);
    } else {
        raw->SetManager(nullptr, this, false);
    }
    NeedUpdate();
    return raw;
}

void CContainerUI::ReleaseChild(std::unique_ptr<CControlUI> child) {
    if (!child) {
        return;
    }
    // With a manager, the child's references are removed and its destruction is delayed. Without
    // one, the unique pointer goes out of scope and the child is destroyed when this function
    // returns.
    if (m_manager) {
        m_manager->ReapObjects(child.get());
        m_manager->AddDelayedCleanup(std::move(child));
    }
}

bool CContainerUI::Remove(CControlUI* control) {
    const int index = GetItemIndex(control);
    return index >= 0 && RemoveAt(index);
}

bool CContainerUI::RemoveAt(int index) {
    if (index < 0 || index >= GetCount()) {
        return false;
    }
    std::unique_ptr<CControlUI> child = std::move(m_items[static_cast<size_t>(index)]);
    m_items.erase(m_items.begin() + index);
    ReleaseChild(std::move(child));
    NeedUpdate();
    return true;
}

void CContainerUI::RemoveAll() {
    // m_items is swapped out first, so the container is already empty while the children are
    // released.
    std::vector<std::unique_ptr<CControlUI>> items;
    items.swap(m_items);
    for (auto& item : items) {
        ReleaseChild(std::move(item));
    }
    // The scroll positions return to the top and left.
    if (m_verticalScrollBar) {
        m_verticalScrollBar->m_pos = 0;
    }
    if (m_horizontalScrollBar) {
        m_horizontalScrollBar->m_pos = 0;
    }
    NeedUpdate();
}

std::unique_ptr<CControlUI> CContainerUI::Detach(CControlUI* control) {
    const int index = GetItemIndex(control);
    if (index < 0) {
        return nullptr;
    }
    std::unique_ptr<CControlUI> child = std::move(m_items[static_cast<size_t>(index)]);
    m_items.erase(m_items.begin() + index);
    if (m_manager) {
        m_manager->ReapObjects(child.get());
    }
    // The detached child leaves with no manager or parent and with its inherited visibility reset,
    // ready to be added elsewhere.
    child->SetManager(nullptr, nullptr, false);
    child->SetInternVisible(true);
    NeedUpdate();
    return child;
}

RECT CContainerUI::GetInset() const {
    // Inset and child padding are stored unscaled and scaled on read, so the getters return device
    // pixels.
    return Scale(m_rcInset);
}

void CContainerUI::SetInset(RECT inset) {
    m_rcInset = inset;
    NeedUpdate();
}

int CContainerUI::GetChildPadding() const {
    return Scale(m_childPadding);
}

void CContainerUI::SetChildPadding(int padding) {
    // Negative padding is stored as 0.
    m_childPadding = std::max(0, padding);
    NeedUpdate();
}

void CContainerUI::SetChildAlign(UINT align) {
    m_childAlign = align;
    NeedUpdate();
}

void CContainerUI::SetChildVAlign(UINT align) {
    m_childVAlign = align;
    NeedUpdate();
}

void CContainerUI::EnableScrollBar(bool vertical, bool horizontal) {
    if (vertical && !m_verticalScrollBar) {
        m_verticalScrollBar = std::make_unique<CScrollBarUI>(this, false);
        m_verticalScrollBar->SetManager(m_manager, this, false);
    } else if (!vertical && m_verticalScrollBar) {
        // The manager drops its references to the bar before the bar is destroyed.
        if (m_manager) {
            m_manager->ReapObjects(m_verticalScrollBar.get());
        }
        m_verticalScrollBar.reset();
    }
    if (horizontal && !m_horizontalScrollBar) {
        m_horizontalScrollBar = std::make_unique<CScrollBarUI>(this, true);
        m_horizontalScrollBar->SetManager(m_manager, this, false);
    } else if (!horizontal && m_horizontalScrollBar) {
        if (m_manager) {
            m_manager->ReapObjects(m_horizontalScrollBar.get());
        }
        m_horizontalScrollBar.reset();
    }
    NeedUpdate();
}

SIZE CContainerUI::GetScrollPos() const {
    return SIZE{m_horizontalScrollBar ? m_horizontalScrollBar->m_pos : 0,
                m_verticalScrollBar ? m_verticalScrollBar->m_pos : 0};
}

SIZE CContainerUI::GetScrollRange() const {
    return SIZE{m_horizontalScrollBar ? m_horizontalScrollBar->m_range : 0,
                m_verticalScrollBar ? m_verticalScrollBar->m_range : 0};
}

void CContainerUI::SetScrollPos(SIZE pos) {
    const SIZE range = GetScrollRange();
    // Each axis is clamped to 0..range. If the clamped position equals the current one, nothing is
    // laid out and nothing is sent.
    pos.cx = std::clamp<LONG>(pos.cx, 0, range.cx);
    pos.cy = std::clamp<LONG>(pos.cy, 0, range.cy);
    const SIZE old = GetScrollPos();
    if (old.cx == pos.cx && old.cy == pos.cy) {
        return;
    }
    if (m_horizontalScrollBar) {
        // Only axes that have a bar store a position, and an axis without a bar stays 0.
        m_horizontalScrollBar->m_pos = pos.cx;
    }
    if (m_verticalScrollBar) {
        m_verticalScrollBar->m_pos = pos.cy;
    }
    LayoutChildren();
    Invalidate();
    if (m_manager) {
        // wParam carries the vertical position and lParam the horizontal one.
        m_manager->SendNotify(this, DUI_MSGTYPE_SCROLL, static_cast<WPARAM>(pos.cy), static_cast<LPARAM>(pos.cx));
    }
}

int CContainerUI::GetScrollStepSize() const {
    // A step size of 0 or less means 30, scaled.
    return Scale(m_scrollStepSize > 0 ? m_scrollStepSize : 30);
}

void CContainerUI::LineUp() {
    SIZE pos = GetScrollPos();
    pos.cy -= GetScrollStepSize();
    SetScrollPos(pos);
}

void CContainerUI::LineDown() {
    SIZE pos = GetScrollPos();
    pos.cy += GetScrollStepSize();
    SetScrollPos(pos);
}

void CContainerUI::PageUp() {
    SIZE pos = GetScrollPos();
    const RECT client = GetClientRect();
    // A page is the client height minus one step, but never less than one step. For a 400 pixel
    // client with a 30 pixel step, that is 370.
    pos.cy -= std::max<LONG>(client.bottom - client.top - GetScrollStepSize(), GetScrollStepSize());
    SetScrollPos(pos);
}

void CContainerUI::PageDown() {
    SIZE pos = GetScrollPos();
    const RECT client = GetClientRect();
    pos.cy += std::max<LONG>(client.bottom - client.top - GetScrollStepSize(), GetScrollStepSize());
    SetScrollPos(pos);
}

void CContainerUI::HomeUp() {
    SIZE pos = GetScrollPos();
    pos.cy = 0;
    SetScrollPos(pos);
}

void CContainerUI::EndDown() {
    SIZE pos = GetScrollPos();
    pos.cy = GetScrollRange().cy;
    SetScrollPos(pos);
}

void CContainerUI::ScrollIntoView(const RECT& rc) {
    // Without a bar that is needed, this does nothing.
    if (!m_verticalScrollBar || !m_verticalScrollBar->IsNeeded()) {
        return;
    }
    const RECT client = GetClientRect();
    SIZE pos = GetScrollPos();
    if (rc.top < client.top) {
        pos.cy -= client.top - rc.top;
    } else if (rc.bottom > client.bottom) {
        // Scrolling down stops once rc's top reaches the client top, so a rect taller than the
        // client shows its top. For a client of 0..100 and rc of 150..300, the shift is min(200,
        // 150) = 150.
        pos.cy += std::min(rc.bottom - client.bottom, rc.top - client.top);
    } else {
        return;
    }
    SetScrollPos(pos);
}

void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
    for (auto& item : m_items) {
        // Children get this container as parent. The bars are never initialised, even when init is
        // true.
        item->SetManager(manager, this, init);
    }
    if (m_verticalScrollBar) {
        m_verticalScrollBar->SetManager(manager, this, false);
    }
    if (m_horizontalScrollBar) {
        m_horizontalScrollBar->SetManager(manager, this, false);
    }
    CControlUI::SetManager(manager, parent, init);
}

void CContainerUI::SetVisible(bool visible) {
    // An unchanged value returns early, so the children are not touched.
    if (m_visible == visible) {
        return;
    }
    CControlUI::SetVisible(visible);
    for (auto& item : m_items) {
        // Each child gets this container's combined visibility, not the raw flag.
        item->SetInternVisible(IsVisible());
    }
}

void CContainerUI::SetInternVisible(bool visible) {
    CControlUI::SetInternVisible(visible);
    for (auto& item : m_items) {
        item->SetInternVisible(IsVisible());
    }
}

void CContainerUI::EnableChanged() {
    for (auto& item : m_items) {
        item->EnableChanged();
    }
}

void CContainerUI::SetPos(RECT rc, bool needInvalidate) {
    CControlUI::SetPos(rc, needInvalidate);
    LayoutChildren();
}

RECT CContainerUI::GetClientRect() const {
    // Shown bars take their scaled thickness off the right and bottom edges.
    RECT rc = RectDeflate(m_rcItem, GetInset());
    if (m_verticalScrollBar && m_verticalScrollBar->IsShown()) {
        rc.right -= Scale(m_verticalScrollBar->GetThickness());
    }
    if (m_horizontalScrollBar && m_horizontalScrollBar->IsShown()) {
        rc.bottom -= Scale(m_horizontalScrollBar->GetThickness());
    }
    // A rect that would turn inside out collapses to zero width or height.
    if (rc.right < rc.left) {
        rc.right = rc.left;
    }
    if (rc.bottom < rc.top) {
        rc.bottom = rc.top;
    }
    return rc;
}

void CContainerUI::LayoutChildren() {
    const RECT client = GetClientRect();
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* item = m_items[static_cast<size_t>(i)].get();
        // Hidden children keep their last position.
        if (!item->IsVisible()) {
            continue;
        }
        if (item->IsFloat()) {
            SetFloatPos(i);
            continue;
        }
        const RECT padding = item->GetPadding();
        // Each child fills the client rect minus its padding. A fixed width or height is then
        // measured from the top-left, so all non-float children overlap.
        RECT rc = RectDeflate(client, padding);
        const int w = item->GetFixedWidth();
        const int h = item->GetFixedHeight();
        if (w > 0) {
            rc.right = rc.left + w;
        }
        if (h > 0) {
            rc.bottom = rc.top + h;
        }
        item->SetPos(rc, false);
    }
    // The base layout reports no required size to the scroll bars.
    ProcessScrollBar(0, 0);
}

void CContainerUI::SetFloatPos(int index) {
    if (CControlUI* item = GetItemAt(index)) {
        item->SetPos(CalcFloatPos(item), false);
    }
}

RECT CContainerUI::CalcFloatPos(CControlUI* item) {
    // The float rect supplies offsets (left and top) and a size, which the child's own estimate
    // overrides on each axis where it is positive.
    const RECT fl = Scale(item->GetFloatPos());
    SIZE size{fl.right - fl.left, fl.bottom - fl.top};
    const SIZE estimate = item->EstimateSize(size);
    if (estimate.cx > 0) {
        size.cx = estimate.cx;
    }
    if (estimate.cy > 0) {
        size.cy = estimate.cy;
    }
    const UINT align = item->GetFloatAlign();
    RECT rc{};
    // With DT_RIGHT, fl.left is the gap from the right edge. For an item rect right of 500, a left
    // offset of 10 and width 80, the result is 410..490. With DT_CENTER, the offset shifts the
    // centred rect.
    if (align & DT_RIGHT) {
        rc.right = m_rcItem.right - fl.left;
        rc.left = rc.right - size.cx;
    } else if (align & DT_CENTER) {
        rc.left = m_rcItem.left + (m_rcItem.right - m_rcItem.left - size.cx) / 2 + fl.left;
        rc.right = rc.left + size.cx;
    } else {
        rc.left = m_rcItem.left + fl.left;
        rc.right = rc.left + size.cx;
    }
    // Vertically, DT_BOTTOM makes fl.top the gap from the bottom edge, and DT_VCENTER centres the
    // rect before adding the offset.
    if (align & DT_BOTTOM) {
        rc.bottom = m_rcItem.bottom - fl.top;
        rc.top = rc.bottom - size.cy;
    } else if (align & DT_VCENTER) {
        rc.top = m_rcItem.top + (m_rcItem.bottom - m_rcItem.top - size.cy) / 2 + fl.top;
        rc.bottom = rc.top + size.cy;
    } else {
        rc.top = m_rcItem.top + fl.top;
        rc.bottom = rc.top + size.cy;
    }
    return rc;
}

bool CContainerUI::ProcessScrollBar(int cxRequired, int cyRequired) {
    bool changed = false;
    // The bars sit inside the inset, not inside the client rect.
    const RECT inner = RectDeflate(m_rcItem, GetInset());
    if (m_verticalScrollBar) {
        const bool wasShown = m_verticalScrollBar->IsShown();
        const RECT client = GetClientRect();
        // The range is the required extent minus the visible extent.
        m_verticalScrollBar->SetScrollRange(cyRequired - (client.bottom - client.top));
        // The return value reports whether either bar changed its shown state, so a caller can lay
        // out again.
        changed = changed || wasShown != m_verticalScrollBar->IsShown();
        const int thick = Scale(m_verticalScrollBar->GetThickness());
        // The vertical bar stops above a shown horizontal bar, and the horizontal bar below stops
        // before a shown vertical bar, so the corner stays free.
        const int bottom = inner.bottom - (m_horizontalScrollBar && m_horizontalScrollBar->IsShown()
                                               ? Scale(m_horizontalScrollBar->GetThickness())
                                               : 0);
        // The qualified call sets the bar's rect directly.
        m_verticalScrollBar->CControlUI::SetPos(RECT{inner.right - thick, inner.top, inner.right, bottom}, false);
    }
    if (m_horizontalScrollBar) {
        const bool wasShown = m_horizontalScrollBar->IsShown();
        const RECT client = GetClientRect();
        m_horizontalScrollBar->SetScrollRange(cxRequired - (client.right - client.left));
        changed = changed || wasShown != m_horizontalScrollBar->IsShown();
        const int thick = Scale(m_horizontalScrollBar->GetThickness());
        const int right =
            inner.right -
            (m_verticalScrollBar && m_verticalScrollBar->IsShown() ? Scale(m_verticalScrollBar->GetThickness()) : 0);
        m_horizontalScrollBar->CControlUI::SetPos(RECT{inner.left, inner.bottom - thick, right, inner.bottom}, false);
    }
    return changed;
}

CControlUI* CContainerUI::FindControlFromPoint(POINT pt) {
    if (!IsVisible() || !RectContains(m_rcItem, pt)) {
        return nullptr;
    }
    // Shown scroll bars are tested before any child.
    for (CScrollBarUI* bar : {m_verticalScrollBar.get(), m_horizontalScrollBar.get()}) {
        if (bar && bar->IsShown() && RectContains(bar->GetPos(), pt)) {
            return bar;
        }
    }
    if (m_mouseChildEnabled) {
        const RECT client = GetClientRect();
        const bool inClient = RectContains(client, pt);
        // Children are searched last to first, so the one painted on top wins. Non-float children
        // count only inside the client rect, and float children count anywhere in their own rect.
        for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
            CControlUI* item = it->get();
            if (!item->IsVisible() || (!item->IsFloat() && !inClient) || !RectContains(item->GetPos(), pt)) {
                continue;
            }
            item->EnsureLayout();
            if (CControlUI* found = item->FindControlFromPoint(pt)) {
                return found;
            }
        }
    }
    // A point over no child hits the container only when it takes mouse input itself.
    return IsMouseEnabled() ? this : nullptr;
}

void CContainerUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_SCROLLWHEEL && m_verticalScrollBar && m_verticalScrollBar->IsNeeded() && IsEnabled()) {
        // The wheel delta is the signed high word of wParam. A positive delta scrolls up one step,
        // and the wheel event is consumed even when the delta is 0.
        const auto delta = static_cast<int16_t>(HIWORD(event.wParam));
        if (delta > 0) {
            LineUp();
        } else if (delta < 0) {
            LineDown();
        }
        return;
    }
    CControlUI::DoEvent(event);
}

bool CContainerUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* stopControl) {
    if (!RectIntersects(rcPaint, m_rcItem)) {
        return true;
    }
    const RECT paint = RectIntersect(rcPaint, m_rcItem);
    m_rcPaint = paint;
    CRenderClip clip(hDC, paint);
    PaintBkColor(hDC);
    PaintBkImage(hDC);
    PaintStatusImage(hDC);
    PaintText(hDC);
    PaintBorder(hDC);
    if (!m_items.empty()) {
        const RECT childPaint = RectIntersect(paint, GetClientRect());
        for (auto& owned : m_items) {
            CControlUI* item = owned.get();
            // Reaching stopControl returns false, and callers pass that up to end painting there.
            if (item == stopControl) {
                return false;
            }
            if (!item->IsVisible()) {
                continue;
            }
            if (item->IsFloat()) {
                // Float children get the whole paint rect, not the client clip, so they can draw
                // over the inset and bars.
                if (RectIntersects(paint, item->GetPos())) {
                    item->EnsureLayout();
                    if (!item->DoPaint(hDC, paint, stopControl)) {
                        return false;
                    }
                }
                continue;
            }
            if (!RectIntersects(childPaint, item->GetPos())) {
                continue;
            }
            item->EnsureLayout();
            CRenderClip childClip(hDC, childPaint);
            if (!item->DoPaint(hDC, childPaint, stopControl)) {
                return false;
            }
        }
    }
    // The bars are painted last, on top of the children.
    for (CScrollBarUI* bar : {m_verticalScrollBar.get(), m_horizontalScrollBar.get()}) {
        if (bar && bar->IsShown()) {
            bar->DoPaint(hDC, paint, stopControl);
        }
    }
    return true;
}

void CContainerUI::SetAttribute(std::u16string_view name, std::u16string_view value) {
    if (name == u"inset") {
        SetInset(ParseRectAttr(value));
    } else if (name == u"childpadding") {
        SetChildPadding(ParseIntAttr(value));
    } else if (name == u"childalign") {
        // Any value other than "center" or "right" means left.
        SetChildAlign(value == u"center" ? DT_CENTER : value == u"right" ? DT_RIGHT : DT_LEFT);
    } else if (name == u"childvalign") {
        // "vcenter" and "center" both mean vertical centre, and anything other than "bottom" means
        // top.
        SetChildVAlign(value == u"vcenter" || value == u"center" ? DT_VCENTER
                       : value == u"bottom"                      ? DT_BOTTOM
                                                                 : DT_TOP);
    } else if (name == u"vscrollbar") {
        EnableScrollBar(ParseBoolAttr(value), m_horizontalScrollBar != nullptr);
    } else if (name == u"hscrollbar") {
        EnableScrollBar(m_verticalScrollBar != nullptr, ParseBoolAttr(value));
    } else if (name == u"scrollstepsize") {
        SetScrollStepSize(ParseIntAttr(value));
    } else if (name == u"scrollbarwidth") {
        // This sets only bars that already exist, so "scrollbarwidth" has to come after
        // "vscrollbar" or "hscrollbar". Values below 1 become 1, and an unparsable value becomes
        // 8.
        for (CScrollBarUI* bar : {m_verticalScrollBar.get(), m_horizontalScrollBar.get()}) {
            if (bar) {
                bar->SetThickness(std::max(1, ParseIntAttr(value, 8)));
            }
        }
    } else if (name == u"mousechild") {
        SetMouseChildEnabled(ParseBoolAttr(value));
    } else {
        CControlUI::SetAttribute(name, value);
    }
}
