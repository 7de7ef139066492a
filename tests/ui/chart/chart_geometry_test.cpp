/*
 * Checks the chart arithmetic that the signal history window draws with, one area after another:
 * pixel columns and samples, row heights and stacking, the per-column change cache, event marks
 * and the strip that replaces crowded marks, cursors with their dimensions, the current-time
 * index, scroll bar ranges, zoom steps, wheel zoom and the splitter. Record builds an in-memory
 * log from runs of machine-state values, AddSignal appends rows to a catalogue, and Geometry gives
 * the usual picture: 400 pixels wide with a 170 pixel name column, so the data area is 230 pixels
 * and the page is 230 divided by the zoom, truncated. Most tests are tables of cases fed through a
 * single function.
 */
#include "ui/chart/chart_geometry.h"
#include "../ui_test_support.h"

#include "core/format/ole_date.h"
#include "core/record/monitoring_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace zentaro {
namespace {

using test::TCaseName;

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Pair;

constexpr TDateTime kStart = 45000.25;  // a morning in March 2023

// A run of samples [From, To) in which the machine state holds Value; every
// other sample holds 0.
struct TRun {
    int From;
    int To;
    int Value;
};

// A record of count samples, secondsPerSample apart, whose machine state
// follows runs.
std::unique_ptr<TMonitoringLog> Record(int count, const std::vector<TRun>& runs = {}, double secondsPerSample = 1.0)
{
    // Every sample time is an offset from kStart.
    auto log = std::make_unique<TMonitoringLog>(kStart);
    TCardState previous;
    for (int i = 0; i < count; ++i) {
        TCardState state;
        // Later runs overwrite earlier ones where they overlap; samples outside every run keep the
        // default state, which the expected values treat as machine state 0.
        for (const TRun& run : runs)
            if (i >= run.From && i < run.To)
                state.MachineState = static_cast<std::uint8_t>(run.Value);
        // Seconds are turned into the day fraction TDateTime uses; at 0.5 seconds per sample,
        // sample 30 lies 15 seconds after the start, which the cursor test reads back.
        const TDateTime time = kStart + i * secondsPerSample / SecsPerDay;
        // Sample 0 and each sample whose state differs from the one before are stored as changes,
        // the rest as unchanged, the way a recording stores runs.
        if (i > 0 && state == previous)
            log->AppendUnchanged(time);
        else
            log->AppendChange(time, state);
        previous = state;
    }
    return log;
}

TCardOneState& AddSignal(TCardOneStateList& list, TSignalDrawStyle style, int stateCount = 2, bool enable = true)
{
    // Numbers signals from 1 in the order they are added; every row reads the machine state, so
    // rows differ only in style, state count and whether they are enabled.
    return list.AddItem(static_cast<std::int32_t>(list.Count()) + 1, "Signál", style, enable, sgOther, siMachineState,
                        stateCount, 0x000000, sdInternal, "");
}

// The usual picture: a 400 pixel wide image with the default name column.
TChartGeometry Geometry(float zoom, int first, int count, int width = 400)
{
    TChartGeometry g;
    g.Width = width;
    g.Height = 200;
    g.SignalTextWidth = 170;
    g.Zoom = zoom;
    g.First = first;
    // The page is the number of whole samples in the data area: 230 / 10 = 23, 230 / 0.25 = 920,
    // 230 / 0.75 = 306.
    g.Page = static_cast<int>(std::trunc((width - 170) / static_cast<double>(zoom)));
    g.Top = 0;
    // 150 is the 200 pixel image less the 50 pixel axis band that VertScrollTest relies on.
    g.VertPage = 150;
    g.Count = count;
    return g;
}

std::vector<std::pair<int, int>> Changes(const TSignalLine& line)
{
    // Flattens a line's items to (sample, value) pairs so gmock matchers can compare and print
    // them.
    std::vector<std::pair<int, int>> changes;
    for (const TValueChange& item : line.Items)
        changes.emplace_back(item.TimeIndex, item.Value);
    return changes;
}

// --- Pixel columns and samples ---

struct TMappingCase {
    const char* Name;
    int SignalTextWidth;
    float Zoom;
    int First;
    int Column;
    std::int64_t Sample;
};

class SampleAtTest : public ::testing::TestWithParam<TMappingCase> {};

// SampleAt adds First to the column's offset from the name column edge divided by the zoom,
// truncated toward zero: column 179 at zoom 10 gives 5 + trunc(0.9) = 5, column 169 gives 5 +
// trunc(-0.1) = 5, not 4.
TEST_P(SampleAtTest, ColumnShowsTheTruncatedSample)
{
    const TMappingCase& c = GetParam();
    TChartGeometry g;
    g.SignalTextWidth = c.SignalTextWidth;
    g.Zoom = c.Zoom;
    g.First = c.First;
    EXPECT_EQ(g.SampleAt(c.Column), c.Sample);
}

// DeepZoomOut: 3 columns past the edge at 16384 samples per pixel is 3 · 16384 samples after First
// 7; OddZoom: 8 / 3 = 2.67 is cut to 2.
INSTANTIATE_TEST_SUITE_P(
    Chart, SampleAtTest,
    ::testing::Values(TMappingCase{"FirstColumnIsFirstSample", 170, 10.0f, 5, 170, 5},
                      TMappingCase{"SampleSpansZoomColumns", 170, 10.0f, 5, 179, 5},
                      TMappingCase{"NextSampleAfterZoomColumns", 170, 10.0f, 5, 180, 6},
                      // Left of the name column edge the fraction is cut toward zero.
                      TMappingCase{"TruncatesTowardZeroLeftOfEdge", 170, 10.0f, 5, 169, 5},
                      TMappingCase{"WholeSampleLeftOfEdge", 170, 10.0f, 5, 160, 4},
                      TMappingCase{"SeveralSamplesPerColumn", 170, 0.25f, 0, 171, 4},
                      TMappingCase{"DeepZoomOut", 100, 1.0f / 16384.0f, 7, 103, 3 * 16384 + 7},
                      TMappingCase{"OddZoom", 170, 3.0f, 0, 178, 2}),
    TCaseName());

TEST(ChartGeometry, SampleXMapsBackToItsColumn)
{
    TChartGeometry g = Geometry(10.0f, 5, 100);
    // X is the edge plus (sample - First) · zoom: 170 + 2 · 10 = 190.
    EXPECT_DOUBLE_EQ(g.X(7), 190.0);
    EXPECT_EQ(g.XTrunc(5), 170);
    // XTrunc(42) = 170 + 37 · 10 = 540, and SampleAt(540) = 5 + 37 = 42.
    EXPECT_EQ(g.SampleAt(g.XTrunc(42)), 42);

    // Halves round to even, fractions truncate toward zero.
    g = Geometry(0.5f, 0, 100);
    // At zoom 0.5 sample 1 lies at 170.5, which rounds to the even 170, while sample 3 at 171.5
    // rounds to 172.
    EXPECT_EQ(g.XRound(1), 170);  // 170.5
    EXPECT_EQ(g.XRound(3), 172);  // 171.5
    EXPECT_EQ(g.XTrunc(3), 171);
    g.SignalTextWidth = 0;
    g.First = 10;
    EXPECT_EQ(g.XTrunc(9), 0);   // -0.5
    // With no name column and First 10, sample 7 lies at -1.5: truncation gives -1, rounding to
    // even gives -2.
    EXPECT_EQ(g.XTrunc(7), -1);  // -1.5
    EXPECT_EQ(g.XRound(9), 0);
    EXPECT_EQ(g.XRound(7), -2);
}

// --- Rows ---

struct THeightCase {
    const char* Name;
    TSignalDrawStyle Style;
    int StateCount;
    bool Enable;
    int Height;
};

class RowHeightTest : public ::testing::TestWithParam<THeightCase> {};

// For a single enabled signal its height, its advance and the catalogue's total height are one
// number; a disabled row takes 0.
TEST_P(RowHeightTest, HeightAndAdvanceFollowStyleAndStates)
{
    const THeightCase& c = GetParam();
    TCardOneStateList list;
    const TCardOneState& signal = AddSignal(list, c.Style, c.StateCount, c.Enable);
    EXPECT_EQ(signal.GetHeight(), c.Height);
    EXPECT_EQ(SignalRowAdvance(signal), c.Height);
    EXPECT_EQ(AllSignalHeight(list), c.Height);
}

// Staircase rows from three states on add 6 pixels per state, 16 + 6 · (26 - 3) = 154, while two
// states take 20; fill and number rows are 16 high whatever their state count.
INSTANTIATE_TEST_SUITE_P(Chart, RowHeightTest,
                         ::testing::Values(THeightCase{"StaircaseTwoStates", dsStaircase, 2, true, 20},
                                           THeightCase{"StaircaseThreeStates", dsStaircase, 3, true, 16},
                                           THeightCase{"StaircaseFourStates", dsStaircase, 4, true, 22},
                                           THeightCase{"StaircaseFiveStates", dsStaircase, 5, true, 28},
                                           THeightCase{"StaircaseMachineState", dsStaircase, 26, true, 154},
                                           THeightCase{"Fill", dsFill, 2, true, 16},
                                           THeightCase{"NumberOfManyStates", dsNumber, 24, true, 16},
                                           THeightCase{"DisabledStaircase", dsStaircase, 5, false, 0},
                                           THeightCase{"DisabledFill", dsFill, 2, false, 0}),
                         TCaseName());

TEST(ChartGeometry, RowsStackInCatalogueOrderSkippingDisabledOnes)
{
    TCardOneStateList list;
    const TCardOneState& a = AddSignal(list, dsFill);
    AddSignal(list, dsFill, 2, false);
    const TCardOneState& c = AddSignal(list, dsStaircase, 4);
    const TCardOneState& d = AddSignal(list, dsNumber, 24);
    // The disabled row adds nothing: rows run 0..15, 16..37 and 38..53.
    EXPECT_EQ(AllSignalHeight(list), 16 + 22 + 16);

    EXPECT_EQ(SignalAtY(list, 0, 0), &a);
    EXPECT_EQ(SignalAtY(list, 0, 15), &a);
    EXPECT_EQ(SignalAtY(list, 0, 16), &c);
    EXPECT_EQ(SignalAtY(list, 0, 37), &c);
    EXPECT_EQ(SignalAtY(list, 0, 38), &d);
    // 54 is past the last row, so no signal is found.
    EXPECT_EQ(SignalAtY(list, 0, 54), nullptr);
    // Scrolled by 20, y 0 is row pixel 20, inside the staircase row at 16..37.
    EXPECT_EQ(SignalAtY(list, 20, 0), &c);  // scrolled by 20 pixels
    EXPECT_EQ(SignalAtY(list, 0, -1), nullptr);
}

// --- The change cache ---

struct TBufferCase {
    const char* Name;
    int Count;
    std::vector<TRun> Runs;
    float Zoom;
    int First;
    std::vector<std::pair<int, int>> Expected;
};

class FillDrawBufferTest : public ::testing::TestWithParam<TBufferCase> {};

// FillDrawBuffer replaces the buffer's content; at zoom 0.25 each column samples every fourth
// sample (0, 4, 8 and so on), so a run on samples 2..3 is never seen while one on 4..5 shows as a
// change to 1 at 4 and back at 8. The line also holds the first visible sample and the last
// column's sample, cut to the record's last sample (9 of 10, 499 of 500); an empty record gives
// (0, 0) and (-1, 0).
TEST_P(FillDrawBufferTest, SamplesOneValuePerColumn)
{
    const TBufferCase& c = GetParam();
    const auto log = Record(c.Count, c.Runs);
    TCardOneStateList list;
    const TCardOneState& signal = AddSignal(list, dsNumber, 24);
    // Three stale lines go in; exactly one, for the one enabled signal, must come out.
    std::vector<TSignalLine> buffer(3);  // stale content goes
    FillDrawBuffer(buffer, list, log->TimeSamples(), Geometry(c.Zoom, c.First, c.Count));
    ASSERT_EQ(buffer.size(), 1u);
    EXPECT_EQ(buffer[0].SignalDef, &signal);
    EXPECT_EQ(buffer[0].VertPos, 0);
    EXPECT_THAT(Changes(buffer[0]), ElementsAreArray(c.Expected));
}

// Width 400 and name column 170: at zoom 10 the last column (400) shows
// sample First + 23; at zoom 0.25 sample First + 920.
INSTANTIATE_TEST_SUITE_P(
    Chart, FillDrawBufferTest,
    ::testing::Values(
        TBufferCase{"ConstantRowHasFirstAndLastColumn", 100, {}, 10.0f, 0, {{0, 0}, {23, 0}}},
        TBufferCase{"ChangesAtTheirFirstColumn", 100, {{3, 6, 1}}, 10.0f, 0, {{0, 0}, {3, 1}, {6, 0}, {23, 0}}},
        TBufferCase{"FirstColumnIsTheFirstVisibleSample", 100, {{0, 100, 5}}, 10.0f, 40, {{40, 5}, {63, 5}}},
        TBufferCase{"ShortRecordEndsAtItsLastSample", 10, {{0, 10, 2}}, 10.0f, 0, {{0, 2}, {9, 2}}},
        TBufferCase{"ChangeBetweenSampledColumnsUnseen", 1000, {{2, 3, 1}}, 0.25f, 0, {{0, 0}, {920, 0}}},
        TBufferCase{"ChangeOnSampledColumnSeen", 1000, {{4, 5, 1}}, 0.25f, 0, {{0, 0}, {4, 1}, {8, 0}, {920, 0}}},
        TBufferCase{"LastColumnBeyondRecordTakesLastSample", 500, {{400, 500, 3}}, 0.25f, 0,
                    {{0, 0}, {400, 3}, {499, 3}}},
        TBufferCase{"EmptyRecord", 0, {}, 10.0f, 0, {{0, 0}, {-1, 0}}}),
    TCaseName());

// Rows are kept when they overlap [Top, Top + VertPage), and VertPos is the row's top less Top.
TEST(ChartGeometry, DrawBufferHoldsOnlyRowsWithinTheVerticalPage)
{
    TCardOneStateList list;
    AddSignal(list, dsFill);                          // 0..16
    AddSignal(list, dsFill, 2, false);                // no space
    const TCardOneState& c = AddSignal(list, dsStaircase, 4);  // 16..38
    const TCardOneState& d = AddSignal(list, dsNumber, 24);    // 38..54
    const TCardOneState& e = AddSignal(list, dsFill);          // 54..70
    const auto log = Record(50, {{0, 50, 1}});
    TChartGeometry g = Geometry(10.0f, 0, 50);
    // The page covers pixels 16..55: the first row (0..15) ends before it and is dropped, the
    // staircase starts at 0, the number row at 38 - 16 = 22 and the last fill row at 54 - 16 = 38.
    g.Top = 16;  // the first row lies just above the page
    g.VertPage = 40;

    std::vector<TSignalLine> buffer;
    FillDrawBuffer(buffer, list, log->TimeSamples(), g);
    ASSERT_EQ(buffer.size(), 3u);
    EXPECT_EQ(buffer[0].SignalDef, &c);
    EXPECT_EQ(buffer[0].VertPos, 0);
    EXPECT_EQ(buffer[1].SignalDef, &d);
    EXPECT_EQ(buffer[1].VertPos, 22);
    EXPECT_EQ(buffer[2].SignalDef, &e);
    EXPECT_EQ(buffer[2].VertPos, 38);
    EXPECT_THAT(Changes(buffer[0]), ElementsAre(Pair(0, 1), Pair(23, 1)));

    // A row partly scrolled out at the top stays, with a negative top.
    g.Top = 20;
    // Top 20 puts the staircase (16..37) at -4 and the last row at 54 - 20 = 34.
    FillDrawBuffer(buffer, list, log->TimeSamples(), g);
    ASSERT_EQ(buffer.size(), 3u);
    EXPECT_EQ(buffer[0].SignalDef, &c);
    EXPECT_EQ(buffer[0].VertPos, -4);
    EXPECT_EQ(buffer[2].VertPos, 34);

    // A row starting at the page's end is not visible.
    g.VertPage = 34;
    // The page now ends at 54, where the last row starts, so it is left out.
    FillDrawBuffer(buffer, list, log->TimeSamples(), g);
    ASSERT_EQ(buffer.size(), 2u);
    EXPECT_EQ(buffer[1].SignalDef, &d);
}

// --- Event marks and hit tests ---

TEST(ChartGeometry, EventMarksLieStrictlyInsideTheView)
{
    auto log = Record(100);
    const TDeviceEvent& atFirst = log->AddEvent(msReset, 10);
    const TDeviceEvent& plain = log->AddEvent(msReset, 11);
    const TDeviceEvent& cut = log->AddEvent(msTimeCut, 15);
    const TDeviceEvent& brk = log->AddEvent(msDataFrameReceiveBreak, 20);
    const TDeviceEvent& last = log->AddEvent(msReset, 32);
    const TDeviceEvent& atEnd = log->AddEvent(msReset, 33);
    // Marks need First < sample < First + Page, that is 10 < sample < 33: the events at 10 and 33
    // get none, 11 lies at 170 + 10 = 180 and 32 at 390; time cuts and reception breaks are gaps,
    // and only the event at the given sample 15 is highlighted.
    const TChartGeometry g = Geometry(10.0f, 10, 100);  // samples 10 .. 32 visible, P + S = 33
    ASSERT_EQ(g.Page, 23);

    const auto marks = PlaceEventMarks(g, log->Events(), 15);
    ASSERT_EQ(marks.size(), 4u);
    EXPECT_EQ(marks[0].Event, &plain);
    EXPECT_EQ(marks[0].X, 180);
    EXPECT_FALSE(marks[0].Gap);
    EXPECT_FALSE(marks[0].Highlighted);
    EXPECT_EQ(marks[1].Event, &cut);
    EXPECT_EQ(marks[1].X, 220);
    EXPECT_TRUE(marks[1].Gap);
    EXPECT_TRUE(marks[1].Highlighted);
    EXPECT_EQ(marks[2].Event, &brk);
    EXPECT_EQ(marks[2].X, 270);
    EXPECT_TRUE(marks[2].Gap);
    EXPECT_FALSE(marks[2].Highlighted);
    EXPECT_EQ(marks[3].Event, &last);
    EXPECT_EQ(marks[3].X, 390);
    for (const TEventMark& mark : marks) {
        EXPECT_NE(mark.Event, &atFirst);
        EXPECT_NE(mark.Event, &atEnd);
    }
}

TEST(ChartGeometry, EventsInOnePixelColumnMakeOneMark)
{
    auto log = Record(1000);
    const TDeviceEvent& a = log->AddEvent(msReset, 20);  // x 180
    log->AddEvent(msPhaseFailure, 21);                   // x 180.5
    const TDeviceEvent& c = log->AddEvent(msReset, 22);  // x 181
    const TDeviceEvent& d = log->AddEvent(msTimeCut, 30);
    log->AddEvent(msReset, 30);  // same sample, added later
    // At zoom 0.5 samples 20 and 21 fall in column 180, so the event added first keeps the column;
    // of the two events at sample 30 the time cut added first is the one marked.
    const auto marks = PlaceEventMarks(Geometry(0.5f, 0, 1000), log->Events(), 0);
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0].Event, &a);
    EXPECT_EQ(marks[0].X, 180);
    EXPECT_EQ(marks[1].Event, &c);
    EXPECT_EQ(marks[1].X, 181);
    EXPECT_EQ(marks[2].Event, &d);
    EXPECT_TRUE(marks[2].Gap);
}

