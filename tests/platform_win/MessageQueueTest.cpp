/*
 * Tests a message layer that can attach an owned MessageData payload to each posted or sent
 * message. During handling a receiver takes the payload with TakeMessageData or TakeMessageValue.
 * Whatever it does not take is freed by the layer after dispatch. A payload posted to a destroyed,
 * foreign or null handle is freed at once and the post reports false. UiTestHarness supplies the
 * UI thread, records posts and pumps the queue, while RecordingWindow counts what each window
 * received.
 */
#include "platform/win/Window.h"
#include "platform/win/testing/UiTestHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Counts live instances, so a test sees whether the layer freed what it was given.
struct Tracked final : MessageData {
    // The constructor and destructor adjust the shared counter, so alive equals the number of
    // payloads not yet freed.
    explicit Tracked(std::atomic<int>& counter, int v = 0) : alive(counter), value(v) { ++alive; }
    ~Tracked() override { --alive; }
    std::atomic<int>& alive;
    int value;
};

constexpr UINT WM_TEST = WM_USER + 1;

TEST(MessageQueue, EightThreadsPostInOrderAndEveryMessageArrives) {
    UiTestHarness ui;
    constexpr int kThreads = 8;
    constexpr int kPerThread = 100'000;
    std::vector<int> next(kThreads, 0);
    int outOfOrder = 0;
    int missingData = 0;
    int received = 0;
    WindowCreateInfo info;
    info.className = u"parlavox_SinkWnd";
    const HWND sink = CreateWindowHandle(info, [&](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message != WM_TEST) {
            return DefWindowProc(hwnd, message, wParam, lParam);
        }
        // Each payload carries the same i as lParam. A missing or different value means the
        // payload was lost or paired with the wrong message.
        const std::optional<int> seq = TakeMessageValue<int>();
        if (!seq || *seq != lParam) {
            ++missingData;
        }
        // Order is checked per posting thread through wParam; messages from different threads may
        // interleave freely.
        if (next[wParam] != lParam) {
            ++outOfOrder;
        }
        next[wParam] = static_cast<int>(lParam) + 1;
        // The last of the 8 × 100000 = 800000 messages quits the loop, which is why RunMessageLoop
        // is expected to return 0.
        if (++received == kThreads * kPerThread) {
            PostQuitMessage(0);
        }
        return 0;
    });
    ASSERT_NE(sink, nullptr);

    std::vector<std::jthread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([sink, t] {
            for (int i = 0; i < kPerThread; ++i) {
                PostMessage(sink, WM_TEST, static_cast<WPARAM>(t), i, MakeMessageData(i));
            }
        });
    }
    // The UI waits on its loop as the program does; the posts wake it.
    EXPECT_EQ(RunMessageLoop(), 0);
    // Clearing the vector joins every poster thread before their counts are read.
    posters.clear();

    EXPECT_EQ(received, kThreads * kPerThread);
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_EQ(missingData, 0);
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(next[t], kPerThread);
    }
}

TEST(MessageQueue, DataForAWindowThatIsGoneIsFreedAndNothingHappens) {
    UiTestHarness ui;
    std::atomic<int> alive{0};
    RecordingWindow early;
    RecordingWindow late;

    // Posted while the window lived, destroyed before delivery.
    ASSERT_TRUE(PostMessage(early.Handle(), WM_TEST, 1, 0, std::make_unique<Tracked>(alive)));
    EXPECT_EQ(alive, 1);
    // Destroying the window frees its queued payload, dropping alive from 1 to 0 before any
    // pumping.
    DestroyWindow(early.Handle());
    EXPECT_EQ(alive, 0);

    // Posted after it was destroyed, from the UI thread and from a worker.
    EXPECT_FALSE(PostMessage(early.Handle(), WM_TEST, 2, 0, std::make_unique<Tracked>(alive)));
    // The temporary jthread joins at the end of this statement, so the check below sees the
    // worker's result.
    std::jthread([&] { EXPECT_FALSE(PostMessage(early.Handle(), WM_TEST, 3, 0, std::make_unique<Tracked>(alive))); });
    EXPECT_EQ(alive, 0);

    // A foreign handle with no desktop backend, and no handle at all.
    EXPECT_FALSE(PostMessage(HandleFromForeignId(0x2a00007), WM_TEST, 0, 0, std::make_unique<Tracked>(alive)));
    EXPECT_FALSE(PostMessage(nullptr, WM_TEST, 0, 0, std::make_unique<Tracked>(alive)));
    EXPECT_EQ(alive, 0);

    ui.PumpUntilIdle();
    EXPECT_EQ(early.Count(WM_TEST), 0u);
    EXPECT_EQ(late.Count(WM_TEST), 0u);
    // Both failed posts and the destroyed window's message left nothing in the queue.
    EXPECT_EQ(QueuedMessageCount(), 0u);
}

