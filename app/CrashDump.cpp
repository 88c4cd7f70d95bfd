/*
 * Creates the data folder, ignoring any error, and installs a crash handler writing there, tagged
 * with the build's version, whose callback reports success exactly when the dump was written.
 */
#include "app/CrashDump.h"

#include "foundation/AppFolders.h"

#include <system_error>

bool OnMinidumpWritten(const char* /*dumpFolder*/, const char* /*dumpId*/, void* /*context*/, bool succeeded) {
    return succeeded;
}

std::unique_ptr<ExceptionHandler> InstallCrashHandler() {
    const std::filesystem::path folder = GetDataFolder();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return std::make_unique<ExceptionHandler>(folder, &OnMinidumpWritten, nullptr, PARLAVOX_VERSION);
}
