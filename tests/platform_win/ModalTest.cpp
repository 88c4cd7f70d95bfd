#include "platform/win/Window.h"
#include "platform/win/testing/UiTestHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

constexpr UINT WM_PING = WM_USER + 7;

TEST(ModalRun, NestedRunsReturnTheirCodesInOrderWhileOtherWindowsKeepWorking) {
    UiTestHarness ui;
    std::vector<std::string> log;

    // Another window: a periodic timer and posts from a worker arrive during both runs.
    RecordingWindow other(u"parlavox_OtherWnd", {}, [&](HWND, UINT message, WPARAM wParam, LPARAM) {
        if (message == WM_TIMER) {
            log.push_back("other timer");
        } else if (message == WM_PING) {
            log.push_back("other ping " + std::to_string(wParam));
        }
        return std::nullopt;
    });
    SetTimer(other.Handle(), 1, 30);

    HWND inner = nullptr;
    RecordingWindow innerWnd(u"parlavox_InnerWnd", {}, [&](HWND hwnd, UINT message, WPARAM, LPARAM) {
        if (message == WM_TIMER) {
            KillTimer(hwnd, 2);
            log.push_back("inner ends");
            EndModal(hwnd, 22);
        }
        return std::nullopt;
    });
    inner = innerWnd.Handle();

    RecordingWindow outerWnd(u"parlavox_OuterWnd", {}, [&](HWND hwnd, UINT message, WPARAM, LPARAM) {
        if (message == WM_TIMER) {
            KillTimer(hwnd, 1);
            // Queued by a worker before the inner run starts: the inner loop must deliver it.
            std::jthread([target = other.Handle()] { PostMessage(target, WM_PING, 5, 0); }).join();
            SetTimer(inner, 2, 40);
            log.push_back("inner starts");
            const INT_PTR innerResult = RunModal(inner);
            log.push_back("inner returned " + std::to_string(innerResult));
            EndModal(hwnd, 11);
        }
        return std::nullopt;
    });
    SetTimer(outerWnd.Handle(), 1, 100);

    const INT_PTR outerResult = RunModal(outerWnd.Handle());
    log.push_back("outer returned " + std::to_string(outerResult));

    // Virtual ms: other's timer at 30, 60, 90, 120; the outer's at 100; the inner's at 140.
    const std::vector<std::string> expected = {"other timer",  "other timer",       "other timer",
                                               "inner starts", "other ping 5",      "other timer",
                                               "inner ends",   "inner returned 22", "outer returned 11"};
    EXPECT_EQ(log, expected);
}

TEST(ModalRun, ClosingTheWindowEndsItsRun) {
    UiTestHarness ui;
    RecordingWindow dialog(u"parlavox_DelMsgWnd");
    // A session end closes every window of the program while a dialog runs.
    PostMessage(dialog.Handle(), WM_CLOSE);
    EXPECT_EQ(RunModal(dialog.Handle()), 0);
    EXPECT_FALSE(IsWindow(dialog.Handle()));
    EXPECT_FALSE(IsInModalRun(dialog.Handle()));
}

TEST(ModalRun, ARunWithNothingLeftToHappenGivesUpUnderTheTestClock) {
    UiTestHarness ui;
    SetIdleStallLimit(20);
    RecordingWindow dialog(u"parlavox_StuckWnd");
    EXPECT_EQ(RunModal(dialog.Handle()), -1);
    EXPECT_EQ(RunModal(nullptr), -1);
}

} // namespace
