#pragma once

#include "platform/dui/ListContainerElementUI.h"
#include "platform/win/WinTypes.h"

#include <functional>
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
    // Reports the edit's text to onTitle, and a click of the remove button as removeMessage posted
    // to owner with the row's tag and the list's generation: the row may not go while its button
    // reports, and a second click before the list is rebuilt must not take the row that moved up.
    void Bind(HWND owner, UINT removeMessage, int generation, std::function<void(const std::u16string&)> onTitle);

    CEditUI* titleEdit = nullptr;
    CLabelUI* pathLabel = nullptr;
    CButtonUI* removeButton = nullptr;

protected:
    CVerticalLayoutUI* m_texts = nullptr;
};
