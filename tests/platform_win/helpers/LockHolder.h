/*
 * Starts the lock-holding helper program with its stdin and stdout on pipes. The constructor waits
 * for the helper's first output, so Locked() tells whether the helper took the named lock. Closing
 * the pipe to its stdin lets the helper end. End() does this, waits for the helper and returns its
 * exit code; the destructor calls End().
 */
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

// Passed to posix_spawn so the helper inherits the test's environment.
extern char** environ;

// A second program (INSTANCE_LOCK_HOLDER) that holds the named lock in the folder until the test
// lets it go.
class LockHolder {
public:
    LockHolder(const std::string& name, const std::filesystem::path& folder) {
        int toChild[2];
        int fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        // The child must not keep the stdin write end open: closing m_stdin has to give it end of
        // file.
        posix_spawn_file_actions_addclose(&actions, toChild[1]);
        posix_spawn_file_actions_addclose(&actions, fromChild[0]);
        const std::string folderText = folder.string();
        char* argv[] = {const_cast<char*>(INSTANCE_LOCK_HOLDER), const_cast<char*>(name.c_str()),
                        const_cast<char*>(folderText.c_str()), nullptr};
        if (posix_spawn(&m_pid, INSTANCE_LOCK_HOLDER, &actions, nullptr, argv, environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        m_stdin = toChild[1];
        // Blocks until the holder has the lock (or has ended).
        char line[16] = {};
        const ssize_t n = ::read(fromChild[0], line, sizeof line - 1);
        // Only the exact line "locked\n" counts. Exit code 2, or end of file with nothing read,
        // leaves Locked() false.
        m_locked = n > 0 && std::string(line, static_cast<size_t>(n)) == "locked\n";
        ::close(fromChild[0]);
    }

    ~LockHolder() { End(); }

    bool Locked() const { return m_locked; }
    int Pid() const { return m_pid; }

    // Lets the holder end and reaps it; returns its exit code.
    int End() {
        if (m_stdin >= 0) {
            ::close(m_stdin);
            m_stdin = -1;
        }
        int status = -1;
        if (m_pid > 0) {
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
        // The result is -1 when the helper did not exit normally or was already reaped.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    bool m_locked = false;
};
