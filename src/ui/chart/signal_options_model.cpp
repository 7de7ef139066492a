/*
 * Supplies the per-column logic behind the signal options table: the cell text, the comparison
 * used for sorting, a stable display order of catalogue positions, the combined enable state of a
 * selection, a multi-field edit, and the name shown for a colour. Each function takes the
 * catalogue list and catalogue positions explicitly and holds no state.
 */
#include "ui/chart/signal_options_model.h"

#include "core/base/compare_values.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace zentaro {

std::string SignalOptionsText(const TCardOneState& entry, TSignalOptionsColumn column)
{
    switch (column) {
    case TSignalOptionsColumn::EnableColor:
        return {};
    case TSignalOptionsColumn::Index:
        return std::to_string(entry.Index);
    case TSignalOptionsColumn::Caption:
        return entry.Caption;
    case TSignalOptionsColumn::Pin:
        return entry.PinName;
    case TSignalOptionsColumn::StateCount:
        return std::to_string(entry.StateCount);
    case TSignalOptionsColumn::DrawStyle:
        // A draw style or direction outside its name table gives empty text rather than an
        // out-of-range read.
        return entry.DrawStyle < std::size(SignalDrawStyleNames) ? SignalDrawStyleNames[entry.DrawStyle] : "";
    case TSignalOptionsColumn::Direction:
        return entry.Direction < std::size(StateDirectionNames) ? StateDirectionNames[entry.Direction] : "";
    }
    return {};
}

int CompareSignalOptions(const TCardOneState& a, const TCardOneState& b, TSignalOptionsColumn column,
                         const TTextCompare& compareText)
{
    switch (column) {
    case TSignalOptionsColumn::EnableColor:
        return CompareValues(a.Enable, b.Enable);
    case TSignalOptionsColumn::Index:
        return CompareValues(a.Index, b.Index);
    case TSignalOptionsColumn::Caption:
        // Text columns use the caller's comparer; the other columns compare raw values.
        return compareText(a.Caption, b.Caption);
    case TSignalOptionsColumn::Pin:
        return compareText(a.PinName, b.PinName);
    case TSignalOptionsColumn::StateCount:
        return CompareValues(a.StateCount, b.StateCount);
    case TSignalOptionsColumn::DrawStyle:
        return CompareValues(a.DrawStyle, b.DrawStyle);
    case TSignalOptionsColumn::Direction:
        return CompareValues(a.Direction, b.Direction);
    }
    return 0;
}

std::vector<std::size_t> SortedSignalPositions(const TCardOneStateList& list, TSignalOptionsColumn column,
                                               bool descending, const TTextCompare& compareText)
{
    std::vector<std::size_t> positions(list.Count());
    std::iota(positions.begin(), positions.end(), std::size_t{0});
    // The stable sort keeps equal entries in catalogue order in both directions. For example,
    // equal captions at positions 1 and 3 stay in the order 1, 3 even when sorting descending.
    std::stable_sort(positions.begin(), positions.end(), [&](std::size_t a, std::size_t b) {
        const int order = CompareSignalOptions(list[a], list[b], column, compareText);
        return descending ? order > 0 : order < 0;
    });
    return positions;
}

TCombinedEnable CombinedEnable(const TCardOneStateList& list, std::span<const std::size_t> positions)
{
    std::size_t enabled = 0;
    std::size_t counted = 0;
    for (const std::size_t p : positions) {
        // Positions past the end are skipped and not counted. An empty or entirely out-of-range
        // selection gives None, and 2 enabled out of 3 counted gives Some.
        if (p >= list.Count())
            continue;
        ++counted;
        if (list[p].Enable)
            ++enabled;
    }
    if (enabled == 0)
        return TCombinedEnable::None;
    return enabled == counted ? TCombinedEnable::All : TCombinedEnable::Some;
}

void ApplySignalEdit(TCardOneStateList& list, std::span<const std::size_t> positions, const TSignalEdit& edit)
{
    for (const std::size_t p : positions) {
        if (p >= list.Count())
            continue;
        TCardOneState& entry = list[p];
        // Only the fields the edit sets are written, so one edit can change Enable, Color or
        // DrawStyle alone.
        if (edit.Enable)
            entry.Enable = *edit.Enable;
        if (edit.Color)
            entry.Color = *edit.Color;
        if (edit.DrawStyle)
            entry.DrawStyle = *edit.DrawStyle;
    }
}

std::string SignalColorName(TColor color)
{
    for (const TNamedColor& named : SignalOptionsNamedColors)
        if (named.Color == color)
            return named.Name;
    // A top byte of 0xFF marks a system colour whose number is the low byte.
    if ((color >> 24) == 0xFF)
        return "Systémová barva " + std::to_string(color & 0xFF);
    char text[8];
    // The channels are printed red first, taken from the low byte; 0x563412 becomes "#123456", and
    // seven characters plus the terminator fill the 8-byte buffer.
    std::snprintf(text, sizeof text, "#%02X%02X%02X", color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
    return text;
}

}  // namespace zentaro
