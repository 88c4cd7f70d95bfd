/*
 * Starts, watches and reaps the programs the end-to-end tests use under X. Run spawns a program
 * and collects its standard output from a pipe until end of file or a deadline. Spawned keeps a
 * program running until WaitExit reaps it or the object goes. AccessibilityBus runs dbus-launch,
 * reads the session bus's address and pid from its output, and starts at-spi-bus-launcher on that
 * bus. FakeChatApp listens on a Unix socket in a temporary folder before it spawns the app, then
 * queues the app's line-separated JSON reports for Next and Collect.
 */
#include "E2eSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <thread>

extern char** environ;

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// The pointers point into the strings' own buffers, so the strings must outlive the pointers and
// not change in the meantime; the trailing null ends the list, as argv and envp need it.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) {
        out.push_back(s.data());
    }
    out.push_back(nullptr);
    return out;
}

// Any inherited entry whose name is among the changes is dropped before the changes are appended,
// so each name appears once; with PATH=/bin inherited and {XDG_RUNTIME_DIR: /tmp/x} given, the
// result keeps PATH and has a single XDG_RUNTIME_DIR.
std::vector<std::string> Environment(const std::map<std::string, std::string>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (!changes.contains(name)) {
            env.push_back(entry);
        }
    }
    for (const auto& [name, value] : changes) {
        env.push_back(name + "=" + value);
    }
    return env;
}

// Past the deadline this gives 0 rather than a negative count, which poll would take as "wait
// forever".
int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

RunResult Run(const std::vector<std::string>& argv, int timeoutMs) {
    RunResult result;
    int pipeFds[2];
    // Close-on-exec keeps the pipe out of the child; the dup2 below gives the child its own stdout
    // copy, which does not carry that flag.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    std::vector<std::string> args = argv;
    std::vector<char*> pointers = Pointers(args);
    pid_t pid = -1;
    // The parent then closes its write end, so that read sees end of file once the child closes
    // stdout rather than waiting for the deadline.
    const int spawned = posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return result;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool timedOut = false;
    for (;;) {
        pollfd fd{pipeFds[0], POLLIN, 0};
        const int ready = ::poll(&fd, 1, MillisecondsLeft(deadline));
        // A signal only interrupts the wait; the loop retries with the time that is left.
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // A zero (the time ran out) or any other poll error counts as a timeout, and the child is
        // killed below.
        if (ready <= 0) {
            timedOut = true;
            break;
        }
        char buffer[65536];
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        // End of file (0) or a read error ends the loop without counting as a timeout.
        if (got <= 0) {
            break;
        }
        result.out.append(buffer, static_cast<size_t>(got));
    }
    ::close(pipeFds[0]);
    if (timedOut) {
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // For example, exit(3) gives 3, while a timeout or death by a signal gives -1.
    result.status = !timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The condition is checked before the deadline, so one that already holds returns true even with a
// timeout of 0; it is polled every 10 ms.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (condition()) {
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Standard input comes from /dev/null, while output and errors are inherited. If the spawn fails,
// m_pid stays -1, and WaitExit and the destructor do nothing.
Spawned::Spawned(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
    std::vector<std::string> args = argv;
    std::vector<char*> pointers = Pointers(args);
    std::vector<std::string> environment = Environment(env);
    std::vector<char*> envPointers = Pointers(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (posix_spawnp(&m_pid, pointers[0], &actions, nullptr, pointers.data(), envPointers.data()) != 0) {
        m_pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
}

Spawned::~Spawned() {
    if (m_pid > 0 && !m_reaped) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

// WNOHANG polling does not block; once the child is reaped, the destructor no longer kills a pid
// that may have been reused.
bool Spawned::WaitExit(int timeoutMs) {
    if (m_pid <= 0 || m_reaped) {
        return true;
    }
    m_reaped = WaitUntil([this] { return ::waitpid(m_pid, nullptr, WNOHANG) == m_pid; }, timeoutMs);
    return m_reaped;
}

// Opens its own connection to the display each call. Since the atom is interned only if it exists,
// a display that never had AT_SPI_BUS answers false without the atom being created. Only a
// non-empty STRING value counts; the replies are freed as xcb requires.
bool RootWindowNamesAccessibilityBus() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    bool named = false;
    if (!xcb_connection_has_error(c)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, 10, "AT_SPI_BUS"), nullptr);
        if (atom && atom->atom != XCB_ATOM_NONE) {
            xcb_get_property_reply_t* property =
                xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_STRING, 0, 1024), nullptr);
            named = property && xcb_get_property_value_length(property) > 0;
            std::free(property);
        }
        std::free(atom);
    }
    xcb_disconnect(c);
    return named;
}

