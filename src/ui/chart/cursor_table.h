#pragma once

// What the chart tells of the record at its cursors and under the pointer:
// the cursor table (every shown signal's value at each cursor) and the
// readout of the time and value under the pointer. Plain C++.

#include "core/card/signal_catalogue.h"
#include "core/record/time_cursor.h"
#include "core/record/time_sample.h"
#include "ui/chart/chart_geometry.h"

#include <memory>
#include <string>
#include <vector>

namespace zentaro {

struct TCursorTableRow {
    const TCardOneState* Signal = nullptr;
    std::vector<int> Values;  // one per cursor
};
// One column per cursor, in the cursors' order (sorted by time).
struct TCursorTable {
    std::vector<std::string> Captions;   // "Kurzor 1", ...
    std::vector<std::string> Times;      // date and time to the millisecond
    std::vector<std::string> Distances;  // from the cursor before; empty for the first
    std::vector<TCursorTableRow> Rows;   // every enabled signal, in catalogue order
};
// Cursors beyond the record read its last sample, as they are drawn; with no
// samples the table has no columns.
TCursorTable BuildCursorTable(const TCardOneStateList& catalogue, const TTimeSampleList& samples,
                              const std::vector<std::unique_ptr<TTimeCursor>>& cursors,
                              const std::string& decimalPoint);

// "13.12.2026 10:15:30,250  Brzda: 1": the sample under image x, and the
// value of the row under image y when there is one; empty over the name
// column and where the view has no sample.
std::string PointerReadout(const TChartGeometry& g, const TCardOneStateList* catalogue,
                           const TTimeSampleList& samples, int x, int y, const std::string& decimalPoint);

}  // namespace zentaro
