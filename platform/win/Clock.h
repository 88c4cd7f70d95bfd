#pragma once

#include "platform/win/WinTypes.h"

#include <cstdint>
#include <stop_token>

// The monotonic clock of the process: tick counts, Sleep and the timers of the window layer all
// read it. Tests install a virtual clock, which also answers GetLocalTime.
class ClockSource {
public:
    virtual ~ClockSource() = default;
    // Milliseconds on a monotonic scale (since boot for the real clock).
    virtual uint64_t NowMs() = 0;
    virtual void Sleep(DWORD milliseconds) = 0;
    // A virtual clock lets an idle UI thread jump to the next timer instead of waiting for it.
    virtual bool IsVirtual() const { return false; }
    virtual void AdvanceTo(uint64_t /*nowMs*/) {}
};

// Null restores the real clock. The caller keeps the source alive while it is installed.
void SetClockSource(ClockSource* source);
ClockSource& GetClockSource();

// Milliseconds since boot; the 32-bit form wraps after 49.7 days, as the system has always seen it.
DWORD GetTickCount();
uint64_t GetTickCount64();
void Sleep(DWORD milliseconds);

// A pause that ends early when stop is requested; false when it was stopped. Worker threads wait on
// the installed clock, so under a test's virtual clock a worker's pauses pass as the test moves
// time on (and never run that time forward themselves).
bool SleepUnlessStopped(std::stop_token stop, DWORD milliseconds);
