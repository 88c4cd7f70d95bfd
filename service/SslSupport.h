#pragma once

#include <string>

// The two log lines of a successful login about the transport: whether libcurl was built with TLS
// (and with which library), and whether peer checks and the system name lookup are in use.
void LogSslSupport();
// The first of the two lines.
std::string DescribeSslSupport();
