// The ride history window: its texts and comparisons (running rides, missing
// samples), header clicks, the jump to a ride's start, and how it follows a
// record that is being recorded, cut, cleared and loaded.
#include "ui/lists/list_view_sort.h"
#include "ui/tables/ride_history_form.h"
#include "ui/tables/ride_rows.h"

#include "core/record/monitoring_log.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentaro {
namespace {

constexpr TDateTime Start = 45000.5;  // 15 March 2023, 12:00:00
// TDateTime counts days, so one second is 1/86400 of a day; Seconds[i] * Second turns a sample's
// offset into a date offset, e.g. 75 s becomes 75/86400 of a day.
constexpr TDateTime Second = 1.0 / 86400.0;

// Only the position is set, because the station columns read nothing else: the start station is
// Floor and the target is NextFloor of the start sample, and the final station is Floor of the end
// sample.
TCardState StateAt(std::uint8_t floor, std::uint8_t nextFloor)
{
    TCardState state;
    state.Position.Floor = floor;
    state.Position.NextFloor = nextFloor;
    return state;
}

// Eight samples and five rides in the order the record holds them:
//   R0: samples 1..4, 10 s to 85 s (75 s), stations 0 -> 3, ends at 3
//   R1: samples 5..6, 100 s to 130 s (30 s), stations 3 -> 0, ends at 0
//   R2: sample 2 to 99: its end sample is missing
//   R3: sample 50 to 3: its start sample is missing
//   R4: from sample 7 (140 s), stations 0 -> 4, still running
class RideFixture : public ::testing::Test {
protected:
    // Sample i is taken at Start + Seconds[i]; R0 runs from sample 1 (10 s) to sample 4 (85 s),
    // which gives the 75 s shown as 00:01:15.
    static constexpr int Seconds[] = {0, 10, 20, 30, 85, 100, 130, 140};
    // Floors and NextFloors give the stations: R0's start sample 1 has 0 and 3 (start 0, target
    // 3), and its end sample 4 has Floor 3 (final 3).
    static constexpr std::uint8_t Floors[] = {0, 0, 2, 1, 3, 3, 0, 0};
    static constexpr std::uint8_t NextFloors[] = {0, 3, 5, 1, 3, 0, 0, 4};

    RideFixture()
    {
        // Samples are appended in time order, so sample i of the record is entry i of these
        // arrays.
        for (std::size_t i = 0; i < std::size(Seconds); ++i)
            Log.AppendChange(Start + Seconds[i] * Second, StateAt(Floors[i], NextFloors[i]));
        // The rides are added in the order R expects, so ride r has Index r; the tests compare
        // Index values against positions in R.
        AddRide(1, 4);
        AddRide(5, 6);
        AddRide(2, 99);
        AddRide(50, 3);
        AddRide(7, -1);
    }

    // An end of -1 leaves the ride running; an index past the eight samples makes a ride whose
    // sample is missing.
    void AddRide(std::int32_t start, std::int32_t end)
    {
        // StartRide returns the new ride itself, and its address is what the window's rows hold,
        // so tests find rows by these pointers.
        R.push_back(&Log.StartRide(start));
        if (end != -1)
            Log.EndRide(end);
    }

