/*
 * Formats chart times, dates and durations as text and lays out the time axis's tick labels. Parts
 * and Format turn a millisecond count into calendar fields and text. TimeAt maps an image column
 * to a time by interpolating between neighbouring samples. LayoutTimeAxis reads that time at every
 * column edge, picks a tick step from the median time per pixel, then walks the columns: it places
 * a tick where exactly one multiple of the step falls and drops labels that would crowd the one
 * before. Nothing is kept between calls.
 */
#include "ui/chart/time_axis.h"

#include "core/format/ole_date.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>

namespace zentaro {

namespace {

constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = MSecsPerDay;

constexpr std::array<std::int64_t, 39> kTickSteps = {
    1,           2,           5,           10,          20,          50,          100,         200,
    500,         kSecond,     2 * kSecond, 5 * kSecond, 10 * kSecond, 20 * kSecond, 30 * kSecond, kMinute,
    2 * kMinute, 5 * kMinute, 10 * kMinute, 20 * kMinute, 30 * kMinute, kHour,       2 * kHour,   3 * kHour,
    6 * kHour,   12 * kHour,  kDay,        2 * kDay,    5 * kDay,    10 * kDay,   20 * kDay,   50 * kDay,
    100 * kDay,  200 * kDay,  500 * kDay,  1000 * kDay, 2000 * kDay, 5000 * kDay, 10000 * kDay};

TDateTimeParts Parts(std::int64_t ms) { return DecodeDateTime(MillisecondsToDateTime(ms)); }

// Rounds toward minus infinity, so times before the epoch floor too: FloorDiv(-7, 2) divides to
// -3, the remainder -1 is nonzero and the signs differ, so the result is -4.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::string Format(const char* format, auto... values)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

// Seconds and milliseconds with the trailing zeros of the fraction dropped.
std::string SecondsText(std::int64_t ms, const std::string& decimalPoint)
{
    std::string text = std::to_string(ms / kSecond);
    std::int64_t fraction = ms % kSecond;
    if (fraction == 0)
        return text;
    // 5300 ms gives "5" and fraction "300", trimmed to "3", so "5,3" with a comma decimal point.
    std::string digits = Format("%03d", static_cast<int>(fraction));
    while (digits.back() == '0')
        digits.pop_back();
    return text + decimalPoint + digits;
}

// The time of the view at image x, reading it linearly between neighbouring
// samples; none before the first sample and beyond the last.
std::optional<double> TimeAt(const TChartGeometry& g, int x, const std::function<std::int64_t(std::int32_t)>& sampleTime)
{
    // f is a fractional sample index: SignalTextWidth 100, Zoom 4, First 10 and x = 106 give 11.5,
    // halfway between samples 11 and 12.
    const double f = (x - g.SignalTextWidth) / static_cast<double>(g.Zoom) + g.First;
    if (f < 0 || g.Count <= 0)
        return std::nullopt;
    const double whole = std::floor(f);
    // Past the last sample's exact index there is no next sample to interpolate toward.
    if (whole > g.Count - 1 || (whole == g.Count - 1 && f != whole))
        return std::nullopt;
    const auto i = static_cast<std::int32_t>(whole);
    const auto t = static_cast<double>(sampleTime(i));
    if (f == whole)
        return t;
    return t + (f - whole) * (static_cast<double>(sampleTime(i + 1)) - t);
}

}  // namespace

std::string TimeOfDayText(std::int64_t ms, TTimePrecision precision, const std::string& decimalPoint)
{
    const TDateTimeParts p = Parts(ms);
    switch (precision) {
    case TTimePrecision::Minutes: return Format("%d:%02d", p.Hour, p.Minute);
    case TTimePrecision::Seconds: return Format("%d:%02d:%02d", p.Hour, p.Minute, p.Second);
    case TTimePrecision::Milliseconds: break;
    }
    return Format("%d:%02d:%02d", p.Hour, p.Minute, p.Second) + decimalPoint + Format("%03d", p.MilliSecond);
}

std::string DateText(std::int64_t ms)
{
    const TDateTimeParts p = Parts(ms);
    return Format("%d.%d.%d", p.Day, p.Month, p.Year);
}

std::string DateTimeText(std::int64_t ms, const std::string& decimalPoint)
{
    return DateText(ms) + " " + TimeOfDayText(ms, TTimePrecision::Milliseconds, decimalPoint);
}

std::string DurationText(double seconds, const std::string& decimalPoint)
{
    if (!std::isfinite(seconds))
        return {};
    const std::string sign = seconds < 0 ? "-" : "";
    const auto ms = static_cast<std::int64_t>(std::llround(std::fabs(seconds) * 1000.0));
    if (ms < kSecond)
        return sign + std::to_string(ms) + " ms";
    if (ms < kMinute)
        return sign + SecondsText(ms, decimalPoint) + " s";
    if (ms < kHour) {
        std::string text = sign + std::to_string(ms / kMinute) + " min";
        // 125.3 s is 2 min with 5300 ms left, giving "2 min 5,3 s"; 120 s gives just "2 min".
        if (ms % kMinute != 0)
            text.append(" ").append(SecondsText(ms % kMinute, decimalPoint)).append(" s");
        return text;
    }
    // From an hour on, the value is rounded to the second: 3725.4 s gives 3725 s, "1 hod 2 min 5
    // s"; zero parts are left out.
    const std::int64_t s = (ms + kSecond / 2) / kSecond;
    std::string text = sign + std::to_string(s / 3600) + " hod";
    if (s % 3600 / 60 != 0)
        text.append(" ").append(std::to_string(s % 3600 / 60)).append(" min");
    if (s % 60 != 0)
        text.append(" ").append(std::to_string(s % 60)).append(" s");
    return text;
}

std::span<const std::int64_t> TickSteps() { return kTickSteps; }

TTimePrecision PrecisionOfStep(std::int64_t step)
{
    if (step % kMinute == 0)
        return TTimePrecision::Minutes;
    if (step % kSecond == 0)
        return TTimePrecision::Seconds;
    return TTimePrecision::Milliseconds;
}

TTimeAxis LayoutTimeAxis(const TChartGeometry& g, const std::function<std::int64_t(std::int32_t)>& sampleTime,
                         const std::function<int(const std::string&)>& textWidth, const std::string& decimalPoint)
{
    TTimeAxis axis;
    const int first = g.SignalTextWidth;
    // Step stays 0 when there are no samples or when the view ends inside the name column.
    if (g.Count <= 0 || g.Width < first)
        return axis;
    // The time at every column's left edge, and at the right edge of the last.
    std::vector<std::optional<double>> edges;
    edges.reserve(static_cast<std::size_t>(g.Width - first + 1));
    for (int x = first; x <= g.Width; ++x)
        edges.push_back(TimeAt(g, x, sampleTime));
    std::optional<std::size_t> firstTimed;
    std::size_t lastTimed = 0;
    // Column c spans edges[c] to edges[c+1]; the two bounds cover the columns whose left edge has
    // a time.
    for (std::size_t c = 0; c + 1 < edges.size(); ++c)
        if (edges[c]) {
            if (!firstTimed)
                firstTimed = c;
            lastTimed = c;
        }
    if (!firstTimed)
        return axis;

    // The smallest step whose spacing fits a label where the view's time
    // runs at its usual pace: the median column, which a gap does not move.
    const double start = *edges[*firstTimed];
    std::vector<double> spans;
    for (std::size_t c = *firstTimed; c < lastTimed; ++c)
        if (edges[c + 1])
            spans.push_back(*edges[c + 1] - *edges[c]);
    double perPixel = 0.0;
    if (!spans.empty()) {
        const auto middle = spans.begin() + static_cast<std::ptrdiff_t>(spans.size() / 2);
        // nth_element finds the upper median without a full sort; one wide span across a gap does
        // not move it.
        std::nth_element(spans.begin(), middle, spans.end());
        perPixel = *middle;
    }
    const auto sampleMs = static_cast<std::int64_t>(std::floor(start));
    axis.Step = kTickSteps.back();
    // At 50 ms per pixel, a 60-pixel label plus the gap needs 3600 ms, so 2 s is passed over and 5
    // s is taken. With no spans perPixel is 0 and 1 ms fits; if nothing fits, the largest step
    // stays.
    for (const std::int64_t step : kTickSteps) {
        const int needed = textWidth(TimeOfDayText(sampleMs, PrecisionOfStep(step), decimalPoint)) + TimeLabelGap;
        if (static_cast<double>(step) >= perPixel * needed) {
            axis.Step = step;
            break;
        }
    }
    const std::int64_t step = axis.Step;
    const TTimePrecision precision = PrecisionOfStep(step);

    // Labels are kept away from the name column; each kept label moves this bound past its right
    // edge plus the gap.
    int minLeft = first + 1;
    std::optional<std::int64_t> lastDay;
    for (std::size_t c = *firstTimed; c <= lastTimed; ++c) {
        if (!edges[c])
            continue;
        const double a = *edges[c];
        // The column of the last sample ends where that sample starts.
        const double b = edges[c + 1] ? *edges[c + 1] : a + 1;
        // The first multiple at or after a: a = 1234.5 and step 500 give 1235 + 499 = 1734,
        // floored to 3 steps, so 1500.
        const std::int64_t tick = FloorDiv(static_cast<std::int64_t>(std::ceil(a)) + step - 1, step) * step;
        // A column gets no tick when its span holds no multiple, or when it also holds the next
        // one, as across a gap.
        if (static_cast<double>(tick) >= b || static_cast<double>(tick + step) < b)
            continue;
        const int col = first + static_cast<int>(c);
        TTimeTick t;
        t.Column = col;
        t.Time = tick;
        t.TimeText = TimeOfDayText(tick, precision, decimalPoint);
        const std::int64_t day = FloorDiv(tick, kDay);
        if (day != lastDay)
            t.DateText = DateText(tick);
        const int timeWidth = textWidth(t.TimeText);
        const int dateWidth = t.DateText.empty() ? 0 : textWidth(t.DateText);
        const int width = std::max(timeWidth, dateWidth);
        // A label is centred on its wider text: col 300 and width 60 start at 270, and the next
        // label must start at 342 or later.
        const int left = col - width / 2;
        if (left < minLeft)
            continue;
        t.TimeLeft = col - timeWidth / 2;
        t.DateLeft = col - dateWidth / 2;
        minLeft = left + width + TimeLabelGap;
        // Only kept labels move lastDay, so a date change dropped with its label shows on the next
        // kept one.
        lastDay = day;
        axis.Ticks.push_back(std::move(t));
    }
    return axis;
}

}  // namespace zentaro
