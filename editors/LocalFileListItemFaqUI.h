#pragma once

#include "platform/dui/ListContainerElementUI.h"

#include <string>

class CButtonUI;
class CLabelUI;
class DocumentInfo;

// One attachment of the reply editor in its "file_list": icon, name and remove button. The row
// keeps the attachment's absolute path; its remove button carries the row's tag, and the editor
// binds it.
class CLocalFileListItemFaqUI : public CListContainerElementUI {
public:
    std::u16string_view GetClass() const override { return u"LocalFileListItemFaqUI"; }

    void CreateItem(const DocumentInfo& attachment, UINT_PTR tag);

    const std::u16string& AbsolutePath() const { return m_absolutePath; }
    CLabelUI* nameLabel = nullptr;
    CLabelUI* iconLabel = nullptr;
    CButtonUI* removeButton = nullptr;

private:
    std::u16string m_absolutePath;
};

// What the row's name label shows: "【云】" and the name for a cloud document, else the name; the
// absolute path when the name is empty.
std::u16string AttachmentRowName(const DocumentInfo& attachment);
