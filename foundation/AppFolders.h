#pragma once

#include <filesystem>

// The two roots every path of the system hangs from.
// Program folder (read-only assets): the executable's folder when it holds "skins", else
// "../share/parlavox" beside it. PARLAVOX_PROGRAM_DIR overrides it (tests, the build tree).
std::filesystem::path GetProgramFolder();
// Data folder (writable): $PARLAVOX_HOME, else $XDG_DATA_HOME/parlavox, else
// ~/.local/share/parlavox. Read from the environment on every call, so tests can move it.
std::filesystem::path GetDataFolder();