struct THitCase {
    const char* Name;
    float Zoom;
    int First;
    int X;
    std::int64_t Index;
    bool Hit;
};

class HitTest : public ::testing::TestWithParam<THitCase> {};

// A hit means the sample's x lies within three pixels of the pointer: Scrolled puts sample 6 at
// 170 + 3 · 10 = 200, LeftOfView puts sample 8 at 150, left of the name column and still a hit,
// and ZoomedOut puts sample 100 at 170 + 25 = 195, so 198 hits and 199 misses.
TEST_P(HitTest, WithinThreePixels)
{
    const THitCase& c = GetParam();
    EXPECT_EQ(Geometry(c.Zoom, c.First, 1000).Hits(c.X, c.Index), c.Hit);
}

// Sample 5 at zoom 10 lies 50 pixels right of the name column edge (x 220).
INSTANTIATE_TEST_SUITE_P(Chart, HitTest,
                         ::testing::Values(THitCase{"Exact", 10.0f, 0, 220, 5, true},
                                           THitCase{"ThreeLeft", 10.0f, 0, 217, 5, true},
                                           THitCase{"ThreeRight", 10.0f, 0, 223, 5, true},
                                           THitCase{"FourLeft", 10.0f, 0, 216, 5, false},
                                           THitCase{"FourRight", 10.0f, 0, 224, 5, false},
                                           THitCase{"Scrolled", 10.0f, 3, 200, 6, true},
                                           THitCase{"LeftOfView", 10.0f, 10, 150, 8, true},
                                           THitCase{"ZoomedOut", 0.25f, 0, 198, 100, true},
                                           THitCase{"ZoomedOutMiss", 0.25f, 0, 199, 100, false}),
                         TCaseName());

