#pragma once

#include "platform/win/WinTypes.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The machine, other programs' windows, program starts and the start with the desktop session.
// Every operation answers a failure with an empty text, false or -1.

// Other programs' windows, through the desktop layer.
// The class name, at most 127 characters; empty for a null window.
std::u16string GetClassNameOfWindow(HWND hwnd);
std::u16string GetWindowTextString(HWND hwnd);
bool IsOwnProcessWindow(HWND hwnd);
// The program file of the window's process; empty when it cannot be learned (logged).
std::u16string GetProcessNameOfWindow(HWND hwnd);

// The folder of the running program file, with its trailing "/".
std::u16string GetModuleFolder();
// The running program file itself.
std::filesystem::path GetProgramFilePath();

// "%4d-%02d-%02d %02d:%02d:%02d" of the local time: the date format of the database.
std::string GetLocalTimeText();
// Milliseconds since boot in decimal (32 bits, wrapping), a cache-breaking value in request paths.
std::u16string GetTickText();

// "Win BuildNumer <build>" with the release name of known Windows builds, as the service has
// always received it.
std::u16string GetWindowsBuildText(uint32_t buildNumber);
// The "os" request value of this build: the system's name from os-release and the kernel
// release, "Debian GNU/Linux 12 (bookworm) [6.1.0-18-amd64]".
std::u16string BuildOsVersionText(std::string_view osRelease, std::string_view kernelRelease);
std::u16string GetOsVersionText(const std::filesystem::path& osReleasePath = "/etc/os-release");

// The machine id ("diskid"): the hardware address of the non-loopback network interface with the
// lowest interface index, as 12 upper-case hex digits; empty when there is none.
std::u16string GetMacAddress(const std::filesystem::path& sysClassNet = "/sys/class/net");

// Opens a file or URL with its associated program; false when the opener could not start.
bool ShellOpen(std::u16string_view path);
// Starts a program from its argument vector, never through a shell. When it cannot start, the
// first element is handed to ShellOpen instead (a document rather than a program) and the result
// is false.
bool RunProgram(const std::vector<std::u16string>& argv);

// The start with the desktop session: the XDG autostart entry parlavox.desktop in
// $XDG_CONFIG_HOME/autostart (default ~/.config/autostart), starting this program file.
std::filesystem::path GetAutoRunEntryPath();
// True when the entry exists, is not hidden and starts exactly the running program file.
bool IsAutoRunEnabled();
// Writes (on) or removes (off) the entry: 1 when done (also when there was nothing to remove),
// -1 when it failed.
int SetAutoRun(bool on);
