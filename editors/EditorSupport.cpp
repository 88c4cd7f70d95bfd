/*
 * Shared helpers of the editing dialogs: the process-wide services record, posting an accepted
 * result and closing, combo rows tagged with ids and read back by tag, and reading a scope choice
 * from two options. It also covers click binding, error boxes and HTTP edit tasks addressed back
 * to a window. The static services record is the only state kept here.
 */
#include "editors/EditorSupport.h"

#include "foundation/Endpoints.h"
#include "foundation/UiHelpers.h"
#include "foundation/UiTexts.h"
#include "platform/dui/ComboUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/PaintManagerUI.h"
#include "platform/win/MessageBox.h"
#include "service/HttpTask.h"
#include "service/TaskManager.h"
#include "foundation/TextUtils.h"
#include "platform/win/Window.h"

namespace {
constexpr size_t kComboNameLength = 20;
constexpr int kComboRowHeight = 25;
} // namespace

// Built once on the first call. Only the task queue is set, so imageSupportMissing stays empty,
// which the header reads as picture support present.
EditorServices& GetEditorServices() {
    static EditorServices services{
        [](std::unique_ptr<HttpTask> task) { TaskManager::GetInstance().AddTask(std::move(task)); },
    };
    return services;
}

// Both messages are posted, not sent, so the owner's message is queued before the dialog's
// WM_CLOSE and neither runs before this returns. Without an owner only the close is posted.
void PassOnAndClose(HWND dialog, HWND owner, UINT message, WPARAM wParam) {
    if (owner) {
        ::PostMessage(owner, message, wParam, 0);
    }
    ::PostMessage(dialog, WM_CLOSE, 0, 0);
}

int AddNameRow(CComboUI& combo, std::u16string_view name, int id) {
    // Example: a 25-character name is shown cut to 20 with the full name as tooltip, while a name
    // of exactly 20 is shown whole with no tooltip.
    const bool cut = name.size() > kComboNameLength;
    // The toolkit scales fixed heights itself: the row is 25 pixels at 100 %.
    return combo.AddItem(CutName(name, kComboNameLength), static_cast<UINT_PTR>(id), cut ? name : std::u16string_view(),
                         kComboRowHeight);
}

int SelectedTag(const CComboUI* combo) {
    // No combo, or no current selection (index below 0), yields 0, so an id of 0 cannot be told
    // apart from no selection.
    if (!combo || combo->GetCurSel() < 0) {
        return 0;
    }
    const CListLabelElementUI* row = combo->GetListItem(combo->GetCurSel());
    // The tag holds the id that AddNameRow stored; it is narrowed back through intptr_t to int.
    return row ? static_cast<int>(static_cast<intptr_t>(row->GetTag())) : 0;
}

// Public gives 1 and department gives 3, with public winning when both are selected. A hidden
// option counts as not chosen, so every other case, including both options missing, gives 2.
int ChosenScopeOf(const COptionUI* publicOption, const COptionUI* departmentOption) {
    if (publicOption && publicOption->IsVisible() && publicOption->IsSelected()) {
        return 1;
    }
    if (departmentOption && departmentOption->IsVisible() && departmentOption->IsSelected()) {
        return 3;
    }
    return 2;
}

void BindClick(CPaintManagerUI& pm, std::u16string_view name, std::function<void()> onClick) {
    // The control is looked up once, at bind time; a control added to the layout later gets no
    // handler.
    CControlUI* control = pm.FindControl(name);
    if (!control) {
        return;
    }
    control->OnNotify += [onClick = std::move(onClick)](TNotifyUI& msg) {
        if (msg.sType == DUI_MSGTYPE_CLICK) {
            onClick();
        }
        return true;
    };
}

void ShowEditorError(std::u16string_view text) {
    ShowMessageBox(nullptr, text, kProductCaption, MB_ICONERROR | MB_SYSTEMMODAL);
}

std::unique_ptr<HttpTask> MakeEditTask(int kind, int extra1, std::u16string_view path,
                                       std::map<std::string, std::string> fields, HWND replyWindow) {
    // The service path is turned into a full URL and converted to UTF-8 before the task is made,
    // and the form fields are moved into the task.
    auto task = std::make_unique<HttpTask>(kind, extra1, -1, Utf16ToUtf8(ServiceUrl(path)), std::move(fields));
    task->replyWindow = replyWindow;
    return task;
}
