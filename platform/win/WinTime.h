#pragma once

#include <cstdint>
#include <functional>

// The calendar and clock vocabulary of the system: SYSTEMTIME and FILETIME as the design uses
// them, and the local clock behind one replaceable source so tests can fix "now".

struct SYSTEMTIME {
    uint16_t wYear = 0;
    uint16_t wMonth = 0;
    uint16_t wDayOfWeek = 0;
    uint16_t wDay = 0;
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;
};

// 100-nanosecond intervals since 1601-01-01, as one 64-bit number.
struct FILETIME {
    uint64_t value = 0;
};

// False (and *out untouched) when a field is out of range, as the system call refuses such values.
bool SystemTimeToFileTime(const SYSTEMTIME& st, FILETIME* out);
bool FileTimeToSystemTime(const FILETIME& ft, SYSTEMTIME* out);

// The local wall-clock time; tests replace the source with SetLocalTimeSource.
SYSTEMTIME GetLocalTime();
using LocalTimeSource = std::function<SYSTEMTIME()>;
// An empty source restores the real clock.
void SetLocalTimeSource(LocalTimeSource source);
