/*
 * Shows one child of the container at a time. SelectItem hides every other child and notifies
 * "tabselect". AddAt, RemoveAt and RemoveAll keep m_curSel pointing at the same child as the list
 * changes. The selection from "selectedid" is tried once when the attribute is set and again in
 * DoInit, when the children have been added.
 */
#include "platform/dui/TabLayoutUI.h"

#include "platform/dui/PaintManagerUI.h"

#include <algorithm>

bool CTabLayoutUI::SelectItem(int index, bool sendNotify) {
    if (index < 0 || index >= GetCount()) {
        return false;
    }
    if (index == m_curSel) {
        return true;
    }
    const int old = m_curSel;
    m_curSel = index;
    for (int i = 0; i < GetCount(); ++i) {
        m_items[static_cast<size_t>(i)]->SetVisible(i == index);
    }
    NeedUpdate();
    if (sendNotify && m_manager) {
        // The notification carries the new index in wParam and the old index in lParam, which is
        // -1 when nothing was selected.
        m_manager->SendNotify(this, DUI_MSGTYPE_TABSELECT, static_cast<WPARAM>(index), static_cast<LPARAM>(old));
    }
    return true;
}

bool CTabLayoutUI::SelectItem(CControlUI* control, bool sendNotify) {
    const int index = GetItemIndex(control);
    return index >= 0 && SelectItem(index, sendNotify);
}

CControlUI* CTabLayoutUI::AddAt(std::unique_ptr<CControlUI> control, int index) {
    if (!control) {
        return nullptr;
    }
    index = std::clamp(index, 0, GetCount());
    // Inserting at or before the selected child moves its index up by one. With the selection at
    // 1, AddAt at 0 moves it to 2 and hides the new child.
    if (m_curSel >= index) {
        ++m_curSel;
    }
    CControlUI* raw = CContainerUI::AddAt(std::move(control), index);
    if (m_curSel < 0 && raw->IsOwnVisible()) {
        m_curSel = index;
    } else if (index != m_curSel) {
        raw->SetVisible(false);
    }
    return raw;
}

bool CTabLayoutUI::RemoveAt(int index) {
    if (!CContainerUI::RemoveAt(index)) {
        return false;
    }
    // m_curSel is reset first, so SelectItem does not skip the call when the new index equals the
    // removed one. With three tabs, removing selected tab 2 selects tab 1, without a notification.
    if (index == m_curSel) {
        m_curSel = -1;
        if (GetCount() > 0) {
            SelectItem(std::min(index, GetCount() - 1), false);
        }
    } else if (index < m_curSel) {
        --m_curSel;
    }
    return true;
}

void CTabLayoutUI::RemoveAll() {
    m_curSel = -1;
    CContainerUI::RemoveAll();
}

void CTabLayoutUI::DoInit() {
    // The attribute may be read before any children are added, so it is applied again here once
    // they exist.
    if (m_initialSel >= 0 && m_initialSel < GetCount() && m_initialSel != m_curSel) {
        SelectItem(m_initialSel, false);
    }
}

void CTabLayoutUI::SetAttribute(std::u16string_view name, std::u16string_view value) {
    if (name == u"selectedid") {
        m_initialSel = ParseIntAttr(value);
        if (m_initialSel < GetCount()) {
            SelectItem(m_initialSel, false);
        }
    } else {
        CContainerUI::SetAttribute(name, value);
    }
}

void CTabLayoutUI::LayoutChildren() {
    CContainerUI::LayoutChildren();
}
