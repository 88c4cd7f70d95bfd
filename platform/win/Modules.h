#pragma once

#include <string>
#include <string_view>

// The program's own modules (LoadLibrary and GetProcAddress): the parts that only some windows
// need, such as the embedded browser and the video decoder, are shared libraries that load when
// first used, so that the start loads what the login window needs and no more.
//
// "lib<name>.so" is looked for in "../lib/parlavox" beside the executable (the build tree and an
// installation alike), then in the module folder of the build that made this code (the tests and
// benchmarks, which run from folders of their own). A module stays loaded for the process's life.

// The address of the module's exported function; null when the module or the function cannot be
// had, with the reason in *error.
void* GetModuleEntry(std::string_view module, const char* entry, std::string* error = nullptr);

// A function of a shared library of the system that only some work needs (the network stack, the
// database), so that the start does without it: the library ("libcurl.so.4") loads with the first
// call, as LoadLibrary and GetProcAddress do, and stays loaded. Null when the library or the
// function cannot be had, with the reason in *error.
void* GetLibraryFunction(const char* library, const char* function, std::string* error = nullptr);
