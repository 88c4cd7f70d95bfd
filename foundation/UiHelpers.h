#pragma once

#include "platform/win/MessageBox.h"
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The few helpers through which every window speaks to the agent the same way: the message box
// with the program icon, the no-edit-right box, the texts of a failed service call and of a file
// that is too large, and the names and keys of the three knowledge scopes.

// Questions and errors are system-modal with the product caption; the box carries the program icon.
int ShowMessageBox(HWND owner, std::u16string_view text, std::u16string_view caption, UINT style);
// "您没有编辑知识库的权限", system-modal, error icon.
int ShowNoEditPermissionBox(HWND owner);

// A name as the dialogs' texts carry it: cut to max characters followed by "...".
std::u16string CutName(std::u16string_view name, size_t max);

// Scopes: 1 public, 2 private, 3 group.
std::u16string GetScopeName(int scopeType, bool longName);
bool IsValidScopeType(int scopeType);
int ScopeKeyToType(std::string_view key);
std::string ScopeTypeToKey(int scopeType);

// The transport code and HTTP status of the last finished service transfer. The service layer
// keeps them (its task manager's last-result fields) and installs the source; until then the
// values read as zero, as those fields start.
struct LastServiceResult {
    int transportCode = 0;
    int httpStatus = 0;
};
using LastServiceResultSource = std::function<LastServiceResult()>;
void SetLastServiceResultSource(LastServiceResultSource source);
LastServiceResult GetLastServiceResult();

// The text to show after a failed service call: the service's message when it sent one, else the
// caller's text (or "操作失败，请稍候再试") with what went wrong on the way.
std::u16string FormatOperationError(std::u16string_view serviceMessage, std::u16string_view failureText);
std::u16string FormatOperationError(std::u16string_view serviceMessage, std::u16string_view failureText,
                                    const LastServiceResult& last);
// The caller's text (or "文件超过大小限制\n"), then "\n- 您的文件大小为 " and the size text.
std::u16string FormatFileTooLarge(std::u16string_view text, int64_t size);

// Sends the platform layer's log lines to the Logger (info, warning and error levels).
void ConnectPlatformLogToLogger();
