#pragma once

#include "platform/win/Clock.h"
#include "platform/win/WinTime.h"

#include <atomic>
#include <cstdint>

// A clock that moves only when told: tick counts, Sleep on the UI thread, the layer's timers and
// GetLocalTime all follow it. Sleep on another thread still sleeps for real, so a worker cannot
// run the UI's time forward under it.
class VirtualClock final : public ClockSource {
public:
    // The tick count starts high enough that code subtracting delays never goes below zero.
    static constexpr uint64_t kStartTick = 10'000'000;

    explicit VirtualClock(const SYSTEMTIME& startTime = DefaultStartTime());
    ~VirtualClock() override;

    // Makes this the layer's clock and the source of GetLocalTime; the destructor undoes it.
    void Install();
    void Uninstall();

    uint64_t NowMs() override { return m_now.load(); }
    void Sleep(DWORD milliseconds) override;
    bool IsVirtual() const override { return true; }
    // Never moves backwards.
    void AdvanceTo(uint64_t nowMs) override;
    void AdvanceBy(uint64_t milliseconds) { AdvanceTo(NowMs() + milliseconds); }

    SYSTEMTIME LocalTime() const;
    // Total time the UI thread asked to sleep.
    uint64_t SleptMs() const { return m_slept.load(); }

    static SYSTEMTIME DefaultStartTime();

private:
    std::atomic<uint64_t> m_now{kStartTick};
    std::atomic<uint64_t> m_slept{0};
    FILETIME m_startTime{};
    bool m_installed = false;
};
