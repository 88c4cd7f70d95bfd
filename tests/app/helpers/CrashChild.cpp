// Installs the program's crash handler (dumps go to $PARLAVOX_HOME) and then raises SIGSEGV, as a
// fault deep inside the program would (raised, so the sanitizers of a checked build let it through).
#include "app/CrashDump.h"

#include <csignal>
#include <cstdio>

// Outside any unnamed namespace, so the frames can name it.
[[gnu::noinline]] void CrashHere() {
    std::raise(SIGSEGV);
    // Work after the call keeps this function's own frame (no tail call).
    std::puts("not reached");
}

int main() {
    const std::unique_ptr<ExceptionHandler> handler = InstallCrashHandler();
    if (!handler || !handler->Installed()) {
        return 3;
    }
    CrashHere();
    std::puts("still alive");
    return 0;
}
