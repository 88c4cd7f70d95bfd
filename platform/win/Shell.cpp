/*
 * Starts programs with posix_spawnp and opens targets by spawning an opener command, both through
 * one ShellBackend that the free functions fetch on each call. g_installed holds it under
 * g_backendLock; when it is null, a lazily built PosixShellBackend serves. The POSIX backend
 * records each child it spawns and reaps the finished ones on later starts and on destruction.
 */
#include "platform/win/Shell.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

extern char** environ;

namespace {

std::mutex g_backendLock;
std::shared_ptr<ShellBackend> g_installed;

std::shared_ptr<ShellBackend> RealBackend() {
    static const std::shared_ptr<ShellBackend> real = std::make_shared<PosixShellBackend>();
    return real;
}

} // namespace

PosixShellBackend::PosixShellBackend(std::vector<std::string> opener) : m_opener(std::move(opener)) {}

PosixShellBackend::~PosixShellBackend() {
    ReapFinished();
}

bool PosixShellBackend::OpenTarget(std::string_view fileOrUrl) {
    if (fileOrUrl.empty() || m_opener.empty()) {
        return false;
    }
    std::vector<std::string> argv = m_opener;
    // The target becomes the opener's last argument and is never parsed by a shell.
    argv.emplace_back(fileOrUrl);
    return StartProcess(argv, nullptr);
}

bool PosixShellBackend::StartProcess(const std::vector<std::string>& argv, pid_t* pid) {
    ReapFinished();
    if (argv.empty() || argv.front().empty()) {
        return false;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) {
        // posix_spawnp takes non-const char pointers. The strings in argv outlive the call, and
        // the trailing null ends the list.
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    // The child gets its own process group, so a terminal's Ctrl+C for us does not reach it.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child's own pid its group id.
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t child = -1;
    const int rc = posix_spawnp(&child, args[0], nullptr, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        return false;
    }
    {
        std::lock_guard lock(m_lock);
        // Recorded so that a later ReapFinished or WaitForChildren collects it instead of leaving
        // a zombie.
        m_children.push_back(child);
    }
    if (pid) {
        *pid = child;
    }
    return true;
}

void PosixShellBackend::ReapFinished() {
    std::lock_guard lock(m_lock);
    std::erase_if(m_children, [](pid_t child) {
        int status = 0;
        const pid_t r = ::waitpid(child, &status, WNOHANG);
        // With WNOHANG, waitpid returns 0 while the child still runs, which keeps it in the list.
        // It is dropped once reaped, or when ECHILD shows it is no longer ours to wait for.
        return r == child || (r < 0 && errno == ECHILD);
    });
}

void PosixShellBackend::WaitForChildren() {
    std::vector<pid_t> children;
    {
        std::lock_guard lock(m_lock);
        // The list is taken out under the lock, so the blocking waits below hold no lock and new
        // starts can still record children.
        children.swap(m_children);
    }
    for (const pid_t child : children) {
        int status = 0;
        // Retries only when a signal interrupts the wait; any other failure moves on to the next
        // child.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

bool RecordingShellBackend::OpenTarget(std::string_view fileOrUrl) {
    std::lock_guard lock(m_lock);
    m_calls.push_back({Call::Kind::Open, {std::string(fileOrUrl)}});
    return m_openResult;
}

bool RecordingShellBackend::StartProcess(const std::vector<std::string>& argv, pid_t* pid) {
    std::lock_guard lock(m_lock);
    m_calls.push_back({Call::Kind::Start, argv});
    if (pid) {
        *pid = m_startResult ? 1 : -1;
    }
    return m_startResult;
}

void RecordingShellBackend::SetOpenResult(bool ok) {
    std::lock_guard lock(m_lock);
    m_openResult = ok;
}

void RecordingShellBackend::SetStartResult(bool ok) {
    std::lock_guard lock(m_lock);
    m_startResult = ok;
}

std::vector<RecordingShellBackend::Call> RecordingShellBackend::Calls() const {
    std::lock_guard lock(m_lock);
    return m_calls;
}

std::shared_ptr<ShellBackend> GetShellBackend() {
    std::lock_guard lock(g_backendLock);
    // Returns a copy of the shared pointer, so a caller keeps its backend alive even if another is
    // installed meanwhile.
    return g_installed ? g_installed : RealBackend();
}

void SetShellBackend(std::shared_ptr<ShellBackend> backend) {
    std::lock_guard lock(g_backendLock);
    g_installed = std::move(backend);
}

ScopedShellBackend::ScopedShellBackend(std::shared_ptr<ShellBackend> backend) {
    std::lock_guard lock(g_backendLock);
    // Keeps whatever was installed before, null included, so nested scopes restore in reverse
    // order.
    m_previous = std::exchange(g_installed, std::move(backend));
}

ScopedShellBackend::~ScopedShellBackend() {
    std::lock_guard lock(g_backendLock);
    g_installed = std::move(m_previous);
}

bool ShellOpenTarget(std::string_view fileOrUrl) {
    return GetShellBackend()->OpenTarget(fileOrUrl);
}

bool StartProcess(const std::vector<std::string>& argv, pid_t* pid) {
    return GetShellBackend()->StartProcess(argv, pid);
}
