/*
 * Keeps one program instance by holding an flock on a file, keeping the open descriptor inside the
 * InstanceLock for as long as the lock is wanted. Acquire tries TryLock repeatedly, pausing
 * between tries, first while a named predecessor still runs and then for a fixed window. Release
 * and the destructor unlock and close; a move hands the descriptor over and leaves the source at
 * -1 with status Failed.
 */
#include "platform/win/InstanceLock.h"

#include "platform/win/Clock.h"
#include "platform/win/Restart.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

using std::chrono::milliseconds;

InstanceLockStatus TryLock(const std::filesystem::path& path, int& fdOut) {
    // O_CLOEXEC keeps started child processes from inheriting the descriptor, which would keep the
    // lock alive after this process ends.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return InstanceLockStatus::Failed;
    }
    // LOCK_NB makes a busy lock fail at once with EWOULDBLOCK instead of blocking; errno is saved
    // before close can change it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? InstanceLockStatus::HeldByOther : InstanceLockStatus::Failed;
    }
    // The holder's pid, for whoever looks at the file; the lock itself is what counts.
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Truncating first keeps a shorter pid from leaving the tail of a longer one behind.
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, pid.data(), pid.size());
    }
    fdOut = fd;
    return InstanceLockStatus::Acquired;
}

} // namespace

std::filesystem::path InstanceLockFolder(const std::filesystem::path& fallbackFolder) {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        std::error_code ec;
        if (std::filesystem::is_directory(runtime, ec)) {
            return runtime;
        }
    }
    return fallbackFolder;
}

InstanceLock InstanceLock::Acquire(std::string_view name, const std::filesystem::path& fallbackFolder,
                                   const InstanceLockOptions& options) {
    auto now = options.now ? options.now : [] { return milliseconds(GetTickCount64()); };
    auto sleep = options.sleep ? options.sleep : [](milliseconds d) { Sleep(static_cast<DWORD>(d.count())); };

    InstanceLock lock;
    lock.m_path = InstanceLockFolder(fallbackFolder) / (std::string(name) + ".lock");
    // Only a positive pid starts the predecessor phase, in which the give-up check below is
    // skipped.
    bool awaitingPredecessor = options.predecessorPid > 0;
    milliseconds start = now();
    const milliseconds predecessorDeadline = start + options.predecessorWait;
    for (;;) {
        ++lock.m_attempts;
        lock.m_status = TryLock(lock.m_path, lock.m_fd);
        if (lock.m_status == InstanceLockStatus::Acquired) {
            return lock;
        }
        // Both a finished predecessor and a passed predecessorWait end the waiting phase.
        if (awaitingPredecessor && (!IsProcessRunning(options.predecessorPid) || now() >= predecessorDeadline)) {
            // The old process is gone (or will not go): the usual retry window starts now.
            awaitingPredecessor = false;
            start = now();
        }
        sleep(options.retryInterval);
        // With defaults (200 ms, 1500 ms) and pauses of exactly 200 ms, tries run at 0, 200, ...
        // 1400; after the last pause 1600 >= 1500, so eight attempts, and the status is that of
        // the last try.
        if (!awaitingPredecessor && now() - start >= options.giveUpAfter) {
            return lock;
        }
    }
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : m_fd(other.m_fd), m_status(other.m_status), m_attempts(other.m_attempts), m_path(std::move(other.m_path)) {
    other.m_fd = -1;
    other.m_status = InstanceLockStatus::Failed;
}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        Release();
        m_fd = other.m_fd;
        m_status = other.m_status;
        m_attempts = other.m_attempts;
        m_path = std::move(other.m_path);
        other.m_fd = -1;
        other.m_status = InstanceLockStatus::Failed;
    }
    return *this;
}

InstanceLock::~InstanceLock() {
    Release();
}

void InstanceLock::Release() {
    if (m_fd >= 0) {
        // The file stays: removing it would let a late opener lock a different file.
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
        m_fd = -1;
    }
    // HeldByOther stays readable after Release; only a held lock turns to Failed.
    if (m_status == InstanceLockStatus::Acquired) {
        m_status = InstanceLockStatus::Failed;
    }
}
