/*
 * Computes, without drawing, what the graphic model shows: the shaft picture built from seven
 * card-state values, the lamp states read through the group tables, the station, target, load,
 * mode and time texts, and where the window's blocks go at a width. ShaftPicture lays out station
 * rows through ShaftStationTop. It adds the cabin and doors only for a floor that has a row.
 * LampStates walks the same kLampGroups that LampGroups hands out, so lamp numbering follows group
 * order. ArrangeForm places headers, then shaft blocks, then panels, because each pass starts
 * where the previous one ended.
 */
#include "ui/model/model_layout.h"

#include <algorithm>

namespace zentaro {

namespace {

// The shaft's columns, left to right: the station number, the cabin with its
// doors, the cabin call, the landing calls up and down.
constexpr int kNumberLeft = 5;
constexpr int kCabinLeft = 18;
constexpr int kCabinRight = 35;
constexpr int kDoorwayLeft = 22;
constexpr int kDoorwayRight = 31;
constexpr int kDoorX = 26;
constexpr int kCabinCallLeft = 35;
constexpr int kCabinCallRight = 50;
// Rows are laid out from the top with the highest station first.
constexpr int kTopRowTop = 3;

// True when bit station of set is on. Stations outside 0..31 give false instead of shifting a
// 32-bit value by 32 or more. For example, set 0b100 with station 2 gives true.
bool Bit(std::uint32_t set, int station)
{
    return station >= 0 && station < 32 && ((set >> station) & 1u) != 0;
}

// An octagon in the cabin-call column of the row starting at top, with its corners cut 4 pixels in
// and its edges 1 pixel inside the cell. With top 3 the cell spans rows 3..18, so the top edge
// runs at y 4 from x 40 to x 45.
TCallButton CabinCallButton(int top, bool active)
{
    const int l = kCabinCallLeft;
    const int r = kCabinCallRight;
    const int t = top;
    const int b = top + ShaftCellSize - 1;
    return {{{l + 5, t + 1},
             {r - 5, t + 1},
             {r - 1, t + 5},
             {r - 1, b - 5},
             {r - 5, b - 1},
             {l + 5, b - 1},
             {l + 1, b - 5},
             {l + 1, t + 5}},
            active};
}

// One polyline: a shaft from 2 pixels past the cabin on the side facing the target to the tip at
// the target cell's centre, then out to one barb, back to the tip and out to the other. Going down
// (floor 5 to 2), it starts 2 pixels below floor 5's row and the barbs sit above the tip. Going
// up, they sit below it. The same floor gives no arrow.
std::vector<TModelPoint> ArrowPoints(int floor, int nextFloor)
{
    const int tf = ShaftStationTop(floor);
    const int tn = ShaftStationTop(nextFloor);
    const TModelPoint tip{kDoorX, tn + ShaftCellSize / 2};
    if (nextFloor < floor)
        return {{kDoorX, tf + ShaftCellSize + 2}, tip, {kDoorX + 4, tn + 4}, tip, {kDoorX - 5, tn + 3}};
    if (nextFloor > floor)
        return {{kDoorX, tf - 2}, tip, {kDoorX + 4, tn + 12}, tip, {kDoorX - 5, tn + 13}};
    return {};
}

// Each lamp pairs a caption with a captureless lambda, which converts to the plain function
// pointer TLampDef holds, so the tables stay constexpr.
constexpr TLampDef kInputLamps[] = {
    {"Zatížená kabina", [](const TCardState& s) { return s.CabinSignalization.CabinBasicLoad; }},
    {"Plně zatížená kabina", [](const TCardState& s) { return s.CabinSignalization.CabinFullLoad; }},
    {"Přetížená kabina", [](const TCardState& s) { return s.CabinSignalization.CabinOverLoad; }},
    {"Požární jízda", [](const TCardState& s) { return s.VariousStates.FireRideInput; }},
    {"Revizní jízda", [](const TCardState& s) { return s.CabinSignalization.RevisionRide; }},
    {"Otevři dveře", [](const TCardState& s) { return s.CabinSignalization.OpenDoor; }},
    {"Zavři dveře", [](const TCardState& s) { return s.CabinSignalization.CloseDoor; }},
    {"Termistor", [](const TCardState& s) { return s.VariousStates.Thermistor; }},
};
constexpr TLampDef kRelayLamps[] = {
    {"Nahoru", [](const TCardState& s) { return s.ReleOutputs.Upward; }},
    {"Dolů", [](const TCardState& s) { return s.ReleOutputs.Downward; }},
    {"Rychle", [](const TCardState& s) { return s.ReleOutputs.Fast; }},
    {"Pomalu", [](const TCardState& s) { return s.ReleOutputs.Slow; }},
    {"Otevřit dvěře", [](const TCardState& s) { return s.ReleOutputs.OpenDoor; }},
    {"Zavřít dveře", [](const TCardState& s) { return s.ReleOutputs.CloseDoor; }},
    {"Světlo", [](const TCardState& s) { return s.ReleOutputs.Light; }},
    {"Gong", [](const TCardState& s) { return s.ReleOutputs.Gong; }},
};
constexpr TLampDef kSensorLamps[] = {
    {"Snímač nahoru", [](const TCardState& s) { return s.VariousStates.PositionSensorUpward; }},
    {"Snímač dolů", [](const TCardState& s) { return s.VariousStates.PositionSensorDownward; }},
    {"Srovnávací snímač nahoře", [](const TCardState& s) { return s.VariousStates.ComparativeSensorUp; }},
    {"Srovnávací snímač dole", [](const TCardState& s) { return s.VariousStates.ComparativeSensorDown; }},
};
constexpr TLampDef kSafetyLamps[] = {
    {"Bezpečnostní obvod", [](const TCardState& s) { return s.SafetyCircuit.Main; }},
    {"Šachetní uzávěry", [](const TCardState& s) { return s.SafetyCircuit.SchaftSeals; }},
    {"Dveřní uzávěry", [](const TCardState& s) { return s.SafetyCircuit.DoorSeals; }},
};

// LampStates numbers lamps by walking this array, so reordering groups or lamps here renumbers
// every lamp state.
constexpr std::array<TLampGroupDef, LampGroupCount> kLampGroups{{
    {"Vstupní signály", kInputLamps},
    {"Reléové výstupy", kRelayLamps},
    {"Snímače", kSensorLamps},
    {"Bezpečnostní obvody", kSafetyLamps},
}};

// The four tables must add up to LampCount exactly, so LampStates neither writes past its array
// nor leaves entries unset.
static_assert(std::size(kInputLamps) + std::size(kRelayLamps) + std::size(kSensorLamps) +
                      std::size(kSafetyLamps) ==
                  LampCount,
              "LampCount counts every lamp of the groups");

// One candidate label with the test that selects it. Rows are checked in order, so an earlier row
// outranks later ones.
struct TLabelRow {
    bool (*Applies)(const TCardState&);
    TModelLabel Label;
};

// Returns the label of the first row whose test holds, else otherwise. An empty span gives
// otherwise.
TModelLabel FirstApplying(std::span<const TLabelRow> rows, const TCardState& state, TModelLabel otherwise)
{
    for (const TLabelRow& row : rows)
        if (row.Applies(state))
            return row.Label;
    return otherwise;
}

}  // namespace

// Brace initialisation is positional, so these values must follow the member order of
// TShaftInputs: floor, next floor, open-door relay, light relay, then the three choice bit sets.
TShaftInputs TShaftInputs::Of(const TCardState& state)
{
    return {state.Position.Floor,       state.Position.NextFloor,    state.ReleOutputs.OpenDoor,
            state.ReleOutputs.Light,    state.CabinChoices,          state.ExternalChoicesUpward,
            state.ExternalChoicesDownward};
}

// Rows run from the top, highest station first: station ShaftStationCount-1 has top 3, and each
// lower station sits 16 pixels further down. Stations at or above ShaftStationCount get tops above
// 3, possibly negative.
int ShaftStationTop(int station) { return (ShaftStationCount - 1 - station) * ShaftCellSize + kTopRowTop; }

// Only the size and the frame are set. Stations stays empty, which PaintShaft takes as no sample
// and stops after the frame.
TShaftPicture EmptyShaftPicture(int width, int height)
{
    TShaftPicture picture;
    picture.Width = width;
    picture.Height = height;
    picture.Frame = {0, 0, width - 1, height - 1};
    return picture;
}

// Rows for all stations are built even when the floor has no row, so the call buttons always show.
TShaftPicture ShaftPicture(int width, int height, const TShaftInputs& inputs)
{
    TShaftPicture picture = EmptyShaftPicture(width, height);
    picture.Stations.reserve(ShaftStationCount);
    for (int i = 0; i < ShaftStationCount; ++i) {
        const int t = ShaftStationTop(i);
        TShaftStation station;
        station.Number = i;
        station.Top = t;
        station.NumberAt = {kNumberLeft, t + 2};
        // Each button's Active flag is the station's bit in the matching choice set.
        station.CabinCall = CabinCallButton(t, Bit(inputs.CabinChoices, i));
        // Both landing calls are triangles: up has its apex at the top of the row, down has its
        // apex at the bottom.
        station.CallUp = {{{52, t + 14}, {65, t + 14}, {58, t + 1}}, Bit(inputs.ExternalChoicesUpward, i)};
        station.CallDown = {{{68, t + 1}, {81, t + 1}, {74, t + 14}}, Bit(inputs.ExternalChoicesDownward, i)};
        picture.Stations.push_back(std::move(station));
    }
    // A floor outside 0..ShaftStationCount-1 leaves Cabin, Doorway and ClosedDoor empty.
    if (inputs.Floor >= 0 && inputs.Floor < ShaftStationCount) {
        const int t = ShaftStationTop(inputs.Floor);
        picture.Cabin = TModelRect{kCabinLeft, t, kCabinRight, t + ShaftCellSize};
        // An open door shows the doorway, lit or unlit by the light relay. A closed one shows a
        // single vertical line at kDoorX whose To pixel is not drawn.
        if (inputs.OpenDoor) {
            picture.Doorway = TModelRect{kDoorwayLeft, t, kDoorwayRight, t + ShaftCellSize};
            picture.DoorwayColor = inputs.Light ? LitCabinColor : InactiveCallColor;
        } else {
            picture.ClosedDoor = TModelLine{{kDoorX, t}, {kDoorX, t + ShaftCellSize}};
        }
    }
    // The arrow is built even when either floor has no row, so it may run out of the image.
    picture.Arrow = ArrowPoints(inputs.Floor, inputs.NextFloor);
    return picture;
}

const std::array<TLampGroupDef, LampGroupCount>& LampGroups() { return kLampGroups; }

// n runs through the groups in kLampGroups order; the static_assert keeps it within LampCount.
std::array<bool, LampCount> LampStates(const TCardState& state)
{
    std::array<bool, LampCount> states{};
    std::size_t n = 0;
    for (const TLampGroupDef& group : kLampGroups)
        for (const TLampDef& lamp : group.Lamps)
            states[n++] = lamp.Field(state);
    return states;
}

std::string StationText(const TCardState& state)
{
    return state.Position.UnknownFloor ? std::string(UnknownStationText) : std::to_string(state.Position.Floor);
}

std::string TargetText(const TCardState& state)
{
    return state.Position.UnknownNextFloor ? std::string(UnknownStationText)
                                           : std::to_string(state.Position.NextFloor);
}

TModelLabel CabinLoadLabel(const TCardState& state)
{
    // Overload is tested before full and basic load, so when several flags are set the heaviest
    // load wins.
    static const TLabelRow rows[] = {
        {[](const TCardState& s) { return s.CabinSignalization.CabinOverLoad; }, {"Přetíženo", 0xFFFF0000}},
        {[](const TCardState& s) { return s.CabinSignalization.CabinFullLoad; }, {"Plně zatíženo", 0xFFFFCC33}},
        {[](const TCardState& s) { return s.CabinSignalization.CabinBasicLoad; }, {"Zatíženo", 0xFF00FF00}},
    };
    return FirstApplying(rows, state, EmptyModelLabel());
}

TModelLabel ControlModeLabel(const TCardState& state)
{
    // The row order sets precedence: fire ride outranks an overheated motor, which outranks
    // revision ride, which outranks out of service.
    static const TLabelRow rows[] = {
        {[](const TCardState& s) { return s.VariousStates.FireRideInput; }, {"Požární jízda", 0xFF99CCFF}},
        {[](const TCardState& s) { return s.VariousStates.Thermistor; }, {"Přehřátý motor", 0xFFFFCC33}},
        {[](const TCardState& s) { return s.CabinSignalization.RevisionRide; }, {"Revizní jízda", 0xFF99CCFF}},
        {[](const TCardState& s) { return s.OperationSignalisation.OutOfService; }, {"Mimo provoz", 0xFFFF0000}},
    };
    return FirstApplying(rows, state, {"Připraveno", 0xFFFFFFFF});
}

TModelLabel EmptyModelLabel() { return {"", 0xFFFFFFFF}; }

std::string TimeLabelText(std::string_view dateTime)
{
    std::string text(TimeCaption);
    // An empty dateTime gives the caption alone, with no trailing space.
    if (!dateTime.empty()) {
        text += ' ';
        text += dateTime;
    }
    return text;
}

// The first pass places headers stacked across the inner width, and the second stacks shaft blocks
// on the left below them. The third puts panels in columns, either beside the shaft when the room
// there reaches the widest panel minimum, or below the shaft stack. Places, Width and Height come
// from the boxes actually placed.
TFormArrangement ArrangeForm(int width, const std::vector<TFormBlock>& blocks)
{
    TFormArrangement result;
    result.Places.resize(blocks.size());

    bool hasShaft = false;
    int shaftMin = 0;
    int shaftMax = 0;
    int comfortable = 1;  // the narrowest column a panel is comfortable in
    // The shaft range takes the largest MinWidth and the largest of all MinWidth and MaxWidth
    // values, so shaftMax is never below shaftMin, as std::clamp needs.
    for (const TFormBlock& b : blocks) {
        if (b.Kind == TBlockKind::Shaft) {
            hasShaft = true;
            shaftMin = std::max(shaftMin, b.MinWidth);
            shaftMax = std::max({shaftMax, b.MaxWidth, b.MinWidth});
        } else if (b.Kind == TBlockKind::Panel || b.Kind == TBlockKind::SmallPanel) {
            comfortable = std::max(comfortable, b.MinWidth);
        }
    }
    // A missing HeightForWidth gives 0, and a negative result is raised to 0.
    auto heightOf = [](const TFormBlock& b, int w) { return b.HeightForWidth ? std::max(b.HeightForWidth(w), 0) : 0; };

    // The margins give way first when the shaft barely fits.
    const int margin = std::clamp((width - shaftMin) / 2, 0, FormMargin);
    // With shaftMin 85 and FormMargin 4: width 300 gives margin 4 and inner 292, and width 89
    // gives margin 2 and inner 85. Width 60 gives margin 0 and inner 85, wider than the window,
    // which result.Width then reports.
    const int inner = std::max(width - 2 * margin, shaftMin);
    int right = 0;
    int bottom = 0;
    // Records a box and grows right and bottom, which give the arrangement's size at the end.
    auto place = [&](std::size_t i, TModelRect r) {
        result.Places[i] = r;
        right = std::max(right, r.Right);
        bottom = std::max(bottom, r.Bottom);
    };

    int y = margin;
    // Headers span the inner width one under another, FormSpacing apart.
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].Kind != TBlockKind::Header)
            continue;
        const int h = heightOf(blocks[i], inner);
        place(i, {margin, y, margin + inner, y + h});
        y += h + FormSpacing;
    }

    const int shaftTop = y;
    // The shaft widens with the window only up to shaftMax. Without shaft blocks it is 0 wide and
    // the panels go below the headers.
    const int shaftWidth = hasShaft ? std::clamp(inner, shaftMin, shaftMax) : 0;
    int shaftNext = shaftTop;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].Kind != TBlockKind::Shaft)
            continue;
        const int h = heightOf(blocks[i], shaftWidth);
        place(i, {margin, shaftNext, margin + shaftWidth, shaftNext + h});
        shaftNext += h + FormSpacing;
    }

    // For example, with inner 400, margin 4 and a shaft 90 wide, besideLeft is 100 and besideWidth
    // is 304.
    const int besideLeft = margin + shaftWidth + FormSpacing;
    const int besideWidth = margin + inner - besideLeft;
    result.PanelsBesideShaft = hasShaft && besideWidth >= comfortable;
    const int areaLeft = result.PanelsBesideShaft ? besideLeft : margin;
    const int areaWidth = result.PanelsBesideShaft ? besideWidth : inner;
    const int areaTop = result.PanelsBesideShaft ? shaftTop : shaftNext;

    // As many columns as fit at max(comfortable, PanelColumnWidth) each with FormSpacing between,
    // at least one. An area of 304 gives (304+6)/166 = 1, and 500 gives 506/166 = 3.
    const int columns =
        std::max(1, (areaWidth + FormSpacing) / (std::max(comfortable, PanelColumnWidth) + FormSpacing));
    result.Columns = columns;
    std::vector<int> left(static_cast<std::size_t>(columns));
    std::vector<int> colWidth(static_cast<std::size_t>(columns));
    std::vector<int> next(static_cast<std::size_t>(columns), areaTop);
    {
        // The first usable % columns columns get one extra pixel, so the columns fill the area
        // exactly. For example, 500 over 3 gives usable 488 and widths 163, 163, 162.
        const int usable = areaWidth - (columns - 1) * FormSpacing;
        int x = areaLeft;
        for (int k = 0; k < columns; ++k) {
            const auto uk = static_cast<std::size_t>(k);
            colWidth[uk] = usable / columns + (k < usable % columns ? 1 : 0);
            left[uk] = x;
            x += colWidth[uk] + FormSpacing;
        }
    }
    // The column whose next free top is highest on screen; std::min_element gives ties to the
    // leftmost.
    auto shortest = [&] {
        return static_cast<std::size_t>(std::min_element(next.begin(), next.end()) - next.begin());
    };

    // The column and the last box of the current row of small panels.
    std::optional<std::size_t> rowColumn;
    TModelRect rowLast;
    // Header and Shaft blocks were placed above and fall through both branches here.
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const TFormBlock& b = blocks[i];
        // A full panel takes the shortest column's whole width and ends any running row of small
        // panels.
        if (b.Kind == TBlockKind::Panel) {
            const std::size_t k = shortest();
            const int h = heightOf(b, colWidth[k]);
            place(i, {left[k], next[k], left[k] + colWidth[k], next[k] + h});
            next[k] += h + FormSpacing;
            rowColumn.reset();
        } else if (b.Kind == TBlockKind::SmallPanel) {
            // A small panel wants its MaxWidth but not less than its MinWidth, and the column
            // width caps it below.
            const int preferred = std::max(b.MaxWidth, b.MinWidth);
            if (rowColumn) {
                const std::size_t k = *rowColumn;
                const int w = std::min(preferred, colWidth[k]);
                // It joins the current row only if it fits right of the row's last box within the
                // column. The column's next top then moves below the tallest box of the row.
                if (rowLast.Right + FormSpacing + w <= left[k] + colWidth[k]) {
                    const int h = heightOf(b, w);
                    rowLast = {rowLast.Right + FormSpacing, rowLast.Top, rowLast.Right + FormSpacing + w,
                               rowLast.Top + h};
                    place(i, rowLast);
                    next[k] = std::max(next[k], rowLast.Bottom + FormSpacing);
                    continue;
                }
            }
            // Otherwise it starts a new row at the left edge of the shortest column.
            const std::size_t k = shortest();
            const int w = std::min(preferred, colWidth[k]);
            const int h = heightOf(b, w);
            rowLast = {left[k], next[k], left[k] + w, next[k] + h};
            place(i, rowLast);
            next[k] += h + FormSpacing;
            rowColumn = k;
        }
    }

    // Width never drops below the given width and grows when the shaft's minimum overflows it.
    result.Width = std::max(width, right + margin);
    result.Height = bottom + margin;
    return result;
}

}  // namespace zentaro
