#pragma once

#include "platform/win/WinMessages.h"
#include "platform/win/WinTypes.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

// Message boxes: the style bits and answers of the system's code, shown by Qt or answered by a
// test script. Every box of the program carries the program icon.

enum : UINT {
    MB_OK = 0x0000,
    MB_OKCANCEL = 0x0001,
    MB_ABORTRETRYIGNORE = 0x0002,
    MB_YESNOCANCEL = 0x0003,
    MB_YESNO = 0x0004,
    MB_RETRYCANCEL = 0x0005,
    MB_TYPEMASK = 0x000F,
    MB_ICONERROR = 0x0010,
    MB_ICONHAND = 0x0010,
    MB_ICONSTOP = 0x0010,
    MB_ICONQUESTION = 0x0020,
    MB_ICONWARNING = 0x0030,
    MB_ICONEXCLAMATION = 0x0030,
    MB_ICONINFORMATION = 0x0040,
    MB_ICONASTERISK = 0x0040,
    MB_ICONMASK = 0x00F0,
    MB_DEFBUTTON1 = 0x0000,
    MB_DEFBUTTON2 = 0x0100,
    MB_DEFBUTTON3 = 0x0200,
    MB_DEFMASK = 0x0F00,
    MB_APPLMODAL = 0x0000,
    MB_SYSTEMMODAL = 0x1000,
    MB_TASKMODAL = 0x2000,
    MB_MODEMASK = 0x3000,
    MB_SETFOREGROUND = 0x00010000,
    MB_TOPMOST = 0x00040000,
};

struct MessageBoxRequest {
    HWND owner = nullptr;
    std::u16string text;
    std::u16string caption;
    UINT style = MB_OK;
    bool programIcon = false;
};

class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    // The answer: IDOK, IDCANCEL, IDYES, IDNO, ... (0 when no box could be shown).
    virtual int Show(const MessageBoxRequest& request) = 0;
};

// Null restores the Qt service. Returns the service that was installed.
std::unique_ptr<MessageBoxService> SetMessageBoxService(std::unique_ptr<MessageBoxService> service);
MessageBoxService& GetMessageBoxService();

int MessageBox(HWND owner, std::u16string_view text, std::u16string_view caption, UINT style);
// The same, with the program icon in the box's title bar and task switcher entry.
int MessageBoxWithProgramIcon(HWND owner, std::u16string_view text, std::u16string_view caption, UINT style);

// The picture shown as the program's icon (windows, boxes, the tray); the program start sets it
// from the skin. An empty path leaves Qt's default.
void SetProgramIconFile(const std::filesystem::path& imageFile);
std::filesystem::path GetProgramIconFile();
