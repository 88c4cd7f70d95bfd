#pragma once

#include "platform/win/WinTypes.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The system's open, multi-open and save file dialogs, shown by Qt or answered by a test script.

enum class FileDialogKind { Open, OpenMultiple, Save };

struct FileDialogFilter {
    std::u16string description; // "Images"
    std::u16string patterns;    // "*.png;*.jpg"
};

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::Open;
    HWND owner = nullptr;
    std::vector<FileDialogFilter> filters;
    std::u16string title;
    std::u16string proposedName; // save dialog
    std::u16string defaultExt;   // save dialog, without the dot
};

struct FileDialogResult {
    // Full paths of the chosen files; empty when the agent cancelled.
    std::vector<std::u16string> paths;
    // Non-zero when the dialog itself could not be shown.
    uint32_t errorCode = 0;
};

// A dialog asked for where none can be shown (off the UI thread, no widget application).
inline constexpr uint32_t kFileDialogUnavailable = 0x8001010E;

class FileDialogService {
public:
    virtual ~FileDialogService() = default;
    virtual FileDialogResult Run(const FileDialogRequest& request) = 0;
};

// Null restores the Qt service. Returns the service that was installed.
std::unique_ptr<FileDialogService> SetFileDialogService(std::unique_ptr<FileDialogService> service);
FileDialogService& GetFileDialogService();

FileDialogResult RunFileDialog(const FileDialogRequest& request);

// The callers' filters come as Windows writes them: description and pattern, each ended by a NUL,
// the list ended by one more ("Images\0*.png;*.jpg\0\0"). A description without a pattern is
// dropped.
std::vector<FileDialogFilter> ParseFileDialogFilter(std::u16string_view filter);
