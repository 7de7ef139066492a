/*
 * Tests the pure functions behind the form: the shaft picture geometry from TShaftInputs, which
 * card-state fields count as shaft values, the lamp definitions and their states, the load and
 * control-mode label tables, the station and time texts, and ArrangeForm, which places the
 * window's blocks for a given width. Nothing here creates a widget; each function takes plain
 * values and returns plain results checked field by field. Several cases are table-driven through
 * parameterised suites named by TCaseName, and the PrintTo overloads make failures readable.
 */
#include "ui/model/model_layout.h"
#include "../ui_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zentaro {

// googletest finds PrintTo by argument-dependent lookup in the type's own namespace, which ignores
// the unnamed namespace below; hence these overloads sit directly in zentaro.
void PrintTo(const TModelPoint& p, std::ostream* os) { *os << "(" << p.X << ", " << p.Y << ")"; }
// The closing ")" marks Right and Bottom as exclusive, the convention the picture and arrangement
// rectangles use.
void PrintTo(const TModelRect& r, std::ostream* os)
{
    *os << "[" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
}
void PrintTo(const TModelLabel& l, std::ostream* os) { *os << "\"" << l.Text << "\" on " << std::hex << l.Background; }

namespace {

using test::TCaseName;

// The full picture size; the station rows and button points checked below hold for it.
constexpr int kW = ShaftImageWidth;
constexpr int kH = ShaftImageHeight;

TShaftInputs At(int floor, int next)
{
    TShaftInputs in;
    in.Floor = floor;
    in.NextFloor = next;
    return in;
}

// ---------------------------------------------------------------- stations

TEST(ShaftPictureTest, StationZeroIsTheBottomRowAndTheFrameIsRightAndBottomExclusive)
{
    // The station tops step by 16 pixels from the bottom: top(n) = 371 - 16n, so station 12 sits
    // at 179 and station 23 at 3.
    const TShaftPicture p = ShaftPicture(kW, kH, At(0, 0));
    ASSERT_EQ(p.Stations.size(), 24u);
    EXPECT_EQ(p.Frame, (TModelRect{0, 0, kW - 1, kH - 1}));
    for (const auto& [station, top] : {std::pair{0, 371}, {1, 355}, {12, 179}, {23, 3}}) {
        SCOPED_TRACE(station);
        const TShaftStation& s = p.Stations[static_cast<std::size_t>(station)];
        EXPECT_EQ(s.Number, station);
        EXPECT_EQ(s.Top, top);
        EXPECT_EQ(ShaftStationTop(station), top);
        EXPECT_EQ(s.NumberAt, (TModelPoint{5, top + 2}));
    }
    // Every row lies inside the frame.
    EXPECT_LT(p.Stations[0].Top + ShaftCellSize, p.Frame.Bottom - 1);
}

TEST(ShaftPictureTest, CallButtonsOfTheTopStation)
{
    const TShaftStation s = ShaftPicture(kW, kH, At(0, 0)).Stations[23];  // top 3
    // The octagon spans x 36..49 and rows top+1..top+14; the up triangle has its base at top+14
    // and its apex at (58, top+1), and the down triangle is the same turned over at x 68..81.
    EXPECT_EQ(s.CabinCall.Points, (std::vector<TModelPoint>{
                                      {40, 4}, {45, 4}, {49, 8}, {49, 13}, {45, 17}, {40, 17}, {36, 13}, {36, 8}}));
    EXPECT_EQ(s.CallUp.Points, (std::vector<TModelPoint>{{52, 17}, {65, 17}, {58, 4}}));
    EXPECT_EQ(s.CallDown.Points, (std::vector<TModelPoint>{{68, 4}, {81, 4}, {74, 17}}));
}

TEST(ShaftPictureTest, EachCallSetFillsItsOwnButtonsByStationBit)
{
    TShaftInputs in = At(3, 3);
    // Bit i of each mask stands for station i, so bits 0 and 23 reach the bottom and top rows.
    in.CabinChoices = (1u << 0) | (1u << 23);
    in.ExternalChoicesUpward = 1u << 5;
    in.ExternalChoicesDownward = (1u << 12) | (1u << 23);
    const TShaftPicture p = ShaftPicture(kW, kH, in);
    for (int i = 0; i < 24; ++i) {
        SCOPED_TRACE(i);
        const TShaftStation& s = p.Stations[static_cast<std::size_t>(i)];
        EXPECT_EQ(s.CabinCall.Active, i == 0 || i == 23);
        EXPECT_EQ(s.CallUp.Active, i == 5);
        EXPECT_EQ(s.CallDown.Active, i == 12 || i == 23);
    }
}

// ---------------------------------------------------------------- cabin

struct CabinCase {
    std::string Name;
    int Floor;
    bool OpenDoor;
    bool Light;
    std::optional<TModelRect> Cabin;
    std::optional<TModelRect> Doorway;
    // Only compared when Doorway is set, so the 0 in cases without a doorway is never checked.
    TModelColor DoorwayColor;
    // The closed door is a vertical line at x 26 from the station top down 16 pixels.
    std::optional<int> ClosedDoorTop;
};

class ShaftCabinTest : public ::testing::TestWithParam<CabinCase> {};

TEST_P(ShaftCabinTest, CabinAndDoors)
{
    const CabinCase& c = GetParam();
    TShaftInputs in = At(c.Floor, c.Floor);
    in.OpenDoor = c.OpenDoor;
    in.Light = c.Light;
    const TShaftPicture p = ShaftPicture(kW, kH, in);
    // The cabin is the rectangle x 18..35 over its station's 16-pixel cell; the doorway narrows it
    // to x 22..31.
    EXPECT_EQ(p.Cabin, c.Cabin);
    EXPECT_EQ(p.Doorway, c.Doorway);
    if (c.Doorway) {
        EXPECT_EQ(p.DoorwayColor, c.DoorwayColor);
    }
    ASSERT_EQ(p.ClosedDoor.has_value(), c.ClosedDoorTop.has_value());
    if (c.ClosedDoorTop) {
        EXPECT_EQ(p.ClosedDoor->From, (TModelPoint{26, *c.ClosedDoorTop}));
        EXPECT_EQ(p.ClosedDoor->To, (TModelPoint{26, *c.ClosedDoorTop + 16}));
    }
}

// BottomClosed sets Light yet has no doorway, so light alone draws nothing; stations 24 and 31
// have no row, so neither cabin nor doors are drawn.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShaftCabinTest,
    ::testing::Values(
        CabinCase{"BottomClosed", 0, false, true, TModelRect{18, 371, 35, 387}, std::nullopt, 0, 371},
        CabinCase{"TopOpenLit", 23, true, true, TModelRect{18, 3, 35, 19}, TModelRect{22, 3, 31, 19}, LitCabinColor,
                  std::nullopt},
        CabinCase{"MiddleOpenDark", 7, true, false, TModelRect{18, 259, 35, 275}, TModelRect{22, 259, 31, 275},
                  InactiveCallColor, std::nullopt},
        // No row for a station the shaft does not have.
        CabinCase{"Station24", 24, true, true, std::nullopt, std::nullopt, 0, std::nullopt},
        CabinCase{"Station31", 31, false, false, std::nullopt, std::nullopt, 0, std::nullopt}),
    TCaseName());

