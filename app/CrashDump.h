#pragma once

#include "platform/win/CrashHandler.h"

#include <memory>

// The crash handler's callback: does nothing and answers whether the dump was written, so the
// crash counts as handled exactly then. Runs on the crashing thread; touches no program state.
bool OnMinidumpWritten(const char* dumpFolder, const char* dumpId, void* context, bool succeeded);

// The handler of the start: dumps "*.dmp" into the data folder, where the log upload collects them.
std::unique_ptr<ExceptionHandler> InstallCrashHandler();
