/*
 * Maps between chart pixels and record samples and derives everything the chart draws from one
 * TChartGeometry: per-row value runs, event marks or density strips, span runs, cursor marks and
 * dimensions, and the current-time sample. The fields First, Page, Zoom, SignalTextWidth, Width,
 * Top and VertPage are shared by all of these. Zoom is pixels per sample, and the data area starts
 * at SignalTextWidth. The same file also keeps the horizontal and vertical scroll bar state and
 * the zoom, wheel and column-drag rules that change those fields. Event lists passed in must be
 * sorted by TimeIndex, because lookups use std::partition_point.
 */
#include "ui/chart/chart_geometry.h"

#include "core/card/signal_access.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace zentaro {

namespace {

// Pixel and sample arithmetic stays far from the int limits: a column of a
// zoomed-out view of a long record may lie billions of samples away.
constexpr double kIntLimit = 1.0e9;

// The negated tests also send NaN to the negative limit. Examples: 3.7 gives 3, -3.7 gives -3, and
// 2e9 gives 1e9.
int TruncClamped(double value)
{
    if (!(value > -kIntLimit))
        return -static_cast<int>(kIntLimit);
    if (!(value < kIntLimit))
        return static_cast<int>(kIntLimit);
    return static_cast<int>(std::trunc(value));
}

// Saturates to the int32 range instead of wrapping.
std::int32_t ClampIndex(std::int64_t index)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(index, std::numeric_limits<std::int32_t>::min(),
                                                               std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// Under the default rounding mode, nearbyint rounds ties to even: 2.5 gives 2 and 3.5 gives 4.
int RoundHalfEven(double value)
{
    if (!(value > -kIntLimit))
        return -static_cast<int>(kIntLimit);
    if (!(value < kIntLimit))
        return static_cast<int>(kIntLimit);
    return static_cast<int>(std::nearbyint(value));
}

// Truncation is toward zero. With SignalTextWidth 170, Zoom 2 and First 100, column 175 gives 100
// + trunc(2.5) = 102. Column 169 gives trunc(-0.5) = 0, so it also maps to First.
std::int64_t TChartGeometry::SampleAt(int col) const
{
    return static_cast<std::int64_t>(std::trunc((col - SignalTextWidth) / static_cast<double>(Zoom))) + First;
}

int TChartGeometry::XTrunc(double index) const { return TruncClamped(X(index)); }
int TChartGeometry::XRound(double index) const { return RoundHalfEven(X(index)); }

// The sample's pixel offset from the data area must lie within HitTolerance of the pointer's
// offset. The offset is computed in double, so large index gaps do not overflow.
bool TChartGeometry::Hits(int x, std::int64_t index) const
{
    const double offset = static_cast<double>(index - First) * static_cast<double>(Zoom);
    return x - SignalTextWidth - HitTolerance <= offset && offset <= x - SignalTextWidth + HitTolerance;
}

int SignalRowAdvance(const TCardOneState& signal) { return signal.GetHeight(); }

// Sums GetHeight over every signal in the catalogue, enabled or not.
int AllSignalHeight(const TCardOneStateList& catalogue)
{
    int height = 0;
    for (const auto& signal : catalogue)
        height += signal->GetHeight();
    return height;
}

// rowTop starts at -top so that y is measured in view pixels. Zero-height rows can never match.
const TCardOneState* SignalAtY(const TCardOneStateList& catalogue, int top, int y)
{
    int rowTop = -top;
    for (const auto& signal : catalogue) {
        const int height = signal->GetHeight();
        if (height > 0 && y >= rowTop && y < rowTop + height)
            return signal.get();
        rowTop += height;
    }
    return nullptr;
}

void FillDrawBuffer(std::vector<TSignalLine>& buffer, const TCardOneStateList& catalogue,
                    const TTimeSampleList& samples, const TChartGeometry& g, bool sampleValues)
{
    buffer.clear();
    const int count = samples.Count();
    // The sample of every column is looked up once for all rows.
    std::vector<const TCardState*> states;
    std::vector<std::int32_t> indexes;
    // There is one entry for each column from SignalTextWidth through Width inclusive.
    for (int col = g.SignalTextWidth; col <= g.Width; ++col) {
        std::int64_t i = g.SampleAt(col);
        // Past the record's end, the rightmost column still shows the last sample, so lines reach
        // it.
        if (i >= count && col == g.Width)
            i = count - 1;
        indexes.push_back(ClampIndex(i));
        // Columns outside the record get a null state. Their index is still kept, clamped to
        // int32.
        states.push_back(i >= 0 && i < count ? samples[static_cast<int>(i)].CardState() : nullptr);
    }
    int y = -g.Top;
    for (const auto& entry : catalogue) {
        const TCardOneState& signal = *entry;
        if (!signal.Enable)
            continue;
        const int height = signal.GetHeight();
        // Only rows that overlap the visible band 0..VertPage get a line. For example, with Top
        // 50, a 20-pixel row at y = -60 ends at -40 and is skipped.
        if (y + height > 0 && y < g.VertPage) {
            TSignalLine line;
            line.SignalDef = &signal;
            line.VertPos = y;
            int prev = 0;
            int v = 0;
            const std::size_t last = states.size() - 1;
            const TSignalAccess access = TSignalAccess::Of(signal.StateGroup, signal.StateIndex);
            // When sampleValues is false, the line carries only its signal and position and has no
            // items.
            for (std::size_t c = 0; sampleValues && c < states.size(); ++c) {
                // Columns that show one sample (or one run) share the lookup.
                if (states[c] != nullptr && (c == 0 || states[c] != states[c - 1]))
                    v = access.Read(*states[c]);
                // Items are added at value changes and at the first and last columns, so a
                // constant signal yields exactly two items.
                if (v != prev || c == 0 || c == last)
                    line.Items.push_back({indexes[c], v});
                prev = v;
            }
            buffer.push_back(std::move(line));
        }
        // Rows above and below the view still advance y, so the visible rows keep their true
        // positions.
        y += SignalRowAdvance(signal);
    }
}

namespace {

using TEventList = std::vector<std::unique_ptr<TDeviceEvent>>;
using TEventIt = TEventList::const_iterator;

// The events strictly between P and P + S.
std::pair<TEventIt, TEventIt> VisibleEvents(const TChartGeometry& g, const TEventList& events)
{
    // Computed in 64 bits so that First + Page cannot overflow.
    const std::int64_t end = static_cast<std::int64_t>(g.First) + g.Page;
    const auto first = std::partition_point(events.begin(), events.end(),
                                            [&g](const std::unique_ptr<TDeviceEvent>& e) { return e->TimeIndex <= g.First; });
    const auto last = std::partition_point(first, events.end(),
                                           [end](const std::unique_ptr<TDeviceEvent>& e) { return e->TimeIndex < end; });
    return {first, last};
}

bool IsGap(const TDeviceEvent& event) { return IsGapKind(EventKindOf(event.Error)); }

TEventMark MarkOf(const TChartGeometry& g, const TDeviceEvent& event, std::int32_t highlightedIndex)
{
    // The mark stores the truncated column, whether the event is a gap, and whether its sample is
    // the highlighted one.
    return {g.XTrunc(event.TimeIndex), &event, IsGap(event), event.TimeIndex == highlightedIndex};
}

// One mark per column of the events keep accepts, the first of a column wins.
template <typename Keep>
std::vector<TEventMark> PlaceMarks(const TChartGeometry& g, TEventIt begin, TEventIt end,
                                   std::int32_t highlightedIndex, Keep keep)
{
    std::vector<TEventMark> marks;
    // Starting at 0 drops marks at X <= 0. Because X never decreases over sorted events, only the
    // first event of each column is kept. For example, X 180, 180, 181 yields marks at 180 and
    // 181.
    int lastX = 0;
    for (auto it = begin; it != end; ++it) {
        const TDeviceEvent& event = **it;
        if (!keep(event))
            continue;
        const TEventMark mark = MarkOf(g, event, highlightedIndex);
        if (mark.X > lastX)
            marks.push_back(mark);
        lastX = mark.X;
    }
    return marks;
}

// Counts either the gap kinds or the non-gap kinds of one column.
std::size_t GroupCount(const TEventStripColumn& column, bool gaps)
{
    std::size_t count = 0;
    for (std::size_t k = 0; k < EventKindCount; ++k)
        if (IsGapKind(static_cast<TEventKind>(k)) == gaps)
            count += static_cast<std::size_t>(column.Counts[k]);
    return count;
}

// Some EventDensityWindow / EventLineSpacing + 1 lines of the group within
// less than EventDensityWindow pixels: closer than EventLineSpacing on average.
bool TooDense(const std::vector<TEventStripColumn>& columns, bool gaps)
{
    // A sliding check over the columns that hold the group. The group is dense when the column
    // span positions back lies fewer than EventDensityWindow pixels to the left.
    constexpr std::size_t span = EventDensityWindow / EventLineSpacing;
    std::vector<int> xs;
    for (const TEventStripColumn& column : columns) {
        if (GroupCount(column, gaps) == 0)
            continue;
        xs.push_back(column.X);
        if (xs.size() > span && xs.back() - xs[xs.size() - 1 - span] < EventDensityWindow)
            return true;
    }
    return false;
}

}  // namespace

TEventKind EventKindOf(TLiftDeviceError error)
{
    switch (error) {
    case msTimeCut: return TEventKind::TimeCut;
    case msDataFrameReceiveBreak: return TEventKind::ReceiveBreak;
    default: return TEventKind::Plain;
    }
}

bool IsGapKind(TEventKind kind) { return kind != TEventKind::Plain; }

int TEventStripColumn::Total() const
{
    int total = 0;
    for (const int count : Counts)
        total += count;
    return total;
}

// Bar height grows with the base-4 logarithm of the total: 1–3 gives 1, 4–15 gives 2, and 16–63
// gives 3. It is raised to the number of kinds present and capped at EventStripHeight. Each
// present kind gets its truncated share, at least 1 pixel.
std::array<int, EventKindCount> EventStripBar(const TEventStripColumn& column)
{
    std::array<int, EventKindCount> bar{};
    const int total = column.Total();
    if (total <= 0)
        return bar;
    int present = 0;
    for (const int count : column.Counts)
        present += count > 0 ? 1 : 0;
    int logHeight = 1;
    for (int n = total; n >= 4; n /= 4)
        ++logHeight;
    const int height = std::min(std::max(logHeight, present), EventStripHeight);
    int used = 0;
    std::size_t largest = 0;
    for (std::size_t k = 0; k < EventKindCount; ++k) {
        const int count = column.Counts[k];
        if (count > 0)
            bar[k] = std::max(1, static_cast<int>(static_cast<std::int64_t>(height) * count / total));
        used += bar[k];
        // A strict comparison, so on a tie the earlier kind stays the largest.
        if (count > column.Counts[largest])
            largest = k;
    }
    // The rounding is settled by the largest kind, which keeps at least its
    // share of a pixel.
    bar[largest] += height - used;
    return bar;
}

std::vector<TEventMark> PlaceEventMarks(const TChartGeometry& g, const std::vector<std::unique_ptr<TDeviceEvent>>& events,
                                        std::int32_t highlightedIndex)
{
    const auto [begin, end] = VisibleEvents(g, events);
    // Every visible event is a candidate; only the one-per-column rule thins them.
    return PlaceMarks(g, begin, end, highlightedIndex, [](const TDeviceEvent&) { return true; });
}

TEventLayout LayoutEvents(const TChartGeometry& g, const std::vector<std::unique_ptr<TDeviceEvent>>& events,
                          std::int32_t highlightedIndex)
{
    TEventLayout layout;
    const auto [begin, end] = VisibleEvents(g, events);
    // The events are sorted, so their columns come in order.
    for (auto it = begin; it != end; ++it) {
        // Strip columns are built in order, one per distinct X, with counts per kind.
        const int x = g.XTrunc((*it)->TimeIndex);
        if (layout.Strip.empty() || layout.Strip.back().X != x)
            layout.Strip.push_back({x, {}});
        ++layout.Strip.back().Counts[static_cast<std::size_t>(EventKindOf((*it)->Error))];
    }
    layout.PlainStrip = TooDense(layout.Strip, false);
    layout.GapStrip = TooDense(layout.Strip, true);
    const auto inStrip = [&layout](TEventKind kind) { return IsGapKind(kind) ? layout.GapStrip : layout.PlainStrip; };
    // Only groups that are not drawn as a strip get individual marks.
    layout.Marks = PlaceMarks(g, begin, end, highlightedIndex,
                              [&inStrip](const TDeviceEvent& e) { return !inStrip(EventKindOf(e.Error)); });
    if (!layout.PlainStrip && !layout.GapStrip) {
        layout.Strip.clear();
        return layout;
    }
    // Only the groups drawn as the strip stay counted.
    for (TEventStripColumn& column : layout.Strip)
        for (std::size_t k = 0; k < EventKindCount; ++k)
            if (!inStrip(static_cast<TEventKind>(k)))
                column.Counts[k] = 0;
    // Columns left with no counted group are removed.
    std::erase_if(layout.Strip, [](const TEventStripColumn& column) { return column.Total() == 0; });
    // The event picked in the list stays findable within the strip.
    const auto highlighted = std::partition_point(
        begin, end, [highlightedIndex](const std::unique_ptr<TDeviceEvent>& e) { return e->TimeIndex < highlightedIndex; });
    for (auto it = highlighted; it != end && (*it)->TimeIndex == highlightedIndex; ++it) {
        if (!inStrip(EventKindOf((*it)->Error)))
            continue;
        const TEventMark mark = MarkOf(g, **it, highlightedIndex);
        // The mark goes after any marks at the same X, so Marks stays ordered by X. The break adds
        // at most one mark.
        const auto at = std::partition_point(layout.Marks.begin(), layout.Marks.end(),
                                             [&mark](const TEventMark& m) { return m.X <= mark.X; });
        layout.Marks.insert(at, mark);
        break;
    }
    return layout;
}

const TDeviceEvent* EventAt(const TChartGeometry& g, const std::vector<std::unique_ptr<TDeviceEvent>>& events, int x)
{
    // Only events near the pointer's sample can match; the list is sorted.
    const double zoom = static_cast<double>(g.Zoom);
    // The candidate samples, widened by one sample on each side; Hits makes the exact test.
    const double low = g.First + (x - g.SignalTextWidth - HitTolerance) / zoom - 1.0;
    const double high = g.First + (x - g.SignalTextWidth + HitTolerance) / zoom + 1.0;
    auto it = std::partition_point(events.begin(), events.end(),
                                   [low](const std::unique_ptr<TDeviceEvent>& e) { return e->TimeIndex < low; });
    for (; it != events.end() && (*it)->TimeIndex <= high; ++it)
        if (g.Hits(x, (*it)->TimeIndex))
            return it->get();
    return nullptr;
}

TTimeCursor* CursorAt(const TChartGeometry& g, const std::vector<std::unique_ptr<TTimeCursor>>& cursors, int x)
{
    // A linear scan in list order; the first cursor that hits wins.
    for (const auto& cursor : cursors)
        if (g.Hits(x, cursor->TimeIndex))
            return cursor.get();
    return nullptr;
}

std::optional<std::pair<int, int>> SpanColumns(const TChartGeometry& g, const TSampleSpan& span)
{
    const int left = g.XTrunc(static_cast<double>(span.First));
    // The span covers from its first sample up to the start of the sample after its last, and is
    // at least one pixel wide.
    const int right = std::max(g.XTrunc(static_cast<double>(span.Last + 1)), left + 1);
    // Clipped to the data area. A span wholly outside it gives nullopt.
    const int from = std::max(left, g.SignalTextWidth);
    const int to = std::min(right, g.Width);
    if (from >= to)
        return std::nullopt;
    return std::pair{from, to};
}

std::vector<std::pair<int, int>> SpanStrip(const TChartGeometry& g, const std::vector<TSampleSpan>& spans)
{
    std::vector<std::pair<int, int>> runs;
    // Spans ending before the first visible sample lie left of the data area.
    auto it = std::partition_point(spans.begin(), spans.end(),
                                   [&g](const TSampleSpan& span) { return span.Last < g.First; });
    for (; it != spans.end(); ++it) {
        // Spans are taken to be sorted by First, so the first span that starts past the image ends
        // the scan.
        if (g.XTrunc(static_cast<double>(it->First)) >= g.Width)
            break;
        const auto columns = SpanColumns(g, *it);
        if (!columns)
            continue;
        // Touching or overlapping runs merge. For example, (175,180) and (180,190) become
        // (175,190).
        if (!runs.empty() && columns->first <= runs.back().second)
            runs.back().second = std::max(runs.back().second, columns->second);
        else
            runs.push_back(*columns);
    }
    return runs;
}

std::vector<TCursorMark> PlaceCursors(const TChartGeometry& g, std::vector<std::unique_ptr<TTimeCursor>>& cursors,
                                      const TTimeSampleList& samples)
{
    std::vector<TCursorMark> marks;
    const int count = samples.Count();
    for (std::size_t k = 0; k < cursors.size(); ++k) {
        TTimeCursor& cursor = *cursors[k];
        // Changes the cursor itself: its index is clamped into the record, or to 0 when the record
        // is empty.
        cursor.TimeIndex = std::clamp(cursor.TimeIndex, 0, std::max(count - 1, 0));
        const std::int32_t t = cursor.TimeIndex;
        TCursorMark mark;
        mark.Color = cursor.Color;
        mark.Index = t;
        mark.X = g.XTrunc(t);
        // The line is shown only for samples in [First, First + Page).
        mark.LineVisible = g.First <= t && t < static_cast<std::int64_t>(g.First) + g.Page;
        if (k > 0) {
            // The previous cursor was clamped in the previous iteration, so indexing samples with
            // tp stays in range.
            const std::int32_t tp = cursors[k - 1]->TimeIndex;
            mark.HasDimension = true;
            // Each cursor after the first measures from its predecessor in list order. Its left
            // end is rounded and kept inside the data area.
            mark.DimensionLeft = std::max(g.XRound(tp), g.SignalTextWidth);
            mark.DimensionRight = std::clamp(mark.X, g.SignalTextWidth, std::max(g.Width, g.SignalTextWidth));
            if (count >= 1)
                mark.Seconds = (samples[t].Time - samples[tp].Time) * 24.0 * 3600.0;
        }
        marks.push_back(mark);
    }
    return marks;
}

void SortCursors(std::vector<std::unique_ptr<TTimeCursor>>& cursors)
{
    // The sort is stable, so cursors at the same sample keep their relative order.
    std::stable_sort(cursors.begin(), cursors.end(),
                     [](const auto& a, const auto& b) { return a->TimeIndex < b->TimeIndex; });
}

// Ramps from 0 to size/2 over the first m of the range, holds at size/2, then ramps to size over
// the last m. With size 100, m 50 and range 1000: x = 25 gives 25, x = 500 gives 50, and x = 975
// gives 75.
double CurrentTimeOffset(double x, double m, double size, double range)
{
    m = std::min(m, range / 2);
    if (m < 1)
        m = 1;
    if (range < 1)
        range = 1;
    if (x < m)
        return x / m * size / 2;
    if (x <= range - m)
        return size / 2;
    return size / 2 + (x - range + m) / m * size / 2;
}

std::int32_t ComputeCurrentTimeIndex(const TChartGeometry& g, int chartWidth)
{
    const int n = g.Count;
    // The range is the number of samples beyond one page, and the margin is half a page.
    const double offset = CurrentTimeOffset(g.First, g.Page / 2, g.Page, static_cast<double>(n) - g.Page);
    std::int64_t index = static_cast<std::int64_t>(g.First) + RoundHalfEven(offset);
    const double fitting = std::trunc((chartWidth - g.SignalTextWidth) / static_cast<double>(g.Zoom));
    // When the whole record fits in the data width, the current time is the last sample.
    if (index >= n || fitting >= n)
        index = n - 1;
    // An empty record gives n - 1 = -1, which is raised to 0 here.
    if (index < 0)
        index = 0;
    return static_cast<std::int32_t>(index);
}

std::int32_t FirstForCurrentTime(const TChartGeometry& g, int chartWidth, std::int32_t index, std::int32_t maxFirst)
{
    // The current time never moves back as the view moves forward.
    TChartGeometry probe = g;
    std::int32_t low = 0;
    std::int32_t high = std::max(maxFirst, 0);
    // Binary search for the smallest First in 0..maxFirst whose current time reaches index. If
    // none does, the result is maxFirst, or 0 when maxFirst is negative.
    while (low < high) {
        const std::int32_t mid = low + (high - low) / 2;
        probe.First = mid;
        if (ComputeCurrentTimeIndex(probe, chartWidth) >= index)
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

THorizScroll UpdateHorizScroll(const THorizScroll& old, int count, int imageWidth, int signalTextWidth, float zoom,
                               bool autoMove)
{
    THorizScroll s = old;
    const int oldMax = old.Max;
    const int distance = old.Max - old.Position;
    int p = old.Position;
    // Max is the sample count, and at least 1. Page is the number of samples that fit the data
    // width, clamped to 0..Max.
    s.Max = count > 0 ? count : 1;
    s.Page = std::clamp(TruncClamped((imageWidth - signalTextWidth) / static_cast<double>(zoom)), 0, s.Max);
    const double perPixel = 1.0 / static_cast<double>(zoom);
    // SmallChange is the number of samples per pixel when that is at least 1, otherwise 1.
    s.SmallChange = perPixel >= 1 ? TruncClamped(perPixel) : 1;
    // LargeChange is ten small steps, never above 32767; below 3276 the product is at most 32750.
    s.LargeChange = s.SmallChange < 3276 ? 10 * s.SmallChange : 32767;
    // With autoMove, a view at the end stays at the end. Otherwise it keeps its distance from the
    // end when Max changes. For example, Max going from 1000 to 1200 with Position 900 moves
    // Position to 1100.
    if (autoMove && old.AtEnd)
        p = s.Max - s.Page;
    else if (autoMove && s.Max != oldMax)
        p = s.Max - distance;
    return ScrolledTo(s, p);
}

THorizScroll ScrolledTo(const THorizScroll& scroll, int position)
{
    THorizScroll s = scroll;
    s.Position = LimitPosition(position, s.Max, s.Page);
    s.AtEnd = s.Position >= s.Max - s.Page;
    return s;
}

TVertScroll UpdateVertScroll(const TVertScroll& old, bool hasRecord, int allSignalHeight, int imageHeight)
{
    TVertScroll s = old;
    // Without a record, the old Max is kept.
    if (hasRecord)
        s.Max = allSignalHeight;
    s.Page = std::clamp(imageHeight - AxisBandHeight, 0, std::max(s.Max, 0));
    s.Position = LimitPosition(s.Position, s.Max, s.Page);
    return s;
}

// When the page is larger than max, the position is 0. For example, max 1000 and page 1750 give 0.
int LimitPosition(int position, int max, int page) { return std::max(std::min(position, max - page), 0); }

// Zoom doubles only while it is below MaxZoomInFrom and halves only while it is above MinZoom;
// otherwise it is returned unchanged.
float ZoomedIn(float zoom) { return CanZoomIn(zoom) ? zoom * 2 : zoom; }
float ZoomedOut(float zoom) { return CanZoomOut(zoom) ? zoom / 2 : zoom; }
bool CanZoomIn(float zoom) { return zoom < MaxZoomInFrom; }
bool CanZoomOut(float zoom) { return zoom > MinZoom; }

int WheelFirst(int x, int imageWidth, int signalTextWidth, int page, int first, int newPage)
{
    const int dataWidth = imageWidth - signalTextWidth;
    const float f = dataWidth > 0 ? static_cast<float>(x - signalTextWidth) / static_cast<float>(dataWidth) : 0.0f;
    // Keeps the sample under the pointer fixed. With data width 1000, the pointer 250 pixels in
    // gives f = 0.25. Page 1000 and First 0 give anchor 250, and newPage 500 gives a new First of
    // 125.
    const double anchor = static_cast<double>(page) * f + first;
    return TruncClamped(anchor - static_cast<double>(newPage) * f);
}

int DraggedSignalTextWidth(int startWidth, int dx, int imageWidth)
{
    // The minimum is applied last, so on an image too narrow for both limits the column keeps
    // MinSignalTextWidth.
    return std::max(std::min(startWidth + dx, imageWidth - MinSignalTextWidth), MinSignalTextWidth);
}

}  // namespace zentaro
