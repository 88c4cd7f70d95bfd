/*
 * One holder at a time: Enter waits until the busy flag clears or stop is requested, then sets it;
 * the returned Pass clears it on destruction and wakes all waiters.
 */
#include "service/SyncGate.h"

SyncGate::Pass::~Pass() {
    // A moved-from Pass holds null and leaves nothing.
    if (m_gate) {
        m_gate->Leave();
    }
}

SyncGate& SyncGate::GetInstance() {
    static SyncGate gate;
    return gate;
}

std::optional<SyncGate::Pass> SyncGate::Enter(std::stop_token stop) {
    std::unique_lock lock(m_lock);
    if (!m_free.wait(lock, stop, [this] { return !m_busy; })) {
        return std::nullopt;
    }
    m_busy = true;
    return Pass(*this);
}

bool SyncGate::Busy() const {
    std::lock_guard lock(m_lock);
    return m_busy;
}

void SyncGate::Leave() {
    {
        std::lock_guard lock(m_lock);
        m_busy = false;
    }
    m_free.notify_all();
}
