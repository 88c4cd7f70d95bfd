/*
 * Wraps the platform file dialog behind three entry points that build a request, run it and reduce
 * the result to paths. MakeRequest fills in the kind, owner, parsed filter and title. RunAndReport
 * runs the dialog, and when the result carries a nonzero error code it logs a message, shows it in
 * a system-modal box and clears the paths, so a failed dialog reaches callers as an empty result.
 * The save variant also caps the proposed name and derives a default extension from it.
 */
#include "foundation/FileDialogs.h"

#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "foundation/UiHelpers.h"
#include "foundation/UiTexts.h"
#include "platform/win/FileDialog.h"

#include <cstdio>

namespace {

// Prefix of the open-failure message; the hex error code and kFailedClose are appended after it.
constexpr std::u16string_view kOpenDialogFailed = u"系统文件选择窗口打开失败（0x";
constexpr std::u16string_view kSaveDialogFailed = u"系统保存文件窗口打开失败（0x";
constexpr std::u16string_view kFailedClose = u"）";

// The save dialog's proposed name holds at most this many characters.
constexpr size_t kNameBufferChars = 1024;

// A zero errorCode passes the result through untouched; a nonzero one is written with "%x", so an
// error code of 255 appears as "ff" between the prefix and kFailedClose.
FileDialogResult RunAndReport(FileDialogRequest request, std::u16string_view failurePrefix) {
    FileDialogResult result = RunFileDialog(request);
    if (result.errorCode != 0) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", result.errorCode);
        const std::u16string message = std::u16string(failurePrefix) + AsciiToUtf16(hex) + std::u16string(kFailedClose);
        Logger::GetInstance().Write(Utf16ToUtf8(message));
        ShowMessageBox(request.owner, message, kProductCaption, MB_SYSTEMMODAL | MB_ICONERROR);
        // Clearing the paths makes a failed dialog look to callers like a cancelled one.
        result.paths.clear();
    }
    return result;
}

FileDialogRequest MakeRequest(FileDialogKind kind, HWND owner, std::u16string_view filter, std::u16string_view title) {
    FileDialogRequest request;
    request.kind = kind;
    request.owner = owner;
    request.filters = ParseFileDialogFilter(filter);
    request.title = title;
    return request;
}

} // namespace

std::u16string ShowOpenFileDialog(HWND owner, std::u16string_view filter, std::u16string_view title) {
    FileDialogResult result = RunAndReport(MakeRequest(FileDialogKind::Open, owner, filter, title), kOpenDialogFailed);
    // Only the first selected path is kept; an empty list gives an empty string.
    return result.paths.empty() ? std::u16string() : result.paths.front();
}

std::vector<std::u16string> ShowOpenFilesDialog(HWND owner, std::u16string_view filter, std::u16string_view title) {
    return RunAndReport(MakeRequest(FileDialogKind::OpenMultiple, owner, filter, title), kOpenDialogFailed).paths;
}

std::u16string ShowSaveFileDialog(HWND owner, std::u16string_view filter, std::u16string_view title,
                                  std::u16string_view proposedName) {
    FileDialogRequest request = MakeRequest(FileDialogKind::Save, owner, filter, title);
    // The proposed name is cut to kNameBufferChars characters before it reaches the dialog.
    request.proposedName = proposedName.substr(0, kNameBufferChars);
    // The default extension is the text after the last dot, so "report.v2.txt" gives "txt"; a name
    // without a dot leaves defaultExt unset, and a trailing dot gives an empty one.
    if (const size_t dot = request.proposedName.rfind(u'.'); dot != std::u16string::npos) {
        request.defaultExt = request.proposedName.substr(dot + 1);
    }
    FileDialogResult result = RunAndReport(std::move(request), kSaveDialogFailed);
    return result.paths.empty() ? std::u16string() : result.paths.front();
}
