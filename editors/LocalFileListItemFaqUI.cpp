/*
 * Builds one attachment row for the reply editor's file list (icon, name, remove button) and
 * supplies the text its name label shows. The row and its remove button carry the same tag, so a
 * click on the button can be traced back to its row.
 */
#include "editors/LocalFileListItemFaqUI.h"

#include "data/DocumentConf.h"
#include "foundation/FileUtils.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/LabelUI.h"

std::u16string AttachmentRowName(const DocumentInfo& attachment) {
    std::u16string name = attachment.GetFileName();
    if (name.empty()) {
        return attachment.AbsolutePath;
    }
    return attachment.ServerType == DocumentInfo::kCloud ? u"【云】" + name : name;
}

void CLocalFileListItemFaqUI::CreateItem(const DocumentInfo& attachment, UINT_PTR tag) {
    m_absolutePath = attachment.AbsolutePath;
    SetFixedHeight(32);
    SetBkColor(0xFFFFFFFF);
    SetBorderSize(1);
    SetBorderColor(0xFFDBDBDB);
    SetTag(tag);
    auto line = std::make_unique<CHorizontalLayoutUI>();

    auto icon = std::make_unique<CLabelUI>();
    icon->ApplyAttributeList(u"width=\"18\" height=\"18\" padding=\"6,6,6,6\"");
    // An image file that exists on disk is shown as its own icon. Any other file, including an
    // image path that is missing, uses the attachment's icon.
    const bool picture = IsImageExt(GetFileExt(attachment.AbsolutePath)) && FileExists(attachment.AbsolutePath);
    icon->SetBkImage(picture ? attachment.AbsolutePath : attachment.Icon);
    icon->SetMouseEnabled(false);
    iconLabel = line->Add(std::move(icon));

    auto name = std::make_unique<CLabelUI>();
    name->ApplyAttributeList(u"font=\"0\" endellipsis=\"true\" noprefix=\"true\"");
    // The name label ends in an ellipsis when it is too long; its tooltip below always gives the
    // full absolute path.
    name->SetText(AttachmentRowName(attachment));
    name->SetToolTip(attachment.AbsolutePath);
    nameLabel = line->Add(std::move(name));

    auto remove = std::make_unique<CButtonUI>();
    remove->ApplyAttributeList(u"width=\"18\" height=\"18\" padding=\"6,6,6,6\" "
                               u"normalimage=\"image/close_normal.png\" hotimage=\"image/close_hot.png\" "
                               u"focusedimage=\"image/close_hot.png\" pushedimage=\"image/close_pushed.png\"");
    remove->SetCursor(UICursor::Hand);
    remove->SetToolTip(u"移除");
    // The same tag as the row, so the editor's click handler can tell which row to remove.
    remove->SetTag(tag);
    removeButton = line->Add(std::move(remove));
    Add(std::move(line));
}
