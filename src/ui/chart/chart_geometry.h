#pragma once

// What the signal history chart shows where, without any drawing: which sample
// each pixel column shows, the rows, the change cache, the places of time
// labels, event marks and cursors, the current time, the scroll ranges and the
// zoom steps. Plain C++, so that it is tested without pixels.

#include "core/card/signal_catalogue.h"
#include "core/record/device_event.h"
#include "core/record/time_cursor.h"
#include "core/record/time_sample.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zentaro {

inline constexpr int CursorArrowSize = 4;
// The bottom rows of the image: cursor dimension lines above, time labels below.
inline constexpr int AxisBandHeight = 50;
inline constexpr int TimeLabelBandHeight = 30;
inline constexpr float MaxZoomInFrom = 64.0f;            // zoom in doubles while below
inline constexpr float MinZoom = 1.0f / 16384.0f;         // zoom out halves while above
inline constexpr int MinSignalTextWidth = 20;
// The pointer within this many pixels of an element's x hits it.
inline constexpr int HitTolerance = 3;

// The picture's mapping between samples and pixels.
struct TChartGeometry {
    int Width = 0;                // W: the image's width
    int Height = 0;               // H
    int SignalTextWidth = 170;    // STW: the name column, x of the first data column
    float Zoom = 10.0f;           // pixels per sample
    int First = 0;                // P: the first visible sample
    int Page = 0;                 // S: visible samples
    int Top = 0;                  // V: pixels scrolled vertically
    int VertPage = 0;             // VS
    int Count = 0;                // N: samples of the record

    // The sample pixel column col shows (may lie outside the record).
    std::int64_t SampleAt(int col) const;
    // The unrounded x of sample index i.
    double X(double index) const { return (index - First) * static_cast<double>(Zoom) + SignalTextWidth; }
    int XTrunc(double index) const;
    int XRound(double index) const;
    // True when sample index lies within HitTolerance pixels of image x.
    bool Hits(int x, std::int64_t index) const;
};

// Halves to even, as the chart's rounding is defined.
int RoundHalfEven(double value);

// A visible row of the change cache: one sampled value per pixel column where
// it differs from the column before, plus the first and last column.
struct TValueChange {
    std::int32_t TimeIndex = 0;
    std::int32_t Value = 0;
};
struct TSignalLine {
    int VertPos = 0;                       // y of the row's top edge, may be negative
    const TCardOneState* SignalDef = nullptr;
    std::vector<TValueChange> Items;
};

// Vertical pixels one catalogue entry's row takes (0 when disabled).
int SignalRowAdvance(const TCardOneState& signal);
// The vertical scroll range: every enabled row.
int AllSignalHeight(const TCardOneStateList& catalogue);
// The catalogue entry whose row holds image y, or nullptr.
const TCardOneState* SignalAtY(const TCardOneStateList& catalogue, int top, int y);

// Rebuilds the change cache for the rows within the vertical page; without
// sampleValues the rows are placed but get no items.
void FillDrawBuffer(std::vector<TSignalLine>& buffer, const TCardOneStateList& catalogue,
                    const TTimeSampleList& samples, const TChartGeometry& g, bool sampleValues = true);

// An event mark: one per pixel column, the first event of the column wins.
struct TEventMark {
    int X = 0;
    const TDeviceEvent* Event = nullptr;
    bool Gap = false;          // a time cut or an interrupted reception
    bool Highlighted = false;  // drawn dotted
};
// Marks of events strictly between P and P + S. Events are sorted by index.
std::vector<TEventMark> PlaceEventMarks(const TChartGeometry& g, const std::vector<std::unique_ptr<TDeviceEvent>>& events,
                                        std::int32_t highlightedIndex);

// How an event is drawn: a plain line, or the double line of a gap in the
// samples (a time cut or an interrupted reception).
enum class TEventKind { Plain, ReceiveBreak, TimeCut };
inline constexpr std::size_t EventKindCount = 3;
TEventKind EventKindOf(TLiftDeviceError error);
bool IsGapKind(TEventKind kind);

// Lines of one group (plain events, or gaps) that come closer than this many
// pixels on average over any EventDensityWindow pixels merge into a solid
// block that hides the rows; the group is then drawn as a density strip.
inline constexpr int EventLineSpacing = 4;
inline constexpr int EventDensityWindow = 64;
// The strip's height along the top and along the bottom of the data area.
inline constexpr int EventStripHeight = 6;

// A pixel column of the density strip: its events by kind.
struct TEventStripColumn {
    int X = 0;
    std::array<int, EventKindCount> Counts{};
    int Total() const;
};
// The bar of a column, pixels per kind in TEventKind order from the strip's
// outer edge: the total grows with the logarithm of the count (every fourfold
// count adds a pixel) and every kind present keeps at least one pixel.
std::array<int, EventKindCount> EventStripBar(const TEventStripColumn& column);

