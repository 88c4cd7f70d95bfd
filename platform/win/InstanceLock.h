#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

// The single-instance lock of the program start: an exclusive lock on a file in
// $XDG_RUNTIME_DIR (else the given fallback folder). The kernel drops the lock when its holder
// ends, however it ends, so a crashed instance never blocks the next start.

struct InstanceLockOptions {
    std::chrono::milliseconds retryInterval{200};
    // Tries go on while less than this has passed since the first.
    std::chrono::milliseconds giveUpAfter{1500};
    // A restarted program names the process it replaces; while that process still runs the tries
    // go on (up to predecessorWait), and the retry window starts once it has ended.
    int predecessorPid = 0;
    std::chrono::milliseconds predecessorWait{60'000};
    // The clock and the pause between tries; the defaults are the layer's clock (Clock.h).
    std::function<std::chrono::milliseconds()> now;
    std::function<void(std::chrono::milliseconds)> sleep;
};

enum class InstanceLockStatus {
    Acquired,
    // Another process holds the lock after every try: "already running".
    HeldByOther,
    // The lock file could not be made or locked for another reason (folder missing, ...).
    Failed,
};

class InstanceLock {
public:
    InstanceLock() = default;
    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

    // name "ParlaVox" becomes "ParlaVox.lock" in the lock folder.
    static InstanceLock Acquire(std::string_view name, const std::filesystem::path& fallbackFolder,
                                const InstanceLockOptions& options = {});

    InstanceLockStatus Status() const { return m_status; }
    bool Held() const { return m_status == InstanceLockStatus::Acquired; }
    // How many times the lock was tried.
    int Attempts() const { return m_attempts; }
    const std::filesystem::path& Path() const { return m_path; }
    void Release();

private:
    int m_fd = -1;
    InstanceLockStatus m_status = InstanceLockStatus::Failed;
    int m_attempts = 0;
    std::filesystem::path m_path;
};

// $XDG_RUNTIME_DIR when it is set and exists, else the fallback folder.
std::filesystem::path InstanceLockFolder(const std::filesystem::path& fallbackFolder);