TEST(ChartGeometry, FirstEventAndCursorUnderThePointerWin)
{
    auto log = Record(1000);
    const TDeviceEvent& a = log->AddEvent(msReset, 100);  // 25 pixels right of the edge at zoom 0.25
    const TDeviceEvent& b = log->AddEvent(msReset, 104);  // 26
    const TChartGeometry g = Geometry(0.25f, 0, 1000);
    // Event a lies at 195 and b at 196; at 195 and 192 both or only a are in reach and a, first in
    // the list, wins; 191 and 200 are four pixels from both.
    EXPECT_EQ(EventAt(g, log->Events(), 195), &a);
    EXPECT_EQ(EventAt(g, log->Events(), 192), &a);
    EXPECT_EQ(EventAt(g, log->Events(), 199), &b);
    EXPECT_EQ(EventAt(g, log->Events(), 191), nullptr);
    EXPECT_EQ(EventAt(g, log->Events(), 200), nullptr);

    std::vector<std::unique_ptr<TTimeCursor>> cursors;
    cursors.push_back(std::make_unique<TTimeCursor>(TTimeCursor{0xFF0000, 104}));
    cursors.push_back(std::make_unique<TTimeCursor>(TTimeCursor{0x00FF00, 100}));
    // Both cursors are within three pixels of 195; the one listed first wins although the other
    // lies exactly there, while at 192 only index 100 (195) is in reach.
    EXPECT_EQ(CursorAt(g, cursors, 195), cursors[0].get());  // list order, not index order
    EXPECT_EQ(CursorAt(g, cursors, 192), cursors[1].get());
    EXPECT_EQ(CursorAt(g, cursors, 250), nullptr);
}

