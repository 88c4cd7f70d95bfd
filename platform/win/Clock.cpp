#include "platform/win/Clock.h"

#include <atomic>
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

DWORD GetTickCount() {
    return static_cast<DWORD>(GetClockSource().NowMs());
}

uint64_t GetTickCount64() {
    return GetClockSource().NowMs();
}

void Sleep(DWORD milliseconds) {
    GetClockSource().Sleep(milliseconds);
}
