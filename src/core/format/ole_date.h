#pragma once

#include <cstdint>

namespace zentaro {

// Local date-time as an OLE Automation date: days since 1899-12-30 00:00,
// the fraction being the time of day. Every time in the core has this form.
using TDateTime = double;

inline constexpr TDateTime UnixDateDelta = 25569.0;  // 1970-01-01 00:00:00
inline constexpr std::int64_t MSecsPerDay = 86400000;
inline constexpr double SecsPerDay = 86400.0;

// The dates a record holds: 0100-01-01 00:00 up to the end of 9999-12-31.
inline constexpr TDateTime MinValidDate = -657434.0;
inline constexpr TDateTime MaxValidDate = 2958466.0;  // excluded
// False for NaN too.
inline constexpr bool IsValidDate(TDateTime value) { return value >= MinValidDate && value < MaxValidDate; }

struct TDateTimeParts {
    int Year = 1899;
    int Month = 12;
    int Day = 30;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int MilliSecond = 0;
};

// The current local time. Thread: any.
TDateTime Now();

// Whole milliseconds since 0001-01-01 of a date-time: the day part counts whole
// days, the time of day is rounded to the nearest millisecond. Dates before
// 1899-12-30 keep a positive time-of-day fraction, as OLE dates do.
std::int64_t DateTimeToMilliseconds(TDateTime value);
TDateTime MillisecondsToDateTime(std::int64_t milliseconds);

// Date-time moved by a number of milliseconds, computed in whole milliseconds.
TDateTime IncMilliSecond(TDateTime value, std::int64_t milliseconds);

// Throws std::invalid_argument for a date or time that does not exist.
TDateTime EncodeDateTime(const TDateTimeParts& parts);
// Decodes after rounding to the nearest millisecond.
TDateTimeParts DecodeDateTime(TDateTime value);

}  // namespace zentaro
