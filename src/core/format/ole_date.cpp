/*
 * Converts OLE Automation dates (days since 1899-12-30 held in a double) to and from calendar
 * parts and whole milliseconds since 0001-01-01. Each public function goes through that
 * millisecond count, so date arithmetic happens in integers. DateTimeToMilliseconds and
 * MillisecondsToDateTime are the only places where the double is split or rebuilt.
 */
#include "core/format/ole_date.h"

#include <cmath>
#include <ctime>
#include <stdexcept>
#include <sys/time.h>

namespace zentaro {

namespace {

// Day number of 1899-12-30 counted from 0001-01-01 (day 1).
constexpr std::int64_t DateDelta = 693594;

// Days from 0001-01-01 (value 1) of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d)
{
    // Counts years from March, so the leap day falls at the end of the year and never shifts the
    // other months.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    // For 1899-12-30: era 4, yoe 299, doy 304, doe 109511, and the result is 584388 + 109511 - 306
    // + 1 = 693594, which is DateDelta.
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 days lie between 0000-03-01 and 1970-01-01; 719162 between
    // 0001-01-01 and 1970-01-01.
    return era * 146097 + doe - 719468 + 719162 + 1;
}

// Inverse of DaysFromCivil with the same March-based years; day 693594 gives back 1899-12-30.
void CivilFromDays(std::int64_t days, int& y, int& m, int& d)
{
    std::int64_t z = days - 1 - 719162 + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1..12; EncodeDateTime tests Month before this is reached.
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

}  // namespace

TDateTime Now()
{
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm local{};
    const std::time_t seconds = tv.tv_sec;
    localtime_r(&seconds, &local);
    TDateTimeParts parts;
    parts.Year = local.tm_year + 1900;
    parts.Month = local.tm_mon + 1;
    parts.Day = local.tm_mday;
    parts.Hour = local.tm_hour;
    parts.Minute = local.tm_min;
    // A leap second is folded into the last second of the minute.
    parts.Second = local.tm_sec > 59 ? 59 : local.tm_sec;
    parts.MilliSecond = static_cast<int>(tv.tv_usec / 1000);
    return EncodeDateTime(parts);
}

std::int64_t DateTimeToMilliseconds(TDateTime value)
{
    // trunc rounds toward zero, so -1.25 splits into day -1 and time 0.25, which is 1899-12-29
    // 06:00.
    const double whole = std::trunc(value);
    const double fraction = std::fabs(value - whole);
    // A fraction that rounds to a whole day gives 86400000 here, which carries into the next day
    // in the sum below.
    const auto time = static_cast<std::int64_t>(std::llround(fraction * static_cast<double>(MSecsPerDay)));
    const std::int64_t date = static_cast<std::int64_t>(whole) + DateDelta;
    return date * MSecsPerDay + time;
}

TDateTime MillisecondsToDateTime(std::int64_t milliseconds)
{
    // Truncating division is turned into floor division so the time of day lies in
    // 0..MSecsPerDay-1 for negative counts too.
    std::int64_t date = milliseconds / MSecsPerDay;
    std::int64_t time = milliseconds % MSecsPerDay;
    if (time < 0) {
        time += MSecsPerDay;
        --date;
    }
    const auto days = static_cast<double>(date - DateDelta);
    const double fraction = static_cast<double>(time) / static_cast<double>(MSecsPerDay);
    // Before 1899-12-30 the time of day is stored as a positive fraction below
    // the (negative) day number.
    return days >= 0 ? days + fraction : days - fraction;
}

TDateTime IncMilliSecond(TDateTime value, std::int64_t milliseconds)
{
    // Stepping in whole milliseconds keeps repeated moves free of accumulated floating-point
    // error.
    return MillisecondsToDateTime(DateTimeToMilliseconds(value) + milliseconds);
}

TDateTime EncodeDateTime(const TDateTimeParts& p)
{
    if (p.Year < 1 || p.Year > 9999 || p.Month < 1 || p.Month > 12 || p.Day < 1 ||
        p.Day > DaysInMonth(p.Year, p.Month) || p.Hour < 0 || p.Hour > 23 || p.Minute < 0 ||
        p.Minute > 59 || p.Second < 0 || p.Second > 59 || p.MilliSecond < 0 || p.MilliSecond > 999)
        throw std::invalid_argument("Neplatné datum nebo čas.");
    const std::int64_t date = DaysFromCivil(p.Year, p.Month, p.Day);
    const std::int64_t time = ((static_cast<std::int64_t>(p.Hour) * 60 + p.Minute) * 60 + p.Second) * 1000 + p.MilliSecond;
    // 1970-01-01 is day 719163, giving 719163 - 693594 = 25569, the value of UnixDateDelta.
    return MillisecondsToDateTime(date * MSecsPerDay + time);
}

TDateTimeParts DecodeDateTime(TDateTime value)
{
    const std::int64_t ms = DateTimeToMilliseconds(value);
    std::int64_t date = ms / MSecsPerDay;
    std::int64_t time = ms % MSecsPerDay;
    if (time < 0) {
        time += MSecsPerDay;
        --date;
    }
    TDateTimeParts p;
    CivilFromDays(date, p.Year, p.Month, p.Day);
    p.MilliSecond = static_cast<int>(time % 1000);
    time /= 1000;
    p.Second = static_cast<int>(time % 60);
    time /= 60;
    p.Minute = static_cast<int>(time % 60);
    p.Hour = static_cast<int>(time / 60);
    return p;
}

}  // namespace zentaro
