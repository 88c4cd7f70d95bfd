/*
 * Holds the log sink and the URL redactor under one mutex; each call copies the function out under
 * the lock and calls it after releasing, so a sink can log or replace itself without deadlock.
 */
#include "platform/win/PlatformLog.h"

#include <algorithm>
#include <mutex>

namespace {

std::mutex g_sinkLock;
PlatformLogSink g_sink;
PlatformUrlRedactor g_redactor;

} // namespace

void SetPlatformLogSink(PlatformLogSink sink) {
    std::lock_guard lock(g_sinkLock);
    g_sink = std::move(sink);
}

void PlatformLog(PlatformLogLevel level, std::string_view message) {
    PlatformLogSink sink;
    {
        std::lock_guard lock(g_sinkLock);
        sink = g_sink;
    }
    if (sink) {
        sink(level, message);
    }
}

void SetPlatformUrlRedactor(PlatformUrlRedactor redactor) {
    std::lock_guard lock(g_sinkLock);
    g_redactor = std::move(redactor);
}

std::string PlatformLoggedUrl(std::string_view url) {
    PlatformUrlRedactor redactor;
    {
        std::lock_guard lock(g_sinkLock);
        redactor = g_redactor;
    }
    if (redactor) {
        return redactor(url);
    }
    const size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) {
        return "(address)";
    }
    const size_t end = std::min(url.find_first_of("/?#;", scheme + 3), url.size());
    const std::string_view authority = url.substr(scheme + 3, end - scheme - 3);
    // rfind takes the last '@', so a password containing '@' is dropped too.
    const size_t at = authority.rfind('@');
    return std::string(url.substr(0, scheme + 3)) +
           std::string(at == std::string_view::npos ? authority : authority.substr(at + 1));
}