// --- Events too dense for lines ---

std::tuple<int, const TDeviceEvent*, bool, bool> Fields(const TEventMark& mark)
{
    // Packs a mark's compared fields into a tuple that gtest can compare and print.
    return {mark.X, mark.Event, mark.Gap, mark.Highlighted};
}

TEST(ChartGeometry, SparseEventsKeepTheirMarks)
{
    auto log = Record(1000);
    for (int i : {10, 11, 15, 20, 21, 22, 30, 32, 33})
        log->AddEvent(i == 15 ? msTimeCut : (i == 20 ? msDataFrameReceiveBreak : msReset), i);
    log->AddEvent(msReset, 30);
    // Sparse events lay out exactly as PlaceEventMarks places them, with no strip, both zoomed in
    // and zoomed out.
    for (const TChartGeometry& g : {Geometry(10.0f, 10, 1000), Geometry(0.5f, 0, 1000)}) {
        const TEventLayout layout = LayoutEvents(g, log->Events(), 15);
        EXPECT_FALSE(layout.PlainStrip);
        EXPECT_FALSE(layout.GapStrip);
        EXPECT_TRUE(layout.Strip.empty());
        const auto expected = PlaceEventMarks(g, log->Events(), 15);
        ASSERT_EQ(layout.Marks.size(), expected.size());
        for (std::size_t k = 0; k < expected.size(); ++k)
            EXPECT_EQ(Fields(layout.Marks[k]), Fields(expected[k])) << k;
    }
}

// Count events of one kind from sample 10 on, Spacing samples (pixels at
// zoom 1) apart, the last of them LastGap after the one before.
struct TDensityCase {
    const char* Name;
    TLiftDeviceError Error;
    int Count;
    int Spacing;
    int LastGap;
    bool Strip;
};

class EventDensityTest : public ::testing::TestWithParam<TDensityCase> {};

// At zoom 1 and First 0 each event's column is 170 + its sample; with a strip every column counts
// only the case's one kind and no marks remain, without one every column is a mark. Events sharing
// a column make one mark, so 100 events in one column are a single line and get no strip.
TEST_P(EventDensityTest, StripOnlyWhereLinesWouldCrowd)
{
    const TDensityCase& c = GetParam();
    auto log = Record(1000);
    std::set<int> columns;
    for (int k = 0; k < c.Count; ++k) {
        // All events but the last are Spacing apart from sample 10; the last is LastGap after the
        // one before it, so 17 events at spacing 4 with a last gap of 3 span 16 · 4 - 1 = 63
        // pixels.
        const int index = 10 + (k + 1 < c.Count ? k * c.Spacing : (k - 1) * c.Spacing + c.LastGap);
        log->AddEvent(c.Error, index);
        columns.insert(170 + index);
    }
    const TEventLayout layout = LayoutEvents(Geometry(1.0f, 0, 1000), log->Events(), 0);
    // Resets are plain events; time cuts and reception breaks are gap events, and each group gets
    // its own strip flag.
    const bool gap = c.Error != msReset;
    EXPECT_EQ(gap ? layout.GapStrip : layout.PlainStrip, c.Strip);
    EXPECT_FALSE(gap ? layout.PlainStrip : layout.GapStrip);
    std::set<int> drawn;
    for (const TEventStripColumn& column : layout.Strip) {
        drawn.insert(column.X);
        EXPECT_EQ(column.Counts[static_cast<std::size_t>(EventKindOf(c.Error))], column.Total()) << column.X;
    }
    for (const TEventMark& mark : layout.Marks) {
        drawn.insert(mark.X);
        EXPECT_EQ(mark.Gap, gap);
    }
    EXPECT_EQ(drawn, columns);
    EXPECT_EQ(layout.Marks.empty(), c.Strip);
    EXPECT_EQ(layout.Strip.empty(), !c.Strip);
}

// Lines stay while any 17 of them span at least 64 pixels (4 apart on average).
INSTANTIATE_TEST_SUITE_P(
    Chart, EventDensityTest,
    ::testing::Values(TDensityCase{"FourApart", msReset, 50, 4, 4, false},
                      TDensityCase{"ThreeApart", msReset, 17, 3, 3, true},
                      TDensityCase{"SeventeenSpanSixtyFour", msReset, 17, 4, 4, false},
                      TDensityCase{"SeventeenSpanSixtyThree", msReset, 17, 4, 3, true},
                      TDensityCase{"SixteenSideBySide", msReset, 16, 1, 1, false},
                      TDensityCase{"SeventeenSideBySide", msReset, 17, 1, 1, true},
                      TDensityCase{"ManyInOneColumn", msReset, 100, 0, 0, false},
                      TDensityCase{"TimeCutsThreeApart", msTimeCut, 17, 3, 3, true},
                      TDensityCase{"TimeCutsFourApart", msTimeCut, 17, 4, 4, false},
                      TDensityCase{"ReceiveBreaksSideBySide", msDataFrameReceiveBreak, 40, 1, 1, true}),
    TCaseName());

