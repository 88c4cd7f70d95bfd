/*
 * Stacks the visible, non-floating children top to bottom inside the client rectangle and can
 * report the height that stack needs. LayoutChildren measures each child into a per-child slot,
 * gives the leftover height to children whose estimate has zero height, places each one, positions
 * floating children separately, then hands the total used height to ProcessScrollBar and repeats
 * once when that call returns true. EstimateSize uses ContentHeight only when autocalcheight is
 * set; otherwise the container's own estimate applies.
 */
#include "platform/dui/VerticalLayoutUI.h"

#include <algorithm>

namespace {

// Per-child record kept between the measuring loop and the placing loop; placed is false for
// hidden or floating children, and both loops skip those.
struct Slot {
    SIZE size{};
    RECT padding{};
    bool flexible = false;
    bool placed = false;
};

} // namespace

SIZE CVerticalLayoutUI::EstimateSize(SIZE available) {
    if (!m_autoCalcHeight) {
        return CContainerUI::EstimateSize(available);
    }
    const RECT inset = GetInset();
    // Content width is the fixed width when there is one, else the offered width, minus the left
    // and right inset; the returned cx is GetFixedWidth() as it stands.
    const int width = GetFixedWidth() > 0 ? GetFixedWidth() : available.cx;
    return SIZE{GetFixedWidth(), ContentHeight(width - inset.left - inset.right) + inset.top + inset.bottom};
}

int CVerticalLayoutUI::ContentHeight(int width) {
    int total = 0;
    int shown = 0;
    // The own flags count: a hidden column is measured as it would be once shown.
    for (auto& owned : m_items) {
        CControlUI* item = owned.get();
        if (!item->IsOwnVisible() || item->IsFloat()) {
            continue;
        }
        const RECT padding = item->GetPadding();
        // The height offered is a large constant, so the container does not limit the estimate.
        // Example: three shown children of 20, 30 and 40 with no paddings and a child padding of 5
        // give 90 + 2 * 5 = 100.
        const SIZE size = item->EstimateSize(SIZE{width - padding.left - padding.right, 9999});
        total += std::clamp<int>(size.cy, item->GetMinHeight(), item->GetMaxHeight()) + padding.top + padding.bottom;
        ++shown;
    }
    if (shown > 1) {
        total += GetChildPadding() * (shown - 1);
    }
    return total;
}

void CVerticalLayoutUI::SetAttribute(std::u16string_view name, std::u16string_view value) {
    if (name == u"autocalcheight") {
        m_autoCalcHeight = ParseBoolAttr(value);
        // The estimated height depends on this flag, so the parent has to lay out again.
        NeedParentUpdate();
    } else {
        CContainerUI::SetAttribute(name, value);
    }
}

void CVerticalLayoutUI::LayoutChildren() {
    // Sized once; every field is rewritten for each placed child on each pass, so a second pass
    // sees no stale measurements.
    std::vector<Slot> slots(m_items.size());
    for (int pass = 0; pass < 2; ++pass) {
        // Read inside the loop, so a second pass uses the client rectangle and scroll position as
        // they stand after ProcessScrollBar.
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
            // A fixed height needs no estimate: a long list of rows is laid out from their heights.
            const int fixedHeight = item->GetFixedHeight();
            // Only a child with both a fixed width and a fixed height skips EstimateSize; a child
            // with a fixed height alone is still asked for its estimate.
            slot.size = fixedHeight > 0 && item->GetFixedWidth() > 0
                            ? SIZE{item->GetFixedWidth(), fixedHeight}
                            : item->EstimateSize(SIZE{width - slot.padding.left - slot.padding.right,
                                                      height - slot.padding.top - slot.padding.bottom});
            // A zero estimated height marks a child that shares the leftover space. Its min/max
            // clamp is applied later, once its share is known.
            slot.flexible = slot.size.cy == 0;
            if (slot.flexible) {
                ++flexible;
            } else {
                slot.size.cy = std::clamp<int>(slot.size.cy, item->GetMinHeight(), item->GetMaxHeight());
                fixedTotal += slot.size.cy;
            }
            fixedTotal += slot.padding.top + slot.padding.bottom;
            ++shown;
        }
        if (shown > 1) {
            fixedTotal += childPadding * (shown - 1);
        }
        // Equal share of the leftover height, never negative. Integer division leaves a remainder,
        // and that remainder goes to the last flexible child.
        const int expand = flexible > 0 ? std::max(0, (height - fixedTotal) / flexible) : 0;
        int y = client.top - scroll.cy;
        // Vertical alignment applies only when nothing stretches and the content is shorter than
        // the client. Example: height 300, fixedTotal 200 and DT_VCENTER start the stack 50 below
        // the top.
        if (flexible == 0 && fixedTotal < height) {
            if (m_childVAlign & DT_VCENTER) {
                y += (height - fixedTotal) / 2;
            } else if (m_childVAlign & DT_BOTTOM) {
                y += height - fixedTotal;
            }
        }
        const RECT view = RectIntersect(client, m_rcItem);
        int needed = 0;
        int flexSeen = 0;
        for (size_t i = 0; i < m_items.size(); ++i) {
            const Slot& slot = slots[i];
            if (!slot.placed) {
                continue;
            }
            CControlUI* item = m_items[i].get();
            int h = slot.size.cy;
            if (slot.flexible) {
                ++flexSeen;
                // Example: height 300, fixedTotal 100, three flexible children. Expand is 66, so
                // the first two get 66 each and the last gets 300 - 100 - 132 = 68.
                h = flexSeen == flexible ? std::max(0, height - fixedTotal - expand * (flexible - 1)) : expand;
                h = std::clamp<int>(h, item->GetMinHeight(), item->GetMaxHeight());
            }
            const int available = width - slot.padding.left - slot.padding.right;
            int w = slot.size.cx > 0 ? slot.size.cx : available;
            w = std::clamp<int>(w, item->GetMinWidth(), item->GetMaxWidth());
            if (!m_horizontalScrollBar) {
                // Without a horizontal scroll bar the width is capped at the row width, and a
                // negative row width is treated as 0.
                w = std::min(w, std::max(available, 0));
            }
            int x = client.left + slot.padding.left - scroll.cx;
            // Horizontal alignment only moves children that are narrower than their row.
            if (w < available) {
                if (m_childAlign & DT_CENTER) {
                    x += (available - w) / 2;
                } else if (m_childAlign & DT_RIGHT) {
                    x += available - w;
                }
            }
            const RECT rc{x, y + slot.padding.top, x + w, y + slot.padding.top + h};
            // Children outside the visible part of the client take a deferred position instead of
            // a full SetPos.
            if (m_deferOutOfView && !RectIntersects(rc, view)) {
                item->SetPosDeferred(rc);
            } else {
                item->SetPos(rc, false);
            }
            const int step = h + slot.padding.top + slot.padding.bottom + childPadding;
            y += step;
            // needed adds each child's height, its paddings and one child padding after it. The
            // trailing child padding is taken off below, so two children of 40 with a child
            // padding of 5 need 85.
            needed += step;
        }
        if (shown > 0) {
            needed -= childPadding;
        }
        // Floating children stay out of the stack and are positioned by index after it.
        for (size_t i = 0; i < m_items.size(); ++i) {
            if (m_items[i]->IsVisible() && m_items[i]->IsFloat()) {
                SetFloatPos(static_cast<int>(i));
            }
        }
        // A second pass runs only when ProcessScrollBar returns true; the loop never runs more
        // than two passes.
        if (!ProcessScrollBar(0, needed)) {
            break;
        }
    }
}