// ---------------------------------------------------------------- arrow

struct ArrowCase {
    std::string Name;
    int Floor;
    int NextFloor;
    std::vector<TModelPoint> Points;
};

class ShaftArrowTest : public ::testing::TestWithParam<ArrowCase> {};

TEST_P(ShaftArrowTest, Points)
{
    const ArrowCase& c = GetParam();
    const TShaftPicture p = ShaftPicture(kW, kH, At(c.Floor, c.NextFloor));
    EXPECT_EQ(p.Arrow, c.Points);
    if (!p.Arrow.empty()) {
        // The tip, reached twice, is the centre of the target cell.
        const TModelPoint centre{26, ShaftStationTop(c.NextFloor) + ShaftCellSize / 2};
        EXPECT_EQ(p.Arrow[1], centre);
        EXPECT_EQ(p.Arrow[3], centre);
    }
}

// The points are start, tip, one barb, tip again and the other barb. DownOne: station 5's top is
// 291, the start is 291 + 16 + 2 = 309 and the tip is station 4's centre, 307 + 8 = 315; the barbs
// lie 4 right and 5 left of the tip, above it when going down and below it when going up.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShaftArrowTest,
    ::testing::Values(
        // Down from the top row: starts 2 pixels below the cabin cell.
        ArrowCase{"DownFromTop", 23, 0, {{26, 21}, {26, 379}, {30, 375}, {26, 379}, {21, 374}}},
        ArrowCase{"DownOne", 5, 4, {{26, 309}, {26, 315}, {30, 311}, {26, 315}, {21, 310}}},
        // Up from the bottom row: starts 2 pixels above the cabin cell.
        ArrowCase{"UpFromBottom", 0, 23, {{26, 369}, {26, 11}, {30, 15}, {26, 11}, {21, 16}}},
        ArrowCase{"UpOne", 4, 5, {{26, 305}, {26, 299}, {30, 303}, {26, 299}, {21, 304}}},
        ArrowCase{"NoTravel", 9, 9, {}},
        // A station the shaft does not have still points at the target.
        ArrowCase{"DownFromStation30", 30, 2, {{26, -91}, {26, 347}, {30, 343}, {26, 347}, {21, 342}}}),
    TCaseName());

