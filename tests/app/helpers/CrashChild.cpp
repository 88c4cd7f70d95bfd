// Installs the program's crash handler (dumps go to $PARLAVOX_HOME) and then crashes on a bad write,
// as a fault deep inside the program would.
#include "app/CrashDump.h"

#include <cstdio>

volatile int* g_nowhere = nullptr;

// Outside any unnamed namespace, so the frames can name it.
[[gnu::noinline]] void CrashHere(int value) {
    *g_nowhere = value;
}

int main() {
    const std::unique_ptr<ExceptionHandler> handler = InstallCrashHandler();
    if (!handler || !handler->Installed()) {
        return 3;
    }
    CrashHere(7);
    std::puts("still alive");
    return 0;
}
