/*
 * Checks SendQueue, which hands each pushed SendTask to the callback given at construction. The
 * tasks run one at a time and in push order, on a thread that is not the pusher's. Running() and
 * Pending() show whether a worker is active and how many tasks wait. The tests check that tasks
 * never overlap and are never lost when concurrent pushes meet the thread as it finds the queue
 * empty. They also check that destroying the queue drops the tasks not yet taken.
 */
#include "chatapp/SendQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// The queue does not read these fields here: focusPause carries the producer and msgPause the
// task's sequence number, so the callbacks can tell tasks apart.
std::unique_ptr<SendTask> Task(int producer, int number) {
    auto task = std::make_unique<SendTask>();
    task->focusPause = producer;
    task->msgPause = number;
    return task;
}

TEST(SendQueue, TasksRunOneAfterAnotherInOrderOnAThreadThatEndsWhenTheQueueIsEmpty) {
    std::mutex lock;
    std::vector<int> order;
    std::set<std::thread::id> threads;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    // If running was already non-zero before this task's increment, another task is still inside
    // the callback, so the tasks overlapped.
    SendQueue queue([&](SendTask& task) {
        if (running.fetch_add(1) != 0) {
            overlapped = true;
        }
        // The pause widens the window in which a second task started too early would be caught
        // overlapping.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        {
            std::lock_guard guard(lock);
            order.push_back(task.msgPause);
            threads.insert(std::this_thread::get_id());
        }
        running.fetch_sub(1);
    });
    for (int i = 0; i < 20; ++i) {
        queue.Push(Task(0, i));
    }
    // The checks that follow expect WaitIdle to return only once the worker has finished and
    // ended: not running, nothing pending.
    queue.WaitIdle();
    EXPECT_FALSE(queue.Running());
    EXPECT_EQ(queue.Pending(), 0u);
    EXPECT_FALSE(overlapped);
    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i) {
        expected[static_cast<size_t>(i)] = i;
    }
    EXPECT_EQ(order, expected);
    // No task ran on the test thread, which did all the pushing.
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);

    queue.Push(Task(0, 20)); // a new thread for a queue that ran dry
    queue.WaitIdle();
    // A 21st entry shows the task pushed after the queue ran dry still ran.
    EXPECT_EQ(order.size(), 21u);
}

TEST(SendQueue, NoTaskIsLeftBehindWhilePushesMeetTheThreadOnItsWayOut) {
    std::mutex lock;
    std::map<int, std::vector<int>> seen;
    SendQueue queue([&](SendTask& task) {
        std::lock_guard guard(lock);
        seen[task.focusPause].push_back(task.msgPause);
    });
    constexpr int kProducers = 4;
    constexpr int kTasks = 400;
    std::vector<std::jthread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&queue, p] {
            for (int i = 0; i < kTasks; ++i) {
                queue.Push(Task(p, i));
                if (i % 7 == 0) {
                    std::this_thread::yield(); // let the thread find the queue empty now and then
                }
            }
        });
    }
    // Clearing the vector joins each jthread, so all 4 × 400 pushes are done before WaitIdle.
    producers.clear();
    queue.WaitIdle();
    // A producer missing here would mean all of its tasks were lost.
    ASSERT_EQ(seen.size(), static_cast<size_t>(kProducers));
    for (const auto& [producer, numbers] : seen) {
        // Streams the producer key into the failure message.
        ASSERT_EQ(numbers.size(), static_cast<size_t>(kTasks)) << producer;
        for (int i = 0; i < kTasks; ++i) {
            EXPECT_EQ(numbers[static_cast<size_t>(i)], i); // each producer's tasks in its order
        }
    }
}

TEST(SendQueue, TasksNotYetTakenAreDroppedWithTheQueue) {
    std::atomic<int> ran{0};
    std::atomic<bool> release{false};
    // Every task that is taken spins in the callback until release is set, so the first one holds
    // the worker.
    auto queue = std::make_unique<SendQueue>([&](SendTask&) {
        while (!release.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ++ran;
    });
    for (int i = 0; i < 5; ++i) {
        queue->Push(Task(0, i));
    }
    // Pending drops to 4 once the worker has taken the first task and is blocked inside it.
    while (queue->Pending() != 4) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The first task is let go only once the queue, on its way out, has dropped the other four.
    SendQueue* leaving = queue.get();
    // The releaser polls through a raw pointer because queue.reset() runs the destructor while the
    // first task is still blocked.
    std::jthread releaser([&] {
        while (leaving->Pending() != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        release = true;
    });
    // ran being 1 right after reset expects the destructor to wait for the running task and never
    // to run the four dropped ones.
    queue.reset();
    EXPECT_EQ(ran.load(), 1);
}

} // namespace
