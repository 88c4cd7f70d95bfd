/*
 * Tests the single-instance lock and the restart-argument helpers. SetUp points XDG_RUNTIME_DIR at
 * a folder named after this process, so the lock file lands there, and TearDown puts the old value
 * back or removes it. VirtualOptions gives the lock a clock that only moves through its sleep
 * callback, so retry timing is checked with no real waiting. The onSleep hook lets a test act at a
 * chosen sleep count. A LockHolder plays another process that already holds the lock.
 */
#include "platform/win/InstanceLock.h"
#include "platform/win/Restart.h"
#include "helpers/LockHolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

class InstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test runs in separate processes from sharing a folder.
        m_folder = fs::temp_directory_path() / ("parlavox-lock-" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
        if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
            m_savedRuntime = runtime;
        }
        // The lock file goes to the runtime folder; keep it inside the test's own folder.
        ::setenv("XDG_RUNTIME_DIR", m_folder.c_str(), 1);
    }

    void TearDown() override {
        if (m_savedRuntime) {
            ::setenv("XDG_RUNTIME_DIR", m_savedRuntime->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
        fs::remove_all(m_folder);
    }

    // A clock that only moves when the lock sleeps.
    InstanceLockOptions VirtualOptions() {
        InstanceLockOptions options;
        // Each sleep advances m_now by the requested pause and counts the call. The onSleep hook
        // sees the count after that increment, so the first sleep reports 1.
        options.now = [this] { return m_now; };
        options.sleep = [this](milliseconds d) {
            m_now += d;
            ++m_sleeps;
            if (onSleep) {
                onSleep(m_sleeps);
            }
        };
        return options;
    }

    fs::path m_folder;
    std::optional<std::string> m_savedRuntime;
    // Starting at 5000 rather than 0 makes the elapsed time m_now - 5000 in every test.
    milliseconds m_now{5000};
    int m_sleeps = 0;
    std::function<void(int)> onSleep;
};

TEST_F(InstanceLockTest, ASecondProcessRetriesForTheWindowAndThenReportsTheLockHeld) {
    LockHolder first("ParlaVox", m_folder);
    ASSERT_TRUE(first.Locked());

    // The folder argument does not exist, yet Path() below is inside m_folder. The runtime folder
    // from XDG_RUNTIME_DIR therefore decides where the lock lives.
    InstanceLock second = InstanceLock::Acquire("ParlaVox", "/nonexistent", VirtualOptions());
    EXPECT_EQ(second.Status(), InstanceLockStatus::HeldByOther);
    // Tries at 0, 200, ..., 1400 ms; after the pause that reaches 1600 it gives up.
    EXPECT_EQ(second.Attempts(), 8);
    EXPECT_EQ(m_now, milliseconds(5000 + 1600));
    EXPECT_EQ(second.Path(), m_folder / "ParlaVox.lock");
    EXPECT_EQ(first.End(), 0);
}

TEST_F(InstanceLockTest, ARestartedProcessGetsTheLockOnceItsPredecessorEnds) {
    LockHolder predecessor("ParlaVox", m_folder);
    ASSERT_TRUE(predecessor.Locked());
    ASSERT_TRUE(IsProcessRunning(predecessor.Pid()));

    InstanceLockOptions options = VirtualOptions();
    options.predecessorPid = predecessor.Pid();
    // The old process takes longer than the usual window to end.
    onSleep = [&](int sleeps) {
        // With a 200 ms pause, 12 sleeps reach 2400 ms, beyond giveUpAfter. While the named
        // predecessor still runs, the lock keeps retrying past the usual window, and attempt 13
        // succeeds.
        if (sleeps == 12) {
            predecessor.End();
        }
    };
    InstanceLock next = InstanceLock::Acquire("ParlaVox", m_folder, options);
    EXPECT_TRUE(next.Held());
    EXPECT_EQ(next.Attempts(), 13);
    EXPECT_GT(m_now - milliseconds(5000), options.giveUpAfter);

    // While it is held nobody else gets it; released, the next start does.
    EXPECT_EQ(InstanceLock::Acquire("ParlaVox", m_folder, VirtualOptions()).Status(), InstanceLockStatus::HeldByOther);
    next.Release();
    // A fresh Acquire succeeds only because Release freed the file; the earlier refused attempt
    // left nothing behind.
    EXPECT_TRUE(InstanceLock::Acquire("ParlaVox", m_folder, VirtualOptions()).Held());
}

TEST_F(InstanceLockTest, AFolderThatCannotHoldTheLockFileFails) {
    ::unsetenv("XDG_RUNTIME_DIR");
    InstanceLock lock = InstanceLock::Acquire("ParlaVox", m_folder / "missing" / "deeper", VirtualOptions());
    EXPECT_EQ(lock.Status(), InstanceLockStatus::Failed);
    EXPECT_FALSE(lock.Held());
}

TEST(RestartArgument, NamesThePredecessor) {
    const std::u16string argument = MakeRestartArgument(4242);
    EXPECT_EQ(argument, u"--restart-after=4242");
    struct Case {
        std::vector<std::string> arguments;
        int pid;
    };
    // Only a positive decimal value counts. An empty value, trailing letters, a negative number or
    // no flag at all each give 0.
    const std::vector<Case> cases = {
        {{"--restart-after=4242"}, 4242}, {{"-x", "--restart-after=17"}, 17}, {{}, 0},
        {{"--restart-after="}, 0},        {{"--restart-after=12ab"}, 0},      {{"--restart-after=-3"}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PredecessorPidFromArguments(c.arguments), c.pid);
    }
    const char* argv[] = {"parlavox", "--restart-after=99"};
    EXPECT_EQ(PredecessorPidFromArguments(2, argv), 99);
    EXPECT_TRUE(IsProcessRunning(CurrentProcessId()));
    // Pid 0 is never reported as running, so 0 can mean "no predecessor".
    EXPECT_FALSE(IsProcessRunning(0));
}

} // namespace
