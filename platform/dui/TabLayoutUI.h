#pragma once

#include "platform/dui/ContainerUI.h"

// Pages: one child shown at a time, filling the client area.
class CTabLayoutUI : public CContainerUI {
public:
    std::u16string_view GetClass() const override { return u"TabLayoutUI"; }

    int GetCurSel() const { return m_curSel; }
    // Shows page index; sends "tabselect" (wParam the new page, lParam the old) when it changes.
    bool SelectItem(int index, bool sendNotify = true);
    bool SelectItem(CControlUI* control, bool sendNotify = true);

    CControlUI* AddAt(std::unique_ptr<CControlUI> control, int index) override;
    using CContainerUI::AddAt;
    bool RemoveAt(int index) override;
    void RemoveAll() override;
    void DoInit() override;
    void SetAttribute(std::u16string_view name, std::u16string_view value) override;

protected:
    void LayoutChildren() override;

    int m_curSel = -1;
    int m_initialSel = 0;
};
