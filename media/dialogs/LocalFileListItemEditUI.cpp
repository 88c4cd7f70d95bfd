/*
 * Builds one row of a file list and hooks its controls up to the owner. CreateItem lays out an
 * icon, a column with the title edit over a grey path label, a remove button and a 1-pixel
 * separator. It stamps the same tag on the row, the edit and the button. Bind must come after
 * CreateItem, because it uses the titleEdit and removeButton pointers set there and reads the
 * row's tag.
 */
#include "media/dialogs/LocalFileListItemEditUI.h"

#include "platform/dui/ButtonUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/VerticalLayoutUI.h"
#include "platform/win/Window.h"

void CLocalFileListItemEditUI::CreateItem(const std::u16string& labelText, const std::u16string& text,
                                          const std::u16string& hint, const std::u16string& icon, int tag) {
    // The 60-pixel row height matches the text column's height of 60.
    SetFixedHeight(60);
    SetTag(static_cast<UINT_PTR>(tag));
    auto column = std::make_unique<CVerticalLayoutUI>();
    auto line = std::make_unique<CHorizontalLayoutUI>();
    auto iconLabel = std::make_unique<CLabelUI>();
    iconLabel->ApplyAttributeList(u"padding=\"12,10,5,10\" height=\"40\" width=\"35\"");
    iconLabel->SetBkImage(icon);
    iconLabel->SetMouseEnabled(false);
    line->Add(std::move(iconLabel));

    auto texts = std::make_unique<CVerticalLayoutUI>();
    texts->ApplyAttributeList(u"height=\"60\" padding=\"10,8,0,0\"");
    auto edit = std::make_unique<CEditUI>();
    edit->ApplyAttributeList(u"height=\"25\" bordersize=\"1\" bordercolor=\"#FFdbdbdb\" "
                             u"focusbordercolor=\"#FF1883d7\" autoselall=\"true\" textpadding=\"4,0,4,0\"");
    edit->SetAttribute(u"tipvalue", hint);
    edit->SetText(text);
    edit->SetTag(static_cast<UINT_PTR>(tag));
    // The layout takes ownership of the edit, and the raw pointer it returns is kept so Bind can
    // find the edit again.
    titleEdit = texts->Add(std::move(edit));
    auto label = std::make_unique<CLabelUI>();
    label->ApplyAttributeList(u"height=\"25\" endellipsis=\"true\" noprefix=\"true\" font=\"2\"");
    label->SetTextColor(0xFF999999);
    label->SetText(labelText);
    label->SetToolTip(labelText);
    pathLabel = texts->Add(std::move(label));
    // m_texts keeps the column holding the edit and the label.
    m_texts = line->Add(std::move(texts));

    auto remove = std::make_unique<CButtonUI>();
    remove->ApplyAttributeList(u"width=\"18\" height=\"18\" padding=\"15,20,20,12\" "
                               u"normalimage=\"image/close_normal.png\" hotimage=\"image/close_hot.png\" "
                               u"focusedimage=\"image/close_hot.png\" pushedimage=\"image/close_pushed.png\"");
    remove->SetCursor(UICursor::Hand);
    remove->SetToolTip(u"移除");
    remove->SetTag(static_cast<UINT_PTR>(tag));
    removeButton = line->Add(std::move(remove));
    column->Add(std::move(line));
    auto separator = std::make_unique<CControlUI>();
    separator->SetFixedHeight(1);
    separator->SetBkColor(0xFFE7E7E7);
    column->Add(std::move(separator));
    Add(std::move(column));
}

void CLocalFileListItemEditUI::Bind(HWND owner, UINT removeMessage, int generation,
                                    std::function<void(const std::u16string&)> onTitle) {
    CEditUI* edit = titleEdit;
    // The lambda captures the edit pointer rather than the row, and every text change reports the
    // edit's whole current text.
    edit->OnNotify += [edit, onTitle = std::move(onTitle)](TNotifyUI& msg) {
        if (msg.sType == DUI_MSGTYPE_TEXTCHANGED) {
            onTitle(edit->GetText());
        }
        return true;
    };
    // The tag is read once, at Bind time, so a tag set on the row after Bind would not reach the
    // posted message.
    const auto tag = static_cast<WPARAM>(GetTag());
    // The message carries the tag in wParam and the generation in lParam, so the owner can match
    // the click to the list it was built for.
    removeButton->OnNotify += [owner, removeMessage, generation, tag](TNotifyUI& msg) {
        if (msg.sType == DUI_MSGTYPE_CLICK) {
            ::PostMessage(owner, removeMessage, tag, static_cast<LPARAM>(generation));
        }
        return true;
    };
}
