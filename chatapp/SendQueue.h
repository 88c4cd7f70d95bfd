#pragma once

#include "chatapp/SendTask.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// The send queue and its thread: tasks run one after another, in the order they were pushed, on
// one thread that lives while the queue holds tasks. The task manager owns the one queue of the
// process and registers it with the reply sender (FaqSender::SetSendQueue).
//
// No push is ever left waiting: the thread decides to end, and a push decides to start a new one,
// under the same lock, so a task pushed while the thread is on its way out starts a new thread.
class SendQueue {
public:
    using Runner = std::function<void(SendTask&)>;

    explicit SendQueue(Runner runner);
    // Stops the thread after the task it runs; tasks not yet taken are dropped.
    ~SendQueue();
    SendQueue(const SendQueue&) = delete;
    SendQueue& operator=(const SendQueue&) = delete;

    // Appends the task and starts the send thread when none runs.
    void Push(std::unique_ptr<SendTask> task);
    // Waits until the queue is empty and the thread has ended (tests and program end).
    void WaitIdle();
    // The same, giving up at the deadline; true when idle.
    bool WaitIdleUntil(std::chrono::steady_clock::time_point deadline);
    bool Running() const;
    size_t Pending() const;

private:
    void Loop(std::stop_token stop);

    Runner m_runner;
    mutable std::mutex m_lock;
    std::condition_variable m_idle;
    std::deque<std::unique_ptr<SendTask>> m_tasks;
    bool m_running = false;
    std::jthread m_thread;
};
