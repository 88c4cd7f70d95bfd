#pragma once

#include <string>
#include <string_view>
#include <vector>

// The restart of the program: the old process starts its program file anew with an argument that
// names itself, and the new process waits for it through the single-instance lock
// (InstanceLockOptions::predecessorPid). Starting the process is the shell service's job.

inline constexpr std::string_view kRestartArgumentPrefix = "--restart-after=";

// "--restart-after=<pid>" for the process given (the current one by default).
std::u16string MakeRestartArgument(int pid = 0);
// The pid named by a restart argument among the program's arguments; 0 when there is none or it
// is malformed.
int PredecessorPidFromArguments(const std::vector<std::string>& arguments);
int PredecessorPidFromArguments(int argc, const char* const* argv);

int CurrentProcessId();
bool IsProcessRunning(int pid);