TEST(ShaftPictureTest, EmptyPictureHasOnlyItsFrame)
{
    // Any width works; only the frame follows it, with the same exclusive right and bottom edges.
    const TShaftPicture p = EmptyShaftPicture(86, kH);
    EXPECT_EQ(p.Frame, (TModelRect{0, 0, 85, kH - 1}));
    EXPECT_TRUE(p.Stations.empty());
    EXPECT_FALSE(p.Cabin);
    EXPECT_FALSE(p.Doorway);
    EXPECT_FALSE(p.ClosedDoor);
    EXPECT_TRUE(p.Arrow.empty());
}

// ---------------------------------------------------------------- inputs

TEST(ShaftInputsTest, OnlyTheSevenShaftValuesCount)
{
    TCardState base;
    base.Position.Floor = 4;
    base.Position.NextFloor = 6;
    // Of picks the shaft values out of a card state; equal inputs are what lets the form skip
    // rebuilding the picture.
    const TShaftInputs before = TShaftInputs::Of(base);

    const std::vector<std::pair<const char*, std::function<void(TCardState&)>>> shaftChanges = {
        {"Floor", [](TCardState& s) { s.Position.Floor = 5; }},
        {"NextFloor", [](TCardState& s) { s.Position.NextFloor = 7; }},
        {"OpenDoor", [](TCardState& s) { s.ReleOutputs.OpenDoor = true; }},
        {"Light", [](TCardState& s) { s.ReleOutputs.Light = true; }},
        {"CabinChoices", [](TCardState& s) { s.CabinChoices = 1u << 9; }},
        {"ExternalChoicesUpward", [](TCardState& s) { s.ExternalChoicesUpward = 1u << 9; }},
        {"ExternalChoicesDownward", [](TCardState& s) { s.ExternalChoicesDownward = 1u << 9; }},
    };
    for (const auto& [name, change] : shaftChanges) {
        SCOPED_TRACE(name);
        TCardState s = base;
        change(s);
        EXPECT_NE(TShaftInputs::Of(s), before);
    }

    // Changes that only labels and lamps show must leave the inputs equal.
    const std::vector<std::pair<const char*, std::function<void(TCardState&)>>> otherChanges = {
        {"UnknownFloor", [](TCardState& s) { s.Position.UnknownFloor = true; }},
        {"Gong", [](TCardState& s) { s.ReleOutputs.Gong = true; }},
        {"CabinOpenDoor", [](TCardState& s) { s.CabinSignalization.OpenDoor = true; }},
        {"SafetyCircuit", [](TCardState& s) { s.SafetyCircuit.Main = true; }},
    };
    for (const auto& [name, change] : otherChanges) {
        SCOPED_TRACE(name);
        TCardState s = base;
        change(s);
        EXPECT_EQ(TShaftInputs::Of(s), before);
    }
}

// ---------------------------------------------------------------- lamps

struct LampCase {
    const char* Group;
    const char* Caption;
    std::function<void(TCardState&)> Set;
};

