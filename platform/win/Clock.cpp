/*
 * One atomic pointer selects the clock that every tick count and sleep reads: the steady-clock
 * RealClock by default, or a source a test installs. SleepUnlessStopped waits in one of three
 * ways. With the real clock it waits on the stop token. On the UI thread under a virtual clock it
 * uses the source's own Sleep. On other threads it polls the virtual time every millisecond.
 */
#include "platform/win/Clock.h"

#include "platform/win/Window.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <thread>

namespace {

class RealClock final : public ClockSource {
public:
    uint64_t NowMs() override {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    }
    void Sleep(DWORD milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
};

RealClock g_realClock;
std::atomic<ClockSource*> g_source{&g_realClock};

} // namespace

void SetClockSource(ClockSource* source) {
    g_source.store(source ? source : &g_realClock);
}

ClockSource& GetClockSource() {
    return *g_source.load();
}

// Truncated to 32 bits. For example, 4294967396 ms reads as 100.
DWORD GetTickCount() {
    return static_cast<DWORD>(GetClockSource().NowMs());
}

uint64_t GetTickCount64() {
    return GetClockSource().NowMs();
}

void Sleep(DWORD milliseconds) {
    GetClockSource().Sleep(milliseconds);
}

bool SleepUnlessStopped(std::stop_token stop, DWORD milliseconds) {
    ClockSource* source = &GetClockSource();
    if (!source->IsVirtual()) {
        std::mutex lock;
        std::condition_variable_any wake;
        std::unique_lock guard(lock);
        // The predicate is never true, so only the timeout or a stop request ends this wait.
        wake.wait_for(guard, stop, std::chrono::milliseconds(milliseconds), [] { return false; });
        return !stop.stop_requested();
    }
    if (IsUiThread()) {
        source->Sleep(milliseconds);
        return !stop.stop_requested();
    }
    const uint64_t until = source->NowMs() + milliseconds;
    // A test that puts the real clock back ends the wait rather than leaving it on a foreign scale.
    while (!stop.stop_requested() && &GetClockSource() == source && source->NowMs() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return !stop.stop_requested();
}
