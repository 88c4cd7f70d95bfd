/*
 * Keeps a vertical layout of rows in step with the list-item interface. Each row knows its owner
 * and its own position, and the list keeps one current selection index, m_curSel. Insert, move,
 * remove and detach all follow the base container call with a Reindex and a shift of m_curSel, so
 * positions and the selection still match the child order afterwards. Selection changes go through
 * SelectItem or SelectMultiItem, which update the rows without row notifications and send one
 * "itemselect" from the list. Arrow, Home and End keys reuse SelectItem through FindSelectable.
 */
#include "platform/dui/ListUI.h"

#include "platform/dui/PaintManagerUI.h"
#include "platform/win/VirtualKeys.h"

#include <algorithm>

namespace {

// dynamic_cast yields null both for a null control and for a child that is not a row, so callers
// skip both with one test.
IListItemUI* ListItemOf(CControlUI* control) {
    return dynamic_cast<IListItemUI*>(control);
}

} // namespace

CListUI::CListUI() {
    m_deferOutOfView = true;
    EnableScrollBar(true, false);
}

// Negative starts are raised to 0, so Reindex(-1) renumbers every row; children that are not rows
// are counted but left alone.
void CListUI::Reindex(int from) {
    for (int i = std::max(0, from); i < GetCount(); ++i) {
        if (IListItemUI* item = ListItemOf(m_items[static_cast<size_t>(i)].get())) {
            item->SetIndex(i);
        }
    }
}

// A row gets its owner and index before the base call, because the unique_ptr is moved away there
// and only the raw pointer is kept.
CControlUI* CListUI::AddAt(std::unique_ptr<CControlUI> control, int index) {
    if (!control) {
        return nullptr;
    }
    // Out-of-range positions are clamped: on a list of 3 rows, AddAt(row, 99) appends at 3 and
    // AddAt(row, -5) inserts at 0.
    index = std::clamp(index, 0, GetCount());
    if (IListItemUI* item = ListItemOf(control.get())) {
        item->SetOwner(this);
        item->SetIndex(index);
    }
    CControlUI* raw = CVerticalLayoutUI::AddAt(std::move(control), index);
    // Appending shifts nothing. An insert in front does: with rows 0..4 and m_curSel 2, inserting
    // at 1 renumbers rows from 2 and moves m_curSel to 3.
    if (index < GetCount() - 1) {
        Reindex(index + 1);
        if (m_curSel >= index) {
            ++m_curSel;
        }
    }
    return raw;
}

// The old position is read before the base move. If the base refuses the move, nothing here
// changes.
bool CListUI::SetItemIndex(CControlUI* control, int newIndex) {
    const int old = GetItemIndex(control);
    if (!CVerticalLayoutUI::SetItemIndex(control, newIndex)) {
        return false;
    }
    if (old == newIndex) {
        return true;
    }
    // Every row between the two positions shifted by one, so renumbering from the lower one covers
    // them all.
    Reindex(std::min(old, newIndex));
    // Moving the selected row carries the selection along; otherwise it shifts by one when a row
    // crosses it. With m_curSel 3, moving row 1 to 4 gives 2, and moving row 5 to 0 gives 4.
    if (m_curSel == old) {
        m_curSel = newIndex;
    } else if (old < m_curSel && newIndex >= m_curSel) {
        --m_curSel;
    } else if (old > m_curSel && newIndex <= m_curSel) {
        ++m_curSel;
    }
    return true;
}

// The row's owner is cleared before the base removal, while the row is still alive.
bool CListUI::RemoveAt(int index) {
    CControlUI* control = GetItemAt(index);
    if (!control) {
        return false;
    }
    if (IListItemUI* item = ListItemOf(control)) {
        item->SetOwner(nullptr);
    }
    CVerticalLayoutUI::RemoveAt(index);
    Reindex(index);
    // Removing the selected row leaves no selection, and no notification is sent; removing a row
    // above it pulls the index down by one.
    if (m_curSel == index) {
        m_curSel = -1;
    } else if (m_curSel > index) {
        --m_curSel;
    }
    return true;
}

// Owners are cleared while the rows still exist, before the base call releases them.
void CListUI::RemoveAll() {
    for (auto& owned : m_items) {
        if (IListItemUI* item = ListItemOf(owned.get())) {
            item->SetOwner(nullptr);
        }
    }
    m_curSel = -1;
    CVerticalLayoutUI::RemoveAll();
}

