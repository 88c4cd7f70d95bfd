/*
 * Shows a container's vertical scroll bar only while the point lies in its rectangle, shifted
 * right by the left inset and widened by the scaled bar.
 */
#include "kbwindow/ListScrollBar.h"

#include "platform/dui/ContainerUI.h"
#include "platform/dui/ScrollBarUI.h"

void ToggleListScrollBar(CControlUI* control, int x, int y) {
    auto* list = dynamic_cast<CContainerUI*>(control);
    CScrollBarUI* bar = list ? list->GetVerticalScrollBar() : nullptr;
    // Controls that are not containers, or lack a vertical bar, are skipped.
    if (!bar) {
        return;
    }
    RECT area = list->GetPos();
    const int inset = list->GetInset().left;
    area.left += inset;
    area.right += inset + list->Scale(bar->GetThickness());
    const bool inside = x >= area.left && x < area.right && y >= area.top && y < area.bottom;
    if (bar->IsOwnVisible() != inside) {
        bar->SetVisible(inside);
    }
}
