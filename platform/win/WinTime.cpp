/*
 * Converts between calendar dates (SYSTEMTIME) and 100-nanosecond counts from 1601 (FILETIME)
 * using day-count arithmetic rather than the C library, and gives the local wall-clock time.
 * GetLocalTime asks the installed source first and falls back to the real clock, so a test can fix
 * "now" through SetLocalTimeSource and restore the real clock with an empty source.
 */
#include "platform/win/WinTime.h"

#include <chrono>
#include <ctime>
#include <mutex>

namespace {

// 100-nanosecond ticks per second; one millisecond is 10'000 ticks.
constexpr int64_t kTicksPerSecond = 10'000'000;
// Days from 1601-01-01 to 1970-01-01.
constexpr int64_t kDays1601To1970 = 134774;

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's civil-day formula).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Counts years from March, so a leap day is the last day of its year and falls out of the
    // month formula without a special case.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil: z = 0 gives 1970-01-01. The month comes back as 3..14 from March and
// is then folded to 1..12, moving January and February into the next year.
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

bool IsLeap(unsigned y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m must be 1..12: the table is indexed by m - 1, and callers check the month before calling.
unsigned DaysInMonth(unsigned y, unsigned m) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Guards g_source, which any thread may replace while another reads the time.
std::mutex g_sourceLock;
LocalTimeSource g_source;

// The milliseconds come from the same `now` as the seconds, so both fields describe one reading.
SYSTEMTIME RealLocalTime() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    SYSTEMTIME st;
    st.wYear = static_cast<uint16_t>(tm.tm_year + 1900);
    st.wMonth = static_cast<uint16_t>(tm.tm_mon + 1);
    st.wDayOfWeek = static_cast<uint16_t>(tm.tm_wday);
    st.wDay = static_cast<uint16_t>(tm.tm_mday);
    st.wHour = static_cast<uint16_t>(tm.tm_hour);
    st.wMinute = static_cast<uint16_t>(tm.tm_min);
    st.wSecond = static_cast<uint16_t>(tm.tm_sec);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    st.wMilliseconds = static_cast<uint16_t>(ms);
    return st;
}

} // namespace

bool SystemTimeToFileTime(const SYSTEMTIME& st, FILETIME* out) {
    // Rejects impossible dates such as 2023-02-29 through DaysInMonth. wDayOfWeek is never checked
    // or used.
    if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
        st.wDay > DaysInMonth(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59 ||
        st.wMilliseconds > 999) {
        return false;
    }
    // 1970-01-01 00:00:00.000 gives days = 134774, seconds = 11644473600 and a value of
    // 116444736000000000 ticks.
    const int64_t days = DaysFromCivil(st.wYear, st.wMonth, st.wDay) + kDays1601To1970;
    const int64_t seconds = days * 86400 + st.wHour * 3600 + st.wMinute * 60 + st.wSecond;
    // A null out still reports whether the date is valid.
    if (out) {
        out->value = static_cast<uint64_t>(seconds * kTicksPerSecond + int64_t{st.wMilliseconds} * 10'000);
    }
    return true;
}

bool FileTimeToSystemTime(const FILETIME& ft, SYSTEMTIME* out) {
    // Values above the int64 range are refused, so the signed divisions below never see a negative
    // tick count.
    if (ft.value > 0x7FFFFFFFFFFFFFFFull || !out) {
        return false;
    }
    const int64_t ticks = static_cast<int64_t>(ft.value);
    const int64_t totalSeconds = ticks / kTicksPerSecond;
    const int64_t days = totalSeconds / 86400;
    const int64_t secOfDay = totalSeconds % 86400;
    int64_t y;
    unsigned m, d;
    CivilFromDays(days - kDays1601To1970, y, m, d);
    out->wYear = static_cast<uint16_t>(y);
    out->wMonth = static_cast<uint16_t>(m);
    out->wDay = static_cast<uint16_t>(d);
    // 1601-01-01 was a Monday.
    out->wDayOfWeek = static_cast<uint16_t>((days + 1) % 7);
    out->wHour = static_cast<uint16_t>(secOfDay / 3600);
    out->wMinute = static_cast<uint16_t>(secOfDay / 60 % 60);
    out->wSecond = static_cast<uint16_t>(secOfDay % 60);
    out->wMilliseconds = static_cast<uint16_t>(ticks % kTicksPerSecond / 10'000);
    return true;
}

SYSTEMTIME GetLocalTime() {
    {
        // The source runs with the lock held, so it must not call GetLocalTime or
        // SetLocalTimeSource itself.
        std::lock_guard lock(g_sourceLock);
        if (g_source) {
            return g_source();
        }
    }
    // Read outside the lock, so a slow system call never blocks a thread that is installing a
    // source.
    return RealLocalTime();
}

void SetLocalTimeSource(LocalTimeSource source) {
    std::lock_guard lock(g_sourceLock);
    g_source = std::move(source);
}
