/*
 * Runs queued send tasks one at a time on a worker thread started on demand. Push and Loop share
 * m_tasks, m_running and m_thread under m_lock. When Loop finds the queue empty, it clears
 * m_running and wakes WaitIdleUntil, and a later Push starts a fresh thread. Each replaced or
 * finished std::jthread is moved into a local, so its join runs after the lock is released.
 */
#include "chatapp/SendQueue.h"

#include "foundation/Logger.h"

#include <sstream>

SendQueue::SendQueue(Runner runner) : m_runner(std::move(runner)) {}

SendQueue::~SendQueue() {
    std::jthread thread;
    {
        std::lock_guard guard(m_lock);
        // Clearing first lets the loop see an empty queue after its current task. The moved
        // jthread then requests stop and joins as the local is destroyed.
        m_tasks.clear();
        thread = std::move(m_thread);
    }
    // Joined outside the lock: the thread takes it once more to see that the queue is empty.
}

void SendQueue::Push(std::unique_ptr<SendTask> task) {
    std::jthread finished;
    {
        std::lock_guard guard(m_lock);
        m_tasks.push_back(std::move(task));
        // The running thread will take this task, because it ends only after seeing an empty queue
        // under this same lock.
        if (m_running) {
            return;
        }
        m_running = true;
        // The thread before has said it ends (m_running was false); it is joined outside the lock.
        finished = std::move(m_thread);
        m_thread = std::jthread([this](std::stop_token stop) { Loop(stop); });
    }
}

void SendQueue::Loop(std::stop_token stop) {
    std::ostringstream id;
    id << std::this_thread::get_id();
    Logger::GetInstance().Info("new thread " + id.str() + " (send faq)");
    for (;;) {
        std::unique_ptr<SendTask> task;
        {
            std::lock_guard guard(m_lock);
            // m_running is cleared in the same locked step that sees the queue empty. A racing
            // Push therefore either lands before this check or finds m_running false.
            if (m_tasks.empty() || stop.stop_requested()) {
                m_running = false;
                m_idle.notify_all();
                break;
            }
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        // The task runs without the lock, so Push, Running and Pending do not wait on a send.
        m_runner(*task);
    }
    Logger::GetInstance().Info("close thread " + id.str() + " (send faq)");
}

void SendQueue::WaitIdle() {
    WaitIdleUntil(std::chrono::steady_clock::time_point::max());
}

bool SendQueue::WaitIdleUntil(std::chrono::steady_clock::time_point deadline) {
    std::jthread finished;
    {
        std::unique_lock guard(m_lock);
        // With a predicate, wait_until returns false only when the deadline passes while m_running
        // is still true.
        if (!m_idle.wait_until(guard, deadline, [this] { return !m_running; })) {
            return false;
        }
        finished = std::move(m_thread);
    }
    return true;
}

bool SendQueue::Running() const {
    std::lock_guard guard(m_lock);
    return m_running;
}

size_t SendQueue::Pending() const {
    std::lock_guard guard(m_lock);
    return m_tasks.size();
}
