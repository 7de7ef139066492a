#pragma once

#include "core/format/ole_date.h"
#include "core/record/device_ride.h"
#include "core/record/ride_values.h"
#include "ui/lists/list_view_sort.h"

#include <QLocale>
#include <QString>

#include <cstdint>
#include <vector>

namespace zentaro {

// Captions and widths of the ride history table, from RideTableColumns.
std::vector<TListColumn> RideColumns();

// A sample's time: the system's short date and long time, as the chart writes it.
QString RideTimeText(const QLocale& locale, TDateTime time);

// A duration as a time of day in the locale's long time format ("00:01:15"
// for 75 seconds); empty for a negative duration (the clock was set back).
QString RideDurationText(const QLocale& locale, std::int64_t milliseconds);

// The text of a cell; empty while the ride runs or when the sample the value
// comes from is missing.
QString RideText(const TMonitoringLog& log, const TDeviceRide& ride, int column, const QLocale& locale);

// The ride history's comparison of two rides: the column's values ascending,
// negated for soDown, 0 for soNone or a missing ride. In the columns that need
// the ride's end, a running ride comes before a finished one. A value whose
// sample is missing equals every other missing value and comes before the
// known ones (after a running ride), so the comparison stays an order a sort
// can rely on.
int CompareRideColumn(const TMonitoringLog& log, const TDeviceRide* a, const TDeviceRide* b, int column,
                      TSortOrder order);

// The order of the rows on screen: CompareRideColumn, equal values ordered by
// ride number in the same direction, so that rides inserted one by one while
// recording stand where a full re-sort puts them.
int CompareRides(const TMonitoringLog& log, const TDeviceRide* a, const TDeviceRide* b, int column,
                 TSortOrder order);

}  // namespace zentaro
