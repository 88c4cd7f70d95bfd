#pragma once

#include "platform/win/WinTime.h"

#include <string>
#include <string_view>

// Date texts of the service and the database, "2024-05-01 08:30:00".

// Numbers the text lacks are 0; an empty text reads as 1970-01-01 01:01:01. No range checks.
SYSTEMTIME ParseDateTime(std::string_view text);
SYSTEMTIME ParseDateTimeW(std::u16string_view text);
// Whole seconds from first to second; a date the calendar refuses counts as 1601-01-01.
int32_t DiffSeconds(const SYSTEMTIME& first, const SYSTEMTIME& second);
// Milliseconds from first to second; -1 when second is whole seconds before first.
int64_t DiffMilliseconds(const SYSTEMTIME& first, const SYSTEMTIME& second);
// "%4d-%02d-%02d %02d:%02d:%02d" of a time.
std::string FormatDateTime(const SYSTEMTIME& time);
