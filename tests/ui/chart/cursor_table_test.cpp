#include "ui/chart/cursor_table.h"

#include "core/format/ole_date.h"

#include "chart_view_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zentaro {
namespace {

// 13.12.2026 10:15:00,000, a sample every 250 ms; the machine state counts
// the samples, the station is the sample number div 10.
class CursorTableTest : public ::testing::Test {
protected:
    CursorTableTest()
    {
        Catalogue.AddItem(1, "Stav stroje", dsNumber, true, sgOther, siMachineState, 256, 0, sdInternal, "");
        Catalogue.AddItem(2, "Skrytý", dsFill, false, sgOther, siMachineState, 256, 0, sdInternal, "");
        Catalogue.AddItem(3, "Stanice", dsNumber, true, sgPosition, siFloor, 32, 0, sdInternal, "");
        const TDateTime start = EncodeDateTime({2026, 12, 13, 10, 15, 0, 0});
        for (int i = 0; i < 200; ++i) {
            TCardState s;
            s.MachineState = static_cast<std::uint8_t>(i);
            s.Position.Floor = static_cast<TFloor>(i / 10);
            Samples.AddChange(IncMilliSecond(start, 250LL * i), s);
        }
    }
    void Cursor(std::int32_t index) { Cursors.push_back(std::make_unique<TTimeCursor>(TTimeCursor{0xFF0000, index})); }

    TCardOneStateList Catalogue;
    TTimeSampleList Samples;
    std::vector<std::unique_ptr<TTimeCursor>> Cursors;
};

TEST_F(CursorTableTest, EveryShownSignalAtEachCursorWithTimesAndDistances)
{
    Cursor(4);
    Cursor(45);
    Cursor(500);  // beyond the record: its last sample, as drawn
    const TCursorTable table = BuildCursorTable(Catalogue, Samples, Cursors, ",");
    EXPECT_EQ(table.Captions, (std::vector<std::string>{"Kurzor 1", "Kurzor 2", "Kurzor 3"}));
    EXPECT_EQ(table.Times, (std::vector<std::string>{"13.12.2026 10:15:01,000", "13.12.2026 10:15:11,250",
                                                     "13.12.2026 10:15:49,750"}));
    EXPECT_EQ(table.Distances, (std::vector<std::string>{"", "10,25 s", "38,5 s"}));
    ASSERT_EQ(table.Rows.size(), 2u);  // the hidden signal is left out
    EXPECT_EQ(table.Rows[0].Signal->Caption, "Stav stroje");
    EXPECT_EQ(table.Rows[0].Values, (std::vector<int>{4, 45, 199}));
    EXPECT_EQ(table.Rows[1].Signal->Caption, "Stanice");
    EXPECT_EQ(table.Rows[1].Values, (std::vector<int>{0, 4, 19}));
}

TEST_F(CursorTableTest, WithoutSamplesOrCursorsOnlyTheRows)
{
    const TCursorTable none = BuildCursorTable(Catalogue, Samples, Cursors, ",");
    EXPECT_TRUE(none.Captions.empty());
    ASSERT_EQ(none.Rows.size(), 2u);
    EXPECT_TRUE(none.Rows[0].Values.empty());

    Cursor(3);
    const TTimeSampleList empty;
    const TCursorTable noSamples = BuildCursorTable(Catalogue, empty, Cursors, ",");
    EXPECT_TRUE(noSamples.Captions.empty());
    EXPECT_TRUE(noSamples.Rows[1].Values.empty());
}

TEST_F(CursorTableTest, ReadoutNamesTheSampleAndTheRowUnderThePointer)
{
    const TChartGeometry g = ChartView(10.0f, 100, Samples.Count());
    // Rows: "Stav stroje" y 0 .. 15, "Stanice" y 16 .. 31 (the hidden one takes no room).
    EXPECT_EQ(PointerReadout(g, &Catalogue, Samples, 235, 5, ","), "13.12.2026 10:15:26,500  Stav stroje: 106");
    EXPECT_EQ(PointerReadout(g, &Catalogue, Samples, 235, 20, ","), "13.12.2026 10:15:26,500  Stanice: 10");
    // Below the rows and in the axis band: the time only.
    EXPECT_EQ(PointerReadout(g, &Catalogue, Samples, 235, 100, ","), "13.12.2026 10:15:26,500");
    EXPECT_EQ(PointerReadout(g, &Catalogue, Samples, 235, 280, ","), "13.12.2026 10:15:26,500");
    // The name column and columns past the record's end show nothing.
    EXPECT_EQ(PointerReadout(g, &Catalogue, Samples, 100, 5, ","), "");
    TChartGeometry past = g;
    past.First = 150;  // x 769 shows sample 209 of 200
    EXPECT_EQ(PointerReadout(past, &Catalogue, Samples, 769, 5, ","), "");
    EXPECT_EQ(PointerReadout(past, &Catalogue, Samples, 650, 5, ","), "13.12.2026 10:15:49,500  Stav stroje: 198");
}

}  // namespace
}  // namespace zentaro