TEST(ChartGeometry, StripCountsEveryColumnByKind)
{
    auto log = Record(2000);
    // Sample 0 is First itself, so like a mark it stays out of the strip.
    log->AddEvent(msReset, 0);  // at the first visible sample: not in the view
    for (int i = 4; i < 404; ++i)
        log->AddEvent(msReset, i);  // four a column, x 171 .. 270
    for (int i = 8; i <= 400; i += 8)
        log->AddEvent(msTimeCut, i);  // every other column from x 172
    log->AddEvent(msDataFrameReceiveBreak, 9);    // x 172
    log->AddEvent(msDataFrameReceiveBreak, 405);  // x 271
    log->AddEvent(msReset, 1500);                 // beyond the page
    // At zoom 0.25 four samples share a column: samples 4..403 fill x 171..270, the time cuts from
    // 8 to 400 fall every other column from 172, reception breaks 9 and 405 land at 172 and 271,
    // and sample 1500 lies past the 920 sample page.
    const TChartGeometry g = Geometry(0.25f, 0, 2000);
    ASSERT_EQ(g.Page, 920);

    TEventLayout layout = LayoutEvents(g, log->Events(), 0);
    EXPECT_TRUE(layout.PlainStrip);
    EXPECT_TRUE(layout.GapStrip);
    EXPECT_TRUE(layout.Marks.empty());
    ASSERT_EQ(layout.Strip.size(), 101u);
    using TCounts = std::array<int, EventKindCount>;  // plain, reception break, time cut
    std::map<int, TCounts> byColumn;
    int total = 0;
    for (const TEventStripColumn& column : layout.Strip) {
        byColumn[column.X] = column.Counts;
        total += column.Total();
    }
    // 400 resets, 50 time cuts and 2 reception breaks across the 101 columns from 171 to 271.
    EXPECT_EQ(total, 400 + 50 + 2);
    EXPECT_EQ(byColumn.begin()->first, 171);
    EXPECT_EQ(byColumn[171], (TCounts{4, 0, 0}));
    EXPECT_EQ(byColumn[172], (TCounts{4, 1, 1}));
    EXPECT_EQ(byColumn[173], (TCounts{4, 0, 0}));
    EXPECT_EQ(byColumn[174], (TCounts{4, 0, 1}));
    EXPECT_EQ(byColumn[270], (TCounts{4, 0, 1}));
    EXPECT_EQ(byColumn[271], (TCounts{0, 1, 0}));

    // The event picked in the list keeps its line over the strip.
    layout = LayoutEvents(g, log->Events(), 200);
    ASSERT_EQ(layout.Marks.size(), 1u);
    EXPECT_EQ(layout.Marks[0].X, 220);
    EXPECT_EQ(layout.Marks[0].Event->TimeIndex, 200);
    EXPECT_TRUE(layout.Marks[0].Highlighted);
    EXPECT_EQ(layout.Strip.size(), 101u);
}

TEST(ChartGeometry, SparseGapsStayMarksBesideAPlainStrip)
{
    auto log = Record(2000);
    for (int i = 4; i < 404; ++i)
        log->AddEvent(msReset, i);
    const TDeviceEvent& cut = log->AddEvent(msTimeCut, 100);                   // x 195
    const TDeviceEvent& brk = log->AddEvent(msDataFrameReceiveBreak, 300);     // x 245
    // The decision is made per group: the dense resets become a strip while the two lone gaps keep
    // their lines, so the strip's 100 columns count resets only.
    const TEventLayout layout = LayoutEvents(Geometry(0.25f, 0, 2000), log->Events(), 0);
    EXPECT_TRUE(layout.PlainStrip);
    EXPECT_FALSE(layout.GapStrip);
    ASSERT_EQ(layout.Marks.size(), 2u);
    EXPECT_EQ(Fields(layout.Marks[0]), std::make_tuple(195, &cut, true, false));
    EXPECT_EQ(Fields(layout.Marks[1]), std::make_tuple(245, &brk, true, false));
    ASSERT_EQ(layout.Strip.size(), 100u);
    for (const TEventStripColumn& column : layout.Strip)
        EXPECT_EQ(column.Counts, (std::array<int, EventKindCount>{4, 0, 0})) << column.X;
}

struct TBarCase {
    const char* Name;
    std::array<int, EventKindCount> Counts;
    std::array<int, EventKindCount> Bar;
};

class EventStripBarTest : public ::testing::TestWithParam<TBarCase> {};

// The cases fit a bar of one plus the number of times the total can be divided by four, at most 6:
// 1..3 give 1, 4 gives 2, 16 gives 3, 1023 gives 5 and 1024 gives 6. The height is shared among
// kinds, each present kind keeping at least a pixel: 512 and 512 give 3 and 3, 1000, 1 and 1 give
// 3, 1 and 1.
TEST_P(EventStripBarTest, HeightGrowsWithTheCount)
{
    TEventStripColumn column;
    column.Counts = GetParam().Counts;
    EXPECT_EQ(EventStripBar(column), GetParam().Bar);
}

INSTANTIATE_TEST_SUITE_P(Chart, EventStripBarTest,
                         ::testing::Values(TBarCase{"One", {1, 0, 0}, {1, 0, 0}},
                                           TBarCase{"Three", {3, 0, 0}, {1, 0, 0}},
                                           TBarCase{"Four", {4, 0, 0}, {2, 0, 0}},
                                           TBarCase{"Sixteen", {0, 0, 16}, {0, 0, 3}},
                                           TBarCase{"JustBelowFull", {1023, 0, 0}, {5, 0, 0}},
                                           TBarCase{"Full", {1024, 0, 0}, {6, 0, 0}},
                                           TBarCase{"Capped", {0, 100000, 0}, {0, 6, 0}},
                                           TBarCase{"EveryKindOnce", {1, 1, 1}, {1, 1, 1}},
                                           TBarCase{"RareKindsKeepAPixel", {1000, 1, 1}, {3, 1, 1}},
                                           TBarCase{"Shares", {512, 0, 512}, {3, 0, 3}}),
                         TCaseName());

TEST(ChartGeometry, StripBarGivesEveryKindPresentAPixelAndStaysInTheStrip)
{
    // Checks across all count mixes that a kind has bar pixels exactly when it has events, that
    // the bar fits in EventStripHeight and that only an empty column has no bar.
    for (int a = 0; a <= 40; ++a)
        for (int b = 0; b <= 40; ++b)
            for (int c : {0, 1, 2, 7, 40, 3000}) {
                TEventStripColumn column;
                column.Counts = {a, b, c};
                const auto bar = EventStripBar(column);
                int height = 0;
                for (std::size_t k = 0; k < EventKindCount; ++k) {
                    ASSERT_EQ(bar[k] > 0, column.Counts[k] > 0) << a << " " << b << " " << c;
                    height += bar[k];
                }
                ASSERT_LE(height, EventStripHeight);
                ASSERT_EQ(height == 0, column.Total() == 0);
            }
}

// --- Cursors ---

std::vector<std::unique_ptr<TTimeCursor>> Cursors(std::initializer_list<std::int32_t> indexes)
{
    // All cursors are red; only their samples differ.
    std::vector<std::unique_ptr<TTimeCursor>> cursors;
    for (std::int32_t index : indexes)
        cursors.push_back(std::make_unique<TTimeCursor>(TTimeCursor{0xFF0000, index}));
    return cursors;
}

