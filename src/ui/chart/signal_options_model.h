#pragma once

#include "core/card/signal_catalogue.h"

#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zentaro {

// What the signal options window shows and changes, apart from its widgets:
// the cell texts, the row order, the combined state of a selection and edits
// applied to a selection. Rows are catalogue positions, never pointers, so a
// caller that re-reads the catalogue for each call cannot hold a dangling one.
// Thread: the main thread.

enum class TSignalOptionsColumn : int { EnableColor, Index, Caption, Pin, StateCount, DrawStyle, Direction };

struct TSignalOptionsColumnInfo {
    const char* Caption;
    int Width;  // pixels; 0 leaves the view's default
};

// The table's columns in TSignalOptionsColumn order.
inline constexpr TSignalOptionsColumnInfo SignalOptionsColumns[] = {
    {"Povolení/Barva", 0}, {"Index", 30}, {"Název", 250}, {"Kontakt", 0},
    {"Počet stavů", 0},    {"Zobrazení", 60}, {"Směr", 0},
};
inline constexpr int SignalOptionsColumnCount = static_cast<int>(std::size(SignalOptionsColumns));

// Text of one cell; the enable/colour column has none (its check box and
// swatch say it).
std::string SignalOptionsText(const TCardOneState& entry, TSignalOptionsColumn column);

// Text order of the user's locale: negative, 0 or positive. The caller
// supplies it because collation belongs to the toolkit.
using TTextCompare = std::function<int(const std::string&, const std::string&)>;

// Ascending order of two entries by a column's key: Enable (off first),
// Index, Caption, PinName, StateCount, then the ordinals of DrawStyle and
// Direction. Negative, 0 or positive.
int CompareSignalOptions(const TCardOneState& a, const TCardOneState& b, TSignalOptionsColumn column,
                         const TTextCompare& compareText);

// All positions of list in display order. Descending negates the comparison;
// entries that compare equal stay in catalogue order either way, so sorting
// by a column of few values gives the same rows every time.
std::vector<std::size_t> SortedSignalPositions(const TCardOneStateList& list, TSignalOptionsColumn column,
                                               bool descending, const TTextCompare& compareText);

// Enable flags of a selection taken together. An empty selection is None.
enum class TCombinedEnable { None, Some, All };
TCombinedEnable CombinedEnable(const TCardOneStateList& list, std::span<const std::size_t> positions);

// One change the user makes to every selected entry; unset fields stay.
struct TSignalEdit {
    std::optional<bool> Enable = std::nullopt;
    std::optional<TColor> Color = std::nullopt;
    std::optional<TSignalDrawStyle> DrawStyle = std::nullopt;
};
// Positions past the end (a catalogue that shrank meanwhile) are skipped.
void ApplySignalEdit(TCardOneStateList& list, std::span<const std::size_t> positions, const TSignalEdit& edit);

// The colours the colour picker offers by name: the sixteen standard colours,
// then the four extended ones.
struct TNamedColor {
    TColor Color;
    const char* Name;
};
inline constexpr TNamedColor SignalOptionsNamedColors[] = {
    {0x000000, "Černá"},      {0x000080, "Kaštanová"},       {0x008000, "Zelená"},
    {0x008080, "Olivová"},    {0x800000, "Námořnická modř"}, {0x800080, "Purpurová"},
    {0x808000, "Modrozelená"}, {0x808080, "Šedá"},           {0xC0C0C0, "Stříbrná"},
    {0x0000FF, "Červená"},    {0x00FF00, "Limetková"},       {0x00FFFF, "Žlutá"},
    {0xFF0000, "Modrá"},      {0xFF00FF, "Fuchsiová"},       {0xFFFF00, "Azurová"},
    {0xFFFFFF, "Bílá"},       {0xC0DCC0, "Mentolová"},       {0xF0CAA6, "Nebeská modř"},
    {0xF0FBFF, "Krémová"},    {0xA4A0A0, "Středně šedá"},
};
// The entry of the colour picker that opens the colour dialog.
inline constexpr const char* CustomColorCaption = "Vlastní...";

// Name of a colour in the picker: its standard name, "Systémová barva n" for
// system colour n, otherwise "#RRGGBB".
std::string SignalColorName(TColor color);

}  // namespace zentaro
