#include "platform/win/PlatformLog.h"

#include <mutex>

namespace {

std::mutex g_sinkLock;
PlatformLogSink g_sink;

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
