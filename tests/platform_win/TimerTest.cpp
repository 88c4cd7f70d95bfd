/*
 * Drives window timers with the harness's virtual clock. Recording windows log each WM_TIMER into
 * m_fired as an elapsed-milliseconds and id pair, and each test compares the whole log with an
 * expected sequence. AdvanceBy moves time on and delivers every timer that falls due on the way.
 * Sleep and the tick and local-time queries follow the same clock while it is installed. The
 * RealClockTimer cases and the stop-token pauses instead check the paths that work in real time.
 */
#include "platform/win/Clock.h"
#include "platform/win/Window.h"
#include "platform/win/testing/UiTestHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// One WM_TIMER delivery. The defaulted equality lets whole sequences be compared with a single
// EXPECT_EQ.
struct Fired {
    uint64_t at;
    UINT_PTR id;
    bool operator==(const Fired&) const = default;
};

class TimerTest : public ::testing::Test {
protected:
    // While the virtual clock is installed the tick count moves exactly as AdvanceBy says, so a
    // timer due after 200 ms logs 200.
    uint64_t Elapsed() const { return GetTickCount64() - m_start; }

    UiTestHarness m_ui;
    // Members initialise in declaration order, so m_ui and its clock exist before the start tick
    // is read.
    uint64_t m_start = GetTickCount64();
    std::vector<Fired> m_fired;
};

TEST_F(TimerTest, TimersFireInVirtualTimeInTheOrderTheyAreDue) {
    RecordingWindow window(u"parlavox_TimerWnd", {}, [this](HWND, UINT message, WPARAM id, LPARAM) {
        if (message == WM_TIMER) {
            m_fired.push_back({Elapsed(), id});
        }
        return std::nullopt;
    });
    SetTimer(window.Handle(), 10, 200);
    SetTimer(window.Handle(), 50, 500);
    SetTimer(window.Handle(), 20, 100);
    // Over 600 ms, timer 20 (100 ms) fires six times, timer 10 (200 ms) three times and timer 50
    // (500 ms) once: ten entries. At 200 both 10 and 20 are due, and 10 goes first because it was
    // set first. For the same reason 50 goes before 20 at 500.
    m_ui.AdvanceBy(600);
    // Timers due together fire in the order they were set.
    const std::vector<Fired> expected = {{100, 20}, {200, 10}, {200, 20}, {300, 20}, {400, 10},
                                         {400, 20}, {500, 50}, {500, 20}, {600, 10}, {600, 20}};
    EXPECT_EQ(m_fired, expected);
}

TEST_F(TimerTest, AKilledTimerNeverFiresEvenWhenItWasAlreadyDue) {
    HWND self = nullptr;
    RecordingWindow window(u"parlavox_TimerWnd", {}, [&](HWND hwnd, UINT message, WPARAM id, LPARAM) {
        if (message == WM_TIMER) {
            m_fired.push_back({Elapsed(), id});
            if (id == 1) {
                KillTimer(hwnd, 2); // due at the same moment, behind timer 1
            }
        }
        return std::nullopt;
    });
    self = window.Handle();
    // Timer 3 is killed before it is due, so it never appears. Timer 2 is due at 100 together with
    // timer 1, but timer 1's handler kills it first. Only timer 1 shows, at 100 and 200.
    SetTimer(self, 1, 100);
    SetTimer(self, 2, 100);
    SetTimer(self, 3, 50);
    KillTimer(self, 3);
    m_ui.AdvanceBy(250);
    const std::vector<Fired> expected = {{100, 1}, {200, 1}};
    EXPECT_EQ(m_fired, expected);

    // A destroyed window takes its timers with it.
    DestroyWindow(self);
    // Zero means no timer is pending at all, so timer 1 went with the window.
    EXPECT_EQ(NextTimerDue(), 0u);
}

TEST_F(TimerTest, SettingAnExistingTimerRestartsIt) {
    RecordingWindow window(u"parlavox_TimerWnd", {}, [this](HWND, UINT message, WPARAM id, LPARAM) {
        if (message == WM_TIMER) {
            m_fired.push_back({Elapsed(), id});
        }
        return std::nullopt;
    });
    SetTimer(window.Handle(), 80, 500);
    m_ui.AdvanceBy(400);
    SetTimer(window.Handle(), 80, 500); // typing again restarts the search delay
    // Restarting at 400 moves the due time to 900, so 800 ms pass with nothing.
    m_ui.AdvanceBy(400);
    EXPECT_TRUE(m_fired.empty());
    m_ui.AdvanceBy(100);
    EXPECT_EQ(m_fired, (std::vector<Fired>{{900, 80}}));
}

TEST_F(TimerTest, APostedTimerMessageReachesTheSameHandler) {
    RecordingWindow window(u"parlavox_TimerWnd", {}, [this](HWND, UINT message, WPARAM id, LPARAM) {
        if (message == WM_TIMER) {
            m_fired.push_back({Elapsed(), id});
        }
        return std::nullopt;
    });
    // A posted WM_TIMER goes through the message queue, not the timer table. No time passes, so it
    // logs elapsed 0.
    PostMessage(window.Handle(), WM_TIMER, 160, 0);
    m_ui.PumpUntilIdle();
    EXPECT_EQ(m_fired, (std::vector<Fired>{{0, 160}}));
}

