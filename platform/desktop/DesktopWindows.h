#pragma once

#include "platform/win/WinTypes.h"

#include <cstdint>
#include <memory>
#include <string>

// What the system may learn about another program's window: where the design calls
// GetClassNameW, GetWindowTextW, GetWindowThreadProcessId and GetModuleFileNameExW. The backend
// in use answers; until a desktop backend is installed every answer is empty.
class DesktopWindowsBackend {
public:
    virtual ~DesktopWindowsBackend() = default;
    virtual std::u16string ClassName(HWND hwnd) = 0;
    virtual std::u16string Title(HWND hwnd) = 0;
    // 0 when the window or its process is unknown.
    virtual uint32_t ProcessId(HWND hwnd) = 0;
    // The program file of the window's process (a Windows program's own path under Wine); empty
    // when unknown.
    virtual std::u16string ProgramPath(HWND hwnd) = 0;
};

std::shared_ptr<DesktopWindowsBackend> GetDesktopWindows();
// Installs a backend for the whole process; null restores the empty one.
void SetDesktopWindows(std::shared_ptr<DesktopWindowsBackend> backend);
