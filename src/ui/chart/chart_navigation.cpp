/*
 * Turns requests to move or fit the view into numbers. FitRange finds the largest zoom whose page
 * of whole samples covers a range, and the record, cursor and box fits all go through it.
 * KeyedFirst turns a key into a first sample limited by LimitPosition. NewCursorIndex picks a
 * sample for a new cursor and moves it clear of the current-time line.
 */
#include "ui/chart/chart_navigation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zentaro {

TViewRange FitRange(std::int64_t first, std::int64_t last, int dataWidth)
{
    // A range whose last is at or before first counts as one sample, so the zoom is never infinite
    // or negative.
    const std::int64_t count = std::max<std::int64_t>(last - first, 1);
    if (dataWidth <= 0)
        return {1.0f, first};
    // Example: 1000 pixels for 10 samples gives 100 pixels per sample, which is clamped to 64;
    // 1000 pixels for 100000 samples gives 0.01.
    float zoom = std::clamp(static_cast<float>(dataWidth / static_cast<double>(count)), MinZoom, MaxZoomInFrom);
    // The page is the whole samples that fit: a zoom rounded up by the float
    // would leave the last one out.
    while (zoom > MinZoom && std::trunc(dataWidth / static_cast<double>(zoom)) < static_cast<double>(count))
        zoom = std::nextafter(zoom, 0.0f);
    // The loop stops at MinZoom, so a range longer than the smallest zoom can show does not fit.
    return {std::max(zoom, MinZoom), first};
}

TViewRange FitRecord(int count, int dataWidth) { return FitRange(0, count, dataWidth); }

TViewRange FitCursors(std::int32_t lowest, std::int32_t highest, int dataWidth)
{
    // Example: cursors at 100 and 300 give a margin of 10, so samples 90 .. 310 are fitted. The
    // left end is held at 0; the right end is not limited.
    const std::int64_t margin = std::max<std::int64_t>((static_cast<std::int64_t>(highest) - lowest) / 20, 1);
    const std::int64_t first = std::max<std::int64_t>(lowest - margin, 0);
    return FitRange(first, static_cast<std::int64_t>(highest) + 1 + margin, dataWidth);
}

std::optional<TViewRange> FitBox(const TChartGeometry& g, int x0, int x1)
{
    int low = std::min(x0, x1);
    const int high = std::max(x0, x1);
    if (high - low < MinZoomBoxWidth || high < g.SignalTextWidth)
        return std::nullopt;
    low = std::max(low, g.SignalTextWidth);
    // The box runs from its left edge, moved out of the name column, to the column after its right
    // edge, so the sample under high is included.
    const std::int64_t first = std::max<std::int64_t>(g.SampleAt(low), 0);
    return FitRange(first, g.SampleAt(high + 1), g.Width - g.SignalTextWidth);
}

int KeyedFirst(TViewKey key, int first, int page, int max)
{
    // Example: a page of 95 moves 9 for an arrow and 86 for PgUp or PgDn; a page of 5 moves 1 and
    // 5.
    const int tenth = std::max(page / 10, 1);
    const int pageStep = std::max(page - page / 10, 1);
    int position = first;
    switch (key) {
    case TViewKey::Home: position = 0; break;
    case TViewKey::End: position = max - page; break;
    case TViewKey::Left: position = first - tenth; break;
    case TViewKey::Right: position = first + tenth; break;
    case TViewKey::PageUp: position = first - pageStep; break;
    case TViewKey::PageDown: position = first + pageStep; break;
    }
    return LimitPosition(position, max, page);
}

std::int32_t NewCursorIndex(const TChartGeometry& g, std::optional<int> pointerX, std::optional<std::int32_t> currentTime)
{
    if (g.Count <= 0)
        return 0;
    const double zoom = static_cast<double>(g.Zoom);
    std::int64_t index = static_cast<std::int64_t>(g.First) + g.Page / 2;
    if (pointerX && *pointerX >= g.SignalTextWidth && *pointerX < g.Width)
        index = RoundHalfEven((*pointerX - g.SignalTextWidth) / zoom + g.First);
    index = std::clamp<std::int64_t>(index, 0, g.Count - 1);
    if (!currentTime)
        return static_cast<std::int32_t>(index);
    const int lineX = g.XTrunc(*currentTime);
    if (std::abs(g.XTrunc(static_cast<double>(index)) - lineX) >= CursorClearance)
        return static_cast<std::int32_t>(index);
    // One pixel more than the clearance: both x are truncated.
    const auto shift = static_cast<std::int64_t>(std::ceil((CursorClearance + 1) / zoom));
    // Example: at zoom 10 the shift is ceil(7 / 10) = 1 sample, ten pixels; at zoom 0.5 it is 14
    // samples. The right side is tried first, then the left, and the cursor stays where it was
    // when neither fits in the record.
    if (*currentTime + shift <= g.Count - 1)
        return static_cast<std::int32_t>(*currentTime + shift);
    if (*currentTime - shift >= 0)
        return static_cast<std::int32_t>(*currentTime - shift);
    return static_cast<std::int32_t>(index);
}

}  // namespace zentaro
