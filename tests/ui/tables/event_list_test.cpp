/*
 * Tests the event rows, the event list window and the event options window against one shared
 * record and error code list. The fixture builds six samples and five events whose times do not
 * follow their sample indexes. This makes time order and record order differ. The row helpers are
 * checked on their own for column texts, entry lookup, filtering by each entry's VisibleInList
 * switch, list capacity and comparison. The window tests cover sorting, header clicks, live
 * updates as samples and events arrive, sample removal, clear and load, copy and CSV. In
 * FilterFollowsTheOptionsAtOnce, the options window's OnChanged calls the list's ReloadList, so
 * toggling a kind there changes the list.
 */
#include "ui/tables/error_code_options.h"
#include "ui/tables/event_list_form.h"
#include "ui/lists/list_view_sort.h"

#include "core/card/error_codes.h"
#include "core/record/event_rows.h"
#include "core/record/monitoring_log.h"
#include "ui/common/date_time_text.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QLocale>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace zentaro {
namespace {

// TDateTime counts days, so Second is 1/86400 of a day. Start + 50 * Second is fifty seconds after
// Start.
constexpr TDateTime Start = 45000.5;
constexpr TDateTime Second = 1.0 / 86400.0;

// Comparators may return any magnitude, so results are reduced to -1, 0 or 1 before they are
// compared with a case's expectation.
int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// Uses the system locale, so expected time texts follow the machine's settings instead of a fixed
// format.
QString TimeText(TDateTime time)
{
    const QLocale locale = QLocale::system();
    return LocalDateTimeText(locale, time);
}

// A record of six samples, (station, card error number) each, and five events:
//   e0 msColdReset at sample 0, e1 msPositionLost (card code 96) at 1,
//   e4 msReset (no entry of its own) at 2, e2 msCallerCommError (card code
//   15) at 3, e3 msTimeCut at 5.
// Their times do not follow the samples, so that time order and sample order
// differ: e1 is the newest.
class EventListFixture : public ::testing::Test {
protected:
    // Both tables are indexed by sample. For example, e2 at sample 3 reads station 7 and error
    // number 7, and e1 at sample 1 reads station 1 and error number 12.
    static constexpr std::uint8_t Floors[] = {0, 1, 2, 7, 4, 5};
    static constexpr std::uint8_t ErrorNumbers[] = {0, 12, 0, 7, 0, 3};

    EventListFixture()
    {
        // The codes are initialised and attached to the log before any sample or event is added.
        Codes.InitErrorCodes();
        Log.ErrorCodes = &Codes;
        for (std::size_t i = 0; i < std::size(Floors); ++i)
            AppendSample(Floors[i], ErrorNumbers[i]);
        // The events get times of 1, 50, 3, 5 and 2 seconds after Start. From newest to oldest
        // that gives e1, e3, e2, e4, e0.
        E0 = &Log.AddEvent(msColdReset, 0, Start + 1 * Second);
        E1 = &Log.AddEvent(msPositionLost, 1, Start + 50 * Second);
        E2 = &Log.AddEvent(msCallerCommError, 3, Start + 3 * Second);
        E3 = &Log.AddEvent(msTimeCut, 5, Start + 5 * Second);
        // e4 is added last but belongs to sample 2. FilterEvents returns it between e0 and e2, so
        // the record keeps events by sample index and not in the order they were added.
        E4 = &Log.AddEvent(msReset, 2, Start + 2 * Second);
    }

    void AppendSample(std::uint8_t floor, std::uint8_t errorNumber)
    {
        TCardState state;
        state.Position.Floor = floor;
        state.ErrorNumber = errorNumber;
        // The count is read before the append, so sample i is stamped Start + i seconds.
        Log.AppendChange(Start + Log.TimeSamples().Count() * Second, state);
    }

    // Used only for kinds that have an entry of their own. msReset is reached through Codes[0]
    // instead.
    TErrorCode& Entry(TLiftDeviceError error) { return *Codes.Lookup(error); }

    // Returns the sorted list's item pointers in display order, cast back to events.
    static std::vector<const TDeviceEvent*> Rows(const TEventListForm& form)
    {
        std::vector<const TDeviceEvent*> rows;
        for (const void* item : form.SortedList().List)
            rows.push_back(static_cast<const TDeviceEvent*>(item));
        return rows;
    }

    // Checks each adjacent pair with the list's own comparator under its current column and order.
    // Equal neighbours pass.
    static bool Sorted(const TListViewSort& list)
    {
        for (std::size_t i = 1; i < list.List.size(); ++i)
            if (list.OnCompareItem(list.List[i - 1], list.List[i]) > 0)
                return false;
        return true;
    }

