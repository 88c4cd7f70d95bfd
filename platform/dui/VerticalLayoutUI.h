#pragma once

#include "platform/dui/ContainerUI.h"

// Children one below the other: fixed heights first, the rest shared by the children without one
// (within their minimum and maximum); widths fill the row unless fixed, placed by childalign.
class CVerticalLayoutUI : public CContainerUI {
public:
    std::u16string_view GetClass() const override { return u"VerticalLayoutUI"; }
    // With "autocalcheight" the layout asks for the height of its content.
    SIZE EstimateSize(SIZE available) override;
    void SetAttribute(std::u16string_view name, std::u16string_view value) override;

protected:
    void LayoutChildren() override;
    // The content height for a width (children's estimates, paddings, child padding).
    int ContentHeight(int width);

    bool m_autoCalcHeight = false;
    // Lists: children outside the view take their place without laying out their own children
    // until they are painted or hit, so that long lists fill fast.
    bool m_deferOutOfView = false;
};
