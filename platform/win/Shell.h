#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// Shell open and program start: where the design calls ShellExecuteW and CreateProcessW. Texts
// are UTF-8 as the kernel takes them. A program is always started from an argument vector,
// never through a shell, so no text from outside can become a command.
class ShellBackend {
public:
    virtual ~ShellBackend() = default;
    // Opens a file or URL with the desktop's associated program; true when the opener started.
    virtual bool OpenTarget(std::string_view fileOrUrl) = 0;
    // Starts argv[0] (looked up in PATH when it holds no "/") with the arguments that follow;
    // true when the program started. The process id goes to *pid when given.
    virtual bool StartProcess(const std::vector<std::string>& argv, pid_t* pid) = 0;
};

// The real backend: xdg-open (or the opener it is given) for targets, posix_spawnp for programs.
// Children that end are reaped on later calls and when the backend goes.
class PosixShellBackend : public ShellBackend {
public:
    explicit PosixShellBackend(std::vector<std::string> opener = {"xdg-open"});
    ~PosixShellBackend() override;
    bool OpenTarget(std::string_view fileOrUrl) override;
    bool StartProcess(const std::vector<std::string>& argv, pid_t* pid) override;
    // Waits for every child still running; for tests and the end of the process.
    void WaitForChildren();

private:
    void ReapFinished();

    std::vector<std::string> m_opener;
    std::mutex m_lock;
    std::vector<pid_t> m_children;
};

// Records every request and answers as scripted; tests install it with ScopedShellBackend.
class RecordingShellBackend : public ShellBackend {
public:
    struct Call {
        enum class Kind { Open, Start } kind;
        std::vector<std::string> args; // the target alone for Open
    };

    bool OpenTarget(std::string_view fileOrUrl) override;
    bool StartProcess(const std::vector<std::string>& argv, pid_t* pid) override;

    void SetOpenResult(bool ok);
    void SetStartResult(bool ok);
    std::vector<Call> Calls() const;

private:
    mutable std::mutex m_lock;
    std::vector<Call> m_calls;
    bool m_openResult = true;
    bool m_startResult = true;
};

// The backend in use; the real one until something else is installed.
std::shared_ptr<ShellBackend> GetShellBackend();
// Installs a backend for the whole process; null restores the real one.
void SetShellBackend(std::shared_ptr<ShellBackend> backend);

class ScopedShellBackend {
public:
    explicit ScopedShellBackend(std::shared_ptr<ShellBackend> backend);
    ~ScopedShellBackend();
    ScopedShellBackend(const ScopedShellBackend&) = delete;
    ScopedShellBackend& operator=(const ScopedShellBackend&) = delete;

private:
    std::shared_ptr<ShellBackend> m_previous;
};

// ShellExecuteW with the verb "open", and CreateProcessW from an argument vector.
bool ShellOpenTarget(std::string_view fileOrUrl);
bool StartProcess(const std::vector<std::string>& argv, pid_t* pid = nullptr);