TEST(ChartGeometry, CursorsAreLimitedToTheRecordAndWrittenBack)
{
    const auto log = Record(100, {}, 0.5);
    auto cursors = Cursors({-5, 30, 500});
    cursors[1]->Color = 0x123456;
    // Cursor x is 170 + (sample - 20) · 10, so sample 0 lies at -30, 30 at 270 and 99 at 960.
    const TChartGeometry g = Geometry(10.0f, 20, 100);  // samples 20 .. 42 visible
    const auto marks = PlaceCursors(g, cursors, log->TimeSamples());

    // PlaceCursors writes clamped samples back into the cursors: -5 becomes 0, 500 becomes the
    // last sample, 99.
    EXPECT_EQ(cursors[0]->TimeIndex, 0);
    EXPECT_EQ(cursors[1]->TimeIndex, 30);
    EXPECT_EQ(cursors[2]->TimeIndex, 99);
    ASSERT_EQ(marks.size(), 3u);

    EXPECT_EQ(marks[0].X, -30);
    EXPECT_FALSE(marks[0].LineVisible);
    // The first cursor has no previous one, so it has no dimension.
    EXPECT_FALSE(marks[0].HasDimension);

    EXPECT_EQ(marks[1].Color, 0x123456u);
    EXPECT_EQ(marks[1].X, 270);
    EXPECT_TRUE(marks[1].LineVisible);
    ASSERT_TRUE(marks[1].HasDimension);
    EXPECT_EQ(marks[1].DimensionLeft, 170);  // the cursor left of the view starts at the edge
    EXPECT_EQ(marks[1].DimensionRight, 270);
    // The dimension measures time since the previous cursor: (30 - 0) · 0.5 s = 15 s, and (99 -
    // 30) · 0.5 s = 34.5 s for the next.
    EXPECT_NEAR(marks[1].Seconds, 15.0, 1e-4);

    EXPECT_FALSE(marks[2].LineVisible);
    ASSERT_TRUE(marks[2].HasDimension);
    EXPECT_EQ(marks[2].DimensionLeft, 270);
    EXPECT_EQ(marks[2].DimensionRight, 400);  // limited to the image
    EXPECT_NEAR(marks[2].Seconds, 34.5, 1e-4);
}

TEST(ChartGeometry, CursorLineVisibleFromFirstToBeforeFirstPlusPage)
{
    const auto log = Record(100);
    auto cursors = Cursors({20, 42, 43});
    // A line shows for First <= sample < First + Page, 20 to 42 at page 23, so 43 has none.
    const auto marks = PlaceCursors(Geometry(10.0f, 20, 100), cursors, log->TimeSamples());
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_TRUE(marks[0].LineVisible);
    EXPECT_TRUE(marks[1].LineVisible);
    EXPECT_FALSE(marks[2].LineVisible);
}

TEST(ChartGeometry, DimensionStartsAtTheRoundedPreviousCursor)
{
    const auto log = Record(1000);
    auto cursors = Cursors({5, 200});
    // Sample 5 at zoom 0.75 lies at 173.75: the line at 173, the dimension from 174.
    const auto marks = PlaceCursors(Geometry(0.75f, 0, 1000), cursors, log->TimeSamples());
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].X, 173);
    EXPECT_EQ(marks[1].DimensionLeft, 174);
    EXPECT_EQ(marks[1].DimensionRight, 320);
    EXPECT_NEAR(marks[1].Seconds, 195.0, 1e-4);
}

TEST(ChartGeometry, CursorsOfAnEmptyRecordGoToSampleZero)
{
    const auto log = Record(0);
    auto cursors = Cursors({5, -3});
    // With no samples every cursor is clamped to sample 0 and a dimension between them measures 0
    // seconds.
    const auto marks = PlaceCursors(Geometry(10.0f, 0, 0), cursors, log->TimeSamples());
    EXPECT_EQ(cursors[0]->TimeIndex, 0);
    EXPECT_EQ(cursors[1]->TimeIndex, 0);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[1].Seconds, 0.0);
}

TEST(ChartGeometry, SortCursorsOrdersByIndex)
{
    auto cursors = Cursors({30, 5, 12});
    // Reorders the owning pointers by sample, smallest first.
    SortCursors(cursors);
    EXPECT_EQ(cursors[0]->TimeIndex, 5);
    EXPECT_EQ(cursors[1]->TimeIndex, 12);
    EXPECT_EQ(cursors[2]->TimeIndex, 30);
}

// --- Current time ---

struct TOffsetCase {
    const char* Name;
    double X, M, Size, Range;
    double Expected;
};

class CurrentTimeOffsetTest : public ::testing::TestWithParam<TOffsetCase> {};

