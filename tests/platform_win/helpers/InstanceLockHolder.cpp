// Takes the named lock in the given fallback folder, says "locked" and keeps it until its
// standard input closes. Exit code 2 when the lock was not obtained.
#include "platform/win/InstanceLock.h"

#include <cstdio>

#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        return 3;
    }
    InstanceLockOptions options;
    options.giveUpAfter = std::chrono::milliseconds(0);
    InstanceLock lock = InstanceLock::Acquire(argv[1], argv[2], options);
    if (!lock.Held()) {
        return 2;
    }
    std::fputs("locked\n", stdout);
    std::fflush(stdout);
    char c;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
    return 0;
}
