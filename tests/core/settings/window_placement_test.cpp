/*
 * Tests the window placement rules. KeepReachable moves a stored window's top-left corner onto the
 * nearest screen, KeepOnScreen fits the whole window onto one screen, and FirstStartBounds picks a
 * centred default size. ReadFormPlacement and WriteFormPlacement keep a form's bounds and
 * maximized flag as five values under a per-form key. When nothing is stored, reading centres the
 * current size on the first screen and writes it; damaged values fall back to that size, and
 * stored bounds are clamped by the reach rule.
 */
#include "core/settings/window_placement.h"

#include "core/settings/memory_key_value_store.h"

#include <gtest/gtest.h>

#include <vector>

namespace zentaro {
namespace {

const TPlacementRect FullHd{0, 0, 1920, 1080};
// A second screen to the right of the first, lower and smaller.
const TPlacementRect RightScreen{1920, 200, 1280, 720};

// One case: the stored rectangle, the screens available, and the rectangle expected back.
struct TReachCase {
    const char* Name;
    TPlacementRect Stored;
    std::vector<TPlacementRect> Screens;
    TPlacementRect Expected;
};

class WindowPlacementReach : public ::testing::TestWithParam<TReachCase> {};

TEST_P(WindowPlacementReach, KeepsTheTopLeftCornerOnAScreen)
{
    EXPECT_EQ(KeepReachable(GetParam().Stored, GetParam().Screens), GetParam().Expected);
}

// The corner is kept at least 50 pixels inside a screen's right and bottom edges, and top and left
// stop at the screen's own top and left. FarRight 3000 becomes 1920 - 50 = 1870, and
// BeyondTheSecondScreen 4000 becomes 1920 + 1280 - 50 = 3150. With no screens the rectangle comes
// back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowPlacementReach,
    ::testing::Values(
        TReachCase{"Inside", {100, 80, 800, 600}, {FullHd}, {100, 80, 800, 600}},
        TReachCase{"FarRight", {3000, 80, 800, 600}, {FullHd}, {1870, 80, 800, 600}},
        TReachCase{"JustReachable", {1870, 1030, 800, 600}, {FullHd}, {1870, 1030, 800, 600}},
        TReachCase{"NegativeTop", {100, -40, 800, 600}, {FullHd}, {100, 0, 800, 600}},
        TReachCase{"NegativeLeftAndTooLow", {-500, 5000, 800, 600}, {FullHd}, {0, 1030, 800, 600}},
        TReachCase{"OnTheSecondScreen", {2500, 400, 800, 600}, {FullHd, RightScreen}, {2500, 400, 800, 600}},
        TReachCase{"BeyondTheSecondScreen", {4000, 400, 800, 600}, {FullHd, RightScreen}, {3150, 400, 800, 600}},
        // Beside the second screen but above its top: nearest is still that one.
        TReachCase{"AboveTheSecondScreen", {2500, 50, 800, 600}, {FullHd, RightScreen}, {2500, 200, 800, 600}},
        TReachCase{
            "ScreenLeftOfPrimary", {-1000, 100, 800, 600}, {FullHd, {-1280, 0, 1280, 1024}}, {-1000, 100, 800, 600}},
        TReachCase{"NoScreens", {-9000, -9000, 10, 10}, {}, {-9000, -9000, 10, 10}}),
    [](const ::testing::TestParamInfo<TReachCase>& testCase) { return std::string(testCase.param.Name); });

class WindowPlacementOnScreen : public ::testing::TestWithParam<TReachCase> {};

TEST_P(WindowPlacementOnScreen, KeepsTheWholeWindowOnOneScreen)
{
    EXPECT_EQ(KeepOnScreen(GetParam().Stored, GetParam().Screens), GetParam().Expected);
}

// Here the whole rectangle is pulled inside. ReachesBelow moves top to 1080 - 300 = 780,
// StaysOnTheSecondScreen ends at 3200 - 400 = 2800 and 920 - 400 = 520, and a window taller than
// the screen is cut to the screen's height at its top.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowPlacementOnScreen,
    ::testing::Values(
        TReachCase{"Inside", {100, 80, 800, 600}, {FullHd}, {100, 80, 800, 600}},
        TReachCase{"ReachesBelow", {300, 900, 300, 300}, {FullHd}, {300, 780, 300, 300}},
        TReachCase{"ReachesRight", {1800, 100, 300, 300}, {FullHd}, {1620, 100, 300, 300}},
        TReachCase{"TallerThanTheScreen", {100, 100, 300, 2000}, {FullHd}, {100, 0, 300, 1080}},
        TReachCase{"AboveAndLeft", {-50, -20, 300, 300}, {FullHd}, {0, 0, 300, 300}},
        TReachCase{"StaysOnTheSecondScreen", {2900, 700, 400, 400}, {FullHd, RightScreen}, {2800, 520, 400, 400}},
        TReachCase{"NoScreens", {-9000, -9000, 10, 10}, {}, {-9000, -9000, 10, 10}}),
    [](const ::testing::TestParamInfo<TReachCase>& testCase) { return std::string(testCase.param.Name); });

struct TFirstStartCase {
    const char* Name;
    TPlacementRect Screen;
    TPlacementRect Expected;
};

class WindowPlacementFirstStart : public ::testing::TestWithParam<TFirstStartCase> {};