    // Sets the current index and replaces the selection, as a user click does.
    // FocusEventSelectsTheRowWithoutMovingTheChart relies on this to reach OnShowIndex.
    static void SelectRow(QTableView& view, int row)
    {
        view.selectionModel()->setCurrentIndex(view.model()->index(row, 0),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    // Adds each row to the selection without moving the current index.
    static void SelectRows(QTableView& view, std::initializer_list<int> rows)
    {
        view.selectionModel()->clearSelection();
        for (int row : rows)
            view.selectionModel()->select(view.model()->index(row, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    static std::vector<int> SelectedRows(const QTableView& view)
    {
        std::vector<int> rows;
        for (const QModelIndex& index : view.selectionModel()->selectedRows())
            rows.push_back(index.row());
        // Sorted so the result does not depend on the order the selection model reports rows in.
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    TErrorCodeList Codes;
    TMonitoringLog Log{Start};
    TDeviceEvent* E0 = nullptr;
    TDeviceEvent* E1 = nullptr;
    TDeviceEvent* E2 = nullptr;
    TDeviceEvent* E3 = nullptr;
    TDeviceEvent* E4 = nullptr;
};

// --- Rows apart from the widgets ---

using EventListRowsTest = EventListFixture;

TEST_F(EventListRowsTest, EveryColumnShowsItsText)
{
    // The time text is built the same way the expected texts are, so the time case matches under
    // any locale.
    const auto timeText = [](TDateTime time) { return TimeText(time).toStdString(); };
    struct TCase {
        const TDeviceEvent* Event;
        TEventColumn Column;
        std::string Text;
    };
    const TCase cases[] = {
        {E1, TEventColumn::Time, TimeText(Start + 50 * Second).toStdString()},
        {E1, TEventColumn::Station, "1"},
        {E1, TEventColumn::CardCode, "96"},
        {E1, TEventColumn::Caption, "Ztráta polohy"},
        {E1, TEventColumn::ErrorNumber, "12"},
        {E2, TEventColumn::Station, "7"},
        {E2, TEventColumn::CardCode, "15"},
        {E2, TEventColumn::ErrorNumber, "7"},
        // A kind without an entry of its own shows the msNone entry.
        {E4, TEventColumn::CardCode, "0"},
        {E4, TEventColumn::Caption, "Neznámá chyba"},
        {E4, TEventColumn::ErrorNumber, "0"},
        // Sample 0 has no station or error number to show; the last sample has.
        {E0, TEventColumn::Station, ""},
        {E0, TEventColumn::ErrorNumber, ""},
        {E0, TEventColumn::CardCode, "1"},
        {E3, TEventColumn::Station, "5"},
        {E3, TEventColumn::ErrorNumber, "3"},
        {E3, TEventColumn::Caption, "Časový zlom"},
    };
    // Each event is printed with its sample index so a failing case can be found.
    for (const TCase& c : cases)
        EXPECT_EQ(EventText(Log, Codes, *c.Event, c.Column, timeText), c.Text)
            << "event at " << c.Event->TimeIndex << ", column " << static_cast<int>(c.Column);

    // An event waiting for its sample (index = sample count) has no station yet.
    const TDeviceEvent& ahead = Log.AddEvent(msColdReset, Log.TimeSamples().Count(), Start);
    EXPECT_EQ(EventText(Log, Codes, ahead, TEventColumn::Station, timeText), "");
    EXPECT_EQ(EventText(Log, Codes, ahead, TEventColumn::ErrorNumber, timeText), "");
}

TEST_F(EventListRowsTest, WithoutErrorCodesCodeAndCaptionAreEmpty)
{
    // With no entries there is nothing to resolve. Code and caption are empty and the event is not
    // listed, while the station still comes from the samples.
    const TErrorCodeList empty;
    EXPECT_EQ(ErrorCodeOf(empty, msColdReset), nullptr);
    EXPECT_EQ(EventText(Log, empty, *E1, TEventColumn::CardCode, nullptr), "");
    EXPECT_EQ(EventText(Log, empty, *E1, TEventColumn::Caption, nullptr), "");
    EXPECT_EQ(EventText(Log, empty, *E1, TEventColumn::Station, nullptr), "1");
    EXPECT_FALSE(EventListed(empty, *E1));
}

TEST_F(EventListRowsTest, ValuesOutsideTheEnumerationResolveToTheFirstEntry)
{
    // Any value without an entry, in range or not, falls back to Codes[0]. msTimeCut is Codes[40],
    // the last of the 41 entries listed by the options window.
    EXPECT_EQ(ErrorCodeOf(Codes, 49), &Codes[0]);
    EXPECT_EQ(ErrorCodeOf(Codes, 255), &Codes[0]);
    EXPECT_EQ(ErrorCodeOf(Codes, msReset), &Codes[0]);
    EXPECT_EQ(ErrorCodeOf(Codes, msTimeCut), &Codes[40]);
}

TEST_F(EventListRowsTest, FilterKeepsRecordOrderAndSkipsHiddenKinds)
{
    // Hiding msPositionLost removes e1, the only event of that kind.
    Entry(msPositionLost).VisibleInList = false;
    // msReset has no entry: it follows the msNone entry's switch.
    std::vector<const void*> list;
    FilterEvents(Log, Codes, list);
    EXPECT_EQ(list, (std::vector<const void*>{E0, E4, E2, E3}));

    // Hiding entry 0 also removes e4, because msReset resolves to that entry. e0's msColdReset has
    // its own entry and stays.
    Codes[0].VisibleInList = false;
    FilterEvents(Log, Codes, list);
    EXPECT_EQ(list, (std::vector<const void*>{E0, E2, E3}));
}

TEST_F(EventListRowsTest, ListCapacityStaysWellBelowDoubleTheEvents)
{
    // 10,000 visible cold resets join the five fixture events. With 10,005 rows the capacity may
    // be at most 10,005 + 1,250 + 64 = 11,319.
    for (int i = 0; i < 10000; ++i)
        Log.AddEvent(msColdReset, 3, Start);
    std::vector<const void*> list;
    FilterEvents(Log, Codes, list);
    const std::size_t events = Log.Events().size();
    ASSERT_EQ(list.size(), events);
    EXPECT_LE(list.capacity(), events + events / 8 + 64);
    // Rows arriving one by one grow it by an eighth, never by doubling.
    for (int i = 0; i < 5000; ++i) {
        // Each single push first reserves room. The bound stays about an eighth above the size, so
        // no step doubles the capacity.
        ReserveForInsert(list, 1);
        list.push_back(nullptr);
    }
    EXPECT_LE(list.capacity(), list.size() + list.size() / 8 + 64);
    // A much smaller record gives the memory back.
    TMonitoringLog small;
    small.AddEvent(msColdReset, 0, Start);
    // Refilling from a one-event record must release the earlier memory, not just shrink the size.
    FilterEvents(small, Codes, list);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_LT(list.capacity(), 1000u);
}

TEST_F(EventListRowsTest, EqualCaptionsCompareEqualThenByTime)
{
    // Plain byte comparison is enough here, because only equality and the order of Latin-initial
    // captions are checked.
    const TEventOrder order(Codes, [](const std::string& a, const std::string& b) { return a.compare(b); });
    TDeviceEvent none;
    none.Error = msNone;
    none.Time = E4->Time + Second;
    // msReset borrows the msNone entry's caption.
    EXPECT_EQ(order.CompareKey(Log, none, *E4, TEventColumn::Caption), 0);
    EXPECT_GT(order.Compare(Log, none, *E4, TEventColumn::Caption), 0);
    none.Time = E4->Time;
    none.TimeIndex = E4->TimeIndex;
    // With the same time and the same sample index, nothing is left to tell the two apart.
    EXPECT_EQ(order.Compare(Log, none, *E4, TEventColumn::Caption), 0);
    EXPECT_LT(order.Compare(Log, *E4, *E1, TEventColumn::Caption), 0);  // "Neznámá chyba" < "Ztráta polohy"
    EXPECT_GT(order.Compare(Log, *E1, *E2, TEventColumn::Caption), 0);
}

// --- The event list window ---

using EventListFormTest = EventListFixture;

TEST_F(EventListFormTest, ListsEveryShownEventNewestFirst)
{
    TEventListForm form(Codes);
    // A new form starts empty, sorted by time, newest first.
    EXPECT_EQ(form.objectName(), QStringLiteral("EventListFormContent"));
    EXPECT_EQ(form.SortedList().Column(), 0);
    EXPECT_EQ(form.SortedList().Order(), TSortOrder::soDown);
    EXPECT_TRUE(form.SortedList().List.empty());

    form.SetRecord(&Log);
    EXPECT_EQ(Rows(form), (std::vector<const TDeviceEvent*>{E1, E3, E2, E4, E0}));
    const TListViewSort& list = form.SortedList();
    EXPECT_EQ(list.data(list.index(0, 0), Qt::DisplayRole).toString(), TimeText(Start + 50 * Second));
    EXPECT_EQ(list.data(list.index(0, 3), Qt::DisplayRole).toString(), QStringLiteral("Ztráta polohy"));
    // Row 4 is e0 at sample 0, whose station is empty.
    EXPECT_EQ(list.data(list.index(4, 1), Qt::DisplayRole).toString(), QString());
    EXPECT_EQ(list.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Kód v kartě"));

    form.SetRecord(nullptr);
    EXPECT_TRUE(form.SortedList().List.empty());
    // No longer subscribed: a new event changes nothing.
    Log.AddEvent(msColdReset, 2, Start);
    EXPECT_TRUE(form.SortedList().List.empty());
}

TEST_F(EventListFormTest, ComparesEveryColumnInBothOrders)
{
    // Same kind as e2 and same sample as e1, newer than both.
    const TDeviceEvent* later = &Log.AddEvent(msCallerCommError, 1, Start + 60 * Second);
    TEventListForm form(Codes);
    form.SetRecord(&Log);
    TListViewSort& list = form.SortedList();
    struct TCase {
        TEventColumn Column;
        const TDeviceEvent* A;
        const TDeviceEvent* B;
        int Ascending;
    };
    const TCase cases[] = {
        {TEventColumn::Time, E2, E1, -1},
        {TEventColumn::Time, E1, E0, 1},
        {TEventColumn::Station, E1, E2, -1},     // 1 < 7
        {TEventColumn::Station, E2, E3, 1},      // 7 > 5
        {TEventColumn::Station, E0, E1, -1},     // empty before any station
        // By kind number, not by the card code shown: kind 40 (code 96)
        // before kind 46 (code 15).
        {TEventColumn::CardCode, E1, E2, -1},
        {TEventColumn::CardCode, E3, E2, -1},    // 45 < 46
        {TEventColumn::Caption, E1, E2, 1},      // "Ztráta polohy" > "Chyba sériové..."
        {TEventColumn::Caption, E4, E1, -1},     // "Neznámá chyba" < "Ztráta polohy"
        {TEventColumn::ErrorNumber, E1, E2, 1},  // 12 > 7
        {TEventColumn::ErrorNumber, E4, E3, -1}, // 0 < 3
        {TEventColumn::ErrorNumber, E0, E4, -1}, // empty before 0
        // Equal keys read in time order.
        {TEventColumn::CardCode, E2, later, -1},
        {TEventColumn::Caption, E2, later, -1},
        {TEventColumn::Station, later, E1, 1},
        {TEventColumn::ErrorNumber, later, E1, 1},
    };
    // Each case is checked in both argument orders. soDown must negate the result and soNone must
    // return 0.
    for (const TCase& c : cases) {
        list.SetColumn(static_cast<int>(c.Column));
        list.SetOrder(TSortOrder::soUp);
        EXPECT_EQ(Sign(list.OnCompareItem(c.A, c.B)), c.Ascending) << "column " << static_cast<int>(c.Column);
        EXPECT_EQ(Sign(list.OnCompareItem(c.B, c.A)), -c.Ascending) << "column " << static_cast<int>(c.Column);
        list.SetOrder(TSortOrder::soDown);
        EXPECT_EQ(Sign(list.OnCompareItem(c.A, c.B)), -c.Ascending) << "column " << static_cast<int>(c.Column);
        list.SetOrder(TSortOrder::soNone);
        EXPECT_EQ(list.OnCompareItem(c.A, c.B), 0);
    }
    list.SetOrder(TSortOrder::soUp);
    list.SetColumn(static_cast<int>(TEventColumn::CardCode));
    // An event compared with itself gives 0, and a null item gives 0 instead of being
    // dereferenced.
    EXPECT_EQ(list.OnCompareItem(E0, E0), 0);
    EXPECT_EQ(list.OnCompareItem(nullptr, E0), 0);
}

TEST_F(EventListFormTest, HeaderClicksSwitchColumnAndOrder)
{
    TEventListForm form(Codes);
    form.SetRecord(&Log);
    TListViewSort& list = form.SortedList();
    struct TStep {
        int Click;
        int Column;
        TSortOrder Order;
        std::vector<const TDeviceEvent*> Rows;
    };
    // Starts newest first; the second click on a column turns its order.
    const TStep steps[] = {
        {0, 0, TSortOrder::soUp, {E0, E4, E2, E3, E1}},
        {0, 0, TSortOrder::soDown, {E1, E3, E2, E4, E0}},
        {0, 0, TSortOrder::soUp, {E0, E4, E2, E3, E1}},
        // Another column keeps the order: ascending kind numbers 1, 32, 40, 45, 46.
        {2, 2, TSortOrder::soUp, {E0, E4, E1, E3, E2}},
        {2, 2, TSortOrder::soDown, {E2, E3, E1, E4, E0}},
        // Stations (descending): 7, 5, 2, 1, empty.
        {1, 1, TSortOrder::soDown, {E2, E3, E4, E1, E0}},
        {1, 1, TSortOrder::soUp, {E0, E1, E4, E3, E2}},
    };
    // Each click is checked against the resulting column, order and full row order. The steps
    // depend on one another.
    for (const TStep& step : steps) {
        list.ColumnClick(step.Click);
        EXPECT_EQ(list.Column(), step.Column);
        EXPECT_EQ(list.Order(), step.Order);
        EXPECT_EQ(Rows(form), step.Rows) << "after a click on " << step.Click;
    }
}

TEST_F(EventListFormTest, FilterFollowsTheOptionsAtOnce)
{
    TEventListForm form(Codes);
    TErrorCodeOptions options(Codes);
    // The list is reloaded each time an option is toggled.
    options.OnChanged = [&form] { form.ReloadList(); };
    form.SetRecord(&Log);
    options.SetRecord(&Log);
    form.show();

    TListViewSort& optionRows = options.SortedList();
    const auto rowOf = [&optionRows, this](TLiftDeviceError error) {
        return optionRows.index(optionRows.RowOf(&Entry(error)), 0);
    };
    // Unchecking column 0 of an option row clears the entry's VisibleInList. The list drops e1 at
    // once.
    ASSERT_TRUE(optionRows.setData(rowOf(msPositionLost), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(Entry(msPositionLost).VisibleInList);
    EXPECT_EQ(Rows(form), (std::vector<const TDeviceEvent*>{E3, E2, E4, E0}));

    // The order was soDown, so the new column keeps it: kinds 46, 45, 40, 32, 1.
    form.SortedList().ColumnClick(2);  // by kind number, descending
    ASSERT_TRUE(optionRows.setData(rowOf(msPositionLost), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(Rows(form), (std::vector<const TDeviceEvent*>{E2, E3, E1, E4, E0}));

    // A hidden window catches up when it is shown.
    form.hide();
    ASSERT_TRUE(optionRows.setData(rowOf(msCallerCommError), Qt::Unchecked, Qt::CheckStateRole));
    form.show();
    EXPECT_EQ(Rows(form), (std::vector<const TDeviceEvent*>{E3, E1, E4, E0}));
    EXPECT_EQ(form.SortedList().rowCount(), 4);
}

TEST_F(EventListFormTest, FocusEventSelectsTheRowWithoutMovingTheChart)
{
    TEventListForm form(Codes);
    std::vector<std::int32_t> shown;
    form.OnShowIndex = [&shown](std::int32_t index) { shown.push_back(index); };
    form.SetRecord(&Log);
    form.show();

    // Focusing selects e2 in row 2 of the newest-first list but does not call OnShowIndex.
    EXPECT_TRUE(form.FocusEvent(*E2));
    EXPECT_EQ(form.CurrentEvent(), E2);
    EXPECT_EQ(SelectedRows(form.ListViewTime()), std::vector<int>{2});
    EXPECT_TRUE(shown.empty());

    // A hidden kind: nothing is selected, the old selection stays.
    Entry(msTimeCut).VisibleInList = false;
    // After the reload the rows are e1, e2, e4, e0. The selection moves with e2 to row 1, and the
    // hidden e3 cannot be focused.
    form.ReloadList();
    EXPECT_FALSE(form.FocusEvent(*E3));
    EXPECT_EQ(form.CurrentEvent(), E2);
    EXPECT_EQ(SelectedRows(form.ListViewTime()), std::vector<int>{1});

    // The user's selection shows the event's sample, and so does the menu item.
    SelectRow(form.ListViewTime(), 2);
    EXPECT_EQ(form.CurrentEvent(), E4);
    EXPECT_EQ(shown, std::vector<std::int32_t>{2});
    EXPECT_EQ(form.ShowInChartAction().text(), QStringLiteral("&Zobrazit v průbězích"));
    form.ShowInChartAction().trigger();
    EXPECT_EQ(shown, (std::vector<std::int32_t>{2, 2}));
}

TEST_F(EventListFormTest, NewEventsKeepTheSelection)
{
    TEventListForm form(Codes);
    int shown = 0;
    form.OnShowIndex = [&shown](std::int32_t) { ++shown; };
    form.SetRecord(&Log);
    form.show();
    SelectRow(form.ListViewTime(), 2);
    ASSERT_EQ(form.CurrentEvent(), E2);
    shown = 0;

    // As the engine records: the sample first, its event right after.
    AppendSample(3, 35);
    EXPECT_EQ(form.SortedList().rowCount(), 5);
    const TDeviceEvent& added = Log.AddEvent(msMotorOverheat, Log.TimeSamples().Count() - 1, Start + 60 * Second);
    ASSERT_EQ(form.SortedList().rowCount(), 6);
    EXPECT_EQ(form.EventAt(0), &added);
    EXPECT_EQ(form.SortedList().data(form.SortedList().index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("3"));
    EXPECT_EQ(form.CurrentEvent(), E2);
    // e2 moves from row 2 to row 3 with the selection. No row shift may call OnShowIndex.
    EXPECT_EQ(SelectedRows(form.ListViewTime()), (std::vector<int>{3}));
    EXPECT_EQ(shown, 0);

    // Hidden kinds stay out; an event among the old ones lands at its time.
    Entry(msColdReset).VisibleInList = false;
    Log.AddEvent(msColdReset, 4, Start + 70 * Second);
    AppendSample(3, 0);
    const TDeviceEvent& middle = Log.AddEvent(msBlockingState, 4, Start + 4 * Second);
    ASSERT_EQ(form.SortedList().rowCount(), 7);
    // At 4 seconds, middle falls between e3 at 5 and e2 at 3, so it takes row 3.
    EXPECT_EQ(form.EventAt(3), &middle);
    EXPECT_EQ(form.CurrentEvent(), E2);
    EXPECT_EQ(form.EventAt(SelectedRows(form.ListViewTime()).at(0)), E2);
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(Sorted(form.SortedList()));
}

TEST_F(EventListFormTest, ANewEventJoinsAStationSortAtItsSamplesStation)
{
    TEventListForm form(Codes);
    form.SetRecord(&Log);
    // The order was soDown, so the first click on the station column sorts descending.
    form.SortedList().ColumnClick(1);  // stations descending: 7, 5, 2, 1, empty
    // Its sample's station 6 puts it second as soon as it is announced.
    AppendSample(6, 0);
    // Its time is Start, the oldest of all, yet under the station sort its station 6 places it
    // second, between 7 and 5.
    const TDeviceEvent& added = Log.AddEvent(msMotorOverheat, Log.TimeSamples().Count() - 1, Start);
    EXPECT_EQ(Rows(form), (std::vector<const TDeviceEvent*>{E2, &added, E3, E4, E1, E0}));
    EXPECT_EQ(form.SortedList().data(form.SortedList().index(1, 1), Qt::DisplayRole).toString(), QStringLiteral("6"));
}

TEST_F(EventListFormTest, TimeCutRenumbersInPlaceKeepingTheSelection)
{
    TEventListForm form(Codes);
    form.SetRecord(&Log);
    form.show();
    SelectRow(form.ListViewTime(), 1);
    ASSERT_EQ(form.CurrentEvent(), E3);
    const std::vector<const TDeviceEvent*> before = Rows(form);

    // Removing sample 4 moves e3 from sample 5 to 4. Its station is still 5, so no row moves and
    // the selection stays.
    Log.RemoveSample(4);
    EXPECT_EQ(E3->TimeIndex, 4);
    EXPECT_EQ(Rows(form), before);
    EXPECT_EQ(form.CurrentEvent(), E3);
    EXPECT_EQ(SelectedRows(form.ListViewTime()), std::vector<int>{1});
    // Still the station of its own sample, now at index 4.
    EXPECT_EQ(form.SortedList().data(form.SortedList().index(1, 1), Qt::DisplayRole).toString(), QStringLiteral("5"));
}

TEST_F(EventListFormTest, TimeCutUnderAStationSortKeepsTheListSorted)
{
    TEventListForm form(Codes);
    form.SetRecord(&Log);
    form.SortedList().ColumnClick(1);
    // The first click keeps soDown. The second turns the order ascending.
    form.SortedList().ColumnClick(1);  // stations ascending: empty, 1, 2, 5, 7
    ASSERT_EQ(Rows(form), (std::vector<const TDeviceEvent*>{E0, E1, E4, E3, E2}));

    // e4 stays at index 2, which now holds the station 7 sample.
    Log.RemoveSample(2);
    EXPECT_EQ(form.SortedList().data(form.SortedList().index(4, 1), Qt::DisplayRole).toString(), QStringLiteral("7"));
    EXPECT_TRUE(Sorted(form.SortedList()));
    EXPECT_EQ(Rows(form).front(), E0);
    EXPECT_EQ(Rows(form)[1], E1);
    EXPECT_EQ(Rows(form)[2], E3);

    // Cutting the last sample leaves e3 without one: empty, first.
    Log.RemoveSample(Log.TimeSamples().Count() - 1);
    EXPECT_TRUE(Sorted(form.SortedList()));
    EXPECT_TRUE(form.SortedList().data(form.SortedList().index(0, 1), Qt::DisplayRole).toString().isEmpty());
}

TEST_F(EventListFormTest, ClearedAndLoadedRecordsAreListedAnew)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string file = dir.filePath(QStringLiteral("r.mon")).toStdString();
    ASSERT_TRUE(Log.SaveToFile(file));

    TEventListForm form(Codes);
    form.SetRecord(&Log);
    // Clearing empties the list at once. Loading the saved file lists all five events again,
    // newest first.
    Log.Clear();
    EXPECT_EQ(form.SortedList().rowCount(), 0);
    ASSERT_TRUE(Log.LoadFromFile(file));
    ASSERT_EQ(form.SortedList().rowCount(), 5);
    EXPECT_EQ(form.SortedList().data(form.SortedList().index(0, 3), Qt::DisplayRole).toString(),
              QStringLiteral("Ztráta polohy"));
}

TEST_F(EventListFormTest, CopiesTheSelectionAndExportsCsv)
{
    TEventListForm form(Codes);
    form.SetRecord(&Log);
    form.show();
    // Rows 0 and 2 are e1 and e2. Only the selected rows are copied, under a tab-separated header.
    SelectRows(form.ListViewTime(), {0, 2});
    const QString header = QStringLiteral("Čas\tStanice\tKód v kartě\tOznačení\tKód komunikace\n");
    EXPECT_EQ(form.SortedList().SelectionAsText(),
              header + TimeText(E1->Time) + QStringLiteral("\t1\t96\tZtráta polohy\t12\n") + TimeText(E2->Time) +
                  QStringLiteral("\t7\t15\tChyba sériové linky vnějších přivolávačů\t7\n"));

    Entry(msPositionLost).VisibleInList = false;
    Entry(msCallerCommError).VisibleInList = false;
    Entry(msTimeCut).VisibleInList = false;
    // After the reload only e4 and e0 remain. The CSV holds every listed row, and e0's station and
    // error number are empty fields.
    form.ReloadList();
    EXPECT_EQ(form.SortedList().AsCsv(), QStringLiteral("Čas,Stanice,Kód v kartě,Označení,Kód komunikace\n") +
                                             TimeText(E4->Time) + QStringLiteral(",2,0,Neznámá chyba,0\n") +
                                             TimeText(E0->Time) + QStringLiteral(",,1,Studený reset,\n"));
}

// --- The event options window ---

using ErrorCodeOptionsTest = EventListFixture;

TEST_F(ErrorCodeOptionsTest, ListsEveryEntryByCardCode)
{
    TErrorCodeOptions options(Codes);
    EXPECT_EQ(options.objectName(), QStringLiteral("ErrorCodeOptionsContent"));
    const TListViewSort& list = options.SortedList();
    // All 41 entries are listed regardless of their switches. They are sorted by card code, from
    // Codes[0] up to msTimeCut.
    ASSERT_EQ(list.rowCount(), 41);
    EXPECT_EQ(list.Column(), 1);
    EXPECT_EQ(list.Order(), TSortOrder::soUp);
    EXPECT_TRUE(Sorted(list));
    EXPECT_EQ(list.List.front(), &Codes[0]);
    EXPECT_EQ(list.List.back(), &Entry(msTimeCut));

    // The switch is read live from the entry, so no reload is needed for row 2 to show unchecked.
    Entry(msWarmReset).VisibleInList = false;
    const QModelIndex warm = list.index(2, 0);
    EXPECT_EQ(list.data(warm, Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(list.data(list.index(1, 0), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_TRUE(list.flags(warm).testFlag(Qt::ItemIsUserCheckable));
    // Column 0 shows only the check box, with no text.
    EXPECT_EQ(list.data(warm, Qt::DisplayRole).toString(), QString());
    EXPECT_EQ(list.data(list.index(2, 1), Qt::DisplayRole).toString(), QStringLiteral("2"));
    EXPECT_EQ(list.data(list.index(2, 2), Qt::DisplayRole).toString(), QStringLiteral("0"));
    EXPECT_EQ(list.data(list.index(2, 3), Qt::DisplayRole).toString(), QStringLiteral("Teplý reset"));
}

TEST_F(ErrorCodeOptionsTest, ComparesEveryColumnInBothOrders)
{
    TErrorCodeOptions options(Codes);
    // One hidden entry and two different counts set up each tie-break path. All other counts stay
    // 0.
    Entry(msColdReset).VisibleInList = false;
    Entry(msTimeCut).Occurence = 3;
    Entry(msPositionLost).Occurence = 1;
    TListViewSort& list = options.SortedList();
    struct TCase {
        TErrorCodeColumn Column;
        TLiftDeviceError A;
        TLiftDeviceError B;
        int Ascending;
    };
    const TCase cases[] = {
        {TErrorCodeColumn::Visible, msColdReset, msTimeCut, -1},  // hidden first
        {TErrorCodeColumn::Visible, msTimeCut, msPositionLost, 1},  // both shown: card codes 99 > 96
        {TErrorCodeColumn::CardCode, msCallerCommError, msPositionSensorsError, -1},  // 15 < 20
        {TErrorCodeColumn::CardCode, msTimeCut, msPositionLost, 1},
        {TErrorCodeColumn::Occurence, msTimeCut, msPositionLost, 1},
        {TErrorCodeColumn::Occurence, msColdReset, msPositionLost, -1},
        {TErrorCodeColumn::Occurence, msCallerCommError, msColdReset, 1},  // both 0: card codes 15 > 1
        {TErrorCodeColumn::Caption, msPositionLost, msCallerCommError, 1},  // "Ztráta..." > "Chyba..."
        {TErrorCodeColumn::Caption, msLiftDowntime, msPositionLost, -1},    // "Odstavení..." < "Ztráta..."
    };
    // Each case is checked both ways, in descending order and with no order. soNone must give 0.
    for (const TCase& c : cases) {
        list.SetColumn(static_cast<int>(c.Column));
        list.SetOrder(TSortOrder::soUp);
        EXPECT_EQ(Sign(list.OnCompareItem(&Entry(c.A), &Entry(c.B))), c.Ascending);
        EXPECT_EQ(Sign(list.OnCompareItem(&Entry(c.B), &Entry(c.A))), -c.Ascending);
        list.SetOrder(TSortOrder::soDown);
        EXPECT_EQ(Sign(list.OnCompareItem(&Entry(c.A), &Entry(c.B))), -c.Ascending);
        list.SetOrder(TSortOrder::soNone);
        EXPECT_EQ(list.OnCompareItem(&Entry(c.A), &Entry(c.B)), 0);
    }
}

TEST_F(ErrorCodeOptionsTest, HeaderClicksSwitchColumnAndOrder)
{
    TErrorCodeOptions options(Codes);
    TListViewSort& list = options.SortedList();
    // Clicking the current column, card code ascending, reverses it, so msTimeCut with code 99
    // comes first.
    list.ColumnClick(1);
    EXPECT_EQ(list.Order(), TSortOrder::soDown);
    EXPECT_EQ(list.List.front(), &Entry(msTimeCut));
    // The new column keeps the descending order, so captions run from Z towards A.
    list.ColumnClick(3);
    EXPECT_EQ(list.Column(), 3);
    EXPECT_EQ(list.Order(), TSortOrder::soDown);
    EXPECT_TRUE(Sorted(list));
    EXPECT_LT(list.RowOf(&Entry(msPositionLost)), list.RowOf(&Entry(msCallerCommError)));  // "Ztráta" > "Chyba"
    // After flipping, the former first row must be last, so the ends of the caption order are not
    // tied.
    const void* last = list.List.front();
    list.ColumnClick(3);
    EXPECT_EQ(list.Order(), TSortOrder::soUp);
    EXPECT_TRUE(Sorted(list));
    EXPECT_EQ(list.List.back(), last);
}

TEST_F(ErrorCodeOptionsTest, CountsOccurrencesOfEveryKindAsEventsArrive)
{
    Entry(msPositionLost).VisibleInList = false;  // hidden kinds are counted too
    TErrorCodeOptions options(Codes);
    options.SetRecord(&Log);
    // Attaching the record counts the events already there. Hidden kinds count too, and msReset
    // counts under Codes[0].
    EXPECT_EQ(Entry(msColdReset).Occurence, 1);
    EXPECT_EQ(Entry(msPositionLost).Occurence, 1);
    EXPECT_EQ(Entry(msCallerCommError).Occurence, 1);
    EXPECT_EQ(Entry(msTimeCut).Occurence, 1);
    EXPECT_EQ(Codes[0].Occurence, 1);  // msReset has no entry of its own
    EXPECT_EQ(Entry(msMotorOverheat).Occurence, 0);

    options.SortedList().ColumnClick(2);  // by occurrences, ascending
    Log.AddEvent(msMotorOverheat, 2, Start);
    Log.AddEvent(msMotorOverheat, 3, Start);
    // msHydraulicSensorsFailure raises Codes[0] to 2, so it too resolves to the first entry.
    Log.AddEvent(msHydraulicSensorsFailure, 3, Start);
    EXPECT_EQ(Entry(msMotorOverheat).Occurence, 2);
    EXPECT_EQ(Codes[0].Occurence, 2);
    TListViewSort& list = options.SortedList();
    // The occurrence sort must stay valid as counts change. The largest count, 2, sorts last.
    ASSERT_TRUE(Sorted(list));
    const int last = list.rowCount() - 1;
    EXPECT_EQ(list.data(list.index(last, 2), Qt::DisplayRole).toString(), QStringLiteral("2"));
    EXPECT_EQ(list.data(list.index(0, 2), Qt::DisplayRole).toString(), QStringLiteral("0"));

    // Clearing the record resets every count.
    Log.Clear();
    for (std::size_t i = 0; i < Codes.Count(); ++i)
        EXPECT_EQ(Codes[i].Occurence, 0) << i;

    // After detaching, new events are not counted.
    options.SetRecord(nullptr);
    Log.AddEvent(msMotorOverheat, 0, Start);
    EXPECT_EQ(Entry(msMotorOverheat).Occurence, 0);
}

TEST_F(ErrorCodeOptionsTest, ToggleChangesTheEntryAndReports)
{
    TErrorCodeOptions options(Codes);
    int changed = 0;
    options.OnChanged = [&changed, this] {
        ++changed;
        // OnChanged runs after the entry has been updated, so the callback already sees the hidden
        // state.
        EXPECT_FALSE(Entry(msBlockingState).VisibleInList);
    };
    TListViewSort& list = options.SortedList();
    const QModelIndex blocking = list.index(list.RowOf(&Entry(msBlockingState)), 0);
    ASSERT_TRUE(list.setData(blocking, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(list.data(blocking, Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // Only column 0 takes a check state. Setting it elsewhere fails and reports nothing.
    EXPECT_FALSE(list.setData(list.index(blocking.row(), 1), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(changed, 1);
}

}  // namespace
}  // namespace zentaro
