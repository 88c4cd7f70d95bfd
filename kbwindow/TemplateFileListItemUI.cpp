/*
 * Builds one row of the template-file list: a title with an optional number, a "view" button, a
 * reply-count line, a wrapped remark and a separator. The view button stays hidden until the
 * pointer is over the row.
 */
#include "kbwindow/TemplateFileListItemUI.h"

#include "foundation/TextUtils.h"
#include "kbwindow/ListRowParts.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/HorizontalLayoutUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/VerticalLayoutUI.h"

#include <memory>

namespace {

std::u16string Number(int value) {
    return AsciiToUtf16(std::to_string(value));
}

} // namespace

// The row's tag holds the template id. The fixed height of 120 matches the child heights: 30 + 20
// + 60 plus the separator.
void CTemplateFileListItemUI::Init(const TemplateRowData& data) {
    SetTag(static_cast<UINT_PTR>(static_cast<intptr_t>(data.id)));
    SetFixedHeight(120);

    auto column = std::make_unique<CVerticalLayoutUI>();
    column->SetMouseEnabled(false);

    auto line = std::make_unique<CHorizontalLayoutUI>();
    line->ApplyAttributeList(u"padding=\"10,0,0,0\" height=\"30\"");
    line->SetMouseEnabled(false);
    auto title = std::make_unique<CLabelUI>();
    title->ApplyAttributeList(u"font=\"0\" height=\"30\" endellipsis=\"true\" noprefix=\"true\"");
    // A number of 1 or more is put in front of the name: number 3 and name "A" give "3. A". Zero
    // or less shows the name alone.
    title->SetText(data.number >= 1 ? Number(data.number) + u". " + data.name : data.name);
    title->SetMouseEnabled(false);
    m_title = line->Add(std::move(title));
    auto view = std::make_unique<CButtonUI>();
    view->ApplyAttributeList(u"width=\"30\" height=\"18\" padding=\"6,6,6,6\" cursor=\"hand\" textcolor=\"#FF3A84FF\"");
    view->SetText(u"查看");
    // The button carries the template id in its tag and the name in its user data, so that whoever
    // reads the sender can tell which template it belongs to.
    view->SetTag(static_cast<UINT_PTR>(static_cast<intptr_t>(data.id)));
    view->SetUserData(data.name);
    view->SetVisible(false);
    m_view = line->Add(std::move(view));
    column->Add(std::move(line));

    auto count = std::make_unique<CLabelUI>();
    count->ApplyAttributeList(u"font=\"2\" height=\"20\" endellipsis=\"true\" padding=\"10,0,0,0\"");
    count->SetTextColor(0xFF999999);
    count->SetText(u"该模板拥有 " + Number(data.replyCount) + u" 条话术");
    count->SetMouseEnabled(false);
    m_count = column->Add(std::move(count));

    auto remark = std::make_unique<CLabelUI>();
    remark->ApplyAttributeList(
        u"font=\"2\" height=\"60\" endellipsis=\"true\" wordbreak=\"true\" noprefix=\"true\" padding=\"10,10,0,0\"");
    remark->SetTextColor(0xFF999999);
    remark->SetText(data.remark);
    remark->SetMouseEnabled(false);
    m_remark = column->Add(std::move(remark));

    column->Add(MakeRowSeparator());
    Add(std::move(column));
}

void CTemplateFileListItemUI::DoEvent(TEventUI& event) {
    // On each enter or leave, the button's visibility is set from whether the pointer is over the
    // row. Moving between the row's own children therefore does not hide it. The event always
    // reaches the base class.
    if (m_view && (event.Type == UIEVENT_MOUSEENTER || event.Type == UIEVENT_MOUSELEAVE)) {
        m_view->SetVisible(PointerOverRow(*this, event));
    }
    CListContainerElementUI::DoEvent(event);
}
