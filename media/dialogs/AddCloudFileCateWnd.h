#pragma once

#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"

#include <string>

class CButtonUI;
class CEditUI;

// Adds a cloud-document category or renames one, by a direct service call; a success asks the
// knowledge-base window for the sync that brings the change in.
class CAddCloudFileCateWnd : public CustomWindowImplBase {
public:
    // Add mode with id 0 and no name; rename mode with the category's id and name.
    CAddCloudFileCateWnd(bool addMode, int categoryId, std::u16string currentName, HWND faqWnd)
        : m_addMode(addMode), m_categoryId(categoryId), m_currentName(std::move(currentName)), m_faqWnd(faqWnd) {}

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CAddCloudFileCateWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CAddCloudFileCateWnd"); }
    void InitWindow() override;

    // The error text to show, empty when the typed name may be saved.
    std::u16string Validate();
    void OnSave(bool saveAndNew);

private:
    void SetBusy(bool busy);

    bool m_addMode = true;
    int m_categoryId = 0;
    std::u16string m_currentName;
    std::u16string m_newName;
    HWND m_faqWnd = nullptr;
    CEditUI* m_edit = nullptr;
    CButtonUI* m_saveButton = nullptr;
};

int OpenAddCloudFileCateWnd(bool addMode, int categoryId, const std::u16string& name, HWND faqWnd);