// The index is read before detaching. A control that is not a child yields a null pointer and
// leaves the list unchanged.
std::unique_ptr<CControlUI> CListUI::Detach(CControlUI* control) {
    const int index = GetItemIndex(control);
    std::unique_ptr<CControlUI> child = CVerticalLayoutUI::Detach(control);
    if (!child) {
        return child;
    }
    // The row lives on outside the list, so its owner and selected flag are cleared here, without
    // notification.
    if (IListItemUI* item = ListItemOf(child.get())) {
        item->SetOwner(nullptr);
        item->Select(false, false);
    }
    Reindex(index);
    if (m_curSel == index) {
        m_curSel = -1;
    } else if (m_curSel > index) {
        --m_curSel;
    }
    return child;
}

// Returns true when index ends up selected. On failure the list is left with nothing selected.
bool CListUI::SelectItem(int index, bool takeFocus, bool sendNotify) {
    // Re-selecting the current row only moves focus on request; it sends no notification.
    if (index == m_curSel && index >= 0) {
        if (takeFocus) {
            if (CControlUI* control = GetItemAt(index)) {
                control->SetFocus();
            }
        }
        return true;
    }
    const int old = m_curSel;
    // In multi-select mode every selected row is cleared; otherwise only the previous current row
    // is cleared.
    if (m_multiSelect) {
        UnSelectAll();
    } else if (IListItemUI* previous = ListItemOf(GetItemAt(old))) {
        previous->Select(false, false);
    }
    // Cleared before the target is checked, so a rejected target leaves no selection rather than
    // the old one.
    m_curSel = -1;
    CControlUI* control = GetItemAt(index);
    IListItemUI* item = ListItemOf(control);
    // A target that is not a row, or is hidden or disabled, is rejected. If something was selected
    // before, listeners get "itemselect" with wParam -1 and the old index as lParam.
    if (!item || !control->IsVisible() || !control->IsEnabled()) {
        if (old >= 0 && sendNotify && m_manager) {
            m_manager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, static_cast<WPARAM>(-1), old);
        }
        return false;
    }
    m_curSel = index;
    // The row is marked without its own notification; the list sends the single "itemselect"
    // below.
    item->Select(true, false);
    EnsureVisible(index);
    if (takeFocus) {
        control->SetFocus();
    }
    if (sendNotify && m_manager) {
        m_manager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, static_cast<WPARAM>(index), old);
    }
    return true;
}

// In single-select mode this can only select, through SelectItem; a deselect request there returns
// false and changes nothing.
bool CListUI::SelectMultiItem(int index, bool select, bool sendNotify) {
    if (!m_multiSelect) {
        return select ? SelectItem(index, false, sendNotify) : false;
    }
    IListItemUI* item = ListItemOf(GetItemAt(index));
    if (!item) {
        return false;
    }
    item->SelectMulti(select);
    // The current index follows the last row selected. Deselecting the current row falls back to
    // the lowest selected row, or -1 when none is left.
    if (select) {
        m_curSel = index;
    } else if (m_curSel == index) {
        const std::vector<int> rest = GetSelectedItems();
        m_curSel = rest.empty() ? -1 : rest.front();
    }
    if (sendNotify && m_manager) {
        // Here lParam is 1 or 0 for select or deselect, unlike SelectItem, which passes the old
        // index.
        m_manager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, static_cast<WPARAM>(index), select ? 1 : 0);
    }
    return true;
}

// Indices come out in ascending order, which SelectMultiItem relies on when it picks the front
// one.
std::vector<int> CListUI::GetSelectedItems() const {
    std::vector<int> out;
    for (int i = 0; i < GetCount(); ++i) {
        if (const IListItemUI* item = ListItemOf(m_items[static_cast<size_t>(i)].get()); item && item->IsSelected()) {
            out.push_back(i);
        }
    }
    return out;
}

// The list itself sends no notification here.
void CListUI::UnSelectAll() {
    for (auto& owned : m_items) {
        if (IListItemUI* item = ListItemOf(owned.get()); item && item->IsSelected()) {
            item->SelectMulti(false);
        }
    }
    m_curSel = -1;
}

// Layout runs first so that GetPos reflects the current row heights before scrolling.
void CListUI::EnsureVisible(int index) {
    CControlUI* control = GetItemAt(index);
    if (!control) {
        return;
    }
    if (m_manager) {
        m_manager->UpdateLayout();
    }
    ScrollIntoView(control->GetPos());
}