TEST_P(WindowPlacementFirstStart, TakesMostOfTheScreenCentred)
{
    EXPECT_EQ(FirstStartBounds(GetParam().Screen), GetParam().Expected);
}

// Nine tenths of each side, centred. FullHd gives 1728 x 972 at (1920 - 1728) / 2 = 96 and 54. For
// Laptop, 0.9 x 1366 = 1229.4 gives 1229, and (1366 - 1229) / 2 = 68.5 gives 68, so fractions
// drop. BelowAPanel centres inside the given area: 32 + (968 - 871) / 2 = 80.5 becomes 80.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowPlacementFirstStart,
    ::testing::Values(TFirstStartCase{"FullHd", FullHd, {96, 54, 1728, 972}},
                      TFirstStartCase{"Laptop", {0, 0, 1366, 736}, {68, 37, 1229, 662}},
                      // A panel along the top and a screen right of another.
                      TFirstStartCase{"BelowAPanel", {0, 32, 1600, 968}, {80, 80, 1440, 871}},
                      TFirstStartCase{"SecondScreen", RightScreen, {1984, 236, 1152, 648}}),
    [](const ::testing::TestParamInfo<TFirstStartCase>& testCase) { return std::string(testCase.param.Name); });

class WindowPlacementRegistry : public ::testing::Test {
protected:
    TMemoryKeyValueStore Store;
    TRegistryEx Reg{Store};
    // Built from the settings root and the form name; SetUp opens it with create, so every test
    // reads and writes there.
    const std::string Key = FormPlacementKey("\\Software\\Korvel\\Zentaro", "OptionsForm");

    void SetUp() override { ASSERT_TRUE(Reg.OpenKey(Key, true)); }
};

TEST_F(WindowPlacementRegistry, KeyIsBelowForms)
{
    EXPECT_EQ(Key, "\\Software\\Korvel\\Zentaro\\Forms\\OptionsForm");
}

TEST_F(WindowPlacementRegistry, FirstRunCentresTheCurrentSizeAndWritesIt)
{
    // Nothing is stored, so 641 x 480 is centred on the first screen in the list and written back:
    // (1920 - 641) / 2 = 639.5 becomes 639, and (1080 - 480) / 2 = 300.
    const TFormPlacement p = ReadFormPlacement(Reg, 641, 480, {FullHd, RightScreen});
    EXPECT_EQ(p, (TFormPlacement{{639, 300, 641, 480}, false}));
    const std::string path = "Software\\Korvel\\Zentaro\\Forms\\OptionsForm";
    EXPECT_EQ(Store.GetValue(path, "Width"), TRegValue(std::int32_t{641}));
    EXPECT_EQ(Store.GetValue(path, "Height"), TRegValue(std::int32_t{480}));
    EXPECT_EQ(Store.GetValue(path, "Top"), TRegValue(std::int32_t{300}));
    EXPECT_EQ(Store.GetValue(path, "Left"), TRegValue(std::int32_t{639}));
    EXPECT_EQ(Store.GetValue(path, "Maximized"), TRegValue(false));
}

TEST_F(WindowPlacementRegistry, CentresOnThePrimaryScreenWhereverItIs)
{
    // With the smaller screen listed first, that screen is the one centred on: 1920 + (1280 - 200)
    // / 2 and 200 + (720 - 100) / 2.
    const TFormPlacement p = ReadFormPlacement(Reg, 200, 100, {RightScreen, FullHd});
    EXPECT_EQ(p.Bounds, (TPlacementRect{1920 + 540, 200 + 310, 200, 100}));
}

TEST_F(WindowPlacementRegistry, StoredPlacementIsRestoredAndClamped)
{
    WriteFormPlacement(Reg, {{3000, -20, 900, 700}, true});
    // The size passed, 10 x 10, is unused once a placement is stored. The corner is clamped as by
    // KeepReachable to 1870 and 0, and the maximized flag survives.
    const TFormPlacement p = ReadFormPlacement(Reg, 10, 10, {FullHd});
    EXPECT_EQ(p, (TFormPlacement{{1870, 0, 900, 700}, true}));
}

TEST_F(WindowPlacementRegistry, WrittenValuesReadBackUnchanged)
{
    const TFormPlacement stored{{120, 90, 1024, 700}, false};
    WriteFormPlacement(Reg, stored);
    EXPECT_EQ(ReadFormPlacement(Reg, 10, 10, {FullHd}), stored);
    // Width, Height, Left, Top and Maximized, with nothing else written.
    EXPECT_EQ(Reg.GetValueNames().size(), 5u);
}

TEST_F(WindowPlacementRegistry, DamagedSizesFallBackToTheCurrentSize)
{
    Reg.WriteInteger("Width", 0);
    Reg.WriteInteger("Height", -5);
    Reg.WriteString("Left", "left");
    Reg.WriteInteger("Top", 10);
    Reg.WriteInteger("Maximized", 1);
    // Width 0 and Height -5 give way to 400 x 300, and the string Left gives way to a centred
    // (1920 - 400) / 2 = 760. Top 10 is kept, and an integer 1 reads as maximized.
    const TFormPlacement p = ReadFormPlacement(Reg, 400, 300, {FullHd});
    EXPECT_EQ(p, (TFormPlacement{{760, 10, 400, 300}, true}));
}

}  // namespace
}  // namespace zentaro
