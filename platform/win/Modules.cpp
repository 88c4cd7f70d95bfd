/*
 * Finds functions in the program's own shared libraries by searching candidate folders for
 * "lib<name>.so", and in system libraries by name, both through dlopen and dlsym. Handles are
 * never closed, so a returned address stays valid.
 */
#include "platform/win/Modules.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include <dlfcn.h>

namespace fs = std::filesystem;

namespace {

// /proc/self/exe gives the real executable path; "/opt/x/bin/parlavox" yields
// "/opt/x/lib/parlavox". If it cannot be read, that folder is skipped.
std::vector<fs::path> ModuleFolders() {
    std::vector<fs::path> folders;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        folders.push_back((exe.parent_path() / ".." / "lib" / "parlavox").lexically_normal());
    }
#ifdef PARLAVOX_BUILD_MODULE_DIR
    folders.emplace_back(PARLAVOX_BUILD_MODULE_DIR);
#endif
    return folders;
}

} // namespace

void* GetModuleEntry(std::string_view module, const char* entry, std::string* error) {
    const std::string file = "lib" + std::string(module) + ".so";
    // The reason is replaced by each later failure, so the caller sees the last folder's problem.
    std::string why = file + " not found";
    for (const fs::path& folder : ModuleFolders()) {
        std::error_code ec;
        const fs::path path = folder / file;
        if (!fs::is_regular_file(path, ec)) {
            continue;
        }
        // Every symbol is bound now, so a module that does not fit fails here and not in the
        // middle of a window.
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* text = ::dlerror();
            why = text ? text : path.string() + " cannot be loaded";
            continue;
        }
        // The first folder holding both the file and the entry wins; a folder whose file lacks the
        // entry lets the search go on.
        if (void* address = ::dlsym(handle, entry)) {
            return address;
        }
        why = path.string() + " has no " + entry;
    }
    if (error) {
        *error = why;
    }
    return nullptr;
}

void* GetLibraryFunction(const char* library, const char* function, std::string* error) {
    // A bare name like "libcurl.so.4" is found on the dynamic loader's usual search path.
    void* handle = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (error) {
            const char* text = ::dlerror();
            *error = text ? text : std::string(library) + " cannot be loaded";
        }
        return nullptr;
    }
    void* address = ::dlsym(handle, function);
    if (!address && error) {
        *error = std::string(library) + " has no " + function;
    }
    return address;
}
