/*
 * Tests how sample spans map to pixel columns on the chart. SpanColumns maps one span, and
 * SpanStrip maps a list into merged column ranges. Each test starts from the geometry View
 * returns, and some change Zoom and Page together so the page still fills the data columns. A
 * sample s lands at column 20 + (s - 100) * Zoom, and a span ends at the column of the sample
 * after its last.
 */
#include "ui/chart/chart_geometry.h"

#include "../ui_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace zentaro {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

// A view 100 columns wide after a name column of 20: samples 100 .. 149 at
// two pixels each.
TChartGeometry View()
{
    TChartGeometry g;
    g.Width = 120;
    g.Height = 200;
    g.SignalTextWidth = 20;
    g.Zoom = 2.0f;
    g.First = 100;
    g.Page = 50;
    g.Count = 1000;
    return g;
}

struct TSpanCase {
    const char* Name;
    TSampleSpan Span;
    // Expected column pair, or nullopt when the span lies wholly outside samples 100 .. 149.
    std::optional<std::pair<int, int>> Columns;
};

class SpanColumnsTest : public ::testing::TestWithParam<TSpanCase> {};

TEST_P(SpanColumnsTest, CoversFirstToTheSampleAfterLast)
{
    EXPECT_EQ(SpanColumns(View(), GetParam().Span), GetParam().Columns);
}

INSTANTIATE_TEST_SUITE_P(
    Chart, SpanColumnsTest,
    ::testing::Values(TSpanCase{"Inside", {110, 114}, std::pair{40, 50}},
                      TSpanCase{"OneSample", {120, 120}, std::pair{60, 62}},
                      TSpanCase{"StartsBeforeTheView", {90, 101}, std::pair{20, 24}},
                      TSpanCase{"EndsAfterTheView", {145, 400}, std::pair{110, 120}},
                      TSpanCase{"EndsJustBeforeTheView", {90, 99}, std::nullopt},
                      TSpanCase{"StartsJustAfterTheView", {150, 160}, std::nullopt}),
    test::TCaseName());

TEST(ChartSpans, ASpanNarrowerThanAColumnStillTakesOne)
{
    TChartGeometry g = View();
    g.Zoom = 1.0f / 64.0f;  // 64 samples a column
    g.Page = 6400;
    // Samples 743 .. 745 start in column 30, and sample 746 still falls in 30, so the span is
    // widened to end at 31.
    EXPECT_EQ(SpanColumns(g, {100 + 64 * 10 + 3, 100 + 64 * 10 + 5}), std::pair(30, 31));
}

TEST(ChartSpans, StripMergesTouchingSpansAndLeavesOutThoseOutOfView)
{
    const std::vector<TSampleSpan> spans = {{10, 20},  {98, 101}, {104, 105}, {106, 106},
                                            {120, 121}, {149, 160}, {170, 180}};
    // Span 104 .. 105 gives 28 .. 32 and 106 .. 106 gives 32 .. 34; these touch and merge. Span
    // 149 .. 160 is cut at the right edge, 120.
    EXPECT_THAT(SpanStrip(View(), spans), ElementsAre(Pair(20, 24), Pair(28, 34), Pair(60, 64), Pair(118, 120)));
}

TEST(ChartSpans, ZoomedOutManySpansShareColumns)
{
    TChartGeometry g = View();
    g.Zoom = 1.0f / 16.0f;  // 16 samples a column
    g.Page = 1600;
    std::vector<TSampleSpan> spans;
    for (std::int64_t s = 100; s < 100 + 160; s += 4)
        spans.push_back({s, s + 1});  // 40 spans within columns 20 .. 29
    spans.push_back({100 + 16 * 50, 100 + 16 * 50});
    // Sample 900 lies 800 samples, or 50 columns, after the first.
    EXPECT_THAT(SpanStrip(g, spans), ElementsAre(Pair(20, 30), Pair(70, 71)));
}

TEST(ChartSpans, NoSpansNoStrip) { EXPECT_TRUE(SpanStrip(View(), {}).empty()); }

}  // namespace
}  // namespace zentaro
