/*
 * A raised SIGTERM does not end the process; the handler set by SetTerminationHandler runs exactly
 * once, on the UI thread, as the harness pumps events. Setting an empty handler restores the
 * default disposition.
 */
#include "platform/win/UiApplication.h"
#include "platform/win/Window.h"
#include "platform/win/testing/UiTestHarness.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(TerminationHandler, ASignalRunsTheHandlerOnTheUiThreadUntilTheDefaultIsBack) {
    UiTestHarness ui;
    int calls = 0;
    bool onUiThread = false;
    SetTerminationHandler([&] {
        ++calls;
        onUiThread = IsUiThread();
    });
    ASSERT_EQ(::raise(SIGTERM), 0);
    // The process goes on; the handler runs from the UI thread's events.
    for (int round = 0; round < 10 && calls == 0; ++round) {
        ui.PumpUntilIdle();
    }
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onUiThread);

    // An empty handler must put SIG_DFL back, which is read through sigaction without changing it.
    SetTerminationHandler({});
    struct sigaction current {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
}

} // namespace
