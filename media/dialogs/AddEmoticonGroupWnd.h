#pragma once

#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"

#include <functional>
#include <memory>
#include <string>

class CButtonUI;
class CEditUI;
class COptionUI;
class HttpTask;

// What the opener gives the emoticon group editor.
struct AddEmoticonGroupFields {
    bool addMode = false;
    int groupId = 0;           // rename: the group
    std::u16string nameAtOpen; // rename: its name
    int scope = 2;             // 1 public, 2 private, 3 department
    int parentId = 0;
    int departmentId = 0; // the department a department group belongs to
    HWND owner = nullptr; // hears of a saved group
};

// Creates an emoticon group or renames one. Groups are one level deep, so every request names
// parent 0; a rename that changes nothing sends nothing.
class CAddEmoticonGroupWnd : public CustomWindowImplBase {
public:
    using QueueTask = std::function<void(std::unique_ptr<HttpTask>)>;

    explicit CAddEmoticonGroupWnd(AddEmoticonGroupFields fields, QueueTask queueTask = {});
    ~CAddEmoticonGroupWnd() override;

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CAddEmoticonGroupWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CAddEmoticonGroupWnd"); }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    void Save();
    // The scope whose option is chosen (1, 2 or 3).
    int ChosenScope() const;

private:
    void SetBusy(bool busy);

    AddEmoticonGroupFields m_fields;
    QueueTask m_queueTask;
    COptionUI* m_pubOption = nullptr;
    COptionUI* m_priOption = nullptr;
    COptionUI* m_grpOption = nullptr;
    CEditUI* m_nameEdit = nullptr;
    CButtonUI* m_saveBtn = nullptr;
};

// True when a cached group of the scope has exactly this name; in the department scope only the
// department's groups count.
bool IsEmoticonGroupNameUsed(std::u16string_view name, int scope, int departmentId);

// Opens the editor modally, without a parent window; its modal code. An add while an add dialog
// is open brings that one to the front instead (-1).
int OpenAddEmoticonGroupWnd(const AddEmoticonGroupFields& fields);
