#pragma once

// The chart's time axis and its texts of times and durations: ticks at round
// times, labelled so that labels never overlap. Plain C++, so that the ticks
// and texts are tested as tables without pixels.

#include "ui/chart/chart_geometry.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace zentaro {

// How finely a time of day is written.
enum class TTimePrecision { Minutes, Seconds, Milliseconds };

// Times here are whole milliseconds since 0001-01-01 local time
// (DateTimeToMilliseconds), so that round times are exact.

// "8:05", "8:05:30" or "8:05:30,250" (decimalPoint before the milliseconds).
std::string TimeOfDayText(std::int64_t ms, TTimePrecision precision, const std::string& decimalPoint);
// "13.12.2026"
std::string DateText(std::int64_t ms);
// Date and time to the millisecond, as cursors and the pointer readout show it.
std::string DateTimeText(std::int64_t ms, const std::string& decimalPoint);
// A time span in the unit that fits: "250 ms", "12,345 s", "2 min 5,3 s",
// "1 hod 2 min 5 s"; to the millisecond below an hour, to the second above.
std::string DurationText(double seconds, const std::string& decimalPoint);

// The tick steps in milliseconds, smallest first: 1-2-5 of milliseconds, then
// of seconds and of minutes with 30 in place of 50 (so that ticks fall on
// whole minutes and hours), 1, 2, 3, 6 and 12 hours, then 1-2-5 of days.
std::span<const std::int64_t> TickSteps();
TTimePrecision PrecisionOfStep(std::int64_t step);

// Pixels kept free between two labels.
inline constexpr int TimeLabelGap = 12;

struct TTimeTick {
    int Column = 0;          // the tick's x
    std::int64_t Time = 0;   // ms
    std::string TimeText;
    std::string DateText;    // on the first label and where the date changed since the label before
    int TimeLeft = 0;        // left edges of the texts, centred on the column
    int DateLeft = 0;
};
struct TTimeAxis {
    std::int64_t Step = 0;  // 0: the view shows no time
    std::vector<TTimeTick> Ticks;
};

// Ticks at multiples of a step, each at the column whose time span holds it.
// A column's time runs from its left edge to the next column's, reading the
// time linearly between two neighbouring samples (samples need not be evenly
// spaced); beyond the last sample there is no time. The step is the smallest
// whose spacing fits a label where time runs at the view's usual pace (the
// median column). A column whose span holds
// more than one step, as at a time cut or an interrupted reception, gets no
// tick: the ticks go on at the first round time after the gap, with the date
// when it changed. Labels that would come closer than TimeLabelGap to the one
// before, or reach into the name column, are left out with their ticks.
// sampleTime(i) is sample i's time in ms; textWidth measures a text in pixels.
TTimeAxis LayoutTimeAxis(const TChartGeometry& g, const std::function<std::int64_t(std::int32_t)>& sampleTime,
                         const std::function<int(const std::string&)>& textWidth, const std::string& decimalPoint);

}  // namespace zentaro