    // Log is declared before R, because R points into it.
    TMonitoringLog Log{Start};
    std::vector<TDeviceRide*> R;
};

// --- Texts and comparisons apart from the widgets ---

using RideHistoryRowsTest = RideFixture;

// RideColumns must give exactly RideColumnCount columns, and each one's caption and pixel width
// must match, in column order.
TEST(RideHistoryColumnsTest, CaptionsAndWidths)
{
    const std::vector<TListColumn> columns = RideColumns();
    ASSERT_EQ(columns.size(), static_cast<std::size_t>(RideColumnCount));
    const char* captions[] = {"Pořadové číslo",  "Čas rozjezdu",    "Čas dojezdu", "Počáteční stanice",
                              "Cílová stanice", "Konečná stanice", "Doba jízdy"};
    const int widths[] = {40, 120, 120, 40, 40, 40, 80};
    for (int c = 0; c < RideColumnCount; ++c) {
        EXPECT_EQ(columns[static_cast<std::size_t>(c)].Caption.toStdString(), captions[c]);
        EXPECT_EQ(columns[static_cast<std::size_t>(c)].Width, widths[c]);
    }
}

// RideDurationText writes a millisecond count as a time of day in the locale's long time format.
// That explains the wrap at 24 h, the empty text for a negative count, and the hour without a
// leading zero in the Czech locale.
TEST(RideHistoryDurationTest, TimeOfDayInTheLongTimeFormat)
{
    struct TCase {
        QLocale::Language Language;
        std::int64_t Milliseconds;
        const char* Text;
    };
    const TCase cases[] = {
        {QLocale::C, 75000, "00:01:15"},
        {QLocale::C, 0, "00:00:00"},
        {QLocale::C, 3599999, "00:59:59"},  // whole seconds, not rounded up
        {QLocale::C, 13 * 3600000 + 2 * 60000 + 3000, "13:02:03"},
        {QLocale::C, 86400000 + 5000, "00:00:05"},  // a time of day wraps at midnight
        {QLocale::C, -1000, ""},                    // the clock went back
        {QLocale::Czech, 75000, "0:01:15"},
        {QLocale::German, 75000, "00:01:15"},
    };
    // The message names the locale and count, so a failing row can be told apart from the others.
    for (const TCase& c : cases)
        EXPECT_EQ(RideDurationText(QLocale(c.Language), c.Milliseconds).toStdString(), c.Text)
            << QLocale(c.Language).name().toStdString() << " " << c.Milliseconds;
}

// RideText is tested for every column of every fixture ride without any widget, with the C locale
// so the texts are fixed.
TEST_F(RideHistoryRowsTest, EveryColumnOfEveryRide)
{
    const QLocale c = QLocale::c();
    // The date part is produced by the same locale call the code under test uses, so the
    // expectation does not depend on how the C locale writes a short date.
    const std::string date = QLocale::c().toString(QDate(2023, 3, 15), QLocale::ShortFormat).toStdString();
    // Texts in column order; running rides and missing samples leave cells empty.
    const std::vector<std::vector<std::string>> expected = {
        {"0", date + " 12:00:10", date + " 12:01:25", "0", "3", "3", "00:01:15"},
        {"1", date + " 12:01:40", date + " 12:02:10", "3", "0", "0", "00:00:30"},
        {"2", date + " 12:00:20", "", "2", "5", "", ""},
        {"3", "", date + " 12:00:30", "", "", "1", ""},
        {"4", date + " 12:02:20", "", "0", "4", "", ""},
    };
    for (std::size_t r = 0; r < R.size(); ++r)
        for (int column = 0; column < RideColumnCount; ++column)
            EXPECT_EQ(RideText(Log, *R[r], column, c).toStdString(), expected[r][static_cast<std::size_t>(column)])
                << "ride " << r << ", column " << column;

    // A ride that has not started at a sample yet, and one past the end.
    const TDeviceRide fresh;
    // Column 0 is skipped because it shows the ride number, which exists even when no sample does.
    for (int column = 1; column < RideColumnCount; ++column)
        EXPECT_EQ(RideText(Log, fresh, column, c), "") << "column " << column;
    TDeviceRide ahead;
    // StartIndex equals the sample count (8) and EndIndex is 9. Both are one step past the last
    // valid sample, 7, which is exactly what a ride looks like between StartRide and the append of
    // its sample.
    ahead.StartIndex = Log.TimeSamples().Count();
    ahead.EndIndex = Log.TimeSamples().Count() + 1;
    for (int column = 1; column < RideColumnCount; ++column)
        EXPECT_EQ(RideText(Log, ahead, column, c), "") << "column " << column;
    // RideSample accepts only 0..Count-1; at 8 it gives null rather than reading past the end.
    EXPECT_EQ(RideSample(Log, -1), nullptr);
    EXPECT_EQ(RideSample(Log, 8), nullptr);
    EXPECT_EQ(RideSample(Log, 7), &Log.TimeSamples()[7]);
}

// A full std::sort with CompareRides as a strict ordering must give one fixed order per column.
// The descending order must be the exact reverse, which holds only because ties are broken by ride
// number in the sort's own direction.
TEST_F(RideHistoryRowsTest, EveryColumnSortsBothWays)
{
    // Ride numbers in ascending order of each column: running rides first in
    // the columns that need the end, then missing samples, equal values by
    // ride number.
    const std::vector<std::vector<int>> ascending = {
        {0, 1, 2, 3, 4},  // number
        {3, 0, 2, 1, 4},  // start time
        {4, 2, 3, 0, 1},  // end time
        {3, 0, 4, 2, 1},  // start station
        {3, 1, 0, 4, 2},  // target station
        {4, 2, 1, 3, 0},  // final station
        {4, 2, 3, 1, 0},  // duration
    };
    // Trace for the end time column: R4 is running, so it comes first; R2's end sample 99 is
    // missing; then R3 (30 s), R0 (85 s) and R1 (130 s).
    for (int column = 0; column < RideColumnCount; ++column) {
        for (TSortOrder order : {TSortOrder::soUp, TSortOrder::soDown}) {
            std::vector<const TDeviceRide*> rides(R.begin(), R.end());
            // CompareRides returns negative, zero or positive; only a negative result counts as
            // "less" for std::sort.
            std::sort(rides.begin(), rides.end(), [&](const TDeviceRide* a, const TDeviceRide* b) {
                return CompareRides(Log, a, b, column, order) < 0;
            });
            std::vector<int> numbers;
            for (const TDeviceRide* ride : rides)
                numbers.push_back(ride->Index);
            std::vector<int> expected = ascending[static_cast<std::size_t>(column)];
            // For soDown the ascending list is reversed instead of written out twice, which also
            // checks that down is the exact mirror of up.
            if (order == TSortOrder::soDown)
                std::reverse(expected.begin(), expected.end());
            EXPECT_EQ(numbers, expected) << "column " << column << (order == TSortOrder::soUp ? " up" : " down");
        }
    }
}

// CompareRideColumn compares one column with no tie-break, and CompareRides adds the ride number
// on top. Indexes 10..14 lie outside the record's rides and matter only for that tie-break and the
// trace.
TEST_F(RideHistoryRowsTest, RunningAndMissingRules)
{
    // Only StartIndex is set, so the ride keeps its default end and counts as running.
    TDeviceRide running1;
    running1.Index = 10;
    running1.StartIndex = 1;
    TDeviceRide running2;
    running2.Index = 11;
    running2.StartIndex = 5;
    TDeviceRide missingEnd;
    missingEnd.Index = 12;
    missingEnd.StartIndex = 0;
    // End sample 40 is past the eight samples, so the end is missing while the start (sample 0) is
    // known.
    missingEnd.EndIndex = 40;
    TDeviceRide missingBoth;
    missingBoth.Index = 13;
    // Samples 30 and 31 are both missing, so every column that reads a sample has no value.
    missingBoth.StartIndex = 30;
    missingBoth.EndIndex = 31;
    TDeviceRide finished;
    finished.Index = 14;
    finished.StartIndex = 0;
    finished.EndIndex = 7;

    struct TCase {
        const TDeviceRide* A;
        const TDeviceRide* B;
        TRideColumn Column;
        int Ascending;
    };
    const TCase cases[] = {
        // Two running rides are equal where the end matters, not elsewhere.
        {&running1, &running2, TRideColumn::EndTime, 0},
        {&running1, &running2, TRideColumn::FinalStation, 0},
        {&running1, &running2, TRideColumn::Duration, 0},
        {&running1, &running2, TRideColumn::StartTime, -1},
        {&running1, &running2, TRideColumn::StartStation, -1},
        {&running1, &running2, TRideColumn::TargetStation, 1},
        // A running ride comes before a finished one, known end or not.
        {&running2, &finished, TRideColumn::EndTime, -1},
        {&running2, &finished, TRideColumn::FinalStation, -1},
        {&running2, &finished, TRideColumn::Duration, -1},
        {&running2, &missingEnd, TRideColumn::EndTime, -1},
        {&running2, &missingEnd, TRideColumn::Duration, -1},
        // Missing values are equal to each other and come before known ones.
        {&missingEnd, &missingBoth, TRideColumn::EndTime, 0},
        {&missingEnd, &missingBoth, TRideColumn::Duration, 0},
        {&missingEnd, &missingBoth, TRideColumn::FinalStation, 0},
        {&missingBoth, &missingEnd, TRideColumn::StartTime, -1},
        {&missingBoth, &running1, TRideColumn::StartStation, -1},
        {&missingBoth, &running1, TRideColumn::TargetStation, -1},
        {&missingEnd, &finished, TRideColumn::EndTime, -1},
        {&missingEnd, &finished, TRideColumn::Duration, -1},
        // Known values: the same start sample, different ends.
        {&missingEnd, &finished, TRideColumn::StartTime, 0},
        {&missingEnd, &finished, TRideColumn::StartStation, 0},
        {&missingEnd, &finished, TRideColumn::Index, -1},
    };
    for (const TCase& c : cases) {
        const int column = static_cast<int>(c.Column);
        SCOPED_TRACE("rides " + std::to_string(c.A->Index) + " and " + std::to_string(c.B->Index) + ", column " +
                     std::to_string(column));
        // Each case also checks symmetry. Swapping the rides negates the result, soDown negates
        // it, soNone gives 0, and a null ride on either side gives 0 instead of being read.
        EXPECT_EQ(CompareRideColumn(Log, c.A, c.B, column, TSortOrder::soUp), c.Ascending);
        EXPECT_EQ(CompareRideColumn(Log, c.B, c.A, column, TSortOrder::soUp), -c.Ascending);
        EXPECT_EQ(CompareRideColumn(Log, c.A, c.B, column, TSortOrder::soDown), -c.Ascending);
        EXPECT_EQ(CompareRideColumn(Log, c.A, c.B, column, TSortOrder::soNone), 0);
        EXPECT_EQ(CompareRideColumn(Log, nullptr, c.B, column, TSortOrder::soUp), 0);
        EXPECT_EQ(CompareRideColumn(Log, c.A, nullptr, column, TSortOrder::soDown), 0);
        // Rows with equal values go by ride number, in the same direction.
        const int rows = c.Ascending != 0 ? c.Ascending : (c.A->Index < c.B->Index ? -1 : 1);
        EXPECT_EQ(CompareRides(Log, c.A, c.B, column, TSortOrder::soUp), rows);
        EXPECT_EQ(CompareRides(Log, c.A, c.B, column, TSortOrder::soDown), -rows);
        EXPECT_EQ(CompareRides(Log, c.A, c.B, column, TSortOrder::soNone), 0);
    }
}

// --- The window ---

class RideHistoryFormTest : public RideFixture {
protected:
    // The C locale fixes the texts, OnShowIndex records every sample index the window asks to
    // show, and the record is attached last, after the callback is in place.
    RideHistoryFormTest()
    {
        Form.SetLocale(QLocale::c());
        Form.OnShowIndex = [this](std::int32_t index) { Shown.push_back(index); };
        Form.resize(560, 320);
        Form.SetRecord(&Log);
    }

