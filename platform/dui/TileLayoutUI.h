#pragma once

#include "platform/dui/ContainerUI.h"

// A grid: "itemsize" cells (as many per line as fit), or "columns" cells per line sharing the width.
class CTileLayoutUI : public CContainerUI {
public:
    std::u16string_view GetClass() const override { return u"TileLayoutUI"; }

    SIZE GetItemSize() const; // scaled
    void SetItemSize(SIZE size);
    int GetColumns() const { return m_columns; }
    void SetColumns(int columns);
    // Columns of the last layout.
    int GetLaidColumns() const { return m_laidColumns; }

    void SetAttribute(std::u16string_view name, std::u16string_view value) override;

protected:
    void LayoutChildren() override;

    SIZE m_itemSize{};
    int m_columns = 0;
    int m_laidColumns = 1;
};