// The lamps in window order with the card-state field each shows.
std::vector<LampCase> AllLamps()
{
    // Twenty-three lamps in four groups of 8, 8, 4 and 3, the panel sizes used by WindowBlocks
    // below.
    return {
        {"Vstupní signály", "Zatížená kabina", [](TCardState& s) { s.CabinSignalization.CabinBasicLoad = true; }},
        {"Vstupní signály", "Plně zatížená kabina", [](TCardState& s) { s.CabinSignalization.CabinFullLoad = true; }},
        {"Vstupní signály", "Přetížená kabina", [](TCardState& s) { s.CabinSignalization.CabinOverLoad = true; }},
        {"Vstupní signály", "Požární jízda", [](TCardState& s) { s.VariousStates.FireRideInput = true; }},
        {"Vstupní signály", "Revizní jízda", [](TCardState& s) { s.CabinSignalization.RevisionRide = true; }},
        {"Vstupní signály", "Otevři dveře", [](TCardState& s) { s.CabinSignalization.OpenDoor = true; }},
        {"Vstupní signály", "Zavři dveře", [](TCardState& s) { s.CabinSignalization.CloseDoor = true; }},
        {"Vstupní signály", "Termistor", [](TCardState& s) { s.VariousStates.Thermistor = true; }},
        {"Reléové výstupy", "Nahoru", [](TCardState& s) { s.ReleOutputs.Upward = true; }},
        {"Reléové výstupy", "Dolů", [](TCardState& s) { s.ReleOutputs.Downward = true; }},
        {"Reléové výstupy", "Rychle", [](TCardState& s) { s.ReleOutputs.Fast = true; }},
        {"Reléové výstupy", "Pomalu", [](TCardState& s) { s.ReleOutputs.Slow = true; }},
        {"Reléové výstupy", "Otevřit dvěře", [](TCardState& s) { s.ReleOutputs.OpenDoor = true; }},
        {"Reléové výstupy", "Zavřít dveře", [](TCardState& s) { s.ReleOutputs.CloseDoor = true; }},
        {"Reléové výstupy", "Světlo", [](TCardState& s) { s.ReleOutputs.Light = true; }},
        {"Reléové výstupy", "Gong", [](TCardState& s) { s.ReleOutputs.Gong = true; }},
        {"Snímače", "Snímač nahoru", [](TCardState& s) { s.VariousStates.PositionSensorUpward = true; }},
        {"Snímače", "Snímač dolů", [](TCardState& s) { s.VariousStates.PositionSensorDownward = true; }},
        {"Snímače", "Srovnávací snímač nahoře", [](TCardState& s) { s.VariousStates.ComparativeSensorUp = true; }},
        {"Snímače", "Srovnávací snímač dole", [](TCardState& s) { s.VariousStates.ComparativeSensorDown = true; }},
        {"Bezpečnostní obvody", "Bezpečnostní obvod", [](TCardState& s) { s.SafetyCircuit.Main = true; }},
        {"Bezpečnostní obvody", "Šachetní uzávěry", [](TCardState& s) { s.SafetyCircuit.SchaftSeals = true; }},
        {"Bezpečnostní obvody", "Dveřní uzávěry", [](TCardState& s) { s.SafetyCircuit.DoorSeals = true; }},
    };
}

TEST(LampTest, GroupsAndCaptionsInWindowOrder)
{
    const std::vector<LampCase> expected = AllLamps();
    std::size_t n = 0;
    for (const TLampGroupDef& group : LampGroups())
        for (const TLampDef& lamp : group.Lamps) {
            ASSERT_LT(n, expected.size());
            EXPECT_STREQ(group.Caption, expected[n].Group) << n;
            EXPECT_STREQ(lamp.Caption, expected[n].Caption) << n;
            ++n;
        }
    // Checking the count too catches lamps beyond the expected list.
    EXPECT_EQ(n, expected.size());
}

TEST(LampTest, EachLampShowsItsOwnFieldOnly)
{
    const TCardState off;
    // A default card state lights no lamp.
    const std::array<bool, LampCount> none = LampStates(off);
    EXPECT_TRUE(std::none_of(none.begin(), none.end(), [](bool on) { return on; }));

    const std::vector<LampCase> lamps = AllLamps();
    for (std::size_t i = 0; i < lamps.size(); ++i) {
        SCOPED_TRACE(lamps[i].Caption);
        TCardState s;
        lamps[i].Set(s);
        const std::array<bool, LampCount> states = LampStates(s);
        // Exactly lamp i is lit, so no two lamps read the same field and no lamp reads a field
        // meant for another.
        for (std::size_t k = 0; k < states.size(); ++k)
            EXPECT_EQ(states[k], k == i) << k;
    }
}