TEST(MessageQueue, TheReceiverOwnsWhatItTakesAndTheLayerFreesTheRest) {
    UiTestHarness ui;
    std::atomic<int> alive{0};
    std::unique_ptr<Tracked> kept;
    RecordingWindow taker(u"parlavox_TakerWnd", {}, [&](HWND, UINT message, WPARAM wParam, LPARAM) {
        if (message == WM_TEST && wParam == 1) {
            // Only the wParam 1 payload is taken. The wParam 2 payload is freed by the layer after
            // its handler returns, so alive ends at 1.
            kept = TakeMessageData<Tracked>();
        }
        return std::optional<LRESULT>(0);
    });

    PostMessage(taker.Handle(), WM_TEST, 1, 0, std::make_unique<Tracked>(alive, 41));
    PostMessage(taker.Handle(), WM_TEST, 2, 0, std::make_unique<Tracked>(alive, 42)); // left behind
    EXPECT_EQ(alive, 2);
    ui.PumpUntilIdle();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->value, 41);
    EXPECT_EQ(alive, 1);
    kept.reset();
    EXPECT_EQ(alive, 0);

    // Sent data follows the same rule.
    SendMessage(taker.Handle(), WM_TEST, 2, 0, std::make_unique<Tracked>(alive));
    EXPECT_EQ(alive, 0);
}

TEST(MessageQueue, TakingTheWrongTypeLeavesTheDataToTheLayer) {
    UiTestHarness ui;
    std::optional<std::u16string> text;
    std::optional<int> number;
    RecordingWindow window(u"parlavox_TypeWnd", {}, [&](HWND, UINT message, WPARAM, LPARAM) {
        if (message == WM_TEST) {
            // The int take fails on a u16string payload and leaves it in place. The string take
            // after it still succeeds, so this order of the two takes matters.
            number = TakeMessageValue<int>();
            text = TakeMessageValue<std::u16string>();
        }
        return std::optional<LRESULT>(0);
    });
    PostMessage(window.Handle(), WM_TEST, 0, 0, MakeMessageData(std::u16string(u"路径")));
    ui.PumpUntilIdle();
    EXPECT_FALSE(number.has_value());
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, u"路径");
}

TEST(MessageQueue, SendRunsNowOnTheUiThreadAndIsRefusedFromWorkers) {
    UiTestHarness ui;
    RecordingWindow window(u"parlavox_SendWnd", {}, [](HWND, UINT message, WPARAM wParam, LPARAM) {
        return message == WM_TEST ? std::optional<LRESULT>(static_cast<LRESULT>(wParam) * 2) : std::nullopt;
    });
    EXPECT_EQ(SendMessage(window.Handle(), WM_TEST, 21), 42);
    LRESULT fromWorker = -1;
    // From a worker, SendMessage returns 0 without running the handler, so the count stays at the
    // single UI-thread call.
    std::jthread([&] { fromWorker = SendMessage(window.Handle(), WM_TEST, 21); }).join();
    EXPECT_EQ(fromWorker, 0);
    EXPECT_EQ(window.Count(WM_TEST), 1u);
}

TEST(MessageQueue, PostsAreRecordedForTests) {
    UiTestHarness ui;
    RecordingWindow window;
    PostMessage(window.Handle(), WM_TEST, 7, 8, MakeMessageData(1));
    const std::vector<PostedMessageRecord> posted = ui.Posted(WM_TEST);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].hwnd, window.Handle());
    EXPECT_EQ(posted[0].wParam, 7u);
    EXPECT_EQ(posted[0].lParam, 8);
    EXPECT_TRUE(posted[0].hasData);
    EXPECT_TRUE(posted[0].accepted);
    // The record is made at post time, before any delivery.
    EXPECT_EQ(window.Count(WM_TEST), 0u); // posted, not yet delivered
}

TEST(MessageQueue, RegisteredMessagesAreStablePerName) {
    const UINT tray = RegisterWindowMessage(u"WM_TRAYICON");
    // Registered ids come from the 0xC000 and up range as in Win32. Each name maps to one stable
    // id, and different names get different ids.
    EXPECT_GE(tray, 0xC000u);
    EXPECT_EQ(RegisterWindowMessage(u"WM_TRAYICON"), tray);
    EXPECT_NE(RegisterWindowMessage(u"TaskbarCreated"), tray);
}

} // namespace
