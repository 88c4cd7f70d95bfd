/*
 * Writes a file atomically. Bytes go into a sibling temporary file named "<target>.part-<16 hex
 * digits>", and Commit renames it over the target, so readers see either the old or the complete
 * new contents. A failed write stays failed until the next Open, and Commit then deletes the
 * temporary file. The destructor deletes any file that was not committed. The fault-injection
 * counters are global, shared by every writer.
 */
#include "foundation/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::atomic<int64_t> g_failAfter{-1};
std::atomic<int64_t> g_written{0};

// False when an injected fault says this write hits a full disk.
bool FaultAllows(size_t count) {
    const int64_t limit = g_failAfter.load();
    if (limit < 0) {
        return true;
    }
    // The count is added even when refused. With a limit of 100, a 60-byte write passes (60 <=
    // 100) and the next 60-byte write fails (120 > 100).
    return g_written.fetch_add(static_cast<int64_t>(count)) + static_cast<int64_t>(count) <= limit;
}

std::string RandomSuffix() {
    // Seeded once per thread and formatted as 16 zero-padded hex digits.
    thread_local std::mt19937_64 engine{std::random_device{}()};
    char text[32];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(engine()));
    return text;
}

} // namespace

void AtomicFileWriter::InjectWriteFailureAfter(int64_t bytes) {
    g_written.store(0);
    g_failAfter.store(bytes);
}

AtomicFileWriter::AtomicFileWriter(fs::path target, unsigned mode) : m_target(std::move(target)), m_mode(mode) {}

AtomicFileWriter::~AtomicFileWriter() {
    Discard();
}

bool AtomicFileWriter::Open() {
    // Reopening drops any temporary file left by an earlier Open.
    Discard();
    m_failed = false;
    // A target with no file name, such as "dir/", is refused.
    if (m_target.empty() || !m_target.has_filename()) {
        return false;
    }
    // O_EXCL never reuses an existing file. A name collision (EEXIST) tries a new suffix, up to 8
    // times; any other error stops at once.
    for (int attempt = 0; attempt < 8; ++attempt) {
        fs::path candidate = m_target;
        candidate += ".part-" + RandomSuffix();
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, m_mode);
        if (fd >= 0) {
            m_fd = fd;
            m_tempPath = std::move(candidate);
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

bool AtomicFileWriter::Write(const void* data, size_t count) {
    if (m_fd < 0 || m_failed) {
        return false;
    }
    if (!FaultAllows(count)) {
        m_failed = true;
        return false;
    }
    const char* bytes = static_cast<const char*>(data);
    // write may store fewer bytes than asked, so it loops until all are written; an interrupted
    // call is retried.
    while (count > 0) {
        const ssize_t n = ::write(m_fd, bytes, count);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            m_failed = true;
            return false;
        }
        bytes += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

bool AtomicFileWriter::Commit() {
    if (m_fd < 0) {
        return false;
    }
    // The result of close is checked because a write error may surface only there.
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    if (m_failed || !closed) {
        Discard();
        return false;
    }
    std::error_code ec;
    fs::rename(m_tempPath, m_target, ec);
    if (ec) {
        Discard();
        return false;
    }
    // After the rename the temporary name is gone, so clearing it keeps Discard from touching the
    // path.
    m_tempPath.clear();
    return true;
}

void AtomicFileWriter::Discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempPath.empty()) {
        std::error_code ec;
        fs::remove(m_tempPath, ec);
        m_tempPath.clear();
    }
}
