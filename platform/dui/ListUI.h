#pragma once

#include "platform/dui/ListItem.h"
#include "platform/dui/VerticalLayoutUI.h"

// A scrolling list of rows (any IListItemUI controls, usually custom rows derived from
// CListContainerElementUI). Rows are laid out from their heights; those outside the view are not
// laid out inside until they scroll into it, so lists of many thousand rows fill and scroll fast.
// Hidden rows take no space and are skipped by the keys. Notifications: "itemselect" (wParam the
// new index, lParam the old) from the list; "itemclick", "itemdbclick", "itemrclick" from rows;
// "scrollstate" (wParam 1 entering, 0 leaving) when the pointer enters or leaves the list;
// "menu" on a right click where the row or the list has "menu" set.
class CListUI : public CVerticalLayoutUI, public IListOwnerUI {
public:
    CListUI();

    std::u16string_view GetClass() const override { return u"ListUI"; }

    TListInfoUI* GetListInfo() override { return &m_listInfo; }
    int GetCurSel() const override { return m_curSel; }
    bool SelectItem(int index, bool takeFocus = false, bool sendNotify = true) override;
    bool SelectMultiItem(int index, bool select, bool sendNotify = true) override;
    void SetMultiSelect(bool multi) { m_multiSelect = multi; }
    bool IsMultiSelect() const { return m_multiSelect; }
    std::vector<int> GetSelectedItems() const;
    void UnSelectAll();
    // Scrolls the least that shows the row whole.
    void EnsureVisible(int index);
    // Moves the content by dy pixels (and dx).
    void Scroll(int dx, int dy);

    // Rows keep their index and owner up to date across inserts, removals and moves.
    CControlUI* AddAt(std::unique_ptr<CControlUI> control, int index) override;
    using CContainerUI::Add;
    using CContainerUI::AddAt;
    bool SetItemIndex(CControlUI* control, int newIndex) override;
    bool RemoveAt(int index) override;
    void RemoveAll() override;
    std::unique_ptr<CControlUI> Detach(CControlUI* control) override;

    void DoEvent(TEventUI& event) override;
    void SetAttribute(std::u16string_view name, std::u16string_view value) override;

protected:
    void Reindex(int from);
    // The next row from index in a direction that is visible and enabled, or -1.
    int FindSelectable(int index, int step) const;

    TListInfoUI m_listInfo;
    int m_curSel = -1;
    bool m_multiSelect = false;
};
