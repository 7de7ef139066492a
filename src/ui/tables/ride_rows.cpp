/*
 * Turns one ride of a monitoring log into the text of each cell and into the sort order of the
 * ride history table. Every cell and every comparison goes through RideValue. Its state decides
 * whether a cell is empty. IsTime picks the date-time text, the Duration column gets clock-style
 * text, and any other column gets a plain number. Comparisons order by state first and by value
 * second, and CompareRides breaks ties with the Index column.
 */
#include "ui/tables/ride_rows.h"

#include "ui/common/date_time_text.h"

namespace zentaro {

std::vector<TListColumn> RideColumns()
{
    std::vector<TListColumn> columns;
    for (const TRideColumnInfo& column : RideTableColumns)
        columns.push_back({QString::fromUtf8(column.Caption), column.Width});
    return columns;
}

QString RideTimeText(const QLocale& locale, TDateTime time)
{
    return LocalDateTimeText(locale, time);
}

QString RideDurationText(const QLocale& locale, std::int64_t milliseconds)
{
    if (milliseconds < 0)
        return {};
    // A time of day: a ride of a day or more wraps, as the clock face would.
    return LocalTimeText(locale, static_cast<double>(milliseconds % MSecsPerDay) / static_cast<double>(MSecsPerDay));
}

QString RideText(const TMonitoringLog& log, const TDeviceRide& ride, int column, const QLocale& locale)
{
    const TRideValue value = RideValue(log, ride, column);
    if (value.State != TRideValueState::Known)
        return {};
    if (value.IsTime)
        return RideTimeText(locale, value.Time);
    if (static_cast<TRideColumn>(column) == TRideColumn::Duration)
        return RideDurationText(locale, value.Integer);
    return QString::number(value.Integer);
}

int CompareRideColumn(const TMonitoringLog& log, const TDeviceRide* a, const TDeviceRide* b, int column,
                      TSortOrder order)
{
    if (a == nullptr || b == nullptr || order == TSortOrder::soNone)
        return 0;
    const TRideValue first = RideValue(log, *a, column);
    const TRideValue second = RideValue(log, *b, column);
    // The states are compared as integers, so the enum's declared order decides where running
    // rides and missing samples fall. Values are compared only when both are Known.
    int result = TListViewSort::CompareInteger(static_cast<int>(first.State), static_cast<int>(second.State));
    if (result == 0 && first.State == TRideValueState::Known)
        result = first.IsTime ? TListViewSort::CompareTime(first.Time, second.Time)
                              : TListViewSort::CompareInteger(first.Integer, second.Integer);
    // The negation covers the state comparison too, so in soDown the unknown values move to the
    // end.
    return order == TSortOrder::soDown ? -result : result;
}

int CompareRides(const TMonitoringLog& log, const TDeviceRide* a, const TDeviceRide* b, int column,
                 TSortOrder order)
{
    int result = CompareRideColumn(log, a, b, column, order);
    if (result == 0)
        result = CompareRideColumn(log, a, b, static_cast<int>(TRideColumn::Index), order);
    return result;
}

}  // namespace zentaro
