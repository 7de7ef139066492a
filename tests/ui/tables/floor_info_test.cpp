// The station statistics window: its texts and comparisons, the bottom-up
// display and its header clicks, and how it follows the record's counts.
#include "ui/tables/floor_info_form.h"
#include "../ui_test_support.h"
#include "ui/lists/list_view_sort.h"
#include "ui/tables/station_rows.h"

#include "core/record/monitoring_log.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentaro {
namespace {

// Start is a TDateTime value. Second is one second in the same unit, 1/86400 of a whole unit, as a
// day has 86400 seconds, so Start + Second is a sample one second later.
constexpr TDateTime Start = 45000.5;
constexpr TDateTime Second = 1.0 / 86400.0;

// Fills every count that the eight station columns read. The frame fields get fixed nonzero values
// that no expected text or comparison below uses.
TFloorInfo MakeStation(std::int32_t station, std::int32_t events, std::int32_t crosses, std::int32_t stops,
                       std::int32_t cabin, std::int32_t up, std::int32_t down)
{
    TFloorInfo f;
    f.Station = station;
    f.EventCount = events;
    f.CrossCount = crosses;
    f.StopCount = stops;
    f.ChoiceCabin = cabin;
    f.ChoiceExternalUp = up;
    f.ChoiceExternalDown = down;
    f.FrameChanged = 1000;
    f.FrameCaptured = 2000;
    return f;
}

// --- Texts and comparisons apart from the widgets ---

TEST(FloorInfoRowsTest, ColumnsAndTexts)
{
    // The column list must match StationColumnCount one to one, because the loops below index
    // captions, widths and texts by the same column number.
    const std::vector<TListColumn> columns = StationColumns();
    ASSERT_EQ(columns.size(), static_cast<std::size_t>(StationColumnCount));
    const char* captions[] = {"Stanice",         "Poruch",       "Průjezdů",     "Zastávek",
                              "Volby dohromady", "Volby kabiny", "Volby nahoru", "Volby dolů"};
    const int widths[] = {45, 60, 60, 60, 55, 80, 80, 70};
    for (int c = 0; c < StationColumnCount; ++c) {
        EXPECT_EQ(columns[static_cast<std::size_t>(c)].Caption.toStdString(), captions[c]);
        EXPECT_EQ(columns[static_cast<std::size_t>(c)].Width, widths[c]);
    }

    // Column 4 is not a stored field but cabin + up + down: here 3 + 20 + 100 = 123. That is why
    // "123" appears twice in the expected texts, the first time as the cross count.
    const TFloorInfo f = MakeStation(17, 4, 123, 45678, 3, 20, 100);
    const char* texts[] = {"17", "4", "123", "45678", "123", "3", "20", "100"};
    for (int c = 0; c < StationColumnCount; ++c)
        EXPECT_EQ(StationText(f, c).toStdString(), texts[c]) << "column " << c;
    // A column number one past the last gives an empty text rather than failing, while a zero
    // count still reads "0" and not an empty cell.
    EXPECT_EQ(StationText(f, StationColumnCount), "");
    EXPECT_EQ(StationText(MakeStation(0, 0, 0, 0, 0, 0, 0), 1), "0");
}

TEST(FloorInfoCompareTest, EveryColumnBothOrders)
{
    // Two pairs whose columns disagree with each other, so that a comparison
    // of the wrong column shows.
    const TFloorInfo a = MakeStation(3, 5, 1, 9, 2, 0, 5);   // combined 7
    const TFloorInfo b = MakeStation(4, 2, 1, 10, 1, 1, 5);  // combined 7
    const TFloorInfo c = MakeStation(9, 0, 0, 0, 1, 0, 0);   // combined 1
    const TFloorInfo d = MakeStation(8, 0, 0, 0, 0, 1, 1);   // combined 2
    struct TCase {
        const TFloorInfo* First;
        const TFloorInfo* Second;
        TStationColumn Column;
        int Ascending;
    };
    // Ascending is the sign CompareStations gives under soDown. On EventCount, a against b is 5
    // against 2, so 1. On CrossCount both have 1, so 0. On ChoiceCombined both sum to 7, so 0,
    // although their cabin and up choices differ.
    const TCase cases[] = {
        {&a, &b, TStationColumn::Station, -1},          {&a, &b, TStationColumn::EventCount, 1},
        {&a, &b, TStationColumn::CrossCount, 0},        {&a, &b, TStationColumn::StopCount, -1},
        {&a, &b, TStationColumn::ChoiceCombined, 0},    {&a, &b, TStationColumn::ChoiceCabin, 1},
        {&a, &b, TStationColumn::ChoiceExternalUp, -1}, {&a, &b, TStationColumn::ChoiceExternalDown, 0},
        {&c, &d, TStationColumn::Station, 1},           {&c, &d, TStationColumn::ChoiceCombined, -1},
        {&c, &d, TStationColumn::ChoiceCabin, 1},       {&c, &d, TStationColumn::ChoiceExternalDown, -1},
    };
    for (const TCase& t : cases) {
        const int column = static_cast<int>(t.Column);
        SCOPED_TRACE("column " + std::to_string(column) + ", station " + std::to_string(t.First->Station));
        // The list is shown bottom-up: soDown sorts it ascending, soUp descending.
        EXPECT_EQ(CompareStations(t.First, t.Second, column, TSortOrder::soDown), t.Ascending);
        // Swapping the arguments must flip the sign, and soUp must flip it too, so each case
        // checks both directions from one expected value.
        EXPECT_EQ(CompareStations(t.Second, t.First, column, TSortOrder::soDown), -t.Ascending);
        EXPECT_EQ(CompareStations(t.First, t.Second, column, TSortOrder::soUp), -t.Ascending);
        EXPECT_EQ(CompareStations(t.First, t.Second, column, TSortOrder::soNone), 0);
        // A null entry on either side compares as equal, whatever the column and order.
        EXPECT_EQ(CompareStations(nullptr, t.Second, column, TSortOrder::soDown), 0);
        EXPECT_EQ(CompareStations(t.First, nullptr, column, TSortOrder::soUp), 0);
        // On screen the order is reversed; equal values go by station.
        const int tie = t.First->Station < t.Second->Station ? 1 : -1;
        // CompareStationRows reverses the soDown result for the screen and breaks ties by station.
        // For a (3) and b (4) on CrossCount the values tie and tie is 1, so under soDown station 4
        // is shown above 3, and under soUp 3 above 4.
        const int rows = t.Ascending != 0 ? -t.Ascending : tie;
        EXPECT_EQ(CompareStationRows(t.First, t.Second, column, TSortOrder::soDown), rows);
        EXPECT_EQ(CompareStationRows(t.First, t.Second, column, TSortOrder::soUp), -rows);
        EXPECT_EQ(CompareStationRows(t.First, t.Second, column, TSortOrder::soNone), 0);
    }
}

// --- The window ---

class FloorInfoFormTest : public ::testing::Test {
protected:
    // Gives the stations a predictable pattern. Events s % 5 peak at 4 on stations 4, 9, 14 and
    // 19. Crosses are 3 except 9 on station 4 and 1 on station 19. Stops fall from 100, and only
    // station 0 has down choices (7). One change is appended at Start before any test body runs.
    FloorInfoFormTest()
    {
        // Events grow towards the top, crosses are all equal but for two.
        for (int s = 0; s < FloorCount; ++s) {
            TFloorInfo& f = Log.FloorInfo[static_cast<std::size_t>(s)];
            f.EventCount = s % 5;
            f.CrossCount = s == 4 ? 9 : (s == 19 ? 1 : 3);
            f.StopCount = 100 - s;
            f.ChoiceCabin = s % 3;
            f.ChoiceExternalUp = s % 2;
            f.ChoiceExternalDown = s == 0 ? 7 : 0;
        }
        Log.AppendChange(Start, TCardState{});
        Form.resize(560, 320);
    }

