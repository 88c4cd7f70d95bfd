#pragma once

#include <filesystem>

// The crash handler of the process (where the exception handler with its minidumps stood): on a
// fatal signal it writes "<id>.dmp" into the dump folder, a text record of the program version,
// the process and thread, the signal with its code and address, and the frames of the crashing
// thread, then calls the callback and lets the process end by the signal. Everything the handler
// does on a crash is async-signal-safe: the paths and texts are prepared when it is installed.
//
// The callback gets the dump folder, the dump id (the file name without ".dmp"), the context given
// at installation and whether the dump was written; it runs on the crashing thread and must touch
// no program state. Answering true treats the crash as handled (the process ends by the default
// action of the signal); false hands the signal to the handler that was installed before.
using MinidumpCallback = bool (*)(const char* dumpFolder, const char* dumpId, void* context, bool succeeded);

class ExceptionHandler {
public:
    // One handler at a time: a second installation fails (Installed() false) and changes nothing.
    ExceptionHandler(const std::filesystem::path& dumpFolder, MinidumpCallback callback, void* context,
                     const char* programVersion);
    ~ExceptionHandler();
    ExceptionHandler(const ExceptionHandler&) = delete;
    ExceptionHandler& operator=(const ExceptionHandler&) = delete;

    bool Installed() const { return m_installed; }

    // The signals the handler takes.
    static const int* HandledSignals(int* count);

private:
    bool m_installed = false;
};
