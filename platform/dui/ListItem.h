#pragma once

#include "platform/dui/UIDefs.h"

class CControlUI;

// How the rows of a list look by default.
struct TListInfoUI {
    int nFont = -1;
    UINT uTextStyle = DT_VCENTER | DT_SINGLELINE;
    RECT rcTextPadding{};
    ARGB dwTextColor = 0;
    ARGB dwBkColor = 0;
    ARGB dwSelectedTextColor = 0;
    ARGB dwSelectedBkColor = 0xFFE0E6F4;
    ARGB dwHotTextColor = 0;
    ARGB dwHotBkColor = 0xFFF0F3F9;
    ARGB dwDisabledTextColor = 0;
    ARGB dwDisabledBkColor = 0;
    bool bShowHtml = false;
    int nItemHeight = 25; // rows without a height of their own
};

// What a row knows of the control that holds it (a list, a tree view or a combo).
class IListOwnerUI {
public:
    virtual ~IListOwnerUI() = default;
    virtual TListInfoUI* GetListInfo() = 0;
    virtual int GetCurSel() const = 0;
    virtual bool SelectItem(int index, bool takeFocus = false, bool sendNotify = true) = 0;
    // Adds (or removes) a row to a multiple selection; a list without one selects the row alone.
    virtual bool SelectMultiItem(int index, bool select, bool sendNotify = true) {
        return select ? SelectItem(index, false, sendNotify) : false;
    }
    // Events a row passes on (keys, the wheel).
    virtual void DoEvent(TEventUI& event) = 0;
};

// A row of a list.
class IListItemUI {
public:
    virtual ~IListItemUI() = default;
    virtual int GetIndex() const = 0;
    virtual void SetIndex(int index) = 0;
    virtual IListOwnerUI* GetOwner() const = 0;
    virtual void SetOwner(IListOwnerUI* owner) = 0;
    virtual bool IsSelected() const = 0;
    // Selects the row (its owner selects it too); false when the row cannot be selected.
    virtual bool Select(bool select = true, bool sendNotify = true) = 0;
    virtual bool SelectMulti(bool select = true) = 0;
    virtual bool IsExpanded() const { return false; }
    virtual bool Expand(bool /*expand*/ = true) { return false; }
};