    // The stations from the top row down.
    std::vector<int> Stations() const
    {
        std::vector<int> stations;
        // Column 0 holds the station number, so reading it row by row gives the screen order from
        // top to bottom.
        const auto& model = *Form.ListView1().model();
        for (int row = 0; row < model.rowCount(); ++row)
            stations.push_back(model.index(row, 0).data().toInt());
        return stations;
    }

    std::vector<int> ColumnValues(int column) const
    {
        std::vector<int> values;
        const auto& model = *Form.ListView1().model();
        for (int row = 0; row < model.rowCount(); ++row)
            values.push_back(model.index(row, column).data().toInt());
        return values;
    }

    // Inclusive in either direction: Range(23, 0) is 23, 22, ..., 0 and Range(0, 5) is 0 to 5.
    // Equal ends give a single value.
    static std::vector<int> Range(int from, int to)
    {
        std::vector<int> r;
        for (int i = from; from <= to ? i <= to : i >= to; i += from <= to ? 1 : -1)
            r.push_back(i);
        return r;
    }

    void ShowAndSettle()
    {
        // Showing alone is not enough: processEvents lets pending events reach the form and its
        // model before the test reads them.
        Form.show();
        QCoreApplication::processEvents();
    }

    // Log is declared before Form, so Form is destroyed first and never outlives the record it may
    // still point to after SetRecord.
    TMonitoringLog Log{Start};
    TFloorInfoForm Form;
};

TEST_F(FloorInfoFormTest, NoRecordNoRowsAnyRecordTwentyFour)
{
    EXPECT_EQ(Form.objectName(), "TFloorInfoForm");
    EXPECT_EQ(Form.windowTitle(), "Statistiky stanic");
    ShowAndSettle();
    EXPECT_EQ(Form.ListView1().model()->rowCount(), 0);
    // Without a record the CSV holds only the header line, which is one line break in all.
    EXPECT_EQ(Form.SortedList().AsCsv().count(QLatin1Char('\n')), 1);
    Form.SetRecord(&Log);
    EXPECT_EQ(Form.ListView1().model()->rowCount(), 24);
    // Clearing the record resets its counts but keeps all 24 stations listed; only
    // SetRecord(nullptr) empties the table.
    Log.Clear();
    QCoreApplication::processEvents();
    EXPECT_EQ(Form.ListView1().model()->rowCount(), 24);
    Form.SetRecord(nullptr);
    EXPECT_EQ(Form.ListView1().model()->rowCount(), 0);
}

TEST(FloorInfoStations, TheLiftsOwnOnceItsParametersCame)
{
    struct TCase {
        int P01;
        std::size_t Listed;
    };
    // 0: no parameter block yet; above 24: not a number of stations.
    for (const TCase c : {TCase{0, 24}, TCase{1, 1}, TCase{2, 2}, TCase{7, 7}, TCase{24, 24}, TCase{25, 24},
                          TCase{255, 24}}) {
        // Value-initialised, so every byte except the two set below is zero.
        TCardParameters parameters{};
        parameters[0] = static_cast<std::uint8_t>(c.P01);
        parameters[1] = 9;  // another parameter changes nothing
        EXPECT_EQ(ListedStations(parameters), c.Listed) << c.P01;
    }
}

TEST_F(FloorInfoFormTest, RowsFollowTheStationsTheParametersName)
{
    Form.SetRecord(&Log);
    ShowAndSettle();
    // With no parameter block the record lists all 24 stations, and the default order puts the
    // highest on top.
    EXPECT_EQ(Stations(), Range(23, 0));
    TCardParameters parameters{};
    parameters[0] = 6;
    Log.SetParameters(parameters);
    // The parameter change reaches the form through the event loop, so the test waits until the
    // table has shrunk to six rows.
    ASSERT_TRUE(test::WaitFor([this] { return Form.ListView1().model()->rowCount() == 6; }));
    EXPECT_EQ(Stations(), Range(5, 0));
    // A click on the station column, which is already sorted, turns the order around, so the
    // lowest station moves to the top.
    Form.SortedList().ColumnClick(static_cast<int>(TStationColumn::Station));
    EXPECT_EQ(Stations(), Range(0, 5));
}

TEST_F(FloorInfoFormTest, HighestStationOnTopFirstThenHeaderClicks)
{
    Form.SetRecord(&Log);
    ShowAndSettle();
    const QHeaderView& header = *Form.ListView1().horizontalHeader();
    EXPECT_EQ(Stations(), Range(23, 0));
    // A fresh form sorts by station with a descending indicator, which matches the highest station
    // on top.
    EXPECT_EQ(header.sortIndicatorSection(), 0);
    EXPECT_EQ(header.sortIndicatorOrder(), Qt::DescendingOrder);

    // Each step: the header clicked, then the sort state and what the screen
    // shows in that column from the top row down.
    enum class TScreen { Ascending, Descending };
    struct TStep {
        int Click;
        TSortOrder Order;
        TScreen Screen;
    };
    // Clicking the sorted column toggles between soUp and soDown, and a new column keeps the
    // current order. The first click turns the form's initial soDown into soUp. soUp shows
    // ascending values with an ascending indicator; soDown shows the reverse.
    const TStep steps[] = {
        {0, TSortOrder::soUp, TScreen::Ascending},   {0, TSortOrder::soDown, TScreen::Descending},
        {0, TSortOrder::soUp, TScreen::Ascending},   {1, TSortOrder::soUp, TScreen::Ascending},
        {1, TSortOrder::soDown, TScreen::Descending}, {4, TSortOrder::soDown, TScreen::Descending},
        {3, TSortOrder::soDown, TScreen::Descending}, {3, TSortOrder::soUp, TScreen::Ascending},
        {7, TSortOrder::soUp, TScreen::Ascending},   {2, TSortOrder::soUp, TScreen::Ascending},
    };
    for (const TStep& step : steps) {
        Form.SortedList().ColumnClick(step.Click);
        SCOPED_TRACE("after a click on column " + std::to_string(step.Click));
        // The adapter's own column and order are checked together with the header indicator, so
        // the two cannot drift apart unnoticed.
        EXPECT_EQ(Form.SortedList().Column(), step.Click);
        EXPECT_EQ(Form.SortedList().Order(), step.Order);
        EXPECT_EQ(header.sortIndicatorSection(), step.Click);
        EXPECT_EQ(header.sortIndicatorOrder(),
                  step.Order == TSortOrder::soUp ? Qt::AscendingOrder : Qt::DescendingOrder);
        const std::vector<int> values = ColumnValues(step.Click);
        ASSERT_EQ(values.size(), 24u);
        const std::vector<int> stations = Stations();
        // Adjacent rows are compared pairwise, so a misplaced row fails with its own row number.
        for (std::size_t row = 1; row < values.size(); ++row) {
            if (step.Screen == TScreen::Ascending)
                EXPECT_LE(values[row - 1], values[row]) << "row " << row;
            else
                EXPECT_GE(values[row - 1], values[row]) << "row " << row;
            // Equal values keep the stations in the same direction.
            if (values[row - 1] != values[row])
                continue;
            if (step.Screen == TScreen::Ascending) {
                EXPECT_LT(stations[row - 1], stations[row]) << "row " << row;
            } else {
                EXPECT_GT(stations[row - 1], stations[row]) << "row " << row;
            }
        }
    }
    // After the last click (crosses ascending): 19 has one, 4 has nine.
    EXPECT_EQ(Stations().front(), 19);
    EXPECT_EQ(Stations().back(), 4);
}

TEST_F(FloorInfoFormTest, RowShowsTheReverseOfTheStatisticsOrder)
{
    // Whatever the column and order, row i is entry 23 - i of the list sorted
    // with the statistics' own comparison.
    Form.SetRecord(&Log);
    ShowAndSettle();
    for (int column = 0; column < StationColumnCount; ++column) {
        for (TSortOrder order : {TSortOrder::soUp, TSortOrder::soDown}) {
            // Column and order are set directly and applied with Refresh, so every combination is
            // checked without relying on the click toggling.
            Form.SortedList().SetColumn(column);
            Form.SortedList().SetOrder(order);
            Form.SortedList().Refresh();
            std::vector<const TFloorInfo*> list;
            for (const TFloorInfo& f : Log.FloorInfo)
                list.push_back(&f);
            // stable_sort with the statistics comparison gives the list order. The screen shows it
            // reversed, hence entry 23 - i for row i.
            std::stable_sort(list.begin(), list.end(), [&](const TFloorInfo* a, const TFloorInfo* b) {
                return CompareStations(a, b, column, order) < 0;
            });
            const std::vector<int> stations = Stations();
            ASSERT_EQ(stations.size(), 24u);
            for (std::size_t i = 0; i < 24; ++i) {
                const TFloorInfo& expected = *list[23 - i];
                // Stations with equal values may trade places; their values may not.
                EXPECT_EQ(ColumnValues(column)[i], StationValue(expected, column))
                    << "column " << column << ", row " << i;
            }
        }
    }
}

TEST_F(FloorInfoFormTest, CountsFollowTheRecordWhileVisible)
{
    Form.SetRecord(&Log);
    ShowAndSettle();
    Form.SortedList().ColumnClick(1);  // "Poruch", soDown: most events on top
    ASSERT_EQ(Form.SortedList().Order(), TSortOrder::soDown);
    // Events are s % 5, so the highest count on top is 4, which stations 4, 9, 14 and 19 share.
    EXPECT_EQ(Form.ListView1().model()->index(0, 1).data().toInt(), 4);

    // The user looks at station 7.
    const int row7 = Form.SortedList().RowOf(&Log.FloorInfo[7]);
    ASSERT_GE(row7, 0);
    Form.ListView1().selectRow(row7);

    // The engine counts after the record announced the frame's sample and
    // announces the counts last.
    int resets = 0;
    int repaints = 0;
    // A reset means the rows were rebuilt, while dataChanged means a repaint in place; counting
    // both tells which one a change caused.
    QObject::connect(&Form.SortedList(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    QObject::connect(&Form.SortedList(), &QAbstractItemModel::dataChanged, [&repaints] { ++repaints; });
    const std::vector<int> before = Stations();
    Log.AppendChange(Start + Second, TCardState{});
    QCoreApplication::processEvents();
    EXPECT_EQ(repaints, 0) << "a sample alone counts nothing";
    // Rows are sorted by events, so a new stop count for station 10 moves no row and must only
    // repaint.
    Log.FloorInfo[10].StopCount = 555;
    Log.AnnounceFloorInfo(10, 1);
    EXPECT_EQ(repaints, 0) << "not inside the announcement";
    QCoreApplication::processEvents();
    const int row10 = Form.SortedList().RowOf(&Log.FloorInfo[10]);
    // Column 3 is the stop count, so station 10's row now reads "555".
    EXPECT_EQ(Form.ListView1().model()->index(row10, 3).data().toString(), "555");
    EXPECT_EQ(repaints, 1) << "one repaint for the batch";
    EXPECT_EQ(resets, 0) << "a count that moves no row repaints only";
    EXPECT_EQ(Stations(), before);

    // 50 beats every other event count, so station 7 must move to the top and its selection must
    // follow it to row 0.
    Log.FloorInfo[7].EventCount = 50;
    Log.AnnounceFloorInfo(7, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(Stations().front(), 7);
    EXPECT_EQ(Form.ListView1().model()->index(0, 1).data().toString(), "50");
    // The current item is the record's own entry for station 7, compared by address.
    EXPECT_EQ(Form.SortedList().CurrentItem(), &Log.FloorInfo[7]);
    const QModelIndexList selected = Form.ListView1().selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().row(), 0);

    // Cleared: every count but the frame counters back to zero.
    Log.Clear();
    QCoreApplication::processEvents();
    // Column 0 is the station number, which Clear leaves alone, so the check starts at column 1.
    for (int column = 1; column < StationColumnCount; ++column)
        for (int value : ColumnValues(column))
            EXPECT_EQ(value, 0) << "column " << column;
}

TEST_F(FloorInfoFormTest, HiddenWindowCatchesUpWhenShown)
{
    Form.SetRecord(&Log);
    ShowAndSettle();
    // A new column keeps the form's initial soDown, so the most crosses, station 4's nine, come
    // first.
    Form.SortedList().ColumnClick(2);  // "Průjezdů", most on top
    ASSERT_EQ(Stations().front(), 4);
    Form.hide();
    // 77 would put station 23 on top, but while the window is hidden neither the announcement nor
    // an explicit UpdateList re-sorts the rows. Showing the window catches up.
    Log.FloorInfo[23].CrossCount = 77;
    Log.AnnounceFloorInfo(23, 1);
    QCoreApplication::processEvents();
    Form.UpdateList();
    EXPECT_EQ(Stations().front(), 4) << "hidden: not sorted again";
    ShowAndSettle();
    EXPECT_EQ(Stations().front(), 23);
    EXPECT_EQ(Form.ListView1().model()->index(0, 2).data().toString(), "77");

    // Visible again, an announced count sorts the rows anew.
    Log.FloorInfo[19].CrossCount = 78;
    Log.AnnounceFloorInfo(19, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(Stations().front(), 19);
}

TEST_F(FloorInfoFormTest, CopyAndCsvFollowTheScreen)
{
    Form.SetRecord(&Log);
    ShowAndSettle();
    QTableView& view = Form.ListView1();
    // Rows 0 and 23 are the top and bottom of the default order, that is stations 23 and 0.
    view.selectionModel()->select(view.model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view.selectionModel()->select(view.model()->index(23, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The copy starts with the header and lists the selected rows from top to bottom. Station 23
    // has 23 % 5 = 3 events, 100 - 23 = 77 stops, 23 % 3 = 2 cabin and 23 % 2 = 1 up choices, so
    // its combined count is 3.
    EXPECT_EQ(Form.SortedList().SelectionAsText().toStdString(),
              "Stanice\tPoruch\tPrůjezdů\tZastávek\tVolby dohromady\tVolby kabiny\tVolby nahoru\tVolby dolů\n"
              "23\t3\t3\t77\t3\t2\t1\t0\n"
              "0\t0\t3\t100\t7\t0\t0\t7\n");
    const QStringList csv = Form.SortedList().AsCsv().split(QLatin1Char('\n'));
    ASSERT_EQ(csv.size(), 26);  // header, 24 rows, the empty rest after the last line break
    EXPECT_EQ(csv[0], "Stanice,Poruch,Průjezdů,Zastávek,Volby dohromady,Volby kabiny,Volby nahoru,Volby dolů");
    EXPECT_EQ(csv[1], "23,3,3,77,3,2,1,0");
    EXPECT_EQ(csv[20], "4,4,9,96,1,1,0,0");
    EXPECT_EQ(csv[24], "0,0,3,100,7,0,0,7");
}

TEST_F(FloorInfoFormTest, AnotherRecordReplacesTheRowsAndTheOldOneIsLeftAlone)
{
    Form.SetRecord(&Log);
    ShowAndSettle();
    {
        TMonitoringLog other{Start};
        other.FloorInfo[23].EventCount = 42;
        Form.SetRecord(&other);
        // The default order puts station 23 on row 0, so column 1 there shows the new record's 42.
        EXPECT_EQ(Form.ListView1().model()->index(0, 1).data().toString(), "42");
        // The record shown before no longer reaches the window.
        Log.FloorInfo[23].EventCount = 9;
        Log.AnnounceFloorInfo(23, 1);
        QCoreApplication::processEvents();
        EXPECT_EQ(Form.ListView1().model()->index(0, 1).data().toString(), "42");
        // Detaching before other goes out of scope means the form holds no pointer to it when the
        // block ends.
        Form.SetRecord(nullptr);
        EXPECT_EQ(Form.ListView1().model()->rowCount(), 0);
    }
    // After the old record is gone, pending events and UpdateList must leave the empty table as it
    // is.
    QCoreApplication::processEvents();
    Form.UpdateList();
    EXPECT_EQ(Form.ListView1().model()->rowCount(), 0);
}

}  // namespace
}  // namespace zentaro
