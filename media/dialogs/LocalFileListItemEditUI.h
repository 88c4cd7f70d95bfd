#pragma once

#include "platform/dui/ListContainerElementUI.h"

#include <string>

class CButtonUI;
class CEditUI;
class CLabelUI;
class CVerticalLayoutUI;

// A list row of the dialogs that collect files: the icon, a one-line edit, a grey path label and
// a remove button. The row handles no events; its owner binds the edit and the button.
class CLocalFileListItemEditUI : public CListContainerElementUI {
public:
    std::u16string_view GetClass() const override { return u"LocalFileListItemEditUI"; }

    void CreateItem(const std::u16string& label, const std::u16string& text, const std::u16string& hint,
                    const std::u16string& icon, int tag);

    CEditUI* titleEdit = nullptr;
    CLabelUI* pathLabel = nullptr;
    CButtonUI* removeButton = nullptr;

protected:
    CVerticalLayoutUI* m_texts = nullptr;
};
