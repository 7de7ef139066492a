#pragma once

// What the graphic model shows where and in which state, without any drawing:
// the shaft picture of one card state (stations, cabin, doors, travel arrow,
// call buttons), the lamps and their states, the texts and colours of the
// labels, and where the window's blocks go at a given width. Plain C++, so
// that it is tested without a display.

#include "core/card/card_state.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zentaro {

// Opaque colours as 0xAARRGGBB, the pixel format of the shaft image.
using TModelColor = std::uint32_t;
inline constexpr TModelColor ShaftBackgroundColor = 0xFFFFFFFF;
inline constexpr TModelColor ShaftLineColor = 0xFF000000;        // frame, outlines, door line, arrow
inline constexpr TModelColor CabinColor = 0xFF8F8FFF;            // also an active call button
inline constexpr TModelColor InactiveCallColor = 0xFFDFDFDF;     // also an unlit cabin interior
inline constexpr TModelColor LitCabinColor = 0xFFFFFF00;
inline constexpr TModelColor LampOnColor = 0xFF008000;
inline constexpr TModelColor LampOffColor = 0xFFFFFFFF;

// The height of a station row and the pitch of the shaft's columns.
inline constexpr int ShaftCellSize = 16;
inline constexpr int ShaftStationCount = FloorCount;
inline constexpr int ShaftImageWidth = 90;
inline constexpr int ShaftImageHeight = 395;
// The narrowest image that still holds the landing calls, a pixel of space
// and the frame.
inline constexpr int ShaftMinImageWidth = 85;

struct TModelPoint {
    int X = 0;
    int Y = 0;
    bool operator==(const TModelPoint&) const = default;
};

// Right and bottom exclusive; an outline runs along the inner edge pixels.
struct TModelRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const TModelRect&) const = default;
};

// A call button: filled in CabinColor when Active (else InactiveCallColor)
// and outlined in black through its points.
struct TCallButton {
    std::vector<TModelPoint> Points;
    bool Active = false;
};

struct TShaftStation {
    int Number = 0;
    int Top = 0;            // the row's top edge; station 0 is the bottom row
    TModelPoint NumberAt;   // top-left corner of the station number
    TCallButton CabinCall;  // octagon
    TCallButton CallUp;     // triangle pointing up
    TCallButton CallDown;   // triangle pointing down
};

// A line from From towards To; the To pixel itself is not drawn.
struct TModelLine {
    TModelPoint From;
    TModelPoint To;
};

// The seven card-state values the shaft picture depends on.
struct TShaftInputs {
    int Floor = 0;
    int NextFloor = 0;
    bool OpenDoor = false;
    bool Light = false;
    std::uint32_t CabinChoices = 0;
    std::uint32_t ExternalChoicesUpward = 0;
    std::uint32_t ExternalChoicesDownward = 0;

    static TShaftInputs Of(const TCardState& state);
    bool operator==(const TShaftInputs&) const = default;
};

// Everything the shaft image shows, in drawing order: frame, then per station
// its number, the cabin with its doors and the call buttons, and the travel
// arrow last.
struct TShaftPicture {
    int Width = 0;
    int Height = 0;
    TModelRect Frame;
    std::vector<TShaftStation> Stations;  // empty: no sample to show
    std::optional<TModelRect> Cabin;      // filled in CabinColor, outlined
    std::optional<TModelRect> Doorway;    // open doors: filled in DoorwayColor, outlined
    TModelColor DoorwayColor = InactiveCallColor;
    std::optional<TModelLine> ClosedDoor;
    // Polyline from 2 pixels off the cabin to the tip at the target cell's
    // centre and its two barbs, each segment drawn without its end pixel
    // (the next segment starts there); empty without travel.
    std::vector<TModelPoint> Arrow;
};

// The row top of a station (may lie outside the image for 24 and above).
int ShaftStationTop(int station);
// The picture of inputs in an image of width x height. Stations of 24 and
// above have no row: no cabin is drawn and the arrow leaves the image.
TShaftPicture ShaftPicture(int width, int height, const TShaftInputs& inputs);
// The shaft without a sample: the white image with its frame.
TShaftPicture EmptyShaftPicture(int width, int height);

// One lamp: its caption and the card-state flag it shows.
struct TLampDef {
    const char* Caption;
    bool (*Field)(const TCardState&);
};
struct TLampGroupDef {
    const char* Caption;
    std::span<const TLampDef> Lamps;
};
inline constexpr int LampGroupCount = 4;
inline constexpr int LampCount = 23;
// The lamp groups in window order: inputs, relay outputs, sensors, safety
// circuits.
const std::array<TLampGroupDef, LampGroupCount>& LampGroups();
// Every lamp's state, numbered through the groups in order.
std::array<bool, LampCount> LampStates(const TCardState& state);

// A label's text and opaque background colour.
struct TModelLabel {
    std::string Text;
    TModelColor Background = 0xFFFFFFFF;
    bool operator==(const TModelLabel&) const = default;
};

inline constexpr std::string_view UnknownStationText = "?";
inline constexpr std::string_view TimeCaption = "Čas:";
inline constexpr std::string_view StationGroupCaption = "Patro";
inline constexpr std::string_view TargetGroupCaption = "Cíl";

// The station and target numbers, "?" when the card does not know them.
std::string StationText(const TCardState& state);
std::string TargetText(const TCardState& state);
// The first load that applies: overload, full load, basic load; white and
// empty when none does.
TModelLabel CabinLoadLabel(const TCardState& state);
// The first mode that applies: fire ride, hot motor, revision ride, out of
// service; "Připraveno" otherwise.
TModelLabel ControlModeLabel(const TCardState& state);
// Both labels without a sample to show.
TModelLabel EmptyModelLabel();
// "Čas: " and the sample's date and time; "Čas:" alone without a sample.
std::string TimeLabelText(std::string_view dateTime);

// Placing the window's blocks at a given width: the time on top, the shaft
// column (shaft, load and mode) on the left, and the panels (lamp groups and
// the two station boxes) beside the shaft while they fit there, else below
// it, spread over as many columns as the width allows.
enum class TBlockKind {
    Header,      // the whole width, on top
    Shaft,       // the left column; MinWidth..MaxWidth
    Panel,       // a column's whole width; MinWidth: the narrowest it is comfortable at
    SmallPanel,  // MaxWidth at most; consecutive ones share a row while they fit
};
struct TFormBlock {
    TBlockKind Kind = TBlockKind::Panel;
    int MinWidth = 0;
    int MaxWidth = 0;
    std::function<int(int width)> HeightForWidth;
};
inline constexpr int FormMargin = 4;
inline constexpr int FormSpacing = 6;
// Panels spread over more columns once each would be at least this wide.
inline constexpr int PanelColumnWidth = 160;

struct TFormArrangement {
    std::vector<TModelRect> Places;  // one per block, in block order
    int Width = 0;                   // the width the blocks need (at least the given one)
    int Height = 0;
    int Columns = 0;                 // panel columns
    bool PanelsBesideShaft = false;
};
TFormArrangement ArrangeForm(int width, const std::vector<TFormBlock>& blocks);

}  // namespace zentaro
