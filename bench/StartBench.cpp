// The program start: from the start of RunProgram (lock, toolkit checks, crash handler, settings,
// skin archive, folders) until the login window is shown and the UI is idle, ready for the agent;
// and from the login (its request reaching the service) through the first sync of 50,000 replies
// to the main window, with the time until the panels are made and the message loop would run.

#include "app/ProgramStart.h"
#include "bench/BenchFolder.h"
#include "bench/LocalStandin.h"
#include "bench/RememberedLogin.h"
#include "chatapp/ChatAppMessages.h"
#include "data/ConfigManager.h"
#include "data/DatabaseManager.h"
#include "foundation/AppSettings.h"
#include "foundation/GlobalData.h"
#include "platform/win/testing/UiTestHarness.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <mutex>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Times the interval from just before RunProgram to the first tick of a watcher timer that finds
// the login window. The time is set by hand, so closing the program afterwards is not counted.
void BM_StartToLoginWindow(benchmark::State& state) {
    const std::optional<fs::path> folder = bench::MakeBenchFolder(state, "start");
    if (!folder) {
        return;
    }
    // The program's data, runtime folder and program folder all point into the benchmark's own
    // folders.
    const fs::path home = *folder;
    ::setenv("PARLAVOX_HOME", home.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    ::setenv("PARLAVOX_PROGRAM_DIR", PARLAVOX_BENCH_PROGRAM_DIR, 1);
    UiTestHarness ui;
    for (auto _ : state) {
        std::optional<Clock::time_point> shown;
        // Runs as soon as the login window's modal loop is idle: the window is up.
        RecordingWindow watcher(u"parlavox_BenchWatcher", {}, [&](HWND hwnd, UINT message, WPARAM, LPARAM) {
            if (message == WM_TIMER) {
                if (const HWND login = FindWindow(u"parlavox_LoginWnd")) {
                    shown = Clock::now();
                    // The timer is stopped, so only the first sighting is recorded. WM_CLOSE ends
                    // the login window's modal loop, which lets RunProgram return.
                    KillTimer(hwnd, 1);
                    PostMessage(login, WM_CLOSE);
                }
            }
            return std::nullopt;
        });
        SetTimer(watcher.Handle(), 1, 10);
        const Clock::time_point start = Clock::now();
        RunProgram({}, {});
        // If RunProgram returned without the window ever being seen, no time is set and the loop
        // ends.
        if (!shown) {
            state.SkipWithError("the login window did not open");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(*shown - start).count());
    }
    ::unsetenv("PARLAVOX_HOME");
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing.
    fs::remove_all(home, ec);
}
BENCHMARK(BM_StartToLoginWindow)->UseManualTime()->Unit(benchmark::kMillisecond);

constexpr int kReplies = 50000;

void BM_LoginToMainWindow(benchmark::State& state) {
    const std::optional<fs::path> folder = bench::MakeBenchFolder(state, "login");
    if (!folder) {
        return;
    }
    const fs::path root = *folder;
    const std::unique_ptr<bench::LocalStandin> local = bench::MakeLocalStandin(root);
    if (!local) {
        state.SkipWithError("no certificates");
        return;
    }
    standin::StandinServer& server = *local->server;
    local->service->EditData([](nlohmann::json& data) { data["answers"] = bench::SameReplies(kReplies, false); });
    std::mutex lock;
    std::optional<Clock::time_point> loginArrived;
    // The server's threads call this interceptor, while the benchmark thread reads the stamp after
    // RunProgram returns; the mutex orders the two.
    server.SetInterceptor([&](const standin::RecordedRequest& request, httplib::Response&) {
        if (request.path == "/client/login") {
            std::lock_guard guard(lock);
            loginArrived = Clock::now();
        }
        return false;
    });
    if (!server.Start()) {
        state.SkipWithError("the stand-in did not start");
        return;
    }
    AppSettings::Set(settings::kServiceBase, server.BaseUrl());
    AppSettings::Set(settings::kCaBundle, local->certificates.caCert.string());
    ::setenv("PARLAVOX_PROGRAM_DIR", PARLAVOX_BENCH_PROGRAM_DIR, 1);
    ::setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
    UiTestHarness ui;
    double toWindows = 0;
    for (auto _ : state) {
        // Each round starts logged out, with the database closed and a fresh home that remembers
        // the account and logs in by itself.
        GlobalData& data = GlobalData::GetInstance();
        data.loggedIn = false;
        DatabaseManager::GetInstance().Close();
        bench::PrepareRememberedLogin(root / "home", u"agent@standin", u"parlavox-demo");
        ConfigManager& config = ConfigManager::GetInstance();
        // Clears the in-memory settings again, so only the saved last-login file carries the login
        // into RunProgram.
        config.ResetForTest();

        std::optional<Clock::time_point> mainWindow;
        std::optional<Clock::time_point> windows;
        StartSeams seams;
        seams.createMainWindow = [&] {
            mainWindow = Clock::now();
            return CreateMainWindow();
        };
        // Clears firstRun before the windows are prepared for the start.
        seams.afterWindows = [] {
            ConfigManager::GetInstance().GetSystemSetting().firstRun = false;
            PrepareWindowsAfterStart();
        };
        // Stamps the time when the panels are made. WM_EXIT_APP is posted before the loop runs, so
        // the loop returns at once.
        seams.messageLoop = [&] {
            windows = Clock::now();
            PostMessage(GlobalData::GetInstance().systemConf.mainWnd, WM_EXIT_APP, 0, 0);
            return RunMainMessageLoop();
        };
        RunProgram({}, seams);
        std::lock_guard guard(lock);
        if (!loginArrived || !mainWindow || !windows) {
            state.SkipWithError("the program did not reach its main window");
            break;
        }
        // The reported time runs from the login request reaching the service to the start of
        // main-window creation. toWindows adds up the milliseconds to the message loop, and
        // kAvgIterations divides that sum by the number of rounds.
        state.SetIterationTime(std::chrono::duration<double>(*mainWindow - *loginArrived).count());
        toWindows += std::chrono::duration<double, std::milli>(*windows - *loginArrived).count();
    }
    state.counters["to_windows_ms"] = benchmark::Counter(toWindows, benchmark::Counter::kAvgIterations);
    DatabaseManager::GetInstance().Close();
    server.Stop();
    ::unsetenv("PARLAVOX_HOME");
    std::error_code ec;
    fs::remove_all(root, ec);
}
BENCHMARK(BM_LoginToMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
