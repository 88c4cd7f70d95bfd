#pragma once

#include <functional>
#include <string>
#include <string_view>

// The layer cannot reach the system's logger (that lives above it), so it reports through one
// replaceable sink that the program start connects. Without a sink the lines are dropped.
enum class PlatformLogLevel { Info, Warn, Error };

using PlatformLogSink = std::function<void(PlatformLogLevel level, std::string_view message)>;

void SetPlatformLogSink(PlatformLogSink sink);
void PlatformLog(PlatformLogLevel level, std::string_view message);

// An address in a line may carry a session or a signature; the system's rule of what of it may be
// logged lives above the layer too, and the program start connects it. Without it only the scheme
// and the host of the address are written.
using PlatformUrlRedactor = std::function<std::string(std::string_view url)>;
void SetPlatformUrlRedactor(PlatformUrlRedactor redactor);
std::string PlatformLoggedUrl(std::string_view url);
