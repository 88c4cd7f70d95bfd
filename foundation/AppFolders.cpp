/*
 * Finds the two root folders. An override in the environment comes first; otherwise the program
 * folder comes from the running executable and the data folder from the user's home folders.
 */
#include "foundation/AppFolders.h"

#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace {

const char* NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset.
    return value && *value ? value : nullptr;
}

} // namespace

fs::path GetProgramFolder() {
    if (const char* dir = NonEmptyEnv("PARLAVOX_PROGRAM_DIR")) {
        return fs::path(dir);
    }
    std::error_code ec;
    // On Linux this link names the running executable.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        // When the link cannot be read, the current directory is used; on failure that call yields
        // an empty path.
        return fs::current_path(ec);
    }
    const fs::path dir = exe.parent_path();
    if (fs::is_directory(dir / "skins", ec)) {
        return dir;
    }
    return (dir / ".." / "share" / "parlavox").lexically_normal();
}

fs::path GetDataFolder() {
    if (const char* home = NonEmptyEnv("PARLAVOX_HOME")) {
        return fs::path(home);
    }
    if (const char* xdg = NonEmptyEnv("XDG_DATA_HOME")) {
        return fs::path(xdg) / "parlavox";
    }
    if (const char* home = NonEmptyEnv("HOME")) {
        return fs::path(home) / ".local" / "share" / "parlavox";
    }
    // The last resort when HOME is unset.
    return fs::path("/tmp") / "parlavox";
}
