/*
 * Places visible, non-floating children in a grid of equal cells, row by row, following the scroll
 * position and horizontal child alignment, then reports the content height to the vertical scroll
 * bar. The item size is stored unscaled and scaled on read; the setters only mark the layout for
 * update.
 */
#include "platform/dui/TileLayoutUI.h"

#include <algorithm>

SIZE CTileLayoutUI::GetItemSize() const {
    return SIZE{Scale(m_itemSize.cx), Scale(m_itemSize.cy)};
}

void CTileLayoutUI::SetItemSize(SIZE size) {
    m_itemSize = size;
    NeedUpdate();
}

void CTileLayoutUI::SetColumns(int columns) {
    m_columns = std::max(0, columns);
    NeedUpdate();
}

void CTileLayoutUI::SetAttribute(std::u16string_view name, std::u16string_view value) {
    if (name == u"itemsize") {
        SetItemSize(ParseSizeAttr(value));
    } else if (name == u"columns") {
        SetColumns(ParseIntAttr(value));
    } else {
        CContainerUI::SetAttribute(name, value);
    }
}

void CTileLayoutUI::LayoutChildren() {
    // A second pass runs only when ProcessScrollBar answers true, recomputing everything from the
    // client rect as it then stands.
    for (int pass = 0; pass < 2; ++pass) {
        const RECT client = GetClientRect();
        const int width = client.right - client.left;
        const int padding = GetChildPadding();
        const SIZE scroll = GetScrollPos();
        SIZE cell = GetItemSize();
        int columns = 1;
        // With width 300 and padding 10, "columns" 3 and no item width give cells of (300 - 20) /
        // 3 = 93; an item width of 100 alone gives 3 columns; neither gives one full-width column.
        if (m_columns > 0) {
            columns = m_columns;
            if (cell.cx <= 0) {
                cell.cx = std::max(0, (width - padding * (columns - 1)) / columns);
            }
        } else if (cell.cx > 0) {
            columns = std::max(1, width / cell.cx);
        } else {
            cell.cx = width;
        }
        m_laidColumns = columns;
        // Gaps shrink rather than push the last column out of the area.
        int pitch = cell.cx + padding;
        // E.g. 3 columns of 100 in a width of 310 with padding 10 need 320, so pitch becomes (310
        // - 100) / 2 = 105; pitch never drops below the cell width.
        if (columns > 1 && cell.cx * columns + padding * (columns - 1) > width) {
            pitch = std::max(cell.cx, (width - cell.cx) / (columns - 1));
        }
        int x0 = client.left - scroll.cx;
        const int rowWidth = cell.cx + pitch * (columns - 1);
        if (m_childAlign & DT_CENTER) {
            x0 += std::max(0, (width - rowWidth) / 2);
        } else if (m_childAlign & DT_RIGHT) {
            x0 += std::max(0, width - rowWidth);
        }
        int y = client.top - scroll.cy;
        int col = 0;
        int rowHeight = 0;
        int needed = 0;
        for (size_t i = 0; i < m_items.size(); ++i) {
            CControlUI* item = m_items[i].get();
            if (!item->IsVisible()) {
                continue;
            }
            if (item->IsFloat()) {
                SetFloatPos(static_cast<int>(i));
                continue;
            }
            const RECT pad = item->GetPadding();
            int h = cell.cy;
            if (h <= 0) {
                // Without a cell height, each item takes its fixed height or its estimate at the
                // cell width.
                h = item->GetFixedHeight() > 0 ? item->GetFixedHeight() : item->EstimateSize(SIZE{cell.cx, 9999}).cy;
            }
            int w = cell.cx - pad.left - pad.right;
            const int fixedW = item->GetFixedWidth();
            // A fixed width only narrows an item inside its cell, never widens it.
            if (fixedW > 0 && fixedW < w) {
                w = fixedW;
            }
            const int x = x0 + col * pitch + pad.left;
            item->SetPos(RECT{x, y + pad.top, x + w, y + pad.top + h - pad.top - pad.bottom}, false);
            rowHeight = std::max(rowHeight, h);
            if (++col == columns) {
                col = 0;
                y += rowHeight + padding;
                needed += rowHeight + padding;
                rowHeight = 0;
            }
        }
        // needed counts rows plus the gaps between them: 5 items in 2 columns of height 50 with
        // padding 10 give 60 + 60 + 50 = 170.
        if (col > 0) {
            needed += rowHeight;
        } else if (needed > 0) {
            needed -= padding;
        }
        if (!ProcessScrollBar(0, needed)) {
            break;
        }
    }
}
