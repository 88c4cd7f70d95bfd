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

// The fake chat app of tests/e2e on this display.
class FakeChatApp {
public:
    explicit FakeChatApp(std::vector<std::string> args);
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
