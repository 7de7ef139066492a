#include "ui/tables/ride_rows.h"

#include "core/record/monitoring_log.h"
#include "ui/chart/chart_painter.h"

namespace zentaro {

namespace {

// Running before missing before known: the ranks a column's values sort by
// before the values themselves.
enum class TRideValueState { Running, Missing, Known };

struct TRideValue {
    TRideValueState State = TRideValueState::Missing;
    bool IsTime = false;
    TDateTime Time = 0.0;
    std::int64_t Integer = 0;
};

TRideValue Known(std::int64_t value)
{
    return {TRideValueState::Known, false, 0.0, value};
}

TRideValue KnownTime(TDateTime time)
{
    return {TRideValueState::Known, true, time, 0};
}

TRideValue Running()
{
    return {TRideValueState::Running, false, 0.0, 0};
}

const TCardState* StateAt(const TMonitoringLog& log, std::int32_t index)
{
    const TTimeSample* sample = RideSample(log, index);
    return sample == nullptr ? nullptr : sample->CardState();
}

TRideValue ValueOf(const TMonitoringLog& log, const TDeviceRide& ride, int column)
{
    const bool running = ride.EndIndex == -1;
    switch (static_cast<TRideColumn>(column)) {
    case TRideColumn::Index:
        return Known(ride.Index);
    case TRideColumn::StartTime:
        if (const TTimeSample* start = RideSample(log, ride.StartIndex))
            return KnownTime(start->Time);
        return {};
    case TRideColumn::EndTime:
        if (running)
            return Running();
        if (const TTimeSample* end = RideSample(log, ride.EndIndex))
            return KnownTime(end->Time);
        return {};
    case TRideColumn::StartStation:
        if (const TCardState* start = StateAt(log, ride.StartIndex))
            return Known(start->Position.Floor);
        return {};
    case TRideColumn::TargetStation:
        if (const TCardState* start = StateAt(log, ride.StartIndex))
            return Known(start->Position.NextFloor);
        return {};
    case TRideColumn::FinalStation:
        if (running)
            return Running();
        if (const TCardState* end = StateAt(log, ride.EndIndex))
            return Known(end->Position.Floor);
        return {};
    case TRideColumn::Duration: {
        if (running)
            return Running();
        const TTimeSample* start = RideSample(log, ride.StartIndex);
        const TTimeSample* end = RideSample(log, ride.EndIndex);
        if (start == nullptr || end == nullptr)
            return {};
        // Whole milliseconds, so that equal durations compare equal.
        return Known(DateTimeToMilliseconds(end->Time) - DateTimeToMilliseconds(start->Time));
    }
    }
    return {};
}

}  // namespace

std::vector<TListColumn> RideColumns()
{
    return {
        {QStringLiteral("Pořadové číslo"), 40},
        {QStringLiteral("Čas rozjezdu"), 120},
        {QStringLiteral("Čas dojezdu"), 120},
        {QStringLiteral("Počáteční stanice"), 40},
        {QStringLiteral("Cílová stanice"), 40},
        {QStringLiteral("Konečná stanice"), 40},
        {QStringLiteral("Doba jízdy"), 80},
    };
}

const TTimeSample* RideSample(const TMonitoringLog& log, std::int32_t index)
{
    const TTimeSampleList& samples = log.TimeSamples();
    if (index < 0 || index >= samples.Count())
        return nullptr;
    return &samples[index];
}

bool RideEndColumn(int column)
{
    const auto c = static_cast<TRideColumn>(column);
    return c == TRideColumn::EndTime || c == TRideColumn::FinalStation || c == TRideColumn::Duration;
}

QString RideTimeText(const QLocale& locale, TDateTime time)
{
    return ChartDateText(locale, time) + QLatin1Char(' ') + ChartTimeText(locale, time);
}

QString RideDurationText(const QLocale& locale, std::int64_t milliseconds)
{
    if (milliseconds < 0)
        return {};
    // A time of day: a ride of a day or more wraps, as the clock face would.
    return ChartTimeText(locale, static_cast<double>(milliseconds % MSecsPerDay) / static_cast<double>(MSecsPerDay));
}

QString RideText(const TMonitoringLog& log, const TDeviceRide& ride, int column, const QLocale& locale)
{
    const TRideValue value = ValueOf(log, ride, column);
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
    const TRideValue first = ValueOf(log, *a, column);
    const TRideValue second = ValueOf(log, *b, column);
    int result = TListViewSort::CompareInteger(static_cast<int>(first.State), static_cast<int>(second.State));
    if (result == 0 && first.State == TRideValueState::Known)
        result = first.IsTime ? TListViewSort::CompareTime(first.Time, second.Time)
                              : TListViewSort::CompareInteger(first.Integer, second.Integer);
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
