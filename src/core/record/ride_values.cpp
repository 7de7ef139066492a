/*
 * Turns one ride into the value of each ride-table column. Every sample lookup goes through
 * RideSample, which checks the index against the record's samples. A ride whose start or end
 * sample is gone therefore gives a Missing value, not a read past the list. A ride with EndIndex
 * -1 counts as running and gives Running in the columns that need its end.
 */
#include "core/record/ride_values.h"

#include "core/record/monitoring_log.h"

namespace zentaro {

namespace {

// Brace order follows TRideValue's fields: State, IsTime, Time, Integer.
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

// Passes on the sample's card state, or nullptr when the index names no sample.
const TCardState* StateAt(const TMonitoringLog& log, std::int32_t index)
{
    const TTimeSample* sample = RideSample(log, index);
    return sample == nullptr ? nullptr : sample->CardState();
}

}  // namespace

const TTimeSample* RideSample(const TMonitoringLog& log, std::int32_t index)
{
    const TTimeSampleList& samples = log.TimeSamples();
    // Negative indexes fall out here, including the -1 of a running ride's end.
    if (index < 0 || index >= samples.Count())
        return nullptr;
    return &samples[index];
}

bool RideEndColumn(int column)
{
    const auto c = static_cast<TRideColumn>(column);
    return c == TRideColumn::EndTime || c == TRideColumn::FinalStation || c == TRideColumn::Duration;
}

TRideValue RideValue(const TMonitoringLog& log, const TDeviceRide& ride, int column)
{
    // Checked before any end-sample lookup, so a running ride reads as Running rather than
    // Missing.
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
        // For example, a start at 1000 ms and an end at 4500 ms give a duration of 3500.
        const TTimeSample* start = RideSample(log, ride.StartIndex);
        const TTimeSample* end = RideSample(log, ride.EndIndex);
        if (start == nullptr || end == nullptr)
            return {};
        // Whole milliseconds, so that equal durations compare equal.
        return Known(DateTimeToMilliseconds(end->Time) - DateTimeToMilliseconds(start->Time));
    }
    }
    // A column number outside the enum falls through the switch and reads as Missing.
    return {};
}

}  // namespace zentaro
