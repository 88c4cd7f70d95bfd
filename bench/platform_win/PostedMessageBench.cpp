// Posted-message round trips on the UI thread, in messages per second, for later comparison.
#include "platform/win/Window.h"
#include "platform/win/testing/UiTestHarness.h"

#include <benchmark/benchmark.h>

#include <thread>

namespace {

// Placed above WM_USER, so the handlers below act only on this id and hand every other message to
// DefWindowProc.
constexpr UINT WM_BENCH = WM_USER + 100;

// Each message's handler posts the next one: the whole path through the queue and the Qt loop.
void BM_PostedRoundTrip(benchmark::State& state) {
    UiTestHarness::Application();
    const int64_t perRun = state.range(0);
    int64_t left = 0;
    WindowCreateInfo info;
    info.className = u"parlavox_BenchWnd";
    const HWND hwnd = CreateWindowHandle(info, [&left](HWND self, UINT message, WPARAM w, LPARAM l) -> LRESULT {
        if (message != WM_BENCH) {
            return DefWindowProc(self, message, w, l);
        }
        // With perRun 10,000 the loop's first post sets off a chain: each message posts the next
        // until left falls from 10,000 to 0, so 10,000 messages are handled before PostQuitMessage
        // ends RunMessageLoop.
        if (--left > 0) {
            PostMessage(self, WM_BENCH, 0, 0);
        } else {
            PostQuitMessage(0);
        }
        return 0;
    });
    for (auto _ : state) {
        // Must be reset on each run, since the last run left it at 0; the first message would then
        // take it to -1 and quit at once.
        left = perRun;
        PostMessage(hwnd, WM_BENCH, 0, 0);
        RunMessageLoop();
    }
    state.SetItemsProcessed(state.iterations() * perRun);
    DestroyWindow(hwnd);
}
BENCHMARK(BM_PostedRoundTrip)->Arg(10'000)->Unit(benchmark::kMillisecond);

// Owned data on every message: allocation, hand-over and release included.
void BM_PostWithDataAndDeliver(benchmark::State& state) {
    UiTestHarness::Application();
    const int64_t perRun = state.range(0);
    int64_t sum = 0;
    WindowCreateInfo info;
    info.className = u"parlavox_BenchWnd";
    const HWND hwnd = CreateWindowHandle(info, [&sum](HWND self, UINT message, WPARAM w, LPARAM l) -> LRESULT {
        if (message != WM_BENCH) {
            return DefWindowProc(self, message, w, l);
        }
        // A message that yields no value adds nothing to sum.
        if (const std::optional<int64_t> v = TakeMessageValue<int64_t>()) {
            sum += *v;
        }
        return 0;
    });
    for (auto _ : state) {
        for (int64_t i = 0; i < perRun; ++i) {
            PostMessage(hwnd, WM_BENCH, 0, 0, MakeMessageData(i));
        }
        // All perRun posts are queued before this call, so the figure covers queueing and delivery
        // in bulk, not one round trip at a time.
        DeliverPostedMessages();
    }
    // Keeps the sum the handler builds from being optimised away.
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * perRun);
    DestroyWindow(hwnd);
}
BENCHMARK(BM_PostWithDataAndDeliver)->Arg(10'000)->Unit(benchmark::kMillisecond);

// Four workers post while the UI thread's loop delivers.
void BM_WorkersToUiThread(benchmark::State& state) {
    UiTestHarness::Application();
    constexpr int kWorkers = 4;
    const int64_t perWorker = state.range(0);
    int64_t received = 0;
    WindowCreateInfo info;
    info.className = u"parlavox_BenchWnd";
    const HWND hwnd = CreateWindowHandle(info, [&](HWND self, UINT message, WPARAM w, LPARAM l) -> LRESULT {
        if (message != WM_BENCH) {
            return DefWindowProc(self, message, w, l);
        }
        // Only the 100,000th message (4 workers × 25,000) posts the quit, whichever worker sent
        // it.
        if (++received == kWorkers * perWorker) {
            PostQuitMessage(0);
        }
        return 0;
    });
    for (auto _ : state) {
        received = 0;
        // The jthreads join when the vector leaves scope at the end of each iteration, after the
        // loop has already received every message.
        std::vector<std::jthread> workers;
        for (int t = 0; t < kWorkers; ++t) {
            workers.emplace_back([hwnd, perWorker] {
                for (int64_t i = 0; i < perWorker; ++i) {
                    PostMessage(hwnd, WM_BENCH, 0, 0);
                }
            });
        }
        RunMessageLoop();
    }
    state.SetItemsProcessed(state.iterations() * kWorkers * perWorker);
    DestroyWindow(hwnd);
}
// Real time, because the work is spread over the worker threads and the UI thread.
BENCHMARK(BM_WorkersToUiThread)->Arg(25'000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
