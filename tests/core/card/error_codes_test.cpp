/*
 * Checks the built-in lift error list against tables transcribed from the card's documentation,
 * along with caption lookup, the mapping from card error numbers to errors, and saving and loading
 * through a registry over an in-memory store. ErrorNames lists the enumerators in order, so
 * IndexOf turns a name read from a fixture into its enum value. Initialised gives each test a
 * freshly built list. The registry tests keep one sub-key per list position.
 */
#include "core/card/card_settings.h"
#include "core/card/error_codes.h"

#include "core/settings/memory_key_value_store.h"
#include "fixture_table.h"

#include <gtest/gtest.h>

namespace zentaro {
namespace {

using namespace zentaro::testing;

// The names must stay in declaration order, because a name's position here is compared with the
// enum value of the same name. EnumerationOrder checks the count and three positions.
const std::vector<std::string> ErrorNames{
    "msNone", "msColdReset", "msWarmReset", "msMemoryLost", "msPhaseError", "msSafetyCircuitError",
    "msFireRideModeActivated", "msReporterMode", "msLiftDowntime", "msPositionSensorsError",
    "msFloorCrossoverOnStop", "msWrongPosition", "msWrongPositionOnComparativeContact",
    "msWrongPositionOutOfComparativeContact", "msWrongPositionAtTopFloor", "msErrorSlowingDownAtTopFloor",
    "msErrorSlowingDownAtBottomFloor", "msOpenDoorResponseError", "msCloseDoorTimeExceed", "msOpenDoorTimeExceed",
    "msSpontaneousDoorOpen", "msShutterCloseFail", "msShutterReleaseOnRun", "msMotorOverheat",
    "msSlowDriveTimeExceed", "msDriveTimeExceed", "msContactorDropputErrorAfterRide",
    "msContactorDropputErrorBeforeRide", "msContactorDropputError", "msContactorClosureResponseError",
    "msContactorDroppoutOnRide", "msContactorDroppoutOnRide2", "msReset", "msOpenDoorBackResponseError",
    "msSafetyCircuitBrakedownDuringRun", "msDoorCircuitBrakedownDuringRun", "msPositionSensors",
    "msHydraulicSensorsFailure", "msErrorComparativeSensorTop", "msErrorComparativeSensorBottom", "msPositionLost",
    "msPhaseFailure", "msBlockingState", "msSchaftSealsOpen", "msDataFrameReceiveBreak", "msTimeCut",
    "msCallerCommError", "msReachEndSwitch", "msTopBottomFloorInSameTime"};

// Starts a test from the entries that InitErrorCodes builds in.
TErrorCodeList Initialised()
{
    TErrorCodeList list;
    list.InitErrorCodes();
    return list;
}

TEST(ErrorCodes, EnumerationOrder)
{
    // Asserted rather than expected, since every IndexOf comparison that follows is meaningless if
    // the lengths differ.
    ASSERT_EQ(ErrorNames.size(), static_cast<std::size_t>(LiftDeviceErrorCount));
    EXPECT_EQ(IndexOf(ErrorNames, "msTimeCut"), msTimeCut);
    EXPECT_EQ(IndexOf(ErrorNames, "msTopBottomFloorInSameTime"), msTopBottomFloorInSameTime);
    EXPECT_EQ(IndexOf(ErrorNames, "msReset"), msReset);
}

TEST(ErrorCodes, MatchTheDocumentedTable)
{
    // Each row holds position, enumerator name, card code, hex colour and a quoted caption.
    const auto rows = ReadPipeTable("error_codes.txt");
    ASSERT_EQ(rows.size(), 41u);
    TErrorCodeList list;
    list.InitErrorCodes();
    list.InitErrorCodes();  // rebuilding does not duplicate
    // Checked after the second InitErrorCodes call, so 41 entries here shows that the rebuild
    // replaced the entries rather than appending to them.
    ASSERT_EQ(list.Count(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& r = rows[i];
        SCOPED_TRACE(r[1]);
        // The first column must equal the row's position, so a reordered fixture fails here
        // instead of misreporting the list.
        EXPECT_EQ(std::stoul(r[0]), i);
        EXPECT_EQ(list[i].Index, IndexOf(ErrorNames, r[1]));
        EXPECT_EQ(list[i].CardCode, std::stoi(r[2]));
        // The colour cell is parsed as base 16, so a cell "0000FF" gives 0xFF.
        EXPECT_EQ(list[i].Color, std::stoul(r[3], nullptr, 16));
        EXPECT_EQ(list[i].Caption, Unquote(r[4]));
        EXPECT_TRUE(list[i].VisibleInList);
        EXPECT_EQ(list[i].Occurence, 0);
        // Lookup must return the address of the stored entry itself.
        EXPECT_EQ(list.Lookup(list[i].Index), &list[i]);
    }
}

TEST(ErrorCodes, ErrorsWithoutAnEntryResolveToTheUnknownEntry)
{
    const TErrorCodeList list = Initialised();
    for (TLiftDeviceError e : {msReset, msOpenDoorBackResponseError, msSafetyCircuitBrakedownDuringRun,
                               msDoorCircuitBrakedownDuringRun, msPositionSensors, msHydraulicSensorsFailure,
                               msErrorComparativeSensorTop, msErrorComparativeSensorBottom}) {
        ASSERT_NE(list.Lookup(e), nullptr);
        // Each of these errors lands on the entry whose Index is msNone; streaming e prints the
        // failing enum value.
        EXPECT_EQ(list.Lookup(e)->Index, msNone) << e;
        EXPECT_EQ(list.Lookup(e)->CardCode, 0);
        EXPECT_EQ(GetErrorMessage(&list, e), "Neznámá chyba");
    }
    // msReset resolves to list[0], the msNone entry, and msTimeCut resolves to list[40], the last
    // of the 41 rows.
    EXPECT_EQ(list.Lookup(msReset), &list[0]);
    EXPECT_EQ(list.Lookup(msTimeCut), &list[40]);
}

TEST(ErrorCodes, CaptionRule)
{
    const TErrorCodeList list = Initialised();
    EXPECT_EQ(GetErrorMessage(&list, msTimeCut), "Časový zlom");
    // 49 is one past msTopBottomFloorInSameTime, the last of the 49 names; 255 and -1 lie farther
    // out, and all three give the unknown caption.
    EXPECT_EQ(GetErrorMessage(&list, 49), "Neznámá chyba");
    EXPECT_EQ(GetErrorMessage(&list, 255), "Neznámá chyba");
    EXPECT_EQ(GetErrorMessage(&list, -1), "Neznámá chyba");
    // With no list at all, the message is empty rather than the unknown caption.
    EXPECT_EQ(GetErrorMessage(nullptr, msTimeCut), "");
    // Before msNone exists the later entries still answer for themselves.
    TErrorCodeList partial;
    // This list holds only msColdReset and has no msNone entry.
    partial.AddErrorCode(msColdReset, 1, "Studený reset", true, 0xFF);
    EXPECT_EQ(partial.Lookup(msWarmReset), nullptr);
    // Lookup finds nothing for msWarmReset, yet the message is still the caption of the one entry
    // present, so GetErrorMessage does not rely on Lookup alone.
    EXPECT_EQ(GetErrorMessage(&partial, msWarmReset), "Studený reset");
}

TEST(ErrorCodes, CardErrorNumbersMatchTheDocumentedTable)
{
    // Slots for card numbers 0 to 46, each -1 until a fixture row claims it.
    std::vector<int> expected(47, -1);
    for (const auto& r : ReadPipeTable("card_error_numbers.txt")) {
        std::string numbers = r[0];
        std::size_t start = 0;
        while (start < numbers.size()) {
            std::size_t comma = numbers.find(',', start);
            // The last piece has no comma after it, so the end of the string ends that piece.
            if (comma == std::string::npos)
                comma = numbers.size();
            const std::string piece = Trim(numbers.substr(start, comma - start));
            const auto dots = piece.find("..");
            const int first = std::stoi(piece.substr(0, dots));
            // Without "..", substr(0, npos) takes the whole piece and the range is one number. For
            // example, "3..5, 8" yields 3, 4, 5 and 8.
            const int last = dots == std::string::npos ? first : std::stoi(piece.substr(dots + 2));
            for (int n = first; n <= last; ++n) {
                // A number claimed by two rows is reported but still overwritten by the later row.
                EXPECT_EQ(expected[static_cast<std::size_t>(n)], -1) << "number listed twice: " << n;
                expected[static_cast<std::size_t>(n)] = IndexOf(ErrorNames, r[1]);
            }
            // After the last piece, comma + 1 passes the string's size and ends the loop.
            start = comma + 1;
        }
    }
    // All 256 byte values are checked, and numbers from 47 up must map to msNone.
    for (int n = 0; n < 256; ++n) {
        const int want = n < 47 ? expected[static_cast<std::size_t>(n)] : msNone;
        // Asserted so that a gap in 0..46 stops the test instead of comparing against -1.
        ASSERT_NE(want, -1) << "number missing from the table: " << n;
        EXPECT_EQ(CardErrorNumberToError(static_cast<std::uint8_t>(n)), want) << n;
    }
}

TEST(ErrorCodes, RegistryRoundTripByPosition)
{
    TMemoryKeyValueStore store;
    TRegistryEx registry(store);
    TErrorCodeList list = Initialised();
    // Entries 3, 40 and 7 are changed so that the load below has something to restore.
    list[3].Color = 0x00AABBCC;
    list[40].VisibleInList = false;
    list[7].Color = 0xFF000005;
    // The path is given with a leading backslash, while the store lists it without one.
    SaveErrorCodes(list, registry, "\\Software\\Korvel\\Zentaro\\ErrorCodes");
    EXPECT_EQ(store.SubKeyNames("Software\\Korvel\\Zentaro\\ErrorCodes").size(), 41u);

    // The loaded list starts from the built-in values, so only what was saved can make it match
    // the edited list.
    TErrorCodeList loaded = Initialised();
    LoadErrorCodes(loaded, registry, "\\Software\\Korvel\\Zentaro\\ErrorCodes");
    for (std::size_t i = 0; i < list.Count(); ++i) {
        EXPECT_EQ(loaded[i].Color, list[i].Color) << i;
        EXPECT_EQ(loaded[i].VisibleInList, list[i].VisibleInList) << i;
    }
}

TEST(ErrorCodes, LoadingFillsMissingValuesAndSkipsMissingKeys)
{
    TMemoryKeyValueStore store;
    TRegistryEx registry(store);
    const std::string key = "Software\\Korvel\\Zentaro\\ErrorCodes";
    // Sub-key 1 exists but has no values, sub-key 2 has only VisibleInList, and sub-key 3 is
    // absent.
    store.CreateKey(key + "\\1");
    store.SetValue(key + "\\2", "VisibleInList", false);
    TErrorCodeList list = Initialised();
    LoadErrorCodes(list, registry, "\\" + key);
    EXPECT_EQ(list[1].Color, 0u);  // the reader's default, not the built-in red
    EXPECT_TRUE(list[1].VisibleInList);
    // Values missing from an existing sub-key are written back with the reader's defaults, 0 and
    // true.
    EXPECT_EQ(store.GetValue(key + "\\1", "Color"), TRegValue(std::int32_t{0}));
    EXPECT_EQ(store.GetValue(key + "\\1", "VisibleInList"), TRegValue(true));
    EXPECT_FALSE(list[2].VisibleInList);
    EXPECT_EQ(list[3].Color, 0x0000FFu);  // no sub-key: untouched
    EXPECT_FALSE(store.KeyExists(key + "\\3"));
}

}  // namespace
}  // namespace zentaro
