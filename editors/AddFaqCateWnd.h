#pragma once

#include "editors/EditorSupport.h"
#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"

#include <string>

class CButtonUI;
class CComboUI;
class CEditUI;
class COptionUI;

// What the opener gives the category editor.
struct AddFaqCateFields {
    bool addMode = true;
    int categoryId = 0;        // modify: the category
    std::u16string nameAtOpen; // modify: its name
    int scope = 2;             // 1 public, 2 private, 3 group
    int parentId = 0;          // add: the parent to preselect; modify: the category's parent
    bool hasChildren = false;  // modify: the category has sub-categories
    int groupId = 0;
    HWND owner = nullptr; // receives WM_ADDCATE_OK / WM_MODCATE_OK
};

// Adds a reply category or renames one. The tree has two levels, so the parent list offers
// top-level categories only. The save-and-new button keeps the dialog open for the next category.
class CAddFaqCateWnd : public CustomWindowImplBase {
public:
    explicit CAddFaqCateWnd(AddFaqCateFields fields, EditorServices services = GetEditorServices());
    ~CAddFaqCateWnd() override;

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CAddFaqCateWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CAddFaqCateWnd"); }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    void Save(bool keepOpen);
    // The scope whose option is chosen (1, 2 or 3).
    int ChosenScope() const;
    CComboUI* GetParentCombo() const { return m_parentCombo; }

private:
    void FillParentCombo(int scope);
    void OnScopeChosen(int scope);
    void OnLevelChosen(bool sub);
    void SetBusy(bool busy);

    AddFaqCateFields m_fields;
    EditorServices m_services;
    bool m_keepOpen = false;
    bool m_pendingTopLevel = false;
    std::u16string m_pendingName;
    int m_shownScope = 0;
    int m_windowWidth = 0;
    int m_windowHeight = 0;
    int m_levelRowHeight = 0;
    int m_parentRowHeight = 0;
    COptionUI* m_pubOption = nullptr;
    COptionUI* m_priOption = nullptr;
    COptionUI* m_grpOption = nullptr;
    COptionUI* m_topOption = nullptr;
    COptionUI* m_subOption = nullptr;
    CComboUI* m_parentCombo = nullptr;
    CEditUI* m_nameEdit = nullptr;
    CButtonUI* m_saveBtn = nullptr;
    CControlUI* m_categoryLayout = nullptr;
    CControlUI* m_topCateLayout = nullptr;
};

// Opens the category editor modally (owner: fields.owner); its modal code.
int OpenAddFaqCateWnd(const AddFaqCateFields& fields, std::u16string_view title);
