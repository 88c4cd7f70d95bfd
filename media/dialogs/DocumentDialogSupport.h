#pragma once

#include "platform/dui/PaintManagerUI.h"
#include "platform/win/WinTypes.h"

#include <functional>
#include <string>
#include <vector>
#include <string_view>

// What the document dialogs share: their own messages and the click binding.
enum : UINT {
    // To the cloud upload dialog from a worker: wParam 1 added, 0 failed; lParam the row.
    WM_CLOUD_FILE_UPLOADED = 4106,
    // The upload dialog to itself after a chosen file was refused for its size.
    WM_FILE_SIZE_EXCEEDED = 4108,
    // Ours, outside the system's ranges: the progress of a transfer, posted by its worker so that
    // only the UI thread touches the bars. wParam the percentage, lParam the job (row or id).
    WM_TRANSFER_PROGRESS = 4321,
    // A dialog to itself: remove the row of wParam once its button's click is handled.
    WM_REMOVE_FILE_ROW = 4322,
};

class DocumentInfo;

// A chosen file joins the list, titled by its name with extension, unless its path is listed.
void AppendChosenFile(std::vector<DocumentInfo>& files, const std::u16string& path);

void BindDialogClick(CPaintManagerUI& pm, std::u16string_view name, std::function<void()> onClick);
