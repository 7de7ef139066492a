#pragma once

// Getting around the chart and placing cursors, as arithmetic on the view:
// fitting a range of samples, the keys that move the view, and where a new
// cursor goes. Plain C++, tested without a window.

#include "ui/chart/chart_geometry.h"

#include <cstdint>
#include <optional>

namespace zentaro {

// A view: its zoom and first visible sample.
struct TViewRange {
    float Zoom = 1.0f;
    std::int64_t First = 0;
};

// The view that shows samples first .. last - 1 across a data area of
// dataWidth pixels: the largest zoom that fits them all, at most the largest
// zoom step and at least the smallest. An empty range counts as one sample.
TViewRange FitRange(std::int64_t first, std::int64_t last, int dataWidth);
// The whole record.
TViewRange FitRecord(int count, int dataWidth);
// The cursors' samples with a twentieth of their span free at either side
// (a sample at least), so that no cursor stands on the edge.
TViewRange FitCursors(std::int32_t lowest, std::int32_t highest, int dataWidth);
// A box dragged from image x0 to x1 (either order): the samples of its
// columns. Nothing for a box narrower than MinZoomBoxWidth or wholly within
// the name column.
inline constexpr int MinZoomBoxWidth = 4;
std::optional<TViewRange> FitBox(const TChartGeometry& g, int x0, int x1);

// The keys that move the view along the record.
enum class TViewKey { Home, End, Left, Right, PageUp, PageDown };
// The first visible sample after a key: Home the start, End the end, the
// arrows a tenth of the page, PgUp and PgDn a page less a tenth (at least a
// sample each); limited to 0 .. max - page.
int KeyedFirst(TViewKey key, int first, int page, int max);

// A new cursor's line stays this many pixels from the current-time line,
// which is drawn over x - 2 .. x + 1.
inline constexpr int CursorClearance = 6;
// The sample a new cursor goes to: under the pointer when it is over the data
// area of the image, else the middle of the view; within the record; and
// never where the current-time line (when drawn) would hide it: then a few
// pixels to the right, or to the left where the record ends.
std::int32_t NewCursorIndex(const TChartGeometry& g, std::optional<int> pointerX,
                            std::optional<std::int32_t> currentTime);

}  // namespace zentaro
