// The start as the agent sees it: from exec of build/app/parlavox to its login window on the screen
// (mapped and drawn into), beside a bare Qt 6 window started the same way, and beside that window
// holding a plain Qt login form in Chinese (what drawing text costs any program: fonts, the CJK
// face, glyphs). They start in turn, so that all meet the same load; the ratios are what holds on
// a busy machine. Also counted: the
// shared libraries mapped once the login window shows, and whether the browser (Qt WebEngine,
// Quick, Qml, OpenGL's driver) or FFmpeg came with them, which the login window must do without.
// Runs under tests/e2e/run-under-x (Xvfb and openbox).

#include "E2eSupport.h"
#include "bench/BenchFolder.h"
#include "ProcessMaps.h"
#include "WindowWatch.h"

#include <benchmark/benchmark.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kLoginTitle[] = "登录";
constexpr int kTimeoutMs = 30000;

struct Libraries {
    size_t count = 0;
    bool browser = false;
    bool video = false;
};

Libraries ClassifyLibraries(pid_t pid) {
    Libraries libraries;
    for (const std::string& file : e2e::MappedLibraries(pid)) {
        ++libraries.count;
        libraries.browser = libraries.browser || e2e::IsBrowserLibrary(file);
        libraries.video = libraries.video || e2e::IsVideoLibrary(file);
    }
    return libraries;
}

// Starts the program, waits for its window and ends it; the time from exec to the window.
std::optional<double> StartOnce(const std::vector<std::string>& argv, const std::string& title,
                                Libraries* libraries = nullptr) {
    e2e::WindowWatch watch;
    if (!watch.IsReady()) {
        return std::nullopt;
    }
    const Clock::time_point start = Clock::now();
    e2e::Spawned process(argv);
    const std::optional<Clock::time_point> shown = watch.WaitShown(title, kTimeoutMs);
    if (shown && libraries) {
        *libraries = ClassifyLibraries(process.Pid());
    }
    // The program ends on SIGTERM as on the tray's exit.
    ::kill(process.Pid(), SIGTERM);
    process.WaitExit(10000);
    if (!shown) {
        return std::nullopt;
    }
    return std::chrono::duration<double>(*shown - start).count();
}

void BM_ExecToLoginWindow(benchmark::State& state) {
    const std::optional<fs::path> folder = bench::MakeBenchFolder(state, "exec");
    if (!folder) {
        return;
    }
    const fs::path home = *folder;
    ::setenv("PARLAVOX_HOME", home.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // Once untimed: the data folder is made and the files are in the page cache, as on an
    // agent's machine.
    // PARLAVOX_BENCH_PROGRAM measures another build of the program (the one before a change).
    const char* other = std::getenv("PARLAVOX_BENCH_PROGRAM");
    const std::vector<std::string> program{other && *other ? other : PARLAVOX_PROGRAM};
    const std::vector<std::string> bareWindow{BARE_QT_WINDOW, kLoginTitle};
    const std::vector<std::string> formWindow{BARE_QT_WINDOW, kLoginTitle, "form"};
    if (!StartOnce(program, kLoginTitle) || !StartOnce(bareWindow, kLoginTitle) ||
        !StartOnce(formWindow, kLoginTitle)) {
        state.SkipWithError("a window did not show");
    }
    double programTotal = 0;
    double bareTotal = 0;
    double formTotal = 0;
    Libraries libraries;
    for (auto _ : state) {
        const std::optional<double> bare = StartOnce(bareWindow, kLoginTitle);
        const std::optional<double> form = StartOnce(formWindow, kLoginTitle);
        const std::optional<double> parlavox = StartOnce(program, kLoginTitle, &libraries);
        if (!bare || !form || !parlavox) {
            state.SkipWithError("a window did not show");
            break;
        }
        bareTotal += *bare;
        formTotal += *form;
        programTotal += *parlavox;
        state.SetIterationTime(*parlavox);
    }
    if (bareTotal > 0) {
        state.counters["bare_qt_ms"] = benchmark::Counter(bareTotal * 1000, benchmark::Counter::kAvgIterations);
        state.counters["ratio"] = programTotal / bareTotal;
    }
    if (formTotal > 0) {
        state.counters["qt_form_ms"] = benchmark::Counter(formTotal * 1000, benchmark::Counter::kAvgIterations);
        state.counters["ratio_to_form"] = programTotal / formTotal;
    }
    state.counters["libraries"] = static_cast<double>(libraries.count);
    state.counters["browser_loaded"] = libraries.browser ? 1 : 0;
    state.counters["ffmpeg_loaded"] = libraries.video ? 1 : 0;
    std::error_code ec;
    fs::remove_all(home, ec);
}
BENCHMARK(BM_ExecToLoginWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace

BENCHMARK_MAIN();
