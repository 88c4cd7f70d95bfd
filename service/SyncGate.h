#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>

// One sync at a time in the process: every sync run (the first and the manual sync of the sync
// window, the periodic sync of the knowledge-base window) holds the gate for its whole run, so a
// run that starts while another still writes the database waits for it instead of writing beside
// it.
class SyncGate {
public:
    // Holding the gate; leaving it lets the next run in.
    class Pass {
    public:
        Pass(Pass&& other) noexcept : m_gate(other.m_gate) { other.m_gate = nullptr; }
        Pass& operator=(Pass&&) = delete;
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        ~Pass();

    private:
        friend class SyncGate;
        explicit Pass(SyncGate& gate) : m_gate(&gate) {}

        SyncGate* m_gate;
    };

    static SyncGate& GetInstance();

    // Waits until no other run holds the gate; nothing when stop was requested first.
    std::optional<Pass> Enter(std::stop_token stop);
    // A run holds the gate now.
    bool Busy() const;

private:
    void Leave();

    mutable std::mutex m_lock;
    std::condition_variable_any m_free;
    bool m_busy = false;
};
