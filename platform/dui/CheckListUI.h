#pragma once

#include "platform/dui/VerticalLayoutUI.h"

#include <string>
#include <vector>

class CCheckBoxUI;
class CHorizontalLayoutUI;
class CListUI;
class CListContainerElementUI;

// A list of several columns whose rows each carry a check box, under a header whose own check box
// ("ListContainerHeaderItem") ticks or clears every row and shows whether all rows are ticked.
// Layout attributes: "columns" (titles joined by "|"), "widths" (pixel widths at 100 % joined by
// "|", 0 = the rest), "itemstyle" (attributes every row gets). A tick of a row or the header sends
// "selectchanged" from the check box, as any check box does.
class CCheckListUI : public CVerticalLayoutUI {
public:
    static constexpr std::u16string_view kHeaderCheckName = u"ListContainerHeaderItem";

    CCheckListUI();

    std::u16string_view GetClass() const override { return u"CheckListUI"; }
    void SetAttribute(std::u16string_view name, std::u16string_view value) override;

    void SetColumns(std::vector<std::u16string> titles, std::vector<int> widths);
    // A row: its tag, the texts of the columns, its tooltip and tick. Returns its index.
    int AddRow(UINT_PTR tag, const std::vector<std::u16string>& texts, std::u16string_view toolTip, bool checked,
               int height = 30);
    int GetRowCount() const;
    bool IsRowChecked(int index) const;
    void SetRowChecked(int index, bool checked);
    std::u16string GetCellText(int index, int column) const;
    // The tags of the ticked rows, in list order.
    std::vector<UINT_PTR> GetCheckedTags() const;
    CCheckBoxUI* GetHeaderCheck() const { return m_headerCheck; }
    void SetHeaderChecked(bool checked);
    bool IsHeaderChecked() const;
    CListUI* GetList() const { return m_list; }

private:
    CCheckBoxUI* RowCheck(int index) const;
    void OnRowTicked();
    void BuildHeader();

    std::vector<std::u16string> m_titles;
    std::vector<int> m_widths;
    std::u16string m_itemStyle;
    CHorizontalLayoutUI* m_header = nullptr;
    CCheckBoxUI* m_headerCheck = nullptr;
    CListUI* m_list = nullptr;
    bool m_syncing = false;
};
