#include "platform/dui/CheckListUI.h"

#include "platform/dui/CheckBoxUI.h"
#include "platform/dui/HorizontalLayoutUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/ListContainerElementUI.h"
#include "platform/dui/ListUI.h"

namespace {

constexpr int kHeaderHeight = 30;
constexpr int kCheckWidth = 32;
constexpr std::u16string_view kCheckImages = u"normalimage=\"file='image/check_normal.png' dest='8,7,24,23'\" "
                                             u"selectedimage=\"file='image/check_on.png' dest='8,7,24,23'\"";
constexpr ARGB kHeaderBk = 0xFFF2F4F7;

std::vector<std::u16string> SplitBar(std::u16string_view text) {
    std::vector<std::u16string> parts;
    size_t start = 0;
    for (;;) {
        const size_t bar = text.find(u'|', start);
        parts.emplace_back(
            text.substr(start, bar == std::u16string_view::npos ? std::u16string_view::npos : bar - start));
        if (bar == std::u16string_view::npos) {
            return parts;
        }
        start = bar + 1;
    }
}

std::unique_ptr<CCheckBoxUI> MakeCheck() {
    auto check = std::make_unique<CCheckBoxUI>();
    check->SetFixedWidth(kCheckWidth);
    check->SetAttributeList(kCheckImages);
    return check;
}

std::unique_ptr<CLabelUI> MakeCell(std::u16string_view text, int width) {
    auto cell = std::make_unique<CLabelUI>();
    cell->SetText(text);
    if (width > 0) {
        cell->SetFixedWidth(width);
    }
    cell->SetAttribute(u"textpadding", u"4,0,8,0");
    cell->SetAttribute(u"endellipsis", u"true");
    cell->SetMouseEnabled(false);
    return cell;
}

} // namespace

CCheckListUI::CCheckListUI() {
    m_header = Add(std::make_unique<CHorizontalLayoutUI>());
    m_header->SetFixedHeight(kHeaderHeight);
    m_header->SetBkColor(kHeaderBk);
    auto body = std::make_unique<CListUI>();
    body->SetAttribute(u"vscrollbar", u"true");
    m_list = Add(std::move(body));
    BuildHeader();
}

void CCheckListUI::SetAttribute(std::u16string_view name, std::u16string_view value) {
    if (name == u"columns") {
        m_titles = SplitBar(value);
        BuildHeader();
    } else if (name == u"widths") {
        m_widths.clear();
        for (const std::u16string& part : SplitBar(value)) {
            int width = 0;
            for (char16_t c : part) {
                if (c >= u'0' && c <= u'9') {
                    width = width * 10 + (c - u'0');
                }
            }
            m_widths.push_back(width);
        }
        BuildHeader();
    } else if (name == u"itemstyle") {
        m_itemStyle = value;
    } else {
        CVerticalLayoutUI::SetAttribute(name, value);
    }
}

void CCheckListUI::SetColumns(std::vector<std::u16string> titles, std::vector<int> widths) {
    m_titles = std::move(titles);
    m_widths = std::move(widths);
    BuildHeader();
}

void CCheckListUI::BuildHeader() {
    m_header->RemoveAll();
    auto check = MakeCheck();
    check->SetName(kHeaderCheckName);
    m_headerCheck = m_header->Add(std::move(check));
    m_headerCheck->OnNotify += [this](TNotifyUI& msg) {
        if (msg.sType == DUI_MSGTYPE_SELECTCHANGED && !m_syncing) {
            const bool all = m_headerCheck->GetCheck();
            m_syncing = true;
            for (int i = 0; i < GetRowCount(); ++i) {
                SetRowChecked(i, all);
            }
            m_syncing = false;
        }
        return true;
    };
    for (size_t i = 0; i < m_titles.size(); ++i) {
        auto cell = MakeCell(m_titles[i], i < m_widths.size() ? m_widths[i] : 0);
        cell->SetAttribute(u"font", u"4");
        m_header->Add(std::move(cell));
    }
}

int CCheckListUI::AddRow(UINT_PTR tag, const std::vector<std::u16string>& texts, std::u16string_view toolTip,
                         bool checked, int height) {
    auto row = std::make_unique<CListContainerElementUI>();
    if (!m_itemStyle.empty()) {
        row->SetAttributeList(m_itemStyle);
    }
    row->SetFixedHeight(height);
    row->SetTag(tag);
    row->SetToolTip(toolTip);
    row->SetAttribute(u"bordersize", u"0,0,0,1");
    row->SetAttribute(u"bordercolor", u"#FFE3E6EB");
    auto check = MakeCheck();
    check->SetCheck(checked, false);
    CCheckBoxUI* box = row->Add(std::move(check));
    box->OnNotify += [this](TNotifyUI& msg) {
        if (msg.sType == DUI_MSGTYPE_SELECTCHANGED && !m_syncing) {
            OnRowTicked();
        }
        return true;
    };
    for (size_t i = 0; i < texts.size(); ++i) {
        auto cell = MakeCell(texts[i], i < m_widths.size() ? m_widths[i] : 0);
        cell->SetToolTip(toolTip);
        row->Add(std::move(cell));
    }
    m_list->Add(std::move(row));
    OnRowTicked();
    return GetRowCount() - 1;
}

int CCheckListUI::GetRowCount() const {
    return m_list->GetCount();
}

CCheckBoxUI* CCheckListUI::RowCheck(int index) const {
    auto* row = dynamic_cast<CContainerUI*>(m_list->GetItemAt(index));
    return row ? dynamic_cast<CCheckBoxUI*>(row->GetItemAt(0)) : nullptr;
}

bool CCheckListUI::IsRowChecked(int index) const {
    const CCheckBoxUI* check = RowCheck(index);
    return check && check->GetCheck();
}

void CCheckListUI::SetRowChecked(int index, bool checked) {
    if (CCheckBoxUI* check = RowCheck(index)) {
        check->SetCheck(checked, false);
    }
    if (!m_syncing) {
        OnRowTicked();
    }
}

std::u16string CCheckListUI::GetCellText(int index, int column) const {
    auto* row = dynamic_cast<CContainerUI*>(m_list->GetItemAt(index));
    CControlUI* cell = row ? row->GetItemAt(column + 1) : nullptr;
    return cell ? std::u16string(cell->GetText()) : std::u16string();
}

std::vector<UINT_PTR> CCheckListUI::GetCheckedTags() const {
    std::vector<UINT_PTR> tags;
    for (int i = 0; i < GetRowCount(); ++i) {
        if (IsRowChecked(i)) {
            tags.push_back(m_list->GetItemAt(i)->GetTag());
        }
    }
    return tags;
}

void CCheckListUI::SetHeaderChecked(bool checked) {
    m_syncing = true;
    m_headerCheck->SetCheck(checked, false);
    m_syncing = false;
}

bool CCheckListUI::IsHeaderChecked() const {
    return m_headerCheck->GetCheck();
}

void CCheckListUI::OnRowTicked() {
    // The header shows "all ticked"; an empty list keeps whatever the header says, so rows that
    // arrive later are ticked as the header asks.
    if (GetRowCount() == 0) {
        return;
    }
    bool all = true;
    for (int i = 0; i < GetRowCount() && all; ++i) {
        all = IsRowChecked(i);
    }
    SetHeaderChecked(all);
}
