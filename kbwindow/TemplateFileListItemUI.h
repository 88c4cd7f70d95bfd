#pragma once

#include "platform/dui/ListContainerElementUI.h"

#include <string>

class CButtonUI;
class CLabelUI;

// What one row of the template panel shows.
struct TemplateRowData {
    int id = 0;
    std::u16string name;
    int number = 0; // running number in the group; 0 for none
    int replyCount = 0;
    std::u16string remark;
};

// One template of the template panel: its title, its reply count and its remark, with a view
// button that shows while the pointer is over the row.
class CTemplateFileListItemUI : public CListContainerElementUI {
public:
    std::u16string_view GetClass() const override { return u"TemplateFileListItemUI"; }

    void Init(const TemplateRowData& data);
    void DoEvent(TEventUI& event) override;

    CLabelUI* GetTitleLabel() const { return m_title; }
    CLabelUI* GetCountLabel() const { return m_count; }
    CLabelUI* GetRemarkLabel() const { return m_remark; }
    CButtonUI* GetViewButton() const { return m_view; }

private:
    CLabelUI* m_title = nullptr;
    CLabelUI* m_count = nullptr;
    CLabelUI* m_remark = nullptr;
    CButtonUI* m_view = nullptr;
};
