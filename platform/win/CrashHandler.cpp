/*
 * Installs one process-wide handler for six fatal signals. It writes a text crash report into a
 * folder and then lets the signal end the process. The constructor copies the folder and version
 * into heap state reached through g_state, warms the unwinder, sets an alternate stack and saves
 * the previous actions, which the destructor restores. On a signal, OnFatalSignal builds an id
 * from the time, pid and thread id. WriteDump writes the report with fixed buffers and raw writes,
 * an optional callback decides whether it counts as handled, and the signal is raised again.
 */
#include "platform/win/CrashHandler.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS, SIGTRAP};
constexpr int kSignalCount = static_cast<int>(sizeof kSignals / sizeof kSignals[0]);
constexpr size_t kTextMax = 4096;
constexpr int kMaxFrames = 128;
// Room for the handler itself after the thread's stack overflowed.
constexpr size_t kAltStackSize = 256 * 1024;

// previous holds the saved actions, indexed like kSignals.
struct HandlerState {
    char folder[kTextMax] = {};
    char version[64] = {};
    MinidumpCallback callback = nullptr;
    void* context = nullptr;
    struct sigaction previous[kSignalCount] = {};
    stack_t previousStack{};
    void* altStack = nullptr;
};

HandlerState* g_state = nullptr;
// Set by the first fatal signal and never cleared in the handler. Any later signal in any thread
// goes straight to the default action.
std::atomic<bool> g_handling{false};

const char* SignalName(int sig) {
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGABRT:
        return "SIGABRT";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGBUS:
        return "SIGBUS";
    case SIGTRAP:
        return "SIGTRAP";
    default:
        return "signal";
    }
}