    // Processing events lets show-time work and queued updates run before the test reads rows.
    void ShowAndSettle()
    {
        Form.show();
        QCoreApplication::processEvents();
    }

    // The ride numbers from the top row down.
    std::vector<int> Rows() const
    {
        std::vector<int> rows;
        // The sorted list keeps untyped pointers, each one a TDeviceRide from the record, in
        // display order.
        for (const void* item : Form.SortedList().List)
            rows.push_back(static_cast<const TDeviceRide*>(item)->Index);
        return rows;
    }

    std::string Cell(const TDeviceRide* ride, TRideColumn column) const
    {
        // The row is looked up in the sorted list, so the cell follows its ride whatever the
        // current sort.
        const int row = Form.SortedList().RowOf(ride);
        return Form.ListView1().model()->index(row, static_cast<int>(column)).data().toString().toStdString();
    }

    void Select(const TDeviceRide* ride)
    {
        const int row = Form.SortedList().RowOf(ride);
        // A failed assertion here ends only this helper, not the calling test.
        ASSERT_GE(row, 0);
        Form.ListView1().selectRow(row);
    }

    std::vector<int> SelectedRides() const
    {
        std::vector<int> rides;
        for (const QModelIndex& index : Form.ListView1().selectionModel()->selectedRows())
            rides.push_back(static_cast<const TDeviceRide*>(
                                Form.SortedList().List[static_cast<std::size_t>(index.row())])->Index);
        return rides;
    }

