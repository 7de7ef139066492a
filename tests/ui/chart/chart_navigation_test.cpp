#include "ui/chart/chart_navigation.h"

#include "chart_view_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace zentaro {
namespace {

// --- where a new cursor goes ---

struct CursorCase {
    const char* Name;
    float Zoom;
    int First;
    int Count;
    std::optional<int> PointerX;
    std::optional<std::int32_t> CurrentTime;  // none: the line is not drawn
    std::int32_t Expected;
};

class NewCursorTest : public ::testing::TestWithParam<CursorCase> {};

TEST_P(NewCursorTest, GoesWhereTheUserLooksAndNeverUnderTheCurrentTime)
{
    const CursorCase& c = GetParam();
    EXPECT_EQ(NewCursorIndex(ChartView(c.Zoom, c.First, c.Count), c.PointerX, c.CurrentTime), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Places, NewCursorTest,
    ::testing::Values(
        // Zoom 10, samples 100 .. 159 in view, the middle is 130.
        CursorCase{"MiddleWithoutPointer", 10.0f, 100, 1000, std::nullopt, std::nullopt, 130},
        CursorCase{"UnderThePointer", 10.0f, 100, 1000, 226, std::nullopt, 106},  // 100 + 5.6, rounded
        CursorCase{"PointerOverTheNameColumnMeansTheMiddle", 10.0f, 100, 1000, 100, std::nullopt, 130},
        CursorCase{"PointerRightOfTheImageMeansTheMiddle", 10.0f, 100, 1000, 800, std::nullopt, 130},
        // The current time stands in the middle of a view that scrolled:
        // the cursor goes right of its line, 10 px from it.
        CursorCase{"OffTheCurrentTimeLine", 10.0f, 100, 1000, std::nullopt, 130, 131},
        CursorCase{"PointerOnTheCurrentTimeLine", 10.0f, 100, 1000, 471, 130, 131},
        CursorCase{"TenPixelsAwayIsFree", 10.0f, 100, 1000, std::nullopt, 131, 130},
        CursorCase{"HiddenLineHidesNothing", 10.0f, 100, 1000, 471, std::nullopt, 130},
        // Zoom 1: 7 samples to clear the line; zoomed out, 7 pixels' worth.
        CursorCase{"ZoomOne", 1.0f, 100, 10000, std::nullopt, 400, 407},
        CursorCase{"ZoomedOut", 1.0f / 16.0f, 0, 20000, std::nullopt, 4800, 4912},
        // At the last sample there is no room to the right: to the left.
        CursorCase{"LastSample", 10.0f, 940, 1000, 762, 999, 998},
        // A pointer past the end of a short record: its last sample.
        CursorCase{"PastTheEnd", 10.0f, 100, 120, 600, std::nullopt, 119},
        CursorCase{"PastTheEndOnTheLine", 10.0f, 100, 120, 600, 119, 118},
        CursorCase{"EmptyRecord", 10.0f, 0, 0, 300, 0, 0}),
    [](const ::testing::TestParamInfo<CursorCase>& test) { return std::string(test.param.Name); });

// --- fitting a range ---

TEST(FitRange, ShowsEveryRequestedSampleAtTheLargestZoomThatDoes)
{
    for (const int width : {600, 1400, 1231})
        for (const int count : {1, 2, 7, 9, 600, 601, 1399, 5000, 108000, 864000, 9999991}) {
            const TViewRange r = FitRecord(count, width);
            EXPECT_EQ(r.First, 0);
            const double page = std::trunc(width / static_cast<double>(r.Zoom));
            if (r.Zoom < MaxZoomInFrom) {
                EXPECT_LT(std::trunc(width / static_cast<double>(std::nextafter(r.Zoom, 100.0f))), count)
                    << width << " " << count;
            }
            if (r.Zoom > MinZoom) {
                EXPECT_GE(page, count) << width << " " << count;
            }
            EXPECT_GE(r.Zoom, MinZoom);
            EXPECT_LE(r.Zoom, MaxZoomInFrom);
        }
}

TEST(FitRange, LimitsAndEmptyRanges)
{
    EXPECT_EQ(FitRecord(10, 600).Zoom, 60.0f);
    EXPECT_EQ(FitRecord(5, 600).Zoom, MaxZoomInFrom);
    EXPECT_EQ(FitRecord(0, 600).Zoom, MaxZoomInFrom);
    EXPECT_EQ(FitRecord(100000000, 600).Zoom, MinZoom);
    EXPECT_EQ(FitRange(300, 300, 600).First, 300);
}

TEST(FitRange, CursorsGetATwentiethOfTheirSpanAtEitherSide)
{
    const TViewRange r = FitCursors(1000, 2000, 600);
    EXPECT_EQ(r.First, 950);
    EXPECT_EQ(r.Zoom, FitRange(950, 2051, 600).Zoom);
    EXPECT_EQ(FitCursors(0, 100, 600).First, 0);  // not before the record
    EXPECT_EQ(FitCursors(0, 100, 600).Zoom, FitRange(0, 106, 600).Zoom);
    // Cursors on one sample still leave a sample at each side.
    EXPECT_EQ(FitCursors(5, 5, 600).First, 4);
}

TEST(FitRange, BoxShowsTheSamplesOfItsColumns)
{
    const TChartGeometry g = ChartView(1.0f, 1000, 100000);
    const auto box = FitBox(g, 270, 369);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->First, 1100);
    EXPECT_EQ(box->Zoom, 6.0f);  // samples 1100 .. 1199 across 600 px
    const auto reversed = FitBox(g, 369, 270);
    ASSERT_TRUE(reversed);
    EXPECT_EQ(reversed->First, 1100);
    EXPECT_EQ(reversed->Zoom, 6.0f);
    // From the name column only the data part counts.
    const auto fromNames = FitBox(g, 100, 269);
    ASSERT_TRUE(fromNames);
    EXPECT_EQ(fromNames->First, 1000);
    EXPECT_FALSE(FitBox(g, 300, 303));  // a click that slipped
    EXPECT_FALSE(FitBox(g, 50, 150));   // names only
}

// --- keys ---

struct KeyCase {
    TViewKey Key;
    int First;
    int Page;
    int Expected;
};

class KeyedFirstTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyedFirstTest, MovesTheViewWithinTheRecord)
{
    const KeyCase& c = GetParam();
    EXPECT_EQ(KeyedFirst(c.Key, c.First, c.Page, 10000), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyedFirstTest,
    ::testing::Values(KeyCase{TViewKey::Home, 5000, 600, 0}, KeyCase{TViewKey::End, 5000, 600, 9400},
                      KeyCase{TViewKey::Left, 5000, 600, 4940}, KeyCase{TViewKey::Right, 5000, 600, 5060},
                      KeyCase{TViewKey::PageUp, 5000, 600, 4460}, KeyCase{TViewKey::PageDown, 5000, 600, 5540},
                      KeyCase{TViewKey::Left, 30, 600, 0}, KeyCase{TViewKey::PageDown, 9390, 600, 9400},
                      KeyCase{TViewKey::Left, 5000, 5, 4999}, KeyCase{TViewKey::PageDown, 5000, 5, 5005},
                      KeyCase{TViewKey::End, 0, 20000, 0}));

}  // namespace
}  // namespace zentaro