// A text assembled in a fixed buffer, without the allocator.
class FixedText {
public:
    // Output stops silently at kTextMax - 1 characters, and the buffer always stays terminated.
    FixedText& Add(const char* text) {
        while (text && *text && m_length + 1 < sizeof m_buffer) {
            m_buffer[m_length++] = *text++;
        }
        m_buffer[m_length] = '\0';
        return *this;
    }
    // Digits above nine use lowercase letters. For example, 255 in base 16 gives "ff". The
    // do-while makes 0 print as "0".
    FixedText& Add(uint64_t value, unsigned base = 10) {
        char digits[24];
        int count = 0;
        do {
            const unsigned digit = static_cast<unsigned>(value % base);
            digits[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
            value /= base;
        } while (value != 0 && count < static_cast<int>(sizeof digits));
        char reversed[25];
        for (int i = 0; i < count; ++i) {
            reversed[i] = digits[count - 1 - i];
        }
        reversed[count] = '\0';
        return Add(reversed);
    }
    // Negating value + 1 avoids overflow at the minimum. For example, -9223372036854775808 becomes
    // 9223372036854775807 + 1.
    FixedText& AddSigned(int64_t value) {
        if (value < 0) {
            Add("-");
            return Add(static_cast<uint64_t>(-(value + 1)) + 1);
        }
        return Add(static_cast<uint64_t>(value));
    }
    const char* Text() const { return m_buffer; }
    size_t Length() const { return m_length; }

private:
    char m_buffer[kTextMax] = {};
    size_t m_length = 0;
};

// Retries after EINTR and continues after short writes. Any other error returns false.
bool WriteAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

// O_EXCL refuses to overwrite an existing report. For example, folder "dumps" and id "100-42-43"
// give "dumps/100-42-43.dmp". The result is false if the header, the tail or close failed, but the
// frame lines written by backtrace_symbols_fd are not checked.
bool WriteDump(const HandlerState& state, int sig, const siginfo_t* info, const char* dumpId) {
    FixedText path;
    path.Add(state.folder).Add("/").Add(dumpId).Add(".dmp");
    const int fd = ::open(path.Text(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    FixedText head;
    head.Add("parlavox crash report\n");
    head.Add("version: ").Add(state.version).Add("\n");
    head.Add("time: ").Add(static_cast<uint64_t>(::time(nullptr))).Add("\n");
    head.Add("pid: ").Add(static_cast<uint64_t>(::getpid())).Add("\n");
    head.Add("thread: ").Add(static_cast<uint64_t>(::syscall(SYS_gettid))).Add("\n");
    head.Add("signal: ").Add(static_cast<uint64_t>(sig)).Add(" ").Add(SignalName(sig)).Add("\n");
    if (info) {
        head.Add("code: ").AddSigned(info->si_code).Add("\n");
        head.Add("address: 0x").Add(reinterpret_cast<uintptr_t>(info->si_addr), 16).Add("\n");
    }
    head.Add("frames:\n");
    bool ok = WriteAll(fd, head.Text(), head.Length());
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    // Writes straight to the descriptor, without the allocator.
    ::backtrace_symbols_fd(frames, count, fd);
    FixedText tail;
    tail.Add("end of frames (").Add(static_cast<uint64_t>(count > 0 ? count : 0)).Add(")\n");
    ok = WriteAll(fd, tail.Text(), tail.Length()) && ok;
    ok = ::close(fd) == 0 && ok;
    return ok;
}

int IndexOf(int sig) {
    for (int i = 0; i < kSignalCount; ++i) {
        if (kSignals[i] == sig) {
            return i;
        }
    }
    return -1;
}

// A report that was written, or that the callback accepts, leads to the default action. Otherwise
// the previous action is restored, so an earlier handler sees the signal.
void OnFatalSignal(int sig, siginfo_t* info, void* /*ucontext*/) {
    HandlerState* state = g_state;
    const int index = IndexOf(sig);
    if (!state || index < 0 || g_handling.exchange(true)) {
        // A second crash while the first is written: end at once.
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        return;
    }
    FixedText id;
    id.Add(static_cast<uint64_t>(::time(nullptr))).Add("-").Add(static_cast<uint64_t>(::getpid()));
    id.Add("-").Add(static_cast<uint64_t>(::syscall(SYS_gettid)));
    const bool written = WriteDump(*state, sig, info, id.Text());
    // Without a callback, a report counts as handled exactly when it was written.
    bool handled = written;
    if (state->callback) {
        handled = state->callback(state->folder, id.Text(), state->context, written);
    }
    if (handled) {
        ::signal(sig, SIG_DFL);
    } else {
        ::sigaction(sig, &state->previous[index], nullptr);
    }
    // The signal stays blocked until the handler returns; raised again now, it is delivered then to
    // the action chosen above, before a faulting instruction could run again.
    ::raise(sig);
}

// Truncates to size - 1 bytes and always terminates the result.
void CopyText(char* target, size_t size, const char* text) {
    std::strncpy(target, text, size - 1);
    target[size - 1] = '\0';
}

} // namespace

const int* ExceptionHandler::HandledSignals(int* count) {
    if (count) {
        *count = kSignalCount;
    }
    return kSignals;
}

// While a handler is installed, a second one does nothing. An empty folder means the current
// directory.
ExceptionHandler::ExceptionHandler(const std::filesystem::path& dumpFolder, MinidumpCallback callback, void* context,
                                   const char* programVersion) {
    if (g_state) {
        return;
    }
    auto* state = new HandlerState;
    CopyText(state->folder, sizeof state->folder, dumpFolder.empty() ? "." : dumpFolder.c_str());
    CopyText(state->version, sizeof state->version, programVersion ? programVersion : "");
    state->callback = callback;
    state->context = context;

    // The first backtrace loads the unwinder; it must not happen inside the handler.
    void* warmUp[4];
    ::backtrace(warmUp, 4);

    // sigaltstack sets the stack only for the calling thread. If malloc fails, the handler runs on
    // the faulting thread's own stack.
    state->altStack = std::malloc(kAltStackSize);
    if (state->altStack) {
        stack_t stack{};
        stack.ss_sp = state->altStack;
        stack.ss_size = kAltStackSize;
        ::sigaltstack(&stack, &state->previousStack);
    }
    // The flag is reset before the state is published, so a new handler starts armed.
    g_handling = false;
    g_state = state;
    for (int i = 0; i < kSignalCount; ++i) {
        struct sigaction action {};
        action.sa_sigaction = &OnFatalSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        ::sigaction(kSignals[i], &action, &state->previous[i]);
    }
    m_installed = true;
}

// Restores each saved action and the previous signal stack before the state and the stack memory
// are freed.
ExceptionHandler::~ExceptionHandler() {
    if (!m_installed || !g_state) {
        return;
    }
    HandlerState* state = g_state;
    for (int i = 0; i < kSignalCount; ++i) {
        ::sigaction(kSignals[i], &state->previous[i], nullptr);
    }
    g_state = nullptr;
    if (state->altStack) {
        ::sigaltstack(&state->previousStack, nullptr);
        std::free(state->altStack);
    }
    delete state;
}