// The events of the view as drawn: marks, and the strip for the groups too
// dense for lines. The highlighted event keeps its mark in a strip.
struct TEventLayout {
    std::vector<TEventMark> Marks;
    bool PlainStrip = false;
    bool GapStrip = false;
    std::vector<TEventStripColumn> Strip;  // left to right, only columns with events of a strip's group
};
// One pass over the visible events (those PlaceEventMarks considers).
TEventLayout LayoutEvents(const TChartGeometry& g, const std::vector<std::unique_ptr<TDeviceEvent>>& events,
                          std::int32_t highlightedIndex);
// The first event (in list order) under image x, or nullptr.
const TDeviceEvent* EventAt(const TChartGeometry& g, const std::vector<std::unique_ptr<TDeviceEvent>>& events, int x);
// The first cursor (in list order) under image x, or nullptr.
TTimeCursor* CursorAt(const TChartGeometry& g, const std::vector<std::unique_ptr<TTimeCursor>>& cursors, int x);

// A run of samples the chart marks, First .. Last inclusive (a search's match).
struct TSampleSpan {
    std::int64_t First = 0;
    std::int64_t Last = 0;
    friend bool operator==(const TSampleSpan&, const TSampleSpan&) = default;
};
// The image columns [first, second) of the data area a span covers: from its
// first sample's column to the column of the sample after its last, at least
// one column wide; nothing when it lies outside the view.
std::optional<std::pair<int, int>> SpanColumns(const TChartGeometry& g, const TSampleSpan& span);
// The columns of the data area that hold any of the spans (sorted, apart), as
// runs [first, second) left to right; only the spans in view are looked at.
std::vector<std::pair<int, int>> SpanStrip(const TChartGeometry& g, const std::vector<TSampleSpan>& spans);

// A cursor as drawn: its line, and for every cursor but the first the
// dimension line to the previous one with the time between them.
struct TCursorMark {
    TColor Color = 0;
    std::int32_t Index = 0;  // the sample, limited to the record
    int X = 0;
    bool LineVisible = false;
    bool HasDimension = false;
    int DimensionLeft = 0;   // xp: the previous cursor, at least STW
    int DimensionRight = 0;  // x limited to STW .. W
    double Seconds = 0.0;    // sample time difference
};
// Limits every cursor's index to the record (written back, as drawing does).
std::vector<TCursorMark> PlaceCursors(const TChartGeometry& g, std::vector<std::unique_ptr<TTimeCursor>>& cursors,
                                      const TTimeSampleList& samples);
void SortCursors(std::vector<std::unique_ptr<TTimeCursor>>& cursors);

// Where the current time stands within the page as the view scrolls: from the
// first sample to the middle over the first half page, then the middle, then
// to the right edge over the last half page.
double CurrentTimeOffset(double x, double m, double size, double range);
// chartWidth is the width of the whole chart window (not only its image).
std::int32_t ComputeCurrentTimeIndex(const TChartGeometry& g, int chartWidth);
// The first visible sample that puts the current time on index (as near as
// scrolling allows).
std::int32_t FirstForCurrentTime(const TChartGeometry& g, int chartWidth, std::int32_t index, std::int32_t maxFirst);

// The horizontal scroll bar, counted in samples. The position never exceeds
// Max - Page.
struct THorizScroll {
    int Max = 1;
    int Page = 0;
    int SmallChange = 1;
    int LargeChange = 10;
    int Position = 0;
    // The view showed the end of the record when it was last placed: with
    // auto move it stays at the end whatever the page becomes (a resize, a
    // dock moved, a zoom), so that a live chart keeps showing the newest data.
    bool AtEnd = true;
};
// The bar placed at position by the user or the code (limited), with AtEnd
// as that position gives it.
THorizScroll ScrolledTo(const THorizScroll& scroll, int position);
THorizScroll UpdateHorizScroll(const THorizScroll& old, int count, int imageWidth, int signalTextWidth, float zoom,
                               bool autoMove);
// The vertical scroll bar, counted in pixels.
struct TVertScroll {
    int Max = 0;
    int Page = 0;
    int Position = 0;
};
TVertScroll UpdateVertScroll(const TVertScroll& old, bool hasRecord, int allSignalHeight, int imageHeight);
int LimitPosition(int position, int max, int page);

float ZoomedIn(float zoom);
float ZoomedOut(float zoom);
bool CanZoomIn(float zoom);
bool CanZoomOut(float zoom);
// The first visible sample after a wheel zoom that keeps the sample under
// image x in place. A data area of no width keeps the first sample.
int WheelFirst(int x, int imageWidth, int signalTextWidth, int page, int first, int newPage);
// The name column's width while its edge is dragged.
int DraggedSignalTextWidth(int startWidth, int dx, int imageWidth);

}  // namespace zentaro
