/*
 * Implements the virtual clock: a millisecond tick count held in an atomic that only moves
 * forward, plus a fixed start time from which local time is derived. Install points the layer's
 * clock and local-time source here; Uninstall undoes both.
 */
#include "platform/win/testing/VirtualClock.h"

#include "platform/win/Window.h"

#include <chrono>
#include <thread>

VirtualClock::VirtualClock(const SYSTEMTIME& startTime) {
    SystemTimeToFileTime(startTime, &m_startTime);
}

VirtualClock::~VirtualClock() {
    Uninstall();
}

SYSTEMTIME VirtualClock::DefaultStartTime() {
    SYSTEMTIME st;
    st.wYear = 2024;
    st.wMonth = 3;
    st.wDay = 2;
    st.wDayOfWeek = 6;
    st.wHour = 8;
    st.wMinute = 5;
    st.wSecond = 9;
    return st;
}

void VirtualClock::Install() {
    SetClockSource(this);
    SetLocalTimeSource([this] { return LocalTime(); });
    m_installed = true;
}

void VirtualClock::Uninstall() {
    if (!m_installed) {
        return;
    }
    // A different clock installed later is left in place.
    if (&GetClockSource() == this) {
        SetClockSource(nullptr);
    }
    SetLocalTimeSource(nullptr);
    m_installed = false;
}

void VirtualClock::Sleep(DWORD milliseconds) {
    // Only the UI thread's sleeps move time, and they fire no timers.
    if (IsUiThread()) {
        m_slept += milliseconds;
        AdvanceBy(milliseconds);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

void VirtualClock::AdvanceTo(uint64_t nowMs) {
    uint64_t current = m_now.load();
    // The loop retries until the stored value is at least nowMs, so a smaller target, or a larger
    // one another thread set meanwhile, leaves the clock alone.
    while (nowMs > current && !m_now.compare_exchange_weak(current, nowMs)) {
    }
}

SYSTEMTIME VirtualClock::LocalTime() const {
    FILETIME ft = m_startTime;
    // A FILETIME counts 100-nanosecond units, hence 10,000 per millisecond; at kStartTick the
    // result is the start time itself.
    ft.value += (m_now.load() - kStartTick) * 10'000;
    SYSTEMTIME st;
    FileTimeToSystemTime(ft, &st);
    return st;
}
