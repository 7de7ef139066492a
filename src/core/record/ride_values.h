#pragma once

#include "core/format/ole_date.h"
#include "core/record/device_ride.h"

#include <cstdint>
#include <iterator>

namespace zentaro {

class TMonitoringLog;
class TTimeSample;

// What the ride history table shows, apart from its widgets and the user's
// locale: the columns and each cell's value. The rides export writes the same
// columns. Thread: the thread that reads the record (the main thread for the
// table).

// The columns of the ride history table, in display order.
enum class TRideColumn {
    Index,
    StartTime,
    EndTime,
    StartStation,
    TargetStation,
    FinalStation,
    Duration,
};

struct TRideColumnInfo {
    const char* Caption;
    int Width;  // pixels
};

inline constexpr TRideColumnInfo RideTableColumns[] = {
    {"Pořadové číslo", 40}, {"Čas rozjezdu", 120},   {"Čas dojezdu", 120}, {"Počáteční stanice", 40},
    {"Cílová stanice", 40}, {"Konečná stanice", 40}, {"Doba jízdy", 80},
};
inline constexpr int RideColumnCount = static_cast<int>(std::size(RideTableColumns));

// The sample a ride's index names, nullptr when there is none: a time cut
// may have removed it, or the engine has not appended it yet.
const TTimeSample* RideSample(const TMonitoringLog& log, std::int32_t index);

// Whether a column's value is only known once the ride has ended.
bool RideEndColumn(int column);

// Running before missing before known: the ranks a column's values sort by
// before the values themselves. Only a known value has a cell text.
enum class TRideValueState { Running, Missing, Known };

struct TRideValue {
    TRideValueState State = TRideValueState::Missing;
    bool IsTime = false;
    TDateTime Time = 0.0;       // the time columns
    std::int64_t Integer = 0;   // the others; the duration in whole milliseconds
};

// A cell's value: running while the ride runs (in the columns that need its
// end), missing when the sample it comes from is not in the record.
TRideValue RideValue(const TMonitoringLog& log, const TDeviceRide& ride, int column);

}  // namespace zentaro
