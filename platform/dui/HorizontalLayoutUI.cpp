/*
 * Places visible, non-floating children from left to right. Children whose estimated width is 0
 * share the width left over after the fixed-width ones, padding and gaps; the rest are clamped to
 * their own minimum and maximum widths. LayoutChildren runs at most two passes, repeating only
 * when ProcessScrollBar reports a change, since the client rectangle may then differ. Floating
 * children are placed separately.
 */
#include "platform/dui/HorizontalLayoutUI.h"

#include <algorithm>

namespace {

// Per-child results of the measuring loop, reused by the placing loop of the same pass.
struct Slot {
    SIZE size{};
    RECT padding{};
    bool flexible = false;
    bool placed = false;
};

} // namespace

SIZE CHorizontalLayoutUI::EstimateSize(SIZE available) {
    // Without autocalcwidth the container's own estimate is used; with it, the width is the sum of
    // the children's widths.
    if (!m_autoCalcWidth) {
        return CContainerUI::EstimateSize(available);
    }
    const RECT inset = GetInset();
    int total = inset.left + inset.right;
    int shown = 0;
    // The own flags count: a hidden row is measured as it would be once shown.
    for (auto& owned : m_items) {
        CControlUI* item = owned.get();
        if (!item->IsOwnVisible() || item->IsFloat()) {
            continue;
        }
        const RECT padding = item->GetPadding();
        const SIZE size = item->EstimateSize(available);
        total += std::clamp<int>(size.cx, item->GetMinWidth(), item->GetMaxWidth()) + padding.left + padding.right;
        ++shown;
    }
    if (shown > 1) {
        total += GetChildPadding() * (shown - 1);
    }
    // The estimated height is only the fixed height, or 0 if none is set.
    return SIZE{total, GetFixedHeight()};
}

void CHorizontalLayoutUI::SetAttribute(std::u16string_view name, std::u16string_view value) {
    if (name == u"autocalcwidth") {
        m_autoCalcWidth = ParseBoolAttr(value);
        NeedParentUpdate();
    } else {
        CContainerUI::SetAttribute(name, value);
    }
}

void CHorizontalLayoutUI::LayoutChildren() {
    std::vector<Slot> slots(m_items.size());
    for (int pass = 0; pass < 2; ++pass) {
        const RECT client = GetClientRect();
        const int width = client.right - client.left;
        const int height = client.bottom - client.top;
        const int childPadding = GetChildPadding();
        const SIZE scroll = GetScrollPos();
        int fixedTotal = 0;
        int flexible = 0;
        int shown = 0;
        for (size_t i = 0; i < m_items.size(); ++i) {
            CControlUI* item = m_items[i].get();
            Slot& slot = slots[i];
            slot.placed = item->IsVisible() && !item->IsFloat();
            if (!slot.placed) {
                continue;
            }
            slot.padding = item->GetPadding();
            slot.size = item->EstimateSize(
                SIZE{width - slot.padding.left - slot.padding.right, height - slot.padding.top - slot.padding.bottom});
            // An estimated width of 0 marks a child that shares the remaining space.
            slot.flexible = slot.size.cx == 0;
            if (slot.flexible) {
                ++flexible;
            } else {
                slot.size.cx = std::clamp<int>(slot.size.cx, item->GetMinWidth(), item->GetMaxWidth());
                fixedTotal += slot.size.cx;
            }
            fixedTotal += slot.padding.left + slot.padding.right;
            ++shown;
        }
        if (shown > 1) {
            fixedTotal += childPadding * (shown - 1);
        }
        // With width 300, fixed total 100 and 3 flexible children, each child gets 66; the last
        // takes 300 - 100 - 132 = 68, so the rounding remainder is not lost.
        const int expand = flexible > 0 ? std::max(0, (width - fixedTotal) / flexible) : 0;
        int x = client.left - scroll.cx;
        // Alignment shifts the row only when no child is flexible and the row leaves room.
        if (flexible == 0 && fixedTotal < width) {
            if (m_childAlign & DT_CENTER) {
                x += (width - fixedTotal) / 2;
            } else if (m_childAlign & DT_RIGHT) {
                x += width - fixedTotal;
            }
        }
        int needed = 0;
        int flexSeen = 0;
        for (size_t i = 0; i < m_items.size(); ++i) {
            const Slot& slot = slots[i];
            if (!slot.placed) {
                continue;
            }
            CControlUI* item = m_items[i].get();
            int w = slot.size.cx;
            if (slot.flexible) {
                ++flexSeen;
                w = flexSeen == flexible ? std::max(0, width - fixedTotal - expand * (flexible - 1)) : expand;
                w = std::clamp<int>(w, item->GetMinWidth(), item->GetMaxWidth());
            }
            const int available = height - slot.padding.top - slot.padding.bottom;
            // Across the row only a fixed height counts: a label's one-line estimate would
            // otherwise keep it from filling the row.
            const int fixedHeight = item->GetFixedHeight();
            int h = fixedHeight > 0 ? fixedHeight : available;
            h = std::clamp<int>(h, item->GetMinHeight(), item->GetMaxHeight());
            // Without a vertical scroll bar, a child is never taller than the row.
            if (!m_verticalScrollBar) {
                h = std::min(h, std::max(available, 0));
            }
            int y = client.top + slot.padding.top - scroll.cy;
            if (h < available) {
                if (m_childVAlign & DT_VCENTER) {
                    y += (available - h) / 2;
                } else if (m_childVAlign & DT_BOTTOM) {
                    y += available - h;
                }
            }
            // Placed without invalidating; the caller repaints.
            item->SetPos(RECT{x + slot.padding.left, y, x + slot.padding.left + w, y + h}, false);
            const int step = w + slot.padding.left + slot.padding.right + childPadding;
            x += step;
            needed += step;
        }
        if (shown > 0) {
            // The gap counted after the last child is removed.
            needed -= childPadding;
        }
        for (size_t i = 0; i < m_items.size(); ++i) {
            if (m_items[i]->IsVisible() && m_items[i]->IsFloat()) {
                SetFloatPos(static_cast<int>(i));
            }
        }
        // A second pass is run only when the scroll bar changed.
        if (!ProcessScrollBar(needed, 0)) {
            break;
        }
    }
}
