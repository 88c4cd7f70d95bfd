#pragma once

#include "platform/dui/ContainerUI.h"
#include "platform/dui/ListItem.h"
#include "platform/dui/ListLabelElementUI.h"

#include <memory>

// A drop-down choice: its items (CListLabelElementUI: text, tag, height, tooltip) show in a popup
// list under the box; choosing one selects it and sends "itemselect" (wParam the new index,
// lParam the old) from the combo. The box shows the selected item's text.
class CComboUI : public CContainerUI, public IListOwnerUI {
public:
    CComboUI();
    ~CComboUI() override;

    std::u16string_view GetClass() const override { return u"ComboUI"; }

    // An item with a text, a tag and a tooltip; its index.
    int AddItem(std::u16string_view text, UINT_PTR tag = 0, std::u16string_view toolTip = {}, int height = 0);
    CControlUI* AddAt(std::unique_ptr<CControlUI> control, int index) override;
    using CContainerUI::Add;
    using CContainerUI::AddAt;
    bool RemoveAt(int index) override;
    void RemoveAll() override;
    CListLabelElementUI* GetListItem(int index) const;

    TListInfoUI* GetListInfo() override { return &m_listInfo; }
    int GetCurSel() const override { return m_curSel; }
    bool SelectItem(int index, bool takeFocus = false, bool sendNotify = true) override;
    // The selected item's text (empty without a selection).
    std::u16string GetText() const override;
    UINT GetTextStyle() const { return m_textStyle; }
    void SetTextStyle(UINT style);
    int GetFont() const { return m_font; }
    void SetFont(int font);
    SIZE GetDropBoxSize() const { return m_dropBoxSize; }
    void SetDropBoxSize(SIZE size) { m_dropBoxSize = size; }

    // Shows the popup list (also on a click); "dropdown" is sent first.
    void ShowDropDown();
    void HideDropDown();
    bool IsDropDownVisible() const;

    bool IsStaticForCaption() const override { return false; }
    CControlUI* FindControlFromPoint(POINT pt) override;
    void DoEvent(TEventUI& event) override;
    bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* stopControl = nullptr) override;
    void SetAttribute(std::u16string_view name, std::u16string_view value) override;

protected:
    void LayoutChildren() override;

private:
    struct Impl;

    std::unique_ptr<Impl> m_impl;
    TListInfoUI m_listInfo;
    int m_curSel = -1;
    int m_font = -1;
    ARGB m_textColor = 0;
    UINT m_textStyle = DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
    RECT m_rcTextPadding{4, 0, 20, 0};
    SIZE m_dropBoxSize{0, 150};
    std::u16string m_normalImage;
    std::u16string m_hotImage;
    bool m_hot = false;
};
