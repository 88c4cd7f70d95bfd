#include "media/dialogs/DocumentDialogSupport.h"

#include "platform/dui/ControlUI.h"

void BindDialogClick(CPaintManagerUI& pm, std::u16string_view name, std::function<void()> onClick) {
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