TEST_F(TimerTest, OneShotTimersKillThemselvesAndSleepMovesVirtualTime) {
    RecordingWindow window(u"parlavox_TimerWnd", {}, [this](HWND hwnd, UINT message, WPARAM id, LPARAM) {
        if (message == WM_TIMER) {
            // Killing the timer first makes it one-shot. Without this, timer 150 would fire every
            // 30'000 ms across the five minutes.
            KillTimer(hwnd, id);
            m_fired.push_back({Elapsed(), id});
            Sleep(100); // the exit sequence waits like this on the UI thread
        }
        return std::nullopt;
    });
    SetTimer(window.Handle(), 130, 60'000);
    SetTimer(window.Handle(), 150, 30'000);
    m_ui.AdvanceBy(5 * 60'000);
    EXPECT_EQ(m_fired, (std::vector<Fired>{{30'000, 150}, {60'000, 130}}));
    // Each Sleep(100) moves virtual time instead of blocking, and the clock counts it: two firings
    // make 200.
    EXPECT_EQ(m_ui.Clock().SleptMs(), 200u);
}

TEST_F(TimerTest, TimersRefuseWindowsThatAreNotAlive) {
    RecordingWindow window;
    const HWND gone = window.Handle();
    DestroyWindow(gone);
    // Both a destroyed handle and one from a foreign id are refused with 0. KillTimer reports
    // false for the dead one.
    EXPECT_EQ(SetTimer(gone, 1, 100), 0u);
    EXPECT_EQ(SetTimer(HandleFromForeignId(0x400001), 1, 100), 0u);
    EXPECT_FALSE(KillTimer(gone, 1));
}

TEST_F(TimerTest, TheVirtualClockDrivesTickCountAndLocalTime) {
    // The harness's clock starts at a fixed local time, so the fields can be compared exactly.
    const SYSTEMTIME before = GetLocalTime();
    EXPECT_EQ(before.wYear, 2024);
    EXPECT_EQ(before.wHour, 8);
    EXPECT_EQ(before.wMinute, 5);
    EXPECT_EQ(before.wSecond, 9);
    const DWORD tick = GetTickCount();
    // 61'000 ms after 08:05:09 is 08:06:10. The tick count moves by the same 61'000.
    m_ui.AdvanceBy(61'000);
    EXPECT_EQ(GetTickCount() - tick, 61'000u);
    const SYSTEMTIME after = GetLocalTime();
    EXPECT_EQ(after.wMinute, 6);
    EXPECT_EQ(after.wSecond, 10);
}

} // namespace

namespace {

// Outside the harness's clock the timers ride on Qt's own; they must still reach the window.
TEST_F(TimerTest, AWorkersPauseFollowsTheVirtualClockAndEndsAtAStop) {
    std::atomic<int> result{-1};
    std::jthread worker([&](std::stop_token stop) {
        // The 100 ms pause should complete and store 1. The 100000 ms pause is only ended by the
        // stop, which stores 0.
        result = SleepUnlessStopped(stop, 100) ? 1 : 0;
        result = SleepUnlessStopped(stop, 100000) ? 1 : 0;
    });
    // The worker never moves time on by itself: its first pause ends when the test's clock passed it.
    m_ui.Clock().AdvanceBy(99);
    // Real time for the worker to react. A result still at -1 shows that 99 virtual ms did not end
    // a 100 ms pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(result.load(), -1);
    // Steps the clock 1 ms at a time until the first pause reports completion. The real 1 ms sleep
    // gives the worker a chance to see each step.
    while (result.load() != 1) {
        m_ui.Clock().AdvanceBy(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.request_stop(); // the second pause ends at once, reporting the stop
    worker.join();
    EXPECT_EQ(result.load(), 0);
}

TEST(RealClockTimer, APauseEndsAtAStop) {
    std::atomic<bool> completed{true};
    // The stop is requested right after start, so the 600000 ms pause must return false rather
    // than run out.
    std::jthread worker([&](std::stop_token stop) { completed = SleepUnlessStopped(stop, 600000); });
    worker.request_stop();
    worker.join();
    EXPECT_FALSE(completed.load());
}

TEST(RealClockTimer, FiresThroughTheQtLoop) {
    UiTestHarness ui;
    // Without the virtual clock, timers run in real time through the Qt loop.
    ui.Clock().Uninstall();
    bool fired = false;
    RecordingWindow window(u"parlavox_TimerWnd", {}, [&](HWND hwnd, UINT message, WPARAM id, LPARAM) {
        if (message == WM_TIMER) {
            KillTimer(hwnd, 1);
            KillTimer(hwnd, 2);
            // Both timers are killed so neither fires again. fired is true only if the 10 ms timer
            // came first, and PostQuitMessage(0) makes RunMessageLoop return 0.
            fired = id == 1;
            PostQuitMessage(0);
        }
        return std::nullopt;
    });
    SetTimer(window.Handle(), 1, 10);
    SetTimer(window.Handle(), 2, 60'000); // a guard, so a broken timer fails instead of hanging
    EXPECT_EQ(RunMessageLoop(), 0);
    EXPECT_TRUE(fired);
}

} // namespace
