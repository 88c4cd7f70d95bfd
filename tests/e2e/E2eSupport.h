#pragma once

// Programs the tests under X start and talk to: tools (xclip, xdotool) run to their end, programs
// left running (a clipboard owner), and the fake chat app with its report socket. Each helper ends
// and reaps what it started.

#include <nlohmann/json.hpp>
#include <sys/types.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace e2e {

struct RunResult {
    int status = -1; // exit status, -1 when it did not end in time (it was killed)
    std::string out;
};

// Runs a program to its end, at most for the time given; its standard output is returned.
RunResult Run(const std::vector<std::string>& argv, int timeoutMs = 10000);

// Waits (real time) until the condition holds; false after the time.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs);

// A program left running; killed and reaped when the object goes unless it ended before.
class Spawned {
public:
    explicit Spawned(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {});
    ~Spawned();
    Spawned(const Spawned&) = delete;
    Spawned& operator=(const Spawned&) = delete;

    pid_t Pid() const { return m_pid; }
    // True once the program has ended (reaped), waiting at most for the time.
    bool WaitExit(int timeoutMs);

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
};

// The desktop's accessibility bus on this display, as a desktop session has it: a session bus
// (dbus-launch, ended with the X server) and at-spi-bus-launcher on it, which starts the
// accessibility bus and names its address on the root window (AT_SPI_BUS).
class AccessibilityBus {
public:
    AccessibilityBus();
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    // Waits until the address is on the root window.
    bool Ready(int timeoutMs);
    // For a program started afterwards: the session bus, and Qt on the accessibility bus without a
    // screen reader running.
    std::map<std::string, std::string> Environment() const;
    // Ends the accessibility bus (its address leaves the root window) and the session bus.
    void Stop();

private:
    std::filesystem::path m_folder;
    std::string m_sessionAddress;
    pid_t m_sessionPid = -1;
    std::unique_ptr<Spawned> m_launcher;
};

// Whether the root window names an accessibility bus.
bool RootWindowNamesAccessibilityBus();

// The fake chat app of tests/e2e on this display.
class FakeChatApp {
public:
    explicit FakeChatApp(std::vector<std::string> args, const std::map<std::string, std::string>& env = {});
    ~FakeChatApp();
    FakeChatApp(const FakeChatApp&) = delete;
    FakeChatApp& operator=(const FakeChatApp&) = delete;

    // Waits for its "ready" report.
    bool Ready(int timeoutMs);
    uint32_t Window() const { return m_window; }
    uint32_t Dialog() const { return m_dialog; }
    pid_t Pid() const;
    void Send(const nlohmann::json& command);
    // The next report of that kind (earlier reports of other kinds are kept); null after the time.
    nlohmann::json Next(const std::string& event, int timeoutMs);
    // Every report until none came for quietMs, in order (the kept ones first); all are taken.
    std::vector<nlohmann::json> Collect(int quietMs);

private:
    bool ReadLines(int timeoutMs);

    std::filesystem::path m_folder;
    int m_listen = -1;
    int m_socket = -1;
    std::string m_buffer;
    std::deque<nlohmann::json> m_events;
    std::unique_ptr<Spawned> m_process;
    uint32_t m_window = 0;
    uint32_t m_dialog = 0;
};

} // namespace e2e
