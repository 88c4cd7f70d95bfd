#pragma once

#include <functional>
#include <string_view>

// The layer cannot reach the system's logger (that lives above it), so it reports through one
// replaceable sink that the program start connects. Without a sink the lines are dropped.
enum class PlatformLogLevel { Info, Warn, Error };

using PlatformLogSink = std::function<void(PlatformLogLevel level, std::string_view message)>;

void SetPlatformLogSink(PlatformLogSink sink);
void PlatformLog(PlatformLogLevel level, std::string_view message);