// Offsets are relative: Scroll(0, -20) moves the position 20 pixels up from wherever it is now.
void CListUI::Scroll(int dx, int dy) {
    SIZE pos = GetScrollPos();
    pos.cx += dx;
    pos.cy += dy;
    SetScrollPos(pos);
}

// Walks from index in steps of step and stops at either end. With m_curSel -1, Down starts at 0,
// while Up starts at -2 and returns -1 at once.
int CListUI::FindSelectable(int index, int step) const {
    for (int i = index; i >= 0 && i < GetCount(); i += step) {
        CControlUI* control = m_items[static_cast<size_t>(i)].get();
        if (control->IsVisible() && control->IsEnabled() && ListItemOf(control)) {
            return i;
        }
    }
    return -1;
}

void CListUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
    case UIEVENT_KEYDOWN: {
        // Keys on a disabled or empty list go to the base handler.
        if (!IsEnabled() || GetCount() == 0) {
            break;
        }
        int target = -1;
        switch (event.chKey) {
        case VK_UP:
            target = FindSelectable(m_curSel - 1, -1);
            break;
        case VK_DOWN:
            target = FindSelectable(m_curSel + 1, 1);
            break;
        case VK_HOME:
            target = FindSelectable(0, 1);
            break;
        case VK_END:
            target = FindSelectable(GetCount() - 1, -1);
            break;
        // Page keys are consumed here and never reach the base handler.
        case VK_PRIOR:
            PageUp();
            return;
        case VK_NEXT:
            PageDown();
            return;
        default:
            break;
        }
        // With no target, for example Up on the first selectable row, the key falls through to the
        // base handler.
        if (target >= 0) {
            SelectItem(target, true);
            return;
        }
        break;
    }
    // Pointer entry and exit only produce "scrollstate"; the base handler never sees them.
    case UIEVENT_MOUSEENTER:
        if (m_manager) {
            m_manager->SendNotify(this, DUI_MSGTYPE_SCROLLSTATE, 1, 0);
        }
        return;
    case UIEVENT_MOUSELEAVE:
        if (m_manager) {
            m_manager->SendNotify(this, DUI_MSGTYPE_SCROLLSTATE, 0, 0);
        }
        return;
    default:
        break;
    }
    CVerticalLayoutUI::DoEvent(event);
}

// Attributes named "item..." fill the shared row style in m_listInfo; anything not matched goes to
// the vertical layout.
void CListUI::SetAttribute(std::u16string_view name, std::u16string_view value) {
    if (name == u"itemfont") {
        m_listInfo.nFont = ParseIntAttr(value, -1);
    } else if (name == u"itemtextcolor") {
        m_listInfo.dwTextColor = ParseColorAttr(value);
    } else if (name == u"itembkcolor") {
        m_listInfo.dwBkColor = ParseColorAttr(value);
    } else if (name == u"itemselectedtextcolor") {
        m_listInfo.dwSelectedTextColor = ParseColorAttr(value);
    } else if (name == u"itemselectedbkcolor") {
        m_listInfo.dwSelectedBkColor = ParseColorAttr(value);
    } else if (name == u"itemhottextcolor") {
        m_listInfo.dwHotTextColor = ParseColorAttr(value);
    } else if (name == u"itemhotbkcolor") {
        m_listInfo.dwHotBkColor = ParseColorAttr(value);
    } else if (name == u"itemdisabledtextcolor") {
        m_listInfo.dwDisabledTextColor = ParseColorAttr(value);
    } else if (name == u"itemdisabledbkcolor") {
        m_listInfo.dwDisabledBkColor = ParseColorAttr(value);
    } else if (name == u"itemtextpadding") {
        m_listInfo.rcTextPadding = ParseRectAttr(value);
    } else if (name == u"itemshowhtml") {
        m_listInfo.bShowHtml = ParseBoolAttr(value);
    } else if (name == u"itemheight") {
        // Heights are forced to at least 1, and the layout is marked for a new pass.
        m_listInfo.nItemHeight = std::max(1, ParseIntAttr(value, 25));
        NeedUpdate();
    } else if (name == u"multiselect") {
        SetMultiSelect(ParseBoolAttr(value));
    } else if (name == u"header") {
        // Lists of this toolkit have no header row.
    } else {
        CVerticalLayoutUI::SetAttribute(name, value);
    }
}
