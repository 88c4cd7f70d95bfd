/*
 * Builds one document row in Init from DocumentRowData: an icon, a name label whose prefix and
 * colour depend on whether the document is in the cloud and whether its file exists, and, where
 * allowed, hidden edit and remove buttons that carry the document key as user data. DoEvent shows
 * those buttons while the pointer is over the row, and on each enter or leave sends a scroll-state
 * notification through the paint manager before the base class handles the event. Init must run
 * before events arrive, because HasButtons reads the edit button it sets.
 */
#include "kbwindow/LocalFileListItemUI.h"

#include "foundation/FileUtils.h"
#include "kbwindow/ListRowParts.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/VerticalLayoutUI.h"

namespace {

// Every button starts hidden, so a row shows no buttons until the pointer first enters it.
constexpr std::u16string_view kButtonAttributes =
    u"visible=\"false\" cursor=\"hand\" width=\"18\" height=\"18\" padding=\"0,9,4,9\" bkcolor=\"#ffffffff\"";

std::unique_ptr<CButtonUI> MakeButton(const std::u16string& key, std::u16string_view images,
                                      std::u16string_view tooltip) {
    auto button = std::make_unique<CButtonUI>();
    button->ApplyAttributeList(kButtonAttributes);
    // The images are applied after the shared attributes, so each button gets its own image set on
    // top of the common size, padding and background.
    button->ApplyAttributeList(images);
    button->SetToolTip(std::u16string(tooltip));
    button->SetUserData(key);
    return button;
}

} // namespace

void CLocalFileListItemUI::Init(const DocumentRowData& data) {
    m_key = data.key;
    m_cloud = data.cloud;
    SetUserData(data.key);
    SetFixedHeight(37);

    auto column = std::make_unique<CVerticalLayoutUI>();
    column->SetMouseEnabled(false);
    auto line = std::make_unique<CHorizontalLayoutUI>();
    line->ApplyAttributeList(u"height=\"36\" padding=\"0,0,10,0\"");
    line->SetMouseEnabled(false);

    auto icon = std::make_unique<CLabelUI>();
    icon->ApplyAttributeList(u"width=\"18\" height=\"18\" padding=\"4,10,4,8\"");
    icon->SetBkImage(data.icon);
    icon->SetMouseEnabled(false);
    line->Add(std::move(icon));

    auto name = std::make_unique<CLabelUI>();
    name->ApplyAttributeList(
        u"height=\"36\" padding=\"0,0,4,0\" font=\"0\" endellipsis=\"true\" noprefix=\"true\" showhtml=\"true\"");
    // A cloud document whose file is missing keeps only the cloud prefix and the default colour;
    // only a local one is marked as missing, in red.
    std::u16string text = data.cloud ? u"【云】" + data.name : data.name;
    if (FileExists(data.key)) {
        name->SetTextColor(0xFF000000);
    } else if (!data.cloud) {
        text = u"（文件不存在） " + data.name;
        name->SetTextColor(0xFFFF0000);
    }
    name->SetText(text);
    name->SetToolTip(data.tooltipHead + u"<n><n>" + (data.cloud ? std::u16string(u"云文档") : data.key));
    m_nameLabel = line->Add(std::move(name));

    // Local rows always get both buttons, but cloud rows get them only when mayManageCloud is set;
    // without them, HasButtons stays false and DoEvent never toggles buttons.
    if (!data.cloud || data.mayManageCloud) {
        m_editButton = line->Add(MakeButton(data.key,
                                            u"normalimage=\"image/edit_normal.png\" hotimage=\"image/edit_hot.png\" "
                                            u"focusedimage=\"image/edit_hot.png\" pushedimage=\"image/edit_pushed.png\"",
                                            u"修改"));
        m_removeButton = line->Add(MakeButton(
            data.key,
            u"normalimage=\"image/close_normal.png\" hotimage=\"image/close_hot.png\" "
            u"focusedimage=\"image/close_hot.png\" pushedimage=\"image/close_pushed.png\"",
            u"移除"));
    }
    column->Add(std::move(line));

    column->Add(MakeRowSeparator());
    Add(std::move(column));
}

void CLocalFileListItemUI::ShowButtons(bool show) {
    if (m_editButton) {
        m_editButton->SetVisible(show);
    }
    if (m_removeButton) {
        m_removeButton->SetVisible(show);
    }
}

void CLocalFileListItemUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_MOUSEENTER || event.Type == UIEVENT_MOUSELEAVE) {
        // A leave event onto one of the row's own buttons still counts as over the row, so the
        // buttons stay visible.
        if (HasButtons()) {
            ShowButtons(PointerOverRow(*this, event));
        }
        if (CPaintManagerUI* pm = GetManager()) {
            pm->SendNotify(this, DUI_MSGTYPE_SCROLLSTATE);
        }
    }
    CListContainerElementUI::DoEvent(event);
}
