#pragma once

#include "foundation/UiHelpers.h"
#include "platform/win/WinTypes.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

class CComboUI;
class CPaintManagerUI;
class HttpTask;

// What the editing dialogs need of the program around them: the HTTP task queue. Tests make the
// dialogs with their own.
struct EditorServices {
    std::function<void(std::unique_ptr<HttpTask>)> queueTask;
    // True when the program start found the picture support of the toolkit missing (the reply
    // editor then does not open); unset: present.
    std::function<bool()> imageSupportMissing;
};

// The process's services: the task manager's queue. UI thread.
EditorServices& GetEditorServices();

// An accepted edit: the owner (when there is one) hears of it with wParam, and the dialog closes.
void PassOnAndClose(HWND dialog, HWND owner, UINT message, WPARAM wParam);

// A combo row for a category or group: the name cut to 20 characters (the full name then as
// tooltip), the id as tag, 25 pixels high at 100 %.
int AddNameRow(CComboUI& combo, std::u16string_view name, int id);
// The tag of the selected row, 0 without a selection.
int SelectedTag(const CComboUI* combo);

// Binds a click of the named control; nothing when the layout lacks it.
void BindClick(CPaintManagerUI& pm, std::u16string_view name, std::function<void()> onClick);

// The refusal boxes of the editors: system-modal, the error icon, the product caption.
void ShowEditorError(std::u16string_view text);

// A task for the service path with the form fields; the reply goes to window.
std::unique_ptr<HttpTask> MakeEditTask(int kind, int extra1, std::u16string_view path,
                                       std::map<std::string, std::string> fields, HWND replyWindow);
