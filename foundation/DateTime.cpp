/*
 * Converts between "YYYY-MM-DD hh:mm:ss" text and SYSTEMTIME. It measures the gap between two
 * times by turning each one into Unix seconds through FILETIME.
 */
#include "foundation/DateTime.h"

#include "foundation/TextUtils.h"

#include <cstdio>

SYSTEMTIME ParseDateTime(std::string_view text) {
    std::string copy(text.empty() ? std::string_view("1970-01-01 01:01:01") : text);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // sscanf stops at the first mismatch, so every number after it keeps its 0; the widths cap
    // each number's digits.
    std::sscanf(copy.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s);
    SYSTEMTIME st;
    st.wYear = static_cast<uint16_t>(y);
    st.wMonth = static_cast<uint16_t>(mo);
    st.wDay = static_cast<uint16_t>(d);
    st.wHour = static_cast<uint16_t>(h);
    st.wMinute = static_cast<uint16_t>(mi);
    st.wSecond = static_cast<uint16_t>(s);
    return st;
}

SYSTEMTIME ParseDateTimeW(std::u16string_view text) {
    return ParseDateTime(Utf16ToAnsi(text));
}

namespace {

int64_t UnixSeconds(const SYSTEMTIME& time) {
    FILETIME ft;
    if (!SystemTimeToFileTime(time, &ft)) {
        ft.value = 0;
    }
    // 116444736000000000 is the count of 100-nanosecond ticks from 1601-01-01 to 1970-01-01, and
    // dividing by 10,000,000 turns ticks into seconds.
    return (static_cast<int64_t>(ft.value) - 116444736000000000LL) / 10'000'000;
}

} // namespace

int32_t DiffSeconds(const SYSTEMTIME& first, const SYSTEMTIME& second) {
    return static_cast<int32_t>(UnixSeconds(second) - UnixSeconds(first));
}

int64_t DiffMilliseconds(const SYSTEMTIME& first, const SYSTEMTIME& second) {
    const int64_t seconds = DiffSeconds(first, second);
    // Within the same whole second, only the millisecond fields count: .900 to .100 gives -800.
    if (seconds == 0) {
        return int64_t{second.wMilliseconds} - first.wMilliseconds;
    }
    if (seconds < 0) {
        return -1;
    }
    // For example, 2 seconds from .900 to .100 gives 2000 + 100 - 900 = 1200.
    return seconds * 1000 + second.wMilliseconds - first.wMilliseconds;
}

std::string FormatDateTime(const SYSTEMTIME& time) {
    char text[64];
    std::snprintf(text, sizeof text, "%4d-%02d-%02d %02d:%02d:%02d", time.wYear, time.wMonth, time.wDay, time.wHour,
                  time.wMinute, time.wSecond);
    return text;
}
