/*
 * A single-text list row: a label that also implements the list-item interface, so a list owner
 * can give it an index, an owner and a selection flag. The getters and setters below only read and
 * write the fields.
 */
#pragma once

#include "platform/dui/LabelUI.h"
#include "platform/dui/ListItem.h"

// A row that is one text: items of combos and simple lists.
class CListLabelElementUI : public CLabelUI, public IListItemUI {
public:
    std::u16string_view GetClass() const override { return u"ListLabelElementUI"; }

    int GetIndex() const override { return m_index; }
    void SetIndex(int index) override { m_index = index; }
    IListOwnerUI* GetOwner() const override { return m_owner; }
    void SetOwner(IListOwnerUI* owner) override { m_owner = owner; }
    bool IsSelected() const override { return m_selected; }
    bool Select(bool select = true, bool sendNotify = true) override;
    bool SelectMulti(bool select = true) override;

    SIZE EstimateSize(SIZE available) override;
    void DoEvent(TEventUI& event) override;
    void PaintBkColor(HDC hDC) override;
    void PaintText(HDC hDC) override;

protected:
    IListOwnerUI* m_owner = nullptr;
    // Stays -1 until an owning list's AddAt or Reindex sets it.
    int m_index = -1;
    bool m_selected = false;
    bool m_hot = false;
};
