/*
 * Holds helpers shared by the bulk dialogs: they turn an int into UTF-16 text, wire the scope
 * options so that gaining a selection reports whether the group option was chosen, fill a
 * department combo with the groups the agent is allowed, and show or hide the department row while
 * resizing the window from a fixed base size.
 */
#include "bulk/dialogs/BulkDialogSupport.h"

#include "editors/EditorSupport.h"
#include "foundation/GlobalData.h"
#include "foundation/TextUtils.h"
#include "platform/dui/ComboUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/WindowImplBase.h"
#include "platform/win/Window.h"

std::u16string NumberText(int n) {
    return AsciiToUtf16(std::to_string(n));
}

void BindScopeOptions(COptionUI* pub, COptionUI* pri, COptionUI* grp, std::function<bool()> hasGroupRight,
                      std::function<void(bool group)> showGroup) {
    // Each lambda captures its own group flag by value, so the public and private options report
    // false and the group option true; null options are skipped.
    for (auto [option, group] : {std::pair{pub, false}, std::pair{pri, false}, std::pair{grp, true}}) {
        if (option) {
            option->OnNotify += [hasGroupRight, showGroup, group](TNotifyUI& msg) {
                // Only the option that gains selection acts, so the option losing it in the same
                // switch does not call showGroup with its own flag.
                if (msg.sType == DUI_MSGTYPE_SELECTCHANGED && static_cast<COptionUI*>(msg.pSender)->IsSelected() &&
                    hasGroupRight()) {
                    showGroup(group);
                }
                return true;
            };
        }
    }
}

void FillDepartmentCombo(CComboUI& combo, std::string_view permission) {
    GlobalData& data = GlobalData::GetInstance();
    combo.RemoveAll();
    const LoginUser user = data.GetLoginUser();
    // Stays 0 when the agent's own group is filtered out or absent, so the first permitted row is
    // chosen.
    int selected = 0;
    for (const UserGroup& group : user.groups) {
        if (data.LacksPermission(group.id, permission)) {
            continue;
        }
        const int index = AddNameRow(combo, Utf8ToUtf16(group.name), group.id);
        if (group.id == user.groupId) {
            selected = index;
        }
    }
    // An empty combo, with no permitted groups, is left with nothing selected.
    if (combo.GetCount() > 0) {
        combo.SelectItem(selected, false, false);
    }
}

void ShowDepartmentRow(WindowImplBase& window, CControlUI* row, int baseWidth, int baseHeight, bool show) {
    if (!row) {
        return;
    }
    row->SetVisible(show);
    const GlobalData& data = GlobalData::GetInstance();
    const int extra = data.adaptDpi ? data.ScaleToDpi(35) : 35;
    // The height comes from the base size and not the current one, so repeated toggles never add
    // up: a 400x200 base becomes 400x235 while shown and 400x200 again when hidden.
    window.ResizeClient(baseWidth, baseHeight + (show ? extra : 0));
    ::SetWindowPos(window.GetHWND(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}