// The offset rises from 0 to Size / 2 over the first M of the range, stays in the middle, then
// rises on to Size over the last M; M is cut to half the range but kept at least 1, and the range
// is kept at least 1. With range 8, M becomes 4 and X 2 gives 10 · 2 / 4 = 5.
TEST_P(CurrentTimeOffsetTest, MovesToTheMiddleAndOnToTheEdge)
{
    const TOffsetCase& c = GetParam();
    EXPECT_DOUBLE_EQ(CurrentTimeOffset(c.X, c.M, c.Size, c.Range), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Chart, CurrentTimeOffsetTest,
                         ::testing::Values(TOffsetCase{"Start", 0, 10, 20, 100, 0},
                                           TOffsetCase{"FirstHalfPage", 5, 10, 20, 100, 5},
                                           TOffsetCase{"ReachesMiddle", 10, 10, 20, 100, 10},
                                           TOffsetCase{"StaysInMiddle", 90, 10, 20, 100, 10},
                                           TOffsetCase{"LastHalfPage", 95, 10, 20, 100, 15},
                                           TOffsetCase{"End", 100, 10, 20, 100, 20},
                                           TOffsetCase{"HalfLimitedByRange", 2, 10, 20, 8, 5},
                                           TOffsetCase{"HalfAtLeastOne", 0.5, 0.2, 20, 100, 5},
                                           TOffsetCase{"RangeAtLeastOne", 0.5, 10, 20, 0, 5}),
                         TCaseName());

struct TCurrentTimeCase {
    const char* Name;
    int Count;
    int Page;
    int First;
    int ChartWidth;
    std::int32_t Expected;
};

class CurrentTimeIndexTest : public ::testing::TestWithParam<TCurrentTimeCase> {};

// With 41 samples fitting in the 584 wide chart window, a 30 sample record fits and the index is
// its last sample, 29; at 400 wide only 23 fit, so First 0 gives sample 0. A view scrolled to its
// end (977 of 1000 at page 23) gives the last sample, 999.
TEST_P(CurrentTimeIndexTest, FollowsTheView)
{
    const TCurrentTimeCase& c = GetParam();
    TChartGeometry g = Geometry(10.0f, c.First, c.Count);
    g.Page = c.Page;
    EXPECT_EQ(ComputeCurrentTimeIndex(g, c.ChartWidth), c.Expected);
}

// Zoom 10, name column 170: a chart window 584 wide fits 41 samples.
INSTANTIATE_TEST_SUITE_P(
    Chart, CurrentTimeIndexTest,
    ::testing::Values(TCurrentTimeCase{"AtStartIsFirstSample", 1000, 23, 0, 584, 0},
                      TCurrentTimeCase{"FirstHalfPage", 1000, 23, 5, 584, 10},  // 5 + 5.23
                      TCurrentTimeCase{"MiddleRoundsHalfUp", 1000, 23, 500, 584, 512},   // 500 + 11.5
                      TCurrentTimeCase{"MiddleRoundsHalfDown", 1000, 21, 500, 584, 510}, // 500 + 10.5
                      TCurrentTimeCase{"MiddleFromHalfPage", 1000, 23, 11, 584, 23},
                      TCurrentTimeCase{"LastHalfPage", 1000, 23, 970, 584, 986},  // 970 + 15.68
                      TCurrentTimeCase{"AtEndIsLastSample", 1000, 23, 977, 584, 999},
                      TCurrentTimeCase{"RecordThatFitsIsLastSample", 30, 23, 0, 584, 29},
                      TCurrentTimeCase{"RecordThatDoesNotFitStarts", 30, 23, 0, 400, 0},
                      TCurrentTimeCase{"EmptyRecord", 0, 0, 0, 584, 0}),
    TCaseName());

// --- Scroll bars ---

struct THorizCase {
    const char* Name;
    THorizScroll Old;
    int Count;
    float Zoom;
    bool AutoMove;
    THorizScroll Expected;
};

class HorizScrollTest : public ::testing::TestWithParam<THorizCase> {};

// Max is the sample count but at least 1, Page the samples in 230 pixels but at most Max,
// SmallChange the samples per pixel but at least 1, LargeChange ten of those up to 32767, so 16384
// · 10 is cut to 32767. With auto move a change of Max keeps the view's distance from the end (500
// of 1000 becomes 600 of 1100) or keeps it at the end; the position is always held within 0..Max -
// Page.
TEST_P(HorizScrollTest, RangePageStepsAndPosition)
{
    const THorizCase& c = GetParam();
    const THorizScroll s = UpdateHorizScroll(c.Old, c.Count, 400, 170, c.Zoom, c.AutoMove);
    EXPECT_EQ(s.Max, c.Expected.Max);
    EXPECT_EQ(s.Page, c.Expected.Page);
    EXPECT_EQ(s.SmallChange, c.Expected.SmallChange);
    EXPECT_EQ(s.LargeChange, c.Expected.LargeChange);
    EXPECT_EQ(s.Position, c.Expected.Position);
    // AtEnd must agree with the position standing at Max - Page in every case.
    EXPECT_EQ(s.AtEnd, s.Position == s.Max - s.Page);
}

// The smallest zoom, 16384 samples per pixel.
constexpr float kZoomMin = 1.0f / 16384.0f;

// The data area is 230 pixels wide. {Max, Page, SmallChange, LargeChange, Position}
INSTANTIATE_TEST_SUITE_P(
    Chart, HorizScrollTest,
    ::testing::Values(
        THorizCase{"EmptyRecordHasMaximumOne", {}, 0, 10.0f, true, {1, 1, 1, 10, 0}},
        THorizCase{"PageAtZoom10", {}, 1000, 10.0f, false, {1000, 23, 1, 10, 0}},
        THorizCase{"PageAtZoom1", {}, 1000, 1.0f, false, {1000, 230, 1, 10, 0}},
        THorizCase{"PageNeverAboveMaximum", {}, 1000, kZoomMin, false, {1000, 1000, 16384, 32767, 0}},
        THorizCase{"StepsOfAPixelsWorth", {}, 100000, 1.0f / 256.0f, false, {100000, 58880, 256, 2560, 0}},
        THorizCase{"FractionalSamplesPerPixel", {}, 1000, 0.75f, false, {1000, 306, 1, 10, 0}},
        // An empty record's view stands at its end, so recording into it follows the new samples.
        THorizCase{"AutoMoveFromEmptyRecordFollowsTheEnd", {}, 1000, 10.0f, true, {1000, 23, 1, 10, 977}},
        THorizCase{"AutoMoveKeepsDistanceFromEnd", {1000, 23, 1, 10, 500, false}, 1100, 10.0f, true,
                   {1100, 23, 1, 10, 600}},
        THorizCase{"AutoMoveFollowsTheEnd", {1000, 23, 1, 10, 977}, 1100, 10.0f, true, {1100, 23, 1, 10, 1077}},
        THorizCase{"WithoutAutoMoveStays", {1000, 23, 1, 10, 500, false}, 1100, 10.0f, false, {1100, 23, 1, 10, 500}},
        THorizCase{"AutoMoveOnlyWhenMaximumChanges", {1000, 23, 1, 10, 500, false}, 1000, 1.0f, true,
                   {1000, 230, 1, 10, 500}},
        THorizCase{"PositionAtMostMaximumLessPage", {1000, 23, 1, 10, 977}, 1000, 1.0f, true,
                   {1000, 230, 1, 10, 770}},
        THorizCase{"ShrunkRecordLimitsPosition", {1000, 23, 1, 10, 977}, 500, 10.0f, false, {500, 23, 1, 10, 477}},
        THorizCase{"PositionAtLeastZero", {1000, 23, 1, 10, 0, false}, 500, 10.0f, true, {500, 23, 1, 10, 0}},
        // A view at the end stays there when the page shrinks (a narrower
        // window, a dock moved, a zoom in), so a live chart keeps showing
        // the newest samples; without auto move it keeps its first sample.
        THorizCase{"AutoMoveAtTheEndStaysThereWhenThePageShrinks", {1000, 230, 1, 10, 770, true}, 1000, 10.0f, true,
                   {1000, 23, 1, 10, 977}},
        THorizCase{"AutoMoveAtTheEndStaysThereWhenShrinkingAndGrowing", {1000, 230, 1, 10, 770, true}, 1040, 10.0f,
                   true, {1040, 23, 1, 10, 1017}},
        THorizCase{"WithoutAutoMoveAShrunkPageKeepsTheFirstSample", {1000, 230, 1, 10, 770, true}, 1000, 10.0f, false,
                   {1000, 23, 1, 10, 770}}),
    TCaseName());

struct TVertCase {
    const char* Name;
    TVertScroll Old;
    bool HasRecord;
    int AllHeight;
    int ImageHeight;
    TVertScroll Expected;
};

class VertScrollTest : public ::testing::TestWithParam<TVertCase> {};

// The page is the image less the 50 pixel axis band but at most the rows' total height, and the
// position is held within 0..Max - Page: 200 becomes 300 - 150 = 150. Without a record Max stays
// 300 while the page becomes 300 - 50 = 250, so 100 drops to 50.
TEST_P(VertScrollTest, RangeAndPageInPixels)
{
    const TVertCase& c = GetParam();
    const TVertScroll s = UpdateVertScroll(c.Old, c.HasRecord, c.AllHeight, c.ImageHeight);
    EXPECT_EQ(s.Max, c.Expected.Max);
    EXPECT_EQ(s.Page, c.Expected.Page);
    EXPECT_EQ(s.Position, c.Expected.Position);
}

// {Max, Page, Position}; the page leaves out the 50 pixel axis band.
INSTANTIATE_TEST_SUITE_P(Chart, VertScrollTest,
                         ::testing::Values(TVertCase{"PageIsImageLessAxisBand", {}, true, 300, 200, {300, 150, 0}},
                                           TVertCase{"PositionLimited", {0, 0, 200}, true, 300, 200, {300, 150, 150}},
                                           TVertCase{"RowsFitInTheImage", {0, 0, 40}, true, 100, 200, {100, 100, 0}},
                                           TVertCase{"WithoutRecordRangeStays", {300, 150, 100}, false, 999, 300,
                                                     {300, 250, 50}}),
                         TCaseName());

// --- Zoom ---

std::vector<float> ZoomsIn(float zoom)
{
    std::vector<float> zooms;
    // Steps until CanZoomIn refuses and checks that a step at the limit leaves the zoom unchanged.
    while (CanZoomIn(zoom)) {
        zoom = ZoomedIn(zoom);
        zooms.push_back(zoom);
    }
    EXPECT_EQ(ZoomedIn(zoom), zoom);  // nothing happens at the limit
    return zooms;
}

std::vector<float> ZoomsOut(float zoom)
{
    std::vector<float> zooms;
    while (CanZoomOut(zoom)) {
        zoom = ZoomedOut(zoom);
        zooms.push_back(zoom);
    }
    EXPECT_EQ(ZoomedOut(zoom), zoom);
    return zooms;
}

TEST(ChartGeometry, ZoomFromTenReachesTenTimesPowersOfTwo)
{
    EXPECT_TRUE(CanZoomIn(10.0f));
    EXPECT_TRUE(CanZoomOut(10.0f));
    // Doubling stops at 80 because 160 is above it; from 1 it stops at 64 because 128 is.
    EXPECT_THAT(ZoomsIn(10.0f), ElementsAre(20.0f, 40.0f, 80.0f));
    EXPECT_FALSE(CanZoomIn(80.0f));

    const auto out = ZoomsOut(10.0f);
    // Eighteen halvings out from 10 and fourteen from 1, the last reaching 1/16384.
    ASSERT_EQ(out.size(), 18u);
    for (std::size_t k = 0; k < out.size(); ++k)
        EXPECT_EQ(out[k], std::ldexp(10.0f, -static_cast<int>(k) - 1));
    EXPECT_FALSE(CanZoomOut(out.back()));
    EXPECT_TRUE(CanZoomIn(out.back()));
}

TEST(ChartGeometry, ZoomFromOneReachesPowersOfTwo)
{
    EXPECT_TRUE(CanZoomIn(1.0f));
    EXPECT_TRUE(CanZoomOut(1.0f));
    EXPECT_THAT(ZoomsIn(1.0f), ElementsAre(2.0f, 4.0f, 8.0f, 16.0f, 32.0f, 64.0f));
    EXPECT_FALSE(CanZoomIn(64.0f));
    EXPECT_TRUE(CanZoomOut(64.0f));

    const auto out = ZoomsOut(1.0f);
    ASSERT_EQ(out.size(), 14u);
    EXPECT_EQ(out.back(), 1.0f / 16384.0f);
    EXPECT_FALSE(CanZoomOut(1.0f / 16384.0f));
    EXPECT_TRUE(CanZoomIn(1.0f / 16384.0f));
}

// --- Wheel and splitter ---

struct TWheelCase {
    const char* Name;
    int X;
    int ImageWidth;
    int SignalTextWidth;
    int Page;
    int First;
    int NewPage;
    int Expected;
};

class WheelTest : public ::testing::TestWithParam<TWheelCase> {};

// The new first sample is First plus the pointer's fraction of the data area times the page
// change, truncated: at x 285 the fraction is 0.5, so zooming in gives 1000 + 0.5 · 115 = 1057.5,
// cut to 1057, and zooming out gives 1000 - 0.5 · 230 = 885. With no data area the first sample is
// kept.
TEST_P(WheelTest, KeepsTheSampleUnderThePointer)
{
    const TWheelCase& c = GetParam();
    EXPECT_EQ(WheelFirst(c.X, c.ImageWidth, c.SignalTextWidth, c.Page, c.First, c.NewPage), c.Expected);
}

// Zooming in halves the page of 230 samples, zooming out doubles it.
INSTANTIATE_TEST_SUITE_P(Chart, WheelTest,
                         ::testing::Values(TWheelCase{"AtEdgeKeepsFirstSample", 170, 400, 170, 230, 1000, 115, 1000},
                                           TWheelCase{"AtRightEdgeKeepsLastSample", 400, 400, 170, 230, 1000, 115,
                                                      1115},  // 1000 + 230 = 1115 + 115
                                           TWheelCase{"InMiddleZoomIn", 285, 400, 170, 230, 1000, 115, 1057},
                                           TWheelCase{"InMiddleZoomOut", 285, 400, 170, 230, 1000, 460, 885},
                                           TWheelCase{"NoDataAreaKeepsFirst", 300, 170, 170, 0, 50, 0, 50},
                                           TWheelCase{"NameColumnWiderThanImage", 100, 150, 170, 0, 50, 0, 50}),
                         TCaseName());

// The pointer's fraction of the data area is a single float and the new first
// sample is truncated, so the sample under the pointer may land up to one
// sample (and a rounding error) to the left.
TEST(ChartGeometry, WheelKeepsAnySampleUnderThePointer)
{
    for (int x = 170; x <= 400; x += 7) {
        const double f = (x - 170) / 230.0;
        // before is the sample under the pointer at page 230 and First 5000; after is the sample
        // under the same pointer once the page has changed.
        const double before = 230 * f + 5000;
        for (int newPage : {115, 460}) {
            const int first = WheelFirst(x, 400, 170, 230, 5000, newPage);
            const double after = newPage * f + first;
            EXPECT_LE(after, before + 1e-3) << "x " << x;
            EXPECT_GT(after, before - 1.001) << "x " << x;
        }
    }
}

struct TSplitterCase {
    const char* Name;
    int StartWidth;
    int Dx;
    int ImageWidth;
    int Expected;
};

class SplitterTest : public ::testing::TestWithParam<TSplitterCase> {};

// The dragged width is clamped to 20..width - 20: 170 - 200 = -30 gives 20, 170 + 500 gives 380.
TEST_P(SplitterTest, NameColumnStaysTwentyPixelsFromBothEdges)
{
    const TSplitterCase& c = GetParam();
    EXPECT_EQ(DraggedSignalTextWidth(c.StartWidth, c.Dx, c.ImageWidth), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Chart, SplitterTest,
                         ::testing::Values(TSplitterCase{"Follows", 170, 30, 400, 200},
                                           TSplitterCase{"FollowsLeft", 170, -100, 400, 70},
                                           TSplitterCase{"AtLeastTwenty", 170, -200, 400, 20},
                                           TSplitterCase{"ExactlyTwenty", 170, -150, 400, 20},
                                           TSplitterCase{"AtMostWidthLessTwenty", 170, 500, 400, 380},
                                           TSplitterCase{"ExactlyWidthLessTwenty", 170, 210, 400, 380}),
                         TCaseName());

}  // namespace
}  // namespace zentaro
