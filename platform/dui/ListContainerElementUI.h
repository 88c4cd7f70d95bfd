#pragma once

#include "platform/dui/HorizontalLayoutUI.h"
#include "platform/dui/ListItem.h"

// A row of a list built from any controls (a horizontal layout): "itemclick" when pressed (and
// selected), "itemdbclick" on a double click, "itemrclick" on a right press, hot and selected
// backgrounds from the list. Custom rows of the windows derive from it.
class CListContainerElementUI : public CHorizontalLayoutUI, public IListItemUI {
public:
    std::u16string_view GetClass() const override { return u"ListContainerElementUI"; }

    int GetIndex() const override { return m_index; }
    void SetIndex(int index) override { m_index = index; }
    IListOwnerUI* GetOwner() const override { return m_owner; }
    void SetOwner(IListOwnerUI* owner) override { m_owner = owner; }
    bool IsSelected() const override { return m_selected; }
    bool Select(bool select = true, bool sendNotify = true) override;
    bool SelectMulti(bool select = true) override;
    bool IsHot() const { return m_hot; }

    SIZE EstimateSize(SIZE available) override;
    void DoEvent(TEventUI& event) override;
    void PaintBkColor(HDC hDC) override;

protected:
    IListOwnerUI* m_owner = nullptr;
    int m_index = -1;
    bool m_selected = false;
    bool m_hot = false;
};
