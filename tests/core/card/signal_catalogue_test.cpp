/*
 * Checks the built-in signal catalogue that InitCustomStateView fills against a documented pipe
 * table. It also covers row heights, Assign, and saving and loading a user's view through a
 * registry over an in-memory store. The name vectors follow enumerator order, so IndexOf turns
 * fixture names into enum values. ExpectedCatalogue expands each range row into one entry per bit.
 * LoadCustomStateView builds a new list from the defaults and applies the stored colour, enable
 * flag and draw style by position. A stored OriginalIndex can make a position show another default
 * signal.
 */
#include "core/card/card_settings.h"
#include "core/card/signal_catalogue.h"

#include "core/settings/memory_key_value_store.h"
#include "fixture_table.h"

#include <gtest/gtest.h>

#include <set>

namespace zentaro {
namespace {

using namespace zentaro::testing;

// A name's position is used as its state-index value, and each entry is compared literally with
// the fixture's text.
const std::vector<std::string> IndexNames{
    "siMachineState", "siFloor", "siFloorUnknown", "siOutsideOfFloor", "siLiftMoving", "siDownwardBrakingLane",
    "siUpwardBrakingLane", "siNextFloor", "siNextFloorUnknown", "siMainSafetryCircuit", "siSchaftSeals",
    "siDoorSeals", "siCabinOverweight", "siOutOfService", "siWarmStart", "siComparativeUpSensor",
    "siContactorInactive", "siFireRideInput", "siRideContactor", "siThermistor", "siGroupIdentifier",
    "siComparativeSensorBottom", "siRevisionRide", "siCloseDoor", "siCabinOverLoad", "siCabinFullLoad",
    "siCabinBasicLoad", "siOpenDoor", "siOpeningDoor", "siGong", "siLight", "siSlow", "siFast", "siDownward",
    "siUpward", "siBit0", "siBit1", "siBit2", "siBit3", "siBit4", "siBit5", "siBit6", "siBit7", "siBit8", "siBit9",
    "siBit10", "siBit11", "siBit12", "siBit13", "SiBit14", "siBit15", "siBit16", "siBit17", "siBit18", "siBit19",
    "siBit20", "siBit21", "siBit22", "siBit23", "siPhaseFailure0", "siPhaseFailure1", "siPhaseFailure2",
    "siReferenceVoltage24V", "siSystemReady", "siVoiceDeviceBlocking", "siVoiceOutputControl",
    "siRideBetweenShortFloor", "siButton13", "siButton24", "siUpDirection", "siDownDirection", "siPositionSensorUp",
    "siPositionSensorDown", "siErrorCode"};
// Group names in enumerator order; position is the value, as above.
const std::vector<std::string> GroupNames{
    "sgOther", "sgPosition", "sgSafetryCircuit", "sgOperationSignalisation", "sgCabinSignalization",
    "sgReleOutputs", "sgInfoLed", "sgCabinChoices", "sgExternalChoicesUpward", "sgExternalChoicesDownward"};
// Direction and draw-style names follow the same position-as-value rule.
const std::vector<std::string> DirectionNames{"sdInput", "sdOutput", "sdInternal"};
const std::vector<std::string> StyleNames{"dsFill", "dsNumber", "dsStaircase"};

// One catalogue row as the test expects it. The direction, group, index and style fields are
// positions in the name lists above.
struct Expected {
    int number;
    std::string caption, pin;
    int direction;
    TColor color;
    int states, group, index;
    bool enabled;
    int style;
};

// Expands the table rows, the generated blocks ("52..59", caption + k) included.
std::vector<Expected> ExpectedCatalogue()
{
    std::vector<Expected> out;
    for (const auto& r : ReadPipeTable("signal_catalogue.txt")) {
        // The colour cell is either hex text or text starting with "system hot-light", which the
        // test expects as 0xFF00001A. rfind at position 0 is a prefix test.
        const std::string colour = r[4];
        const TColor color = colour.rfind("system hot-light", 0) == 0 ? 0xFF00001Au
                                                                       : static_cast<TColor>(std::stoul(colour, nullptr, 16));
        // An en dash in the pin column means the signal has no pin, which is expected as an empty
        // name.
        const std::string pin = r[2] == "–" ? "" : Unquote(r[2]);
        // Number, caption and index are filled in below, because a range row varies them per
        // entry. Enabled means the cell reads "yes".
        Expected e{0, "", pin, IndexOf(DirectionNames, r[3]), color, std::stoi(r[5]), IndexOf(GroupNames, r[6]), 0,
                   r[8] == "yes", IndexOf(StyleNames, r[9])};
        const auto dots = r[0].find("..");
        if (dots == std::string::npos) {
            e.number = std::stoi(r[0]);
            e.caption = Unquote(r[1]);
            e.index = IndexOf(IndexNames, r[7]);
            out.push_back(e);
            continue;
        }
        // For a range row "52..59", the numbers run 52 to 59 with k from 0 to 7.
        const int first = std::stoi(r[0].substr(0, dots));
        const int last = std::stoi(r[0].substr(dots + 2));
        // The caption text before '+' is trimmed and unquoted, then k is appended, giving prefix +
        // "0" through prefix + "7".
        const std::string prefix = Unquote(Trim(r[1].substr(0, r[1].find('+'))));
        for (int k = 0; k <= last - first; ++k) {
            e.number = first + k;
            e.caption = prefix + std::to_string(k);
            // Every range row starts its indices at siBit0 again, whatever its first number.
            e.index = IndexOf(IndexNames, "siBit0") + k;
            out.push_back(e);
        }
    }
    return out;
}

TEST(SignalCatalogue, MatchesTheDocumentedTable)
{
    const std::vector<Expected> expected = ExpectedCatalogue();
    // 129 is the row count after range rows are expanded.
    ASSERT_EQ(expected.size(), 129u);
    TCardOneStateList list;
    InitCustomStateView(list);
    ASSERT_EQ(list.Count(), expected.size());
    std::set<int> numbers;
    for (std::size_t i = 0; i < list.Count(); ++i) {
        const TCardOneState& s = list[i];
        const Expected& e = expected[i];
        SCOPED_TRACE("row " + std::to_string(i) + " " + e.caption);
        // Index carries the documented signal number, while OriginalIndex below carries the row's
        // position.
        EXPECT_EQ(s.Index, e.number);
        EXPECT_EQ(s.Caption, e.caption);
        EXPECT_EQ(s.PinName, e.pin);
        EXPECT_EQ(s.Direction, e.direction);
        EXPECT_EQ(s.Color, e.color);
        EXPECT_EQ(s.StateCount, e.states);
        EXPECT_EQ(s.StateGroup, e.group);
        EXPECT_EQ(s.StateIndex, e.index);
        EXPECT_EQ(s.Enable, e.enabled);
        EXPECT_EQ(s.DrawStyle, e.style);
        EXPECT_EQ(s.OriginalIndex, static_cast<int>(i));
        // Every built-in entry is expected to use sctSingle.
        EXPECT_EQ(s.StateControlType, sctSingle);
        numbers.insert(s.Index);
        // Every catalogue signal can be read from a card state.
        EXPECT_NO_THROW(TCardState().GetStates(s.StateGroup, s.StateIndex));
    }
    // The set has 129 members only if no signal number repeats.
    EXPECT_EQ(numbers.size(), 129u);
    // Numbers 49, 50 and 51 are not used by any catalogue signal.
    EXPECT_FALSE(numbers.count(49) || numbers.count(50) || numbers.count(51));
    EXPECT_EQ(list[0].Caption, "Stanice");
    EXPECT_EQ(list[128].Caption, "Komunikační chybový kód");
}

TEST(SignalCatalogue, RowHeights)
{
    struct Case {
        int states;
        TSignalDrawStyle style;
        bool enable;
        int height;
    };
    // A disabled row has height 0 in any style, and fill and number rows are 16. A staircase grows
    // with its state count: 26 states give 154 and 4 give 22, both equal to (states − 1) × 6 + 4.
    const Case cases[] = {
        {26, dsStaircase, false, 0}, {2, dsFill, false, 0},     {2, dsFill, true, 16},  {255, dsNumber, true, 16},
        {26, dsStaircase, true, 154}, {4, dsStaircase, true, 22}, {2, dsStaircase, true, 20},
        {3, dsStaircase, true, 16},  // 2 * 6 + 4 reaches the row height
    };
    for (const Case& c : cases) {
        TCardOneState s;
        s.StateCount = c.states;
        s.DrawStyle = c.style;
        s.Enable = c.enable;
        EXPECT_EQ(s.GetHeight(), c.height) << c.states << "/" << c.style << "/" << c.enable;
    }
}

TEST(SignalCatalogue, AssignCopiesTheUserVisibleFields)
{
    TCardOneStateList list;
    InitCustomStateView(list);
    TCardOneState copy;
    // Entry 4 is copied, including its OriginalIndex of 4.
    copy.Assign(&list[4]);
    EXPECT_EQ(copy.Caption, "Bezpečnostní obvod");
    EXPECT_EQ(copy.PinName, "XA15.1");
    EXPECT_EQ(copy.OriginalIndex, 4);
    // Assigning from null leaves the copy as it was.
    copy.Assign(nullptr);
    EXPECT_EQ(copy.Caption, "Bezpečnostní obvod");
}

TEST(SignalCatalogue, UserViewSurvivesSaveAndLoad)
{
    TMemoryKeyValueStore store;
    TRegistryEx registry(store);
    TCardOneStateList defaults;
    InitCustomStateView(defaults);

    TCardOneStateList edited;
    InitCustomStateView(edited);
    // Colour, enable and draw style are the fields expected to be stored per position.
    edited[0].Color = 0x123456;
    edited[1].Enable = false;
    edited[45].DrawStyle = dsStaircase;
    edited[14].Color = 0xFF00000F;  // a system colour stays as it is
    edited[3].Caption = "changed caption";  // captions are never stored
    SaveCustomStateView(edited, registry, "\\Software\\Korvel\\Zentaro\\CustomStateView");

    // The result is a new list reached through a handle, built from the defaults passed in.
    auto loaded = LoadCustomStateView(defaults, registry, "\\Software\\Korvel\\Zentaro\\CustomStateView");
    ASSERT_EQ(loaded->Count(), defaults.Count());
    for (std::size_t i = 0; i < loaded->Count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((*loaded)[i].Color, edited[i].Color);
        EXPECT_EQ((*loaded)[i].Enable, edited[i].Enable);
        EXPECT_EQ((*loaded)[i].DrawStyle, edited[i].DrawStyle);
        // Caption, pin and state index always come from the defaults, not from the stored view.
        EXPECT_EQ((*loaded)[i].Caption, defaults[i].Caption);
        EXPECT_EQ((*loaded)[i].PinName, defaults[i].PinName);
        EXPECT_EQ((*loaded)[i].StateIndex, defaults[i].StateIndex);
    }
    // Each position's sub-key records OriginalIndex, so the last position, 128, stores 128.
    EXPECT_EQ(store.GetValue("Software\\Korvel\\Zentaro\\CustomStateView\\128", "OriginalIndex"),
              TRegValue(std::int32_t{128}));
}

TEST(SignalCatalogue, LoadingPartialOrForeignSettings)
{
    TMemoryKeyValueStore store;
    TRegistryEx registry(store);
    TCardOneStateList defaults;
    InitCustomStateView(defaults);
    const std::string key = "Software\\Korvel\\Zentaro\\CustomStateView";

    // Position 2 shows the signal of position 0, with its caption and style default.
    store.SetValue(key + "\\2", "OriginalIndex", std::int32_t{0});
    // The stored colour is applied on top of the signal taken from position 0.
    store.SetValue(key + "\\2", "Color", std::int32_t{0xFF});
    // Position 5: out-of-range original index keeps the signal, applies colour and enable.
    store.SetValue(key + "\\5", "OriginalIndex", std::int32_t{500});
    store.SetValue(key + "\\5", "Enable", false);
    // dsNumber is stored here, but the check below expects the default style, so this stored style
    // is not applied at position 5.
    store.SetValue(key + "\\5", "DrawStyle", std::int32_t{dsNumber});
    // Position 7: an empty sub-key gets the reader's defaults, written back.
    store.CreateKey(key + "\\7");
    // Position 8: damaged values count as missing.
    store.SetValue(key + "\\8", "Color", std::string("red"));
    // A string colour has the wrong type, and style 9 is past dsStaircase, so both count as
    // missing.
    store.SetValue(key + "\\8", "DrawStyle", std::int32_t{9});

    auto view = LoadCustomStateView(defaults, registry, "\\" + key);
    EXPECT_EQ((*view)[2].Caption, "Stanice");
    EXPECT_EQ((*view)[2].StateIndex, siFloor);
    EXPECT_EQ((*view)[2].DrawStyle, dsNumber);
    EXPECT_EQ((*view)[2].Color, 0xFFu);
    EXPECT_EQ((*view)[2].Index, defaults[2].Index);  // numbers, pins and directions stay by position

    EXPECT_EQ((*view)[5].Caption, defaults[5].Caption);
    EXPECT_EQ((*view)[5].DrawStyle, defaults[5].DrawStyle);
    EXPECT_FALSE((*view)[5].Enable);
    // No colour was stored for position 5, so it takes the reader's default of 0, not the built-in
    // colour.
    EXPECT_EQ((*view)[5].Color, 0u);

    EXPECT_EQ((*view)[7].Color, 0u);
    EXPECT_TRUE((*view)[7].Enable);
    // The empty sub-key is filled with its own position as OriginalIndex and with Enable set to
    // true.
    EXPECT_EQ(store.GetValue(key + "\\7", "OriginalIndex"), TRegValue(std::int32_t{7}));
    EXPECT_EQ(store.GetValue(key + "\\7", "Enable"), TRegValue(true));

    EXPECT_EQ((*view)[8].Color, 0u);
    EXPECT_EQ((*view)[8].DrawStyle, defaults[8].DrawStyle);
    // The damaged colour is replaced in the store by the integer 0.
    EXPECT_EQ(store.GetValue(key + "\\8", "Color"), TRegValue(std::int32_t{0}));

    // Positions without a sub-key keep the default entry.
    EXPECT_EQ((*view)[0].Color, defaults[0].Color);
    // Loading creates no sub-key for positions that had none.
    EXPECT_FALSE(store.KeyExists(key + "\\0"));
}

}  // namespace
}  // namespace zentaro
