#pragma once

#include "editors/EditorSupport.h"
#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"

#include <string>

class CButtonUI;
class CComboUI;
class CLabelUI;
class COptionUI;

// What the opener gives the move and copy dialog.
struct SelectCateFields {
    int mode = 0;             // 1 copy a reply, 2 move a reply, 3 copy a category, 4 move a category
    int id = 0;               // the reply or category
    int currentParent = 0;    // a reply's category; a category's parent (0: top level)
    bool hasChildren = false; // category modes: it has sub-categories
    int groupId = 0;          // the group of the reply or category
    int scope = 2;            // where it is now: 1 public, 2 private, 3 group
    int shownGroupId = 0;     // the department the knowledge-base window shows (0: the agent's own)
    std::u16string name;      // category modes: the name as the opener cut it
    HWND owner = nullptr;     // receives the forwarded success
};

// Where a reply or a category goes when it is moved or copied: a scope, for the group scope a
// group, a top-level category and, for replies, a sub-category. The choice is checked and
// confirmed before the one request goes out.
class CSelectCateWnd : public CustomWindowImplBase {
public:
    explicit CSelectCateWnd(SelectCateFields fields, EditorServices services = GetEditorServices());
    ~CSelectCateWnd() override;

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CSelectCateWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CSelectCateWnd"); }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    void OnOk();
    std::u16string GetStatusText() const;
    CComboUI* GetCategoryCombo() const { return m_categoryCombo; }
    CComboUI* GetSubCategoryCombo() const { return m_subCategoryCombo; }
    CComboUI* GetGroupCombo() const { return m_groupCombo; }

private:
    bool IsReplyMode() const { return m_fields.mode == 1 || m_fields.mode == 2; }
    void ChooseScope(int scope);
    void FillCategoryCombo(int scope);
    void FillSubCategoryCombo();
    void ResetSubCategoryCombo();
    int VisibleSelectedScope() const;
    void OkReply();
    void OkCategory();
    void Send(std::map<std::string, std::string> fields);
    void SetBusy(bool busy);
    void ShowStatus(std::u16string_view text);

    SelectCateFields m_fields;
    EditorServices m_services;
    std::u16string m_caption;
    int m_shownScope = 0;
    int m_windowWidth = 0;
    int m_windowHeight = 0;
    CLabelUI* m_status = nullptr;
    COptionUI* m_publicOption = nullptr;
    COptionUI* m_privateOption = nullptr;
    COptionUI* m_groupOption = nullptr;
    CControlUI* m_groupLayout = nullptr;
    CComboUI* m_groupCombo = nullptr;
    CControlUI* m_categoryLayout = nullptr;
    CComboUI* m_categoryCombo = nullptr;
    CControlUI* m_subCategoryLayout = nullptr;
    CComboUI* m_subCategoryCombo = nullptr;
    CButtonUI* m_okBtn = nullptr;
};

// Opens the dialog modally (owner: fields.owner) with the mode's caption as title; its modal code.
int OpenSelectCateWnd(const SelectCateFields& fields, std::u16string_view title);
