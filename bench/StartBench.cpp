// The program start: from the start of RunProgram (lock, toolkit checks, crash handler, settings,
// skin archive, folders) until the login window is shown and the UI is idle, ready for the agent.

#include "app/ProgramStart.h"
#include "platform/win/testing/UiTestHarness.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void BM_StartToLoginWindow(benchmark::State& state) {
    std::string pattern = (fs::temp_directory_path() / "parlavox-bench-start-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const fs::path home = pattern;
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
                    KillTimer(hwnd, 1);
                    PostMessage(login, WM_CLOSE);
                }
            }
            return std::nullopt;
        });
        SetTimer(watcher.Handle(), 1, 10);
        const Clock::time_point start = Clock::now();
        RunProgram({}, {});
        if (!shown) {
            state.SkipWithError("the login window did not open");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(*shown - start).count());
    }
    ::unsetenv("PARLAVOX_HOME");
    std::error_code ec;
    fs::remove_all(home, ec);
}
BENCHMARK(BM_StartToLoginWindow)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