TEST(LampTest, DerivedRevisionRideIsNotTheRevisionInput)
{
    TCardState s;
    s.RevisionRide = true;  // derived from the directions, not an input
    const std::array<bool, LampCount> states = LampStates(s);
    // Index 4 is the revision-ride lamp, which reads CabinSignalization.RevisionRide and not the
    // top-level flag.
    EXPECT_FALSE(states[4]);
}

// ---------------------------------------------------------------- labels

struct LabelCase {
    std::string Name;
    std::function<void(TCardState&)> Set;
    TModelLabel Expected;
};

class CabinLoadLabelTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(CabinLoadLabelTest, FirstMatchingRowFromTheTop)
{
    TCardState s;
    GetParam().Set(s);
    EXPECT_EQ(CabinLoadLabel(s), GetParam().Expected);
}

// Backgrounds here carry a full alpha byte, while the form test masks it off, so 0xFFFFCC33 here
// is the 0xFFCC33 seen there. Over-load beats full load, which beats basic load.
INSTANTIATE_TEST_SUITE_P(
    Cases, CabinLoadLabelTest,
    ::testing::Values(
        LabelCase{"NoLoad", [](TCardState&) {}, {"", 0xFFFFFFFF}},
        LabelCase{"Basic", [](TCardState& s) { s.CabinSignalization.CabinBasicLoad = true; }, {"Zatíženo", 0xFF00FF00}},
        LabelCase{"FullAndBasic",
                  [](TCardState& s) {
                      s.CabinSignalization.CabinBasicLoad = true;
                      s.CabinSignalization.CabinFullLoad = true;
                  },
                  {"Plně zatíženo", 0xFFFFCC33}},
        LabelCase{"OverFullAndBasic",
                  [](TCardState& s) {
                      s.CabinSignalization.CabinBasicLoad = true;
                      s.CabinSignalization.CabinFullLoad = true;
                      s.CabinSignalization.CabinOverLoad = true;
                  },
                  {"Přetíženo", 0xFFFF0000}},
        LabelCase{"OverAlone", [](TCardState& s) { s.CabinSignalization.CabinOverLoad = true; }, {"Přetíženo", 0xFFFF0000}},
        // The other load flags do not count.
        LabelCase{"Overweight", [](TCardState& s) { s.OperationSignalisation.Overwight = true; }, {"", 0xFFFFFFFF}}),
    TCaseName());

class ControlModeLabelTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(ControlModeLabelTest, FirstMatchingRowFromTheTop)
{
    TCardState s;
    GetParam().Set(s);
    EXPECT_EQ(ControlModeLabel(s), GetParam().Expected);
}

// The order is fire ride input, thermistor, revision ride, out of service, then the ready text on
// white.
INSTANTIATE_TEST_SUITE_P(
    Cases, ControlModeLabelTest,
    ::testing::Values(
        LabelCase{"Ready", [](TCardState&) {}, {"Připraveno", 0xFFFFFFFF}},
        LabelCase{"FireBeatsEverything",
                  [](TCardState& s) {
                      s.VariousStates.FireRideInput = true;
                      s.VariousStates.Thermistor = true;
                      s.CabinSignalization.RevisionRide = true;
                      s.OperationSignalisation.OutOfService = true;
                  },
                  {"Požární jízda", 0xFF99CCFF}},
        LabelCase{"FireAndRevision",
                  [](TCardState& s) {
                      s.VariousStates.FireRideInput = true;
                      s.CabinSignalization.RevisionRide = true;
                  },
                  {"Požární jízda", 0xFF99CCFF}},
        LabelCase{"HotMotorBeatsRevision",
                  [](TCardState& s) {
                      s.VariousStates.Thermistor = true;
                      s.CabinSignalization.RevisionRide = true;
                  },
                  {"Přehřátý motor", 0xFFFFCC33}},
        LabelCase{"RevisionBeatsOutOfService",
                  [](TCardState& s) {
                      s.CabinSignalization.RevisionRide = true;
                      s.OperationSignalisation.OutOfService = true;
                  },
                  {"Revizní jízda", 0xFF99CCFF}},
        LabelCase{"OutOfService", [](TCardState& s) { s.OperationSignalisation.OutOfService = true; },
                  {"Mimo provoz", 0xFFFF0000}},
        // The derived flag and the fire ride in progress are not inputs.
        LabelCase{"DerivedRevisionAndFireRide",
                  [](TCardState& s) {
                      s.RevisionRide = true;
                      s.FireRide = true;
                  },
                  {"Připraveno", 0xFFFFFFFF}}),
    TCaseName());

