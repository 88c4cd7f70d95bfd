/*
 * Builds and reads the restart argument that carries a predecessor's pid, and probes processes
 * through POSIX calls.
 */
#include "platform/win/Restart.h"

#include <cerrno>
#include <charconv>

#include <signal.h>
#include <unistd.h>

std::u16string MakeRestartArgument(int pid) {
    // A pid of 0 or less names the current process. The ASCII text is widened char by char to
    // UTF-16.
    const std::string text = std::string(kRestartArgumentPrefix) + std::to_string(pid > 0 ? pid : CurrentProcessId());
    return std::u16string(text.begin(), text.end());
}

int PredecessorPidFromArguments(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument.rfind(kRestartArgumentPrefix, 0) != 0) {
            continue;
        }
        const char* first = argument.data() + kRestartArgumentPrefix.size();
        const char* last = argument.data() + argument.size();
        int pid = 0;
        const auto [end, error] = std::from_chars(first, last, pid);
        // Only the first argument with the prefix is read. A value of 123 after the prefix gives
        // 123, while 12x or -5 gives 0, even if a later argument is well formed.
        return error == std::errc() && end == last && pid > 0 ? pid : 0;
    }
    return 0;
}

int PredecessorPidFromArguments(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc && argv; ++i) {
        if (argv[i]) {
            arguments.emplace_back(argv[i]);
        }
    }
    return PredecessorPidFromArguments(arguments);
}

int CurrentProcessId() {
    return static_cast<int>(::getpid());
}

bool IsProcessRunning(int pid) {
    if (pid <= 0) {
        return false;
    }
    // Signal 0 only probes. EPERM means the process exists but may not be signalled by us.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}
