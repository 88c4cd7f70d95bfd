#pragma once

#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"

#include <functional>
#include <memory>
#include <string>

class CButtonUI;
class CComboUI;
class CLabelUI;
class COptionUI;
class HttpTask;

// What the opener gives the emoticon target dialog.
struct SelectEmoticonGroupFields {
    int mode = 0;         // 5 copy an emoticon, 6 move one, 7 copy a group, 8 move a group
    int sourceId = 0;     // the emoticon or the group
    int sourceParent = 0; // an emoticon's group; a group's parent
    int sourceDepartment = 0;
    int sourceScope = 0;  // 0 network, 1 public, 2 private, 3 department
    HWND owner = nullptr; // hears which item went where
};

// Where an emoticon or an emoticon group goes when it is copied or moved: a scope, for the
// department scope a department, and for an emoticon a group of that scope. One request; its
// success reaches the knowledge-base window.
class CSelectEmoticonGroupWnd : public CustomWindowImplBase {
public:
    using QueueTask = std::function<void(std::unique_ptr<HttpTask>)>;

    explicit CSelectEmoticonGroupWnd(SelectEmoticonGroupFields fields, QueueTask queueTask = {});
    ~CSelectEmoticonGroupWnd() override;

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CSelectEmoticonGroupWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CSelectEmoticonGroupWnd"); }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    void OnOk();
    std::u16string GetStatusText() const;
    CComboUI* GetGroupCombo() const { return m_groupCombo; }
    CComboUI* GetCategoryCombo() const { return m_categoryCombo; }
    // The caption of a mode ("选择分类" for others).
    static std::u16string_view CaptionOf(int mode);

private:
    bool IsEmoticonMode() const { return m_fields.mode == 5 || m_fields.mode == 6; }
    void ListScopeGroups(int scope);
    void ListDepartmentGroups();
    void ShowDepartmentRow();
    int ChosenScope() const;
    void SetBusy(bool busy);
    void ShowError(std::u16string_view text);
    void CopyNetworkImages() const;

    SelectEmoticonGroupFields m_fields;
    QueueTask m_queueTask;
    std::u16string m_caption;
    int m_chosenScope = 0;
    int m_baseWidth = 0;
    int m_baseHeight = 0;
    CLabelUI* m_status = nullptr;
    COptionUI* m_publicOption = nullptr;
    COptionUI* m_privateOption = nullptr;
    COptionUI* m_groupOption = nullptr;
    CControlUI* m_groupLayout = nullptr;
    CComboUI* m_groupCombo = nullptr;
    CComboUI* m_categoryCombo = nullptr;
    CButtonUI* m_okBtn = nullptr;
};

// Opens the dialog modally, without a parent window, titled by the mode's caption; its modal code.
// A dialog of the same caption already open comes to the front instead (-1).
int OpenSelectEmoticonGroupWnd(const SelectEmoticonGroupFields& fields);