TEST(StationTextTest, UnknownStationsShowAQuestionMark)
{
    TCardState s;
    s.Position.Floor = 7;
    s.Position.NextFloor = 23;
    // The two unknown flags are independent: each hides only its own number behind a question
    // mark.
    EXPECT_EQ(StationText(s), "7");
    EXPECT_EQ(TargetText(s), "23");
    s.Position.UnknownFloor = true;
    EXPECT_EQ(StationText(s), "?");
    EXPECT_EQ(TargetText(s), "23");
    s.Position.UnknownFloor = false;
    s.Position.UnknownNextFloor = true;
    EXPECT_EQ(StationText(s), "7");
    EXPECT_EQ(TargetText(s), "?");
}

TEST(TimeLabelTextTest, CaptionAndTime)
{
    // An empty time gives the caption with no trailing space, as the cleared form shows.
    EXPECT_EQ(TimeLabelText(""), "Čas:");
    EXPECT_EQ(TimeLabelText("25.07.2012 8:05:09"), "Čas: 25.07.2012 8:05:09");
}

// ---------------------------------------------------------------- arrangement

// The window's blocks: the time, the shaft column, four lamp panels whose
// height grows as they narrow, and the two number boxes.
std::vector<TFormBlock> WindowBlocks()
{
    std::vector<TFormBlock> blocks;
    // Each block gives its kind, two width bounds and its height for a width; the shaft column's
    // bounds are the 85..90 range checked below. The time needs three lines below 150 pixels and
    // one line above.
    blocks.push_back({TBlockKind::Header, 0, 0, [](int w) { return w < 150 ? 45 : 15; }});
    blocks.push_back({TBlockKind::Shaft, 85, 90, [](int) { return 460; }});
    for (const int lamps : {8, 8, 4, 3})
        blocks.push_back({TBlockKind::Panel, 120, 0, [lamps](int w) { return 20 + lamps * (w < 150 ? 35 : 19); }});
    blocks.push_back({TBlockKind::SmallPanel, 50, 65, [](int) { return 70; }});
    blocks.push_back({TBlockKind::SmallPanel, 50, 65, [](int) { return 70; }});
    return blocks;
}

// Right and Bottom are exclusive, so rectangles that only share an edge do not overlap.
bool Overlap(const TModelRect& a, const TModelRect& b)
{
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

TEST(ArrangeFormTest, EveryBlockInsideAndNoneOverlapAtAnyWidth)
{
    const std::vector<TFormBlock> blocks = WindowBlocks();
    // Every third width from 40 to 1200 covers narrow, beside-the-shaft and multi-column layouts.
    for (int width = 40; width <= 1200; width += 3) {
        SCOPED_TRACE(width);
        const TFormArrangement a = ArrangeForm(width, blocks);
        ASSERT_EQ(a.Places.size(), blocks.size());
        // The arrangement never gets narrower than the shaft's smallest width, 85, even for a
        // 40-pixel window.
        EXPECT_EQ(a.Width, std::max(width, 85));
        int bottom = 0;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const TModelRect& r = a.Places[i];
            EXPECT_GE(r.Left, 0);
            EXPECT_GE(r.Top, 0);
            EXPECT_LE(r.Right, a.Width);
            // A block's height must match what its own function gives for the width it was placed
            // at.
            EXPECT_EQ(r.Height(), blocks[i].HeightForWidth(r.Width())) << i;
            bottom = std::max(bottom, r.Bottom);
            for (std::size_t k = 0; k < i; ++k)
                EXPECT_FALSE(Overlap(r, a.Places[k])) << i << " overlaps " << k;
        }
        EXPECT_GE(a.Height, bottom);
        EXPECT_LE(a.Height, bottom + FormMargin);
        // The time is on top, the shaft column below it on the left.
        EXPECT_LT(a.Places[0].Bottom, a.Places[1].Top);
        EXPECT_EQ(a.Places[1].Left, a.Places[0].Left);
        EXPECT_GE(a.Places[1].Width(), 85);
        EXPECT_LE(a.Places[1].Width(), 90);
    }
}