    // The engine's way: the ride first, then the sample it refers to.
    void EngineStartsRide(int seconds, std::uint8_t floor, std::uint8_t nextFloor)
    {
        // The ride is started at the index the next sample will get, so until the append it points
        // one past the last sample; RideText and RideSample must cope with that.
        Log.StartRide(Log.TimeSamples().Count());
        Log.AppendChange(Start + seconds * Second, StateAt(floor, nextFloor));
    }
    void EngineEndsRide(int seconds, std::uint8_t floor)
    {
        Log.EndRide(Log.TimeSamples().Count());
        // Floor and NextFloor are set equal, so the end sample reports the final station as the
        // car's position.
        Log.AppendChange(Start + seconds * Second, StateAt(floor, floor));
    }

    TRideHistoryForm Form;
    std::vector<std::int32_t> Shown;
};

// A new window sorts column 0 descending, so the newest ride is on top.
TEST_F(RideHistoryFormTest, NewestFirstThenHeaderClicks)
{
    EXPECT_EQ(Form.objectName(), "TRideHistoryForm");
    EXPECT_EQ(Form.windowTitle(), "Historie jízd");
    ShowAndSettle();
    const QHeaderView& header = *Form.ListView1().horizontalHeader();
    EXPECT_EQ(Rows(), (std::vector<int>{4, 3, 2, 1, 0}));
    EXPECT_EQ(header.sortIndicatorSection(), 0);
    EXPECT_EQ(header.sortIndicatorOrder(), Qt::DescendingOrder);

    struct TStep {
        int Click;
        TSortOrder Order;
        std::vector<int> Rows;
    };
    // Clicking the column already sorted flips the direction, and clicking another column keeps
    // it. Column 2 therefore starts soDown after column 0's soDown, and column 6 starts soUp after
    // column 2's soUp.
    const TStep steps[] = {
        {0, TSortOrder::soUp, {0, 1, 2, 3, 4}},
        {0, TSortOrder::soDown, {4, 3, 2, 1, 0}},
        {2, TSortOrder::soDown, {1, 0, 3, 2, 4}},  // the running ride last
        {2, TSortOrder::soUp, {4, 2, 3, 0, 1}},    // ... and first
        {6, TSortOrder::soUp, {4, 2, 3, 1, 0}},
        {1, TSortOrder::soUp, {3, 0, 2, 1, 4}},
        {1, TSortOrder::soDown, {4, 1, 2, 0, 3}},
        {3, TSortOrder::soDown, {1, 2, 4, 0, 3}},
        {0, TSortOrder::soDown, {4, 3, 2, 1, 0}},
        {0, TSortOrder::soUp, {0, 1, 2, 3, 4}},
    };
    for (const TStep& step : steps) {
        // ColumnClick must also move the header's sort indicator, which the loop checks after each
        // step.
        Form.SortedList().ColumnClick(step.Click);
        SCOPED_TRACE("after a click on column " + std::to_string(step.Click));
        EXPECT_EQ(Form.SortedList().Order(), step.Order);
        EXPECT_EQ(Rows(), step.Rows);
        EXPECT_EQ(header.sortIndicatorSection(), step.Click);
        EXPECT_EQ(header.sortIndicatorOrder(),
                  step.Order == TSortOrder::soUp ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
}

// Selecting a ride asks to show its start sample: R0 gives 1, R4 gives 7, R2 gives 2.
TEST_F(RideHistoryFormTest, SelectingARideShowsItsStart)
{
    ShowAndSettle();
    Select(R[0]);
    Select(R[4]);
    Select(R[2]);
    EXPECT_EQ(Shown, (std::vector<std::int32_t>{1, 7, 2}));
    // A ride whose start sample is gone has nothing to show.
    Select(R[3]);
    EXPECT_EQ(Shown, (std::vector<std::int32_t>{1, 7, 2}));
    EXPECT_EQ(Cell(R[3], TRideColumn::StartTime), "");
    EXPECT_EQ(Cell(R[3], TRideColumn::FinalStation), "1");
}

// Only a change of selection sends an index; becoming current does not. Selecting a row that is
// already selected sends nothing more.
TEST_F(RideHistoryFormTest, OnlyASelectedRowMovesTheChart)
{
    ShowAndSettle();
    QItemSelectionModel& selection = *Form.ListView1().selectionModel();
    selection.clear();
    Shown.clear();
    // The view makes a row current when it gains focus, without selecting it.
    const QModelIndex row = Form.ListView1().model()->index(Form.SortedList().RowOf(R[1]), 0);
    selection.setCurrentIndex(row, QItemSelectionModel::NoUpdate);
    EXPECT_TRUE(Shown.empty());
    // A click on that row then selects it without making it current again.
    selection.select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // R1 starts at sample 5.
    EXPECT_EQ(Shown, (std::vector<std::int32_t>{5}));
    // Once per selected ride, however many signals say so.
    Form.ListView1().selectRow(row.row());
    EXPECT_EQ(Shown, (std::vector<std::int32_t>{5}));
    selection.clearSelection();
    // After the selection is cleared, the same row counts as newly selected and sends 5 again.
    Form.ListView1().selectRow(row.row());
    EXPECT_EQ(Shown, (std::vector<std::int32_t>{5, 5}));
}

// Recording only adds rides or ends the running one. The list takes these changes in without a
// model reset, so the selection and the current item survive.
TEST_F(RideHistoryFormTest, RecordingAddsAndEndsRidesKeepingTheSelection)
{
    ShowAndSettle();
    Select(R[1]);
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Cell(R[4], TRideColumn::EndTime), "");
    EXPECT_EQ(Cell(R[4], TRideColumn::Duration), "");

    int resets = 0;
    // SortedList is the view's model; a reset would drop the selection, so the test counts resets.
    QObject::connect(&Form.SortedList(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });

    // R4 now ends 215 s after Start, which reads 12:03:35. Its duration is 215 - 140 = 75 s, and
    // its final station is 4.
    EngineEndsRide(215, 4);  // R4: 140 s to 215 s
    QCoreApplication::processEvents();
    const std::string date = QLocale::c().toString(QDate(2023, 3, 15), QLocale::ShortFormat).toStdString();
    EXPECT_EQ(Cell(R[4], TRideColumn::EndTime), date + " 12:03:35");
    EXPECT_EQ(Cell(R[4], TRideColumn::FinalStation), "4");
    EXPECT_EQ(Cell(R[4], TRideColumn::Duration), "00:01:15");

    // Ride 5 runs from 230 s to 250 s (20 s, target 9), and ride 6 starts at 260 s from station 9
    // and is still running.
    EngineStartsRide(230, 4, 9);
    EngineEndsRide(250, 9);
    EngineStartsRide(260, 9, 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(Rows(), (std::vector<int>{6, 5, 4, 3, 2, 1, 0}));
    const TDeviceRide* r5 = Log.RideHistory()[5].get();
    const TDeviceRide* r6 = Log.RideHistory()[6].get();
    EXPECT_EQ(Cell(r5, TRideColumn::Duration), "00:00:20");
    EXPECT_EQ(Cell(r5, TRideColumn::TargetStation), "9");
    EXPECT_EQ(Cell(r6, TRideColumn::StartStation), "9");
    EXPECT_EQ(Cell(r6, TRideColumn::EndTime), "");

    EXPECT_EQ(resets, 0);
    EXPECT_EQ(SelectedRides(), (std::vector<int>{1}));
    EXPECT_EQ(Form.SortedList().CurrentItem(), R[1]);
    EXPECT_EQ(Shown.size(), 1u) << "new rows do not move the chart";
    // The window has taken in every change, so the record's modified flag is clear.
    EXPECT_FALSE(Log.RideHistoryModified);
}

// Column 1 after the default soDown sorts start time descending, the reverse of {3, 0, 2, 1, 4}.
TEST_F(RideHistoryFormTest, NewRideStandsWhereItsStartSorts)
{
    ShowAndSettle();
    Form.SortedList().ColumnClick(1);  // start time, latest on top
    ASSERT_EQ(Rows(), (std::vector<int>{4, 1, 2, 0, 3}));
    // In that order the 95 s ride lands below R1 (100 s) and above R2 (20 s); the 300 s ride goes
    // to the top.
    EngineStartsRide(95, 3, 1);        // between R0 (10 s) and R1 (100 s)
    EngineStartsRide(300, 1, 0);       // the latest
    QCoreApplication::processEvents();
    EXPECT_EQ(Rows(), (std::vector<int>{6, 4, 1, 5, 2, 0, 3}));
    // Refresh re-sorts from scratch, so the incremental placement must agree with it.
    Form.SortedList().Refresh();
    EXPECT_EQ(Rows(), (std::vector<int>{6, 4, 1, 5, 2, 0, 3})) << "a full sort agrees";
}

TEST_F(RideHistoryFormTest, RideEndingMovesItsRowWhereTheEndMatters)
{
    ShowAndSettle();
    // Final station descending: R0 (3), R3 (1), R1 (0), then R2 (missing) and R4 (running) last.
    Form.SortedList().ColumnClick(5);  // final station, newest-first order kept: soDown
    ASSERT_EQ(Rows(), (std::vector<int>{0, 3, 1, 2, 4}));
    Select(R[4]);
    // R3's start sample is missing, so only selecting R4 sent an index (7).
    Select(R[3]);
    EngineEndsRide(200, 2);  // R4 ends at station 2: between R3 (1) and R0 (3)
    QCoreApplication::processEvents();
    // Ending R4 gives it a final station, and its row moves from last to between R0 and R3.
    // Selection and current item stay on R3, and nothing is shown again.
    EXPECT_EQ(Rows(), (std::vector<int>{0, 4, 3, 1, 2}));
    EXPECT_EQ(SelectedRides(), (std::vector<int>{3}));
    EXPECT_EQ(Form.SortedList().CurrentItem(), R[3]);
    EXPECT_EQ(Shown, (std::vector<std::int32_t>{7}));
}

TEST_F(RideHistoryFormTest, NewRidesKeepTheScrollPosition)
{
    // 200 one-second rides bring the list to 205 rows, enough to need a scroll bar in the shorter
    // window.
    for (int i = 0; i < 200; ++i) {
        EngineStartsRide(300 + 2 * i, 1, 2);
        EngineEndsRide(301 + 2 * i, 2);
    }
    Form.resize(560, 200);
    ShowAndSettle();
    ASSERT_EQ(Form.SortedList().List.size(), 205u);
    QScrollBar& bar = *Form.ListView1().verticalScrollBar();
    ASSERT_GT(bar.maximum(), 50);
    bar.setValue(50);
    const int top = Form.ListView1().rowAt(0);
    // The row below the topmost visible one is selected, so it is neither the first row nor out of
    // view.
    Select(static_cast<const TDeviceRide*>(Form.SortedList().List[static_cast<std::size_t>(top) + 1]));
    const TListViewSort::TItem selected = Form.SortedList().CurrentItem();
    const int value = bar.value();

    // The new ride goes to the top under the newest-first sort. The scroll value and current item
    // must not move.
    EngineStartsRide(800, 2, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(Form.SortedList().List.size(), 206u);
    EXPECT_EQ(Form.SortedList().List.front(), Log.RideHistory().back().get());
    EXPECT_EQ(bar.value(), value);
    EXPECT_EQ(Form.SortedList().CurrentItem(), selected);
}

// Removing samples from the front shifts every index stored in the rides. The rows must be
// renumbered in place, with data changes but no reset.
TEST_F(RideHistoryFormTest, TimeCutRenumbersWithoutRebuilding)
{
    // A record as the engine keeps it: rides follow each other.
    TMonitoringLog log{Start};
    // Sample i is at i * 10 s with Floor i, so a start station reads as the sample's original
    // number.
    for (int i = 0; i < 10; ++i)
        log.AppendChange(Start + i * 10 * Second, StateAt(static_cast<std::uint8_t>(i), 0));
    const TDeviceRide& first = log.StartRide(1);
    log.EndRide(3);
    const TDeviceRide& second = log.StartRide(4);
    log.EndRide(6);
    const TDeviceRide& running = log.StartRide(9);
    struct TDetach {
        TRideHistoryForm& Form;
        ~TDetach() { Form.SetRecord(nullptr); }
    } detach{Form};  // before the record goes, whatever fails
    Form.SetRecord(&log);
    ShowAndSettle();
    Select(&second);
    ASSERT_EQ(Shown, (std::vector<std::int32_t>{4}));

    int resets = 0;
    int changes = 0;
    QObject::connect(&Form.SortedList(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    QObject::connect(&Form.SortedList(), &QAbstractItemModel::dataChanged, [&changes] { ++changes; });
    const std::vector<int> rows = Rows();
    const std::string secondStart = Cell(&second, TRideColumn::StartTime);

    // The oldest sample goes: every index moves down, every text stays.
    log.RemoveSample(0);
    QCoreApplication::processEvents();
    // second started at sample 4; after sample 0 goes it sits at 3, still on the same data, so its
    // start time text is unchanged.
    EXPECT_EQ(second.StartIndex, 3);
    EXPECT_EQ(Cell(&second, TRideColumn::StartTime), secondStart);
    // first started at original sample 1 (Floor 1), now index 0, and still reads 1.
    EXPECT_EQ(Cell(&first, TRideColumn::StartStation), "1");

    // The sample a ride started at goes: the next one, which took over its
    // state, stands in for it.
    log.RemoveSample(3);
    QCoreApplication::processEvents();
    EXPECT_EQ(second.StartIndex, 3);
    EXPECT_EQ(Cell(&second, TRideColumn::StartStation), "5");
    EXPECT_NE(Cell(&second, TRideColumn::StartTime), secondStart);

    // The running ride's start is the last sample; when it goes, its row
    // empties instead of reading past the end.
    ASSERT_EQ(running.StartIndex, log.TimeSamples().Count() - 1);
    log.RemoveSample(running.StartIndex);
    QCoreApplication::processEvents();
    // StartIndex 7 now equals the count of 7, so the cell is empty instead of being read past the
    // end; the ride number still shows.
    EXPECT_EQ(Cell(&running, TRideColumn::StartTime), "");
    EXPECT_EQ(Cell(&running, TRideColumn::Index), "2");

    EXPECT_EQ(resets, 0);
    // At least one data change is expected per removal.
    EXPECT_GE(changes, 3);
    EXPECT_EQ(Rows(), rows);
    EXPECT_EQ(SelectedRides(), (std::vector<int>{1}));
    EXPECT_EQ(Shown, (std::vector<std::int32_t>{4}));
    // Selected again, the ride shows where it starts now.
    Select(&first);
    Select(&second);
    // first now starts at index 0 and second at index 3, and selecting them sends these indexes.
    EXPECT_EQ(Shown, (std::vector<std::int32_t>{4, 0, 3}));
}

TEST_F(RideHistoryFormTest, HiddenWindowCatchesUpWhenShown)
{
    ShowAndSettle();
    Form.hide();
    EngineStartsRide(200, 1, 2);
    QCoreApplication::processEvents();
    // UpdateList does nothing while the window is hidden, so the list stays at 5 rows and the flag
    // stays set.
    Form.UpdateList();
    EXPECT_EQ(Form.SortedList().List.size(), 5u);
    EXPECT_TRUE(Log.RideHistoryModified) << "left for the window to take in";
    // Showing the window takes in the pending ride and clears the flag.
    ShowAndSettle();
    EXPECT_EQ(Rows(), (std::vector<int>{5, 4, 3, 2, 1, 0}));
    EXPECT_FALSE(Log.RideHistoryModified);
}

TEST_F(RideHistoryFormTest, ClearedAndLoadedRecordsReplaceTheRows)
{
    ShowAndSettle();
    Select(R[1]);
    // The rows go with the rides, before anything could paint them.
    Log.Clear();
    EXPECT_EQ(Form.ListView1().model()->rowCount(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(Form.ListView1().model()->rowCount(), 0);
    // After Clear, numbering restarts, so the first new ride is 0.
    EngineStartsRide(10, 0, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(Rows(), (std::vector<int>{0}));

    // A file's rides replace them.
    TMonitoringLog source{Start};
    // Samples lie 1 s apart with Floor i, so the loaded ride 1 (samples 3 to 5) starts at station
    // 3 and lasts 2 s.
    for (int i = 0; i < 6; ++i)
        source.AppendChange(Start + i * Second, StateAt(static_cast<std::uint8_t>(i), 5));
    source.StartRide(1);
    source.EndRide(2);
    source.StartRide(3);
    source.EndRide(5);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string file = dir.filePath(QStringLiteral("rides.mon")).toStdString();
    ASSERT_TRUE(source.SaveToFile(file));
    // Loading replaces the record's rides, and the window must show the two loaded rides, newest
    // first.
    ASSERT_TRUE(Log.LoadFromFile(file));
    QCoreApplication::processEvents();
    EXPECT_EQ(Rows(), (std::vector<int>{1, 0}));
    EXPECT_EQ(Cell(Log.RideHistory()[1].get(), TRideColumn::StartStation), "3");
    EXPECT_EQ(Cell(Log.RideHistory()[1].get(), TRideColumn::Duration), "00:00:02");
}

TEST_F(RideHistoryFormTest, CopyAndCsvOfRows)
{
    ShowAndSettle();
    const std::string date = QLocale::c().toString(QDate(2023, 3, 15), QLocale::ShortFormat).toStdString();
    QTableView& view = Form.ListView1();
    // R0 and R4 are added to the selection. The copied text follows display order, so R4 is above
    // R0.
    view.selectionModel()->select(view.model()->index(Form.SortedList().RowOf(R[0]), 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view.selectionModel()->select(view.model()->index(Form.SortedList().RowOf(R[4]), 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The copied text is tab-separated, has a caption line first, and ends each line with a
    // newline. Empty cells stay as empty fields, e.g. R4's end, final station and duration.
    EXPECT_EQ(Form.SortedList().SelectionAsText().toStdString(),
              "Pořadové číslo\tČas rozjezdu\tČas dojezdu\tPočáteční stanice\tCílová stanice\tKonečná stanice\t"
              "Doba jízdy\n"
              "4\t" + date + " 12:02:20\t\t0\t4\t\t\n"
              "0\t" + date + " 12:00:10\t" + date + " 12:01:25\t0\t3\t3\t00:01:15\n");

    // The CSV holds every row in display order, so csv[1] is R4, csv[2] is R3 and csv[5] is R0.
    const QStringList csv = Form.SortedList().AsCsv().split(QLatin1Char('\n'));
    ASSERT_EQ(csv.size(), 7);
    EXPECT_EQ(csv[0],
              "Pořadové číslo,Čas rozjezdu,Čas dojezdu,Počáteční stanice,Cílová stanice,Konečná stanice,Doba jízdy");
    // A date text is quoted if the locale's short format puts a comma in it; otherwise it would
    // split the CSV field.
    const auto csvDate = [&](const std::string& time) {
        const QString text = QString::fromStdString(date + " " + time);
        return text.contains(QLatin1Char(',')) ? QLatin1Char('"') + text + QLatin1Char('"') : text;
    };
    EXPECT_EQ(csv[2], "3,," + csvDate("12:00:30") + ",,,1,");
    EXPECT_EQ(csv[5], "0," + csvDate("12:00:10") + "," + csvDate("12:01:25") + ",0,3,3,00:01:15");
}

TEST_F(RideHistoryFormTest, NoRecordNoRows)
{
    ShowAndSettle();
    // Without a record, the model has no rows, and UpdateList keeps it that way.
    Form.SetRecord(nullptr);
    EXPECT_EQ(Form.ListView1().model()->rowCount(), 0);
    Form.UpdateList();
    EXPECT_EQ(Form.ListView1().model()->rowCount(), 0);
    // The record it left no longer reaches it.
    EngineStartsRide(200, 0, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(Form.ListView1().model()->rowCount(), 0);
    Form.SetRecord(&Log);
    EXPECT_EQ(Rows(), (std::vector<int>{5, 4, 3, 2, 1, 0}));
}

}  // namespace
}  // namespace zentaro
