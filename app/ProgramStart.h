#pragma once

#include "app/StartSeams.h"
#include "platform/win/InstanceLock.h"

#include <string>
#include <vector>

struct StartOptions {
    // The program's arguments (without its own name): read only for the restart argument.
    std::vector<std::string> arguments;
    // The clock and pauses of the single-instance retries (tests give a virtual clock).
    InstanceLockOptions lockOptions;
};

// The program from its single-instance lock to its end, on the UI thread (the Qt application
// exists): toolkit checks, crash handler, settings and folders, the skin, the login window, the
// upgrade check, the configuration tables, the first sync, the windows and the message loop.
// Every way it ends answers 0.
int RunProgram(const StartOptions& options, const StartSeams& seams = {});

// The end asked for from outside the windows (a termination signal): the tray's "退出" when the main
// window exists (settings saved, then the exit), else the open modal window closes and the start
// ends after it.
void RequestProgramExit();

// The picture the windows, boxes and the tray show as the program's icon, taken from the skin
// into the work folder; false when the skin has none or it cannot be written.
bool InstallProgramIcon();