// The launcher runs only if an address was found in dbus-launch's output; without one, Ready is
// always false.
AccessibilityBus::AccessibilityBus() {
    std::string pattern = (std::filesystem::temp_directory_path() / "parlavox-a11y-XXXXXX").string();
    m_folder = ::mkdtemp(pattern.data());
    const RunResult launched = Run({"dbus-launch", "--sh-syntax", "--exit-with-x11"});
    std::smatch match;
    if (std::regex_search(launched.out, match, std::regex("DBUS_SESSION_BUS_ADDRESS='([^']*)'"))) {
        m_sessionAddress = match[1];
    }
    if (std::regex_search(launched.out, match, std::regex("DBUS_SESSION_BUS_PID=([0-9]+)"))) {
        m_sessionPid = static_cast<pid_t>(std::stol(match[1]));
    }
    if (m_sessionAddress.empty()) {
        return;
    }
    // Its bus's socket goes into a folder of the test's, not into the user's home.
    m_launcher =
        std::make_unique<Spawned>(std::vector<std::string>{"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"},
                                  std::map<std::string, std::string>{{"DBUS_SESSION_BUS_ADDRESS", m_sessionAddress},
                                                                     {"XDG_RUNTIME_DIR", m_folder.string()}});
}

AccessibilityBus::~AccessibilityBus() {
    Stop();
    std::filesystem::remove_all(m_folder);
}

// The property is polled by WaitUntil through a new display connection each time.
bool AccessibilityBus::Ready(int timeoutMs) {
    return m_launcher && WaitUntil(RootWindowNamesAccessibilityBus, timeoutMs);
}

std::map<std::string, std::string> AccessibilityBus::Environment() const {
    return {{"DBUS_SESSION_BUS_ADDRESS", m_sessionAddress}, {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}};
}

// The launcher ends first, given 5 s to exit, and reset kills it if it has not; the wait for the
// root window property to vanish keeps the next test from seeing the old address. Then the session
// bus ends. The fields are cleared, so a second call does nothing.
void AccessibilityBus::Stop() {
    if (m_launcher) {
        // A launcher that ends takes its bus (and the registry on it) along and clears the address.
        ::kill(m_launcher->Pid(), SIGTERM);
        m_launcher->WaitExit(5000);
        m_launcher.reset();
        WaitUntil([] { return !RootWindowNamesAccessibilityBus(); }, 5000);
    }
    if (m_sessionPid > 0) {
        ::kill(m_sessionPid, SIGTERM);
        m_sessionPid = -1;
    }
}

// The socket listens before the app starts, so the app's connect finds it; the backlog of one fits
// the single report connection.
FakeChatApp::FakeChatApp(std::vector<std::string> args, const std::map<std::string, std::string>& env) {
    std::string pattern = (std::filesystem::temp_directory_path() / "parlavox-fake-XXXXXX").string();
    m_folder = ::mkdtemp(pattern.data());
    const std::string socketPath = (m_folder / "report").string();
    m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_listen, 1);
    args.insert(args.begin(), {FAKE_CHAT_APP, "--report", socketPath});
    // The app draws on the test's X server, whatever platform the test process uses itself.
    std::map<std::string, std::string> environment = env;
    environment["QT_QPA_PLATFORM"] = "xcb";
    m_process = std::make_unique<Spawned>(args, environment);
}