TEST(ArrangeFormTest, NarrowStacksEverythingUnderTheShaft)
{
    // At 86 pixels the header is 45 high, the shaft starts at 51 and ends at 51 + 460 = 511, its
    // fixed height.
    const TFormArrangement a = ArrangeForm(86, WindowBlocks());
    EXPECT_FALSE(a.PanelsBesideShaft);
    EXPECT_EQ(a.Columns, 1);
    // The margins give way to the shaft.
    EXPECT_EQ(a.Places[1], (TModelRect{0, 51, 86, 511}));
    int top = a.Places[1].Bottom;
    for (std::size_t i = 2; i < a.Places.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a.Places[i].Left, 0);
        EXPECT_GT(a.Places[i].Top, top);  // in order, one below another
        top = a.Places[i].Top;
    }
    // The lamp panels take the whole width, the number boxes their own.
    EXPECT_EQ(a.Places[2].Width(), 86);
    // A number box keeps its upper width bound of 65 instead of taking the whole width.
    EXPECT_EQ(a.Places[6].Width(), 65);
}

TEST(ArrangeFormTest, PanelsGoBesideTheShaftOnceTheyFit)
{
    // 4 + 90 + 6 + 120 + 4: the panels just fit beside the shaft.
    const TFormArrangement fits = ArrangeForm(224, WindowBlocks());
    EXPECT_TRUE(fits.PanelsBesideShaft);
    // 4 + 90 + 6 = 100: the panel starts after the margin, the widest shaft and the spacing.
    EXPECT_EQ(fits.Places[2].Left, 100);
    EXPECT_EQ(fits.Places[2].Top, fits.Places[1].Top);
    EXPECT_EQ(fits.Places[2].Width(), 120);
    EXPECT_FALSE(ArrangeForm(223, WindowBlocks()).PanelsBesideShaft);

    // With room, the number boxes share a row.
    const TFormArrangement wide = ArrangeForm(300, WindowBlocks());
    EXPECT_EQ(wide.Columns, 1);
    EXPECT_EQ(wide.Places[7].Top, wide.Places[6].Top);
    // With Right exclusive, the gap between the two boxes is exactly FormSpacing.
    EXPECT_EQ(wide.Places[7].Left, wide.Places[6].Right + FormSpacing);
}

TEST(ArrangeFormTest, WiderWindowsSpreadThePanelsOverColumns)
{
    // The shorter column takes each next block, and ties go left.
    const TFormArrangement two = ArrangeForm(443, WindowBlocks());
    EXPECT_EQ(two.Columns, 2);
    // Each panel goes to the shorter column: inputs left, relays right,
    // sensors left (a tie), safety right, and the number boxes under the
    // safety circuits, the shorter column by then.
    EXPECT_EQ(two.Places[2].Left, two.Places[4].Left);
    EXPECT_EQ(two.Places[3].Left, two.Places[5].Left);
    EXPECT_LT(two.Places[2].Left, two.Places[3].Left);
    EXPECT_EQ(two.Places[5].Top, two.Places[3].Bottom + FormSpacing);
    EXPECT_EQ(two.Places[6].Left, two.Places[5].Left);
    EXPECT_EQ(two.Places[6].Top, two.Places[5].Bottom + FormSpacing);

    const TFormArrangement four = ArrangeForm(800, WindowBlocks());
    // With four columns each panel sits in its own column, level with the top of the shaft and one
    // spacing right of the panel before it.
    EXPECT_EQ(four.Columns, 4);
    for (std::size_t i = 2; i < 6; ++i) {
        EXPECT_EQ(four.Places[i].Top, four.Places[1].Top) << i;
        if (i > 2) {
            EXPECT_EQ(four.Places[i].Left, four.Places[i - 1].Right + FormSpacing) << i;
        }
    }
}

}  // namespace
}  // namespace zentaro
