/*
 * Turns a record's samples, cursors and signal catalogue into text. BuildCursorTable clamps each
 * cursor to the sample range, formats its time and its distance from the cursor before, then reads
 * every enabled signal's value at those samples. PointerReadout maps an image point to a sample
 * and, above the axis band, to a signal row.
 */
#include "ui/chart/cursor_table.h"

#include "core/card/signal_access.h"
#include "core/format/ole_date.h"
#include "ui/chart/time_axis.h"

#include <algorithm>

namespace zentaro {

TCursorTable BuildCursorTable(const TCardOneStateList& catalogue, const TTimeSampleList& samples,
                              const std::vector<std::unique_ptr<TTimeCursor>>& cursors,
                              const std::string& decimalPoint)
{
    TCursorTable table;
    const int count = samples.Count();
    std::vector<int> indexes;
    // With no samples the index list stays empty, so no columns are made and every row gets an
    // empty value list.
    if (count > 0)
        for (const auto& cursor : cursors)
            indexes.push_back(std::clamp(cursor->TimeIndex, 0, count - 1));
    for (std::size_t k = 0; k < indexes.size(); ++k) {
        const TDateTime time = samples[indexes[k]].Time;
        table.Captions.push_back("Kurzor " + std::to_string(k + 1));
        table.Times.push_back(DateTimeText(DateTimeToMilliseconds(time), decimalPoint));
        // Distances use the clamped indexes, so two cursors past the end both read the last sample
        // and show a zero distance; times are in days, hence the product with SecsPerDay.
        table.Distances.push_back(
            k == 0 ? std::string()
                   : DurationText((time - samples[indexes[k - 1]].Time) * SecsPerDay, decimalPoint));
    }
    for (const auto& entry : catalogue) {
        if (!entry->Enable)
            continue;
        TCursorTableRow row;
        row.Signal = entry.get();
        const TSignalAccess access = TSignalAccess::Of(entry->StateGroup, entry->StateIndex);
        for (const int index : indexes)
            row.Values.push_back(access.Read(*samples[index].CardState()));
        table.Rows.push_back(std::move(row));
    }
    return table;
}

std::string PointerReadout(const TChartGeometry& g, const TCardOneStateList* catalogue,
                           const TTimeSampleList& samples, int x, int y, const std::string& decimalPoint)
{
    if (x < g.SignalTextWidth || x >= g.Width)
        return {};
    // An index before the record or past its end, as when the view reaches beyond the samples,
    // gives an empty readout.
    const std::int64_t index = g.SampleAt(x);
    if (index < 0 || index >= samples.Count())
        return {};
    const TTimeSample& sample = samples[static_cast<int>(index)];
    std::string text = DateTimeText(DateTimeToMilliseconds(sample.Time), decimalPoint);
    // The axis band shows no row.
    if (catalogue != nullptr && y < g.Height - AxisBandHeight)
        if (const TCardOneState* signal = SignalAtY(*catalogue, g.Top, y))
            text += "  " + signal->Caption + ": " +
                    std::to_string(TSignalAccess::Of(signal->StateGroup, signal->StateIndex).Read(*sample.CardState()));
    return text;
}

}  // namespace zentaro
