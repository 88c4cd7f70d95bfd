#pragma once

#include "platform/dui/ContainerUI.h"

// Children side by side: fixed widths first, the rest shared by the children without one;
// heights fill the column unless fixed, placed by childvalign.
class CHorizontalLayoutUI : public CContainerUI {
public:
    std::u16string_view GetClass() const override { return u"HorizontalLayoutUI"; }
    SIZE EstimateSize(SIZE available) override;
    void SetAttribute(std::u16string_view name, std::u16string_view value) override;

protected:
    void LayoutChildren() override;

    bool m_autoCalcWidth = false;
};
