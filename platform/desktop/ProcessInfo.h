#pragma once

#include "platform/desktop/Desktop.h"

#include <cstdint>
#include <filesystem>

// The program of a process from /proc: the target of /proc/<pid>/exe, or, for a Windows program
// run under Wine (whose exe is a Wine loader), the Windows program named on its command line and
// the file of it inside the process's Wine prefix ($WINEPREFIX, else ~/.wine, of the process).
ProcessProgram ReadProcessProgram(uint32_t pid, const std::filesystem::path& procRoot = "/proc");

// True for the file names of Wine's loaders ("wine", "wine64", "wine-preloader", ...).
bool IsWineLoaderName(std::string_view fileName);
