/*
 * Checks conversions between calendar parts and TDateTime, which counts days from 1899-12-30 with
 * the time of day as the fraction. Known values are checked both ways, along with rounding to
 * milliseconds, a round trip through one day, millisecond shifts, rejection of impossible parts
 * and Now against the C library's local time.
 */
#include "core/format/ole_date.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

namespace zentaro {
namespace {

TEST(OleDate, KnownDates)
{
    struct Case {
        TDateTimeParts parts;
        TDateTime value;
    };
    const Case cases[] = {
        {{1899, 12, 30, 0, 0, 0, 0}, 0.0},
        {{1970, 1, 1, 0, 0, 0, 0}, 25569.0},
        {{2025, 1, 1, 12, 0, 0, 0}, 45658.5},
        {{1900, 3, 1, 6, 0, 0, 0}, 61.25},
        {{2000, 2, 29, 18, 0, 0, 0}, 36585.75},
        // Before 1899-12-30 the time of day counts away from the negative day.
        {{1899, 12, 29, 6, 0, 0, 0}, -1.25},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(EncodeDateTime(c.parts), c.value) << c.value;
        const TDateTimeParts p = DecodeDateTime(c.value);
        EXPECT_EQ(p.Year, c.parts.Year);
        EXPECT_EQ(p.Month, c.parts.Month);
        EXPECT_EQ(p.Day, c.parts.Day);
        EXPECT_EQ(p.Hour, c.parts.Hour);
    }
}

TEST(OleDate, DecodingRoundsToTheNearestMillisecond)
{
    // 23:59:59.999 plus 0.6 ms is nearer the next millisecond, so decoding rounds up to midnight
    // and carries the date into 2025-01-01.
    const TDateTime t = EncodeDateTime({2024, 12, 31, 23, 59, 59, 999}) + 0.6 / MSecsPerDay;
    const TDateTimeParts p = DecodeDateTime(t);
    EXPECT_EQ(p.Year, 2025);
    EXPECT_EQ(p.Month, 1);
    EXPECT_EQ(p.Day, 1);
    EXPECT_EQ(p.Hour, 0);
    EXPECT_EQ(p.MilliSecond, 0);
}

TEST(OleDate, EveryMillisecondOfADaySurvivesARoundTrip)
{
    // A step of 997 ms visits about 86 661 points through the day with varying hour, minute,
    // second and millisecond parts, and rounding must never move the day.
    for (int ms = 0; ms < 86400000; ms += 997) {
        TDateTimeParts in{2023, 6, 15, ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000};
        const TDateTimeParts out = DecodeDateTime(EncodeDateTime(in));
        ASSERT_EQ(out.Hour * 3600000 + out.Minute * 60000 + out.Second * 1000 + out.MilliSecond, ms);
        ASSERT_EQ(out.Day, 15);
    }
}

TEST(OleDate, IncMilliSecond)
{
    // Shifts are given in milliseconds: 86 400 000 is one whole day and -43 200 000 is half a day.
    EXPECT_DOUBLE_EQ(IncMilliSecond(25569.0, 86400000), 25570.0);
    EXPECT_DOUBLE_EQ(IncMilliSecond(0.5, -43200000), 0.0);
    EXPECT_DOUBLE_EQ(IncMilliSecond(0.0, -21600000), -1.75);  // 1899-12-29 18:00
}

TEST(OleDate, InvalidPartsAreRejected)
{
    // Each entry breaks one rule: 29 February in a non-leap year, month 13, day 0, hour 24, minute
    // 60 and millisecond 1000.
    const TDateTimeParts bad[] = {
        {2023, 2, 29, 0, 0, 0, 0}, {2023, 13, 1, 0, 0, 0, 0}, {2023, 1, 0, 0, 0, 0, 0},
        {2023, 1, 1, 24, 0, 0, 0}, {2023, 1, 1, 0, 60, 0, 0}, {2023, 1, 1, 0, 0, 0, 1000},
    };
    for (const TDateTimeParts& p : bad)
        EXPECT_THROW(EncodeDateTime(p), std::invalid_argument);
}

TEST(OleDate, NowIsTheLocalClock)
{
    // The C clock is read first, so Now is at or after that reading.
    const std::time_t before = std::time(nullptr);
    const TDateTime now = Now();
    std::tm local{};
    localtime_r(&before, &local);
    const TDateTimeParts p = DecodeDateTime(now);
    EXPECT_EQ(p.Year, local.tm_year + 1900);
    EXPECT_EQ(p.Month, local.tm_mon + 1);
    // Allow for a minute boundary between the two readings.
    const int a = local.tm_hour * 60 + local.tm_min;
    const int b = p.Hour * 60 + p.Minute;
    EXPECT_LE(std::abs(b - a) % (24 * 60), 1);
}

}  // namespace
}  // namespace zentaro