// The quit command goes out only once the app's connection has been accepted; resetting m_process
// kills the app if it has not ended within 5 s.
FakeChatApp::~FakeChatApp() {
    if (m_socket >= 0) {
        Send({{"cmd", "quit"}});
        m_process->WaitExit(5000);
        ::close(m_socket);
    }
    m_process.reset();
    if (m_listen >= 0) {
        ::close(m_listen);
    }
    std::filesystem::remove_all(m_folder);
}

pid_t FakeChatApp::Pid() const {
    return m_process->Pid();
}

// The first successful call only accepts the app's connection and returns true without reading.
// Later calls read once and queue each complete line, keeping an incomplete tail: from
// {"event":"a"}\n{"ev one event is queued and {"ev waits in m_buffer. Lines are parsed without
// exceptions, so a malformed one is queued but is not an object.
bool FakeChatApp::ReadLines(int timeoutMs) {
    if (m_socket < 0) {
        pollfd fd{m_listen, POLLIN, 0};
        if (::poll(&fd, 1, timeoutMs) <= 0) {
            return false;
        }
        m_socket = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        return m_socket >= 0;
    }
    pollfd fd{m_socket, POLLIN, 0};
    if (::poll(&fd, 1, timeoutMs) <= 0) {
        return false;
    }
    char buffer[65536];
    const ssize_t got = ::read(m_socket, buffer, sizeof buffer);
    if (got <= 0) {
        return false;
    }
    m_buffer.append(buffer, static_cast<size_t>(got));
    for (size_t end = m_buffer.find('\n'); end != std::string::npos; end = m_buffer.find('\n')) {
        m_events.push_back(nlohmann::json::parse(m_buffer.substr(0, end), nullptr, false));
        m_buffer.erase(0, end + 1);
    }
    return true;
}

// Scans the queue from the front and takes only the first report whose "event" matches, leaving
// the others in place; otherwise it reads more within the time left and scans again.
nlohmann::json FakeChatApp::Next(const std::string& event, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        for (auto it = m_events.begin(); it != m_events.end(); ++it) {
            if (it->is_object() && it->value("event", "") == event) {
                nlohmann::json found = std::move(*it);
                m_events.erase(it);
                return found;
            }
        }
        const int left = MillisecondsLeft(deadline);
        if (left == 0 || !ReadLines(left)) {
            return nullptr;
        }
    }
}

// Ends at the first quiet period of quietMs, or at end of file; an accept also counts as a
// successful read.
std::vector<nlohmann::json> FakeChatApp::Collect(int quietMs) {
    while (ReadLines(quietMs)) {
    }
    std::vector<nlohmann::json> events(std::make_move_iterator(m_events.begin()),
                                       std::make_move_iterator(m_events.end()));
    m_events.clear();
    return events;
}

// The dialog id is 0 when the app has no dialog; only a non-zero window id makes the app ready.
bool FakeChatApp::Ready(int timeoutMs) {
    const nlohmann::json ready = Next("ready", timeoutMs);
    if (ready.is_null()) {
        return false;
    }
    m_window = ready.value("window", 0u);
    m_dialog = ready.value("dialog", 0u);
    return m_window != 0;
}

// Before the app's connection is accepted, commands are dropped; a short write is not retried.
void FakeChatApp::Send(const nlohmann::json& command) {
    if (m_socket < 0) {
        return;
    }
    const std::string line = command.dump() + "\n";
    // A program that went away must not end the test with SIGPIPE.
    [[maybe_unused]] const ssize_t written = ::send(m_socket, line.data(), line.size(), MSG_NOSIGNAL);
}

} // namespace e2e
