/*
 * Helpers shared by the document dialogs. BindDialogClick attaches a click handler to a skin
 * control found by name, and AppendChosenFile adds a chosen path to a file list only once.
 */
#include "media/dialogs/DocumentDialogSupport.h"

#include "data/DocumentConf.h"
#include "foundation/FileUtils.h"
#include "platform/dui/ControlUI.h"

#include <algorithm>

void BindDialogClick(CPaintManagerUI& pm, std::u16string_view name, std::function<void()> onClick) {
    CControlUI* control = pm.FindControl(name);
    // A name the skin lacks binds nothing, without any error.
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

void AppendChosenFile(std::vector<DocumentInfo>& files, const std::u16string& path) {
    const bool listed =
        std::any_of(files.begin(), files.end(), [&](const DocumentInfo& file) { return file.AbsolutePath == path; });
    if (!listed) {
        files.push_back(DocumentInfo::FromPath(path, GetFileName(path)));
    }
}
