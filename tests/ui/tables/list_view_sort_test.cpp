// The sortable list adapter: refills, the owner's order, header clicks, check
// boxes, selection kept across refills and new rows, copy and CSV.
#include "ui/lists/list_view_sort.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>

namespace zentaro {
namespace {

struct TRow {
    int Number = 0;
    QString Name;
    bool Checked = false;
};

// Items are untyped pointers. Every item in these tests points at a TRow, and the cast back holds
// only for such items.
const TRow& RowOf(TListViewSort::TItem item) { return *static_cast<const TRow*>(item); }

class ListViewSortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The second name holds a comma and quotes, so that the CSV export must quote it and
        // double the inner quotes.
        Rows = {{3, QStringLiteral("c")}, {1, QStringLiteral("a, \"quoted\"")}, {2, QStringLiteral("b")}};
        Adapter = std::make_unique<TListViewSort>(
            std::vector<TListColumn>{{QStringLiteral("Číslo"), 50}, {QStringLiteral("Název"), 100}});
        Adapter->Source = [this](std::vector<TListViewSort::TItem>& list) {
            for (const TRow& row : Rows)
                list.push_back(&row);
        };
        // The comparison reads the adapter's column and order at call time. soUp keeps the natural
        // order, soDown negates it, and soNone makes all rows equal, which leaves the source order
        // 3, 1, 2.
        Adapter->OnCompareItem = [this](TListViewSort::TItem a, TListViewSort::TItem b) {
            int result = 0;
            if (Adapter->Column() == 0)
                result = TListViewSort::CompareInteger(RowOf(a).Number, RowOf(b).Number);
            else if (Adapter->Column() == 1)
                result = TListViewSort::CompareString(RowOf(a).Name, RowOf(b).Name);
            switch (Adapter->Order()) {
            case TSortOrder::soNone: return 0;
            case TSortOrder::soUp: return result;
            case TSortOrder::soDown: return -result;
            }
            return 0;
        };
        // Column 0 shows the number; any other column shows the name.
        Adapter->OnText = [](TListViewSort::TItem item, int column) {
            return column == 0 ? QString::number(RowOf(item).Number) : RowOf(item).Name;
        };
        View.resize(300, 200);
        Adapter->SetListView(&View);
    }

    std::vector<int> Numbers() const
    {
        std::vector<int> numbers;
        // Reads the adapter's own list, that is the order it sorted, not what the view shows.
        for (TListViewSort::TItem item : Adapter->List)
            numbers.push_back(RowOf(item).Number);
        return numbers;
    }
    // Rows 0, 2, 4, ... in order; names tell equal numbers apart.
    void ListEvenNumbers(int count, TSortOrder order)
    {
        Rows.clear();
        for (int i = 0; i < count; ++i)
            Rows.push_back({2 * i, QStringLiteral("old%1").arg(i)});
        Adapter->SetOrder(order);
        Adapter->Refresh();
    }
    // Returns -1 while no sort indicator is shown.
    int Indicator() const
    {
        QHeaderView* header = View.horizontalHeader();
        return header->sortIndicatorSection();
    }

    std::deque<TRow> Rows;  // rows never move while listed
    QTableView View;
    std::unique_ptr<TListViewSort> Adapter;
};

TEST_F(ListViewSortTest, HeaderClicksSwitchColumnAndOrder)
{
    // A new adapter sorts nothing and shows no indicator.
    EXPECT_EQ(Adapter->Column(), 0);
    EXPECT_EQ(Adapter->Order(), TSortOrder::soNone);
    Adapter->Refresh();
    EXPECT_EQ(Indicator(), -1);
    EXPECT_EQ(Numbers(), (std::vector<int>{3, 1, 2}));

    struct TStep {
        int Click;
        int Column;
        TSortOrder Order;
        std::vector<int> Numbers;
    };
    // Clicking the sorted column toggles the order, and the first click on an unsorted list gives
    // soUp. A new column keeps the current order, so clicking column 1 while soDown stays soDown.
    const TStep steps[] = {
        {0, 0, TSortOrder::soUp, {1, 2, 3}},
        {0, 0, TSortOrder::soDown, {3, 2, 1}},
        {0, 0, TSortOrder::soUp, {1, 2, 3}},
        {0, 0, TSortOrder::soDown, {3, 2, 1}},
        // Another column keeps the order.
        {1, 1, TSortOrder::soDown, {3, 2, 1}},
        {1, 1, TSortOrder::soUp, {1, 2, 3}},
    };
    for (const TStep& step : steps) {
        Adapter->ColumnClick(step.Click);
        EXPECT_EQ(Adapter->Column(), step.Column);
        EXPECT_EQ(Adapter->Order(), step.Order);
        EXPECT_EQ(Numbers(), step.Numbers);
        EXPECT_EQ(Indicator(), step.Column);
        EXPECT_EQ(View.horizontalHeader()->sortIndicatorOrder(),
                  step.Order == TSortOrder::soUp ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
    // A click on the header itself goes the same way.
    emit View.horizontalHeader()->sectionClicked(0);
    // Column 1 was last sorted soUp, and the header click on column 0 keeps soUp.
    EXPECT_EQ(Adapter->Column(), 0);
    EXPECT_EQ(Adapter->Order(), TSortOrder::soUp);
}

TEST_F(ListViewSortTest, RefillsFromTheFilterOrTheSourceOrEmpties)
{
    Adapter->SetOrder(TSortOrder::soUp);
    Adapter->Refresh();
    EXPECT_EQ(Adapter->rowCount(), 3);
    // A filter fills List itself and is used instead of Source; the adapter still sorts what it
    // leaves, here 1 and 3.
    Adapter->OnFilter = [this](TListViewSort& adapter) {
        adapter.List.clear();
        for (const TRow& row : Rows)
            if (row.Number != 2)
                adapter.List.push_back(&row);
    };
    Adapter->Refresh();
    EXPECT_EQ(Numbers(), (std::vector<int>{1, 3}));
    EXPECT_EQ(View.model()->rowCount(), 2);
    // With neither a filter nor a source, Refresh empties the list.
    Adapter->OnFilter = nullptr;
    Adapter->Source = nullptr;
    Adapter->Refresh();
    EXPECT_EQ(Adapter->rowCount(), 0);
}

TEST_F(ListViewSortTest, CheckBoxesGoThroughTheCheckStateRole)
{
    Adapter->OnChecked = [](TListViewSort::TItem item) { return RowOf(item).Checked; };
    Adapter->OnSetChecked = [](TListViewSort::TItem item, bool checked) {
        const_cast<TRow*>(static_cast<const TRow*>(item))->Checked = checked;
    };
    std::vector<int> changed;
    Adapter->OnCheckChanged = [&changed](TListViewSort::TItem item) { changed.push_back(RowOf(item).Number); };
    Adapter->SetOrder(TSortOrder::soUp);
    Adapter->Refresh();
    const QModelIndex first = Adapter->index(0, 0);
    // Only column 0 carries a check box, and setData on column 1 below is refused.
    EXPECT_TRUE(Adapter->flags(first) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(Adapter->flags(Adapter->index(0, 1)) & Qt::ItemIsUserCheckable);
    EXPECT_EQ(Adapter->data(first, Qt::CheckStateRole).toInt(), Qt::Unchecked);
    ASSERT_TRUE(Adapter->setData(first, Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(Rows[1].Checked);  // number 1 sorts first
    EXPECT_EQ(Adapter->data(first, Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(changed, (std::vector<int>{1}));
    EXPECT_FALSE(Adapter->setData(Adapter->index(0, 1), Qt::Checked, Qt::CheckStateRole));
}

TEST_F(ListViewSortTest, SelectionAndTopRowSurviveARefillAndNewRows)
{
    // Together with the first three rows this gives the numbers 1 to 200, enough rows that the
    // view must scroll.
    for (int i = 4; i <= 200; ++i)
        Rows.push_back({i, QStringLiteral("r%1").arg(i)});
    Adapter->SetOrder(TSortOrder::soUp);
    Adapter->Refresh();
    View.show();
    QApplication::processEvents();
    // FocusItem makes number 101 the selected, current row. The view is then scrolled so that
    // Rows[90] is at the top.
    ASSERT_TRUE(Adapter->FocusItem(&Rows[100]));  // number 101
    View.scrollTo(Adapter->index(Adapter->RowOf(&Rows[90]), 0), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    const int topBefore = View.rowAt(0);
    ASSERT_GE(topBefore, 0);
    TListViewSort::TItem top = Adapter->List[static_cast<std::size_t>(topBefore)];

    // Reversing the order moves the rows; the same rows stay selected and on top.
    std::vector<TListViewSort::TItem> reported;
    Adapter->OnSelect = [&reported](TListViewSort::TItem item) { reported.push_back(item); };
    // Clicking the sorted column turns soUp into soDown and re-sorts every row. The current item,
    // the selection and the top row must follow their items, not their row numbers.
    Adapter->ColumnClick(0);
    EXPECT_EQ(Adapter->CurrentItem(), &Rows[100]);
    const QModelIndexList selected = View.selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(Adapter->List[static_cast<std::size_t>(selected.front().row())], &Rows[100]);
    QApplication::processEvents();
    EXPECT_EQ(Adapter->List[static_cast<std::size_t>(View.rowAt(0))], top);
    EXPECT_TRUE(reported.empty());  // a refill is not a choice of the user

    // New rows at their sorted places keep the selection.
    Rows.push_front({0, QStringLiteral("zero")});
    Rows.push_back({500, QStringLiteral("big")});
    // Under soDown, 500 sorts to the top and 0 to the bottom; 200 rows plus two gives 202.
    Adapter->InsertSorted({&Rows.front(), &Rows.back()});
    EXPECT_EQ(RowOf(Adapter->List.front()).Number, 500);
    EXPECT_EQ(RowOf(Adapter->List.back()).Number, 0);
    EXPECT_EQ(Adapter->CurrentItem(), &Rows[101]);
    EXPECT_EQ(Adapter->rowCount(), 202);
}

TEST_F(ListViewSortTest, ABatchOfNewRowsLandsAsAFullSortPutsItKeepingSelectionAndScroll)
{
    // The numbers run from 0 to 598 in steps of 2, largest first. Rows[100], Rows[120] and
    // Rows[250] are numbers 200, 240 and 500.
    ListEvenNumbers(300, TSortOrder::soDown);  // newest (largest) first
    View.show();
    QApplication::processEvents();
    const std::vector<const TRow*> chosen{&Rows[100], &Rows[120], &Rows[250]};
    for (const TRow* row : chosen)
        View.selectionModel()->select(Adapter->index(Adapter->RowOf(row), 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    View.selectionModel()->setCurrentIndex(Adapter->index(Adapter->RowOf(&Rows[120]), 0),
                                           QItemSelectionModel::NoUpdate);
    View.scrollTo(Adapter->index(150, 0), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    const int top = View.rowAt(0);
    ASSERT_GT(top, 0);

    // Arrivals above everything (a block), below everything, between rows,
    // equal to listed rows and to each other, in no particular order.
    const int numbers[] = {700, 650, 402, 3, -5, 701, 402, 4, 402, 250, 651, -1, 598, 0, 699};
    std::vector<TListViewSort::TItem> batch;
    for (std::size_t i = 0; i < std::size(numbers); ++i) {
        Rows.push_back({numbers[i], QStringLiteral("new%1").arg(i)});
        batch.push_back(&Rows.back());
    }
    // Equal rows follow those listed before them, then in arrival order.
    std::vector<TListViewSort::TItem> expected(Adapter->List.begin(), Adapter->List.end());
    expected.insert(expected.end(), batch.begin(), batch.end());
    // stable_sort over the old list followed by the batch gives the required order. Equal numbers,
    // such as the three new 402s, stay after the listed 402 and in arrival order.
    std::stable_sort(expected.begin(), expected.end(), [this](TListViewSort::TItem a, TListViewSort::TItem b) {
        return Adapter->OnCompareItem(a, b) < 0;
    });

    std::vector<std::pair<int, int>> notified;
    QObject::connect(Adapter.get(), &QAbstractItemModel::rowsInserted, Adapter.get(),
            [&notified](const QModelIndex&, int first, int last) { notified.emplace_back(first, last); });
    Adapter->InsertSorted(batch);
    QApplication::processEvents();

    EXPECT_EQ(std::vector<TListViewSort::TItem>(Adapter->List.begin(), Adapter->List.end()), expected);
    EXPECT_EQ(Adapter->rowCount(), 315);
    EXPECT_EQ(View.model()->rowCount(), 315);
    // The five newest arrive as one block on top; every row is announced once.
    ASSERT_FALSE(notified.empty());
    // 700, 650, 701, 651 and 699 all exceed the largest listed number, 598, so they form one block
    // at rows 0 to 4. Fewer notifications than arrivals shows that neighbouring rows are announced
    // together.
    EXPECT_EQ(notified.front(), (std::pair<int, int>{0, 4}));
    int announced = 0;
    for (const auto& [first, last] : notified)
        announced += last - first + 1;
    EXPECT_EQ(announced, 15);
    EXPECT_LT(notified.size(), std::size(numbers));

    EXPECT_EQ(Adapter->CurrentItem(), &Rows[120]);
    std::vector<TListViewSort::TItem> selected;
    for (const QModelIndex& index : View.selectionModel()->selectedRows())
        selected.push_back(Adapter->List[static_cast<std::size_t>(index.row())]);
    std::sort(selected.begin(), selected.end());
    std::vector<TListViewSort::TItem> chosenItems(chosen.begin(), chosen.end());
    std::sort(chosenItems.begin(), chosenItems.end());
    EXPECT_EQ(selected, chosenItems);
    // The view keeps its scroll position: the same row number stays on top.
    EXPECT_EQ(View.rowAt(0), top);
}

TEST_F(ListViewSortTest, ManyScatteredNewRowsRefillInsteadKeepingTheSelection)
{
    // Even numbers 0 to 1998 in ascending order; Rows[500] is number 1000. The 400 odd numbers 1,
    // 5, ..., 1597 each fall between two listed rows.
    ListEvenNumbers(1000, TSortOrder::soUp);
    ASSERT_TRUE(Adapter->FocusItem(&Rows[500]));
    // Each falls between other rows: too many places for inserting.
    std::vector<TListViewSort::TItem> batch;
    for (int i = 0; i < 400; ++i) {
        Rows.push_back({4 * i + 1, QStringLiteral("new%1").arg(i)});
        batch.push_back(&Rows.back());
    }
    bool reset = false;
    // A model reset, rather than row inserts, shows that the batch was applied by refilling the
    // list.
    QObject::connect(Adapter.get(), &QAbstractItemModel::modelReset, Adapter.get(), [&reset] { reset = true; });
    Adapter->InsertSorted(batch);
    EXPECT_TRUE(reset);
    ASSERT_EQ(Adapter->rowCount(), 1400);
    EXPECT_TRUE(std::is_sorted(Adapter->List.begin(), Adapter->List.end(),
                               [](TListViewSort::TItem a, TListViewSort::TItem b) {
                                   return RowOf(a).Number < RowOf(b).Number;
                               }));
    // Rows only grew at the back, so Rows[500] is still number 1000, and it stays current through
    // the refill.
    EXPECT_EQ(Adapter->CurrentItem(), &Rows[500]);
}

TEST_F(ListViewSortTest, CopiesTheSelectionAsTabSeparatedTextAndExportsCsv)
{
    // A tab inside a name: the copy turns it into a space so the columns stay tab-separated, while
    // the CSV keeps it as it is.
    Rows.push_back({4, QStringLiteral("tab\there")});
    Adapter->SetOrder(TSortOrder::soUp);
    Adapter->Refresh();
    // Row 3 is selected before row 0, yet the copy lists the rows in screen order.
    View.selectionModel()->select(Adapter->index(3, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    View.selectionModel()->select(Adapter->index(0, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(Adapter->SelectionAsText(),
              QStringLiteral("Číslo\tNázev\n1\ta, \"quoted\"\n4\ttab here\n"));
    // The name with a comma and quotes is wrapped in quotes with each inner quote doubled; plain
    // names stay bare.
    EXPECT_EQ(Adapter->AsCsv(),
              QStringLiteral("Číslo,Název\n1,\"a, \"\"quoted\"\"\"\n2,b\n3,c\n4,tab\there\n"));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("tabulka.csv"));
    // ExportCsv writes the same text as AsCsv, which reads back as UTF-8. A path into a missing
    // folder makes it throw std::runtime_error.
    Adapter->ExportCsv(file);
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()), Adapter->AsCsv());
    EXPECT_THROW(Adapter->ExportCsv(dir.filePath(QStringLiteral("no/such/folder.csv"))), std::runtime_error);
}

TEST(ListViewSortCompareTest, HelpersGiveTheNaturalAscendingOrder)
{
    // In the cases checked, each helper returns -1, 0 or 1 in natural ascending order. The
    // comparison in the fixture negates this for soDown.
    EXPECT_EQ(TListViewSort::CompareInteger(1, 2), -1);
    EXPECT_EQ(TListViewSort::CompareInteger(2, 2), 0);
    EXPECT_EQ(TListViewSort::CompareInteger(3, 2), 1);
    EXPECT_EQ(TListViewSort::CompareTime(45000.5, 45000.25), 1);
    EXPECT_EQ(TListViewSort::CompareTime(45000.25, 45000.25), 0);
    EXPECT_EQ(TListViewSort::CompareBoolean(false, true), -1);
    EXPECT_EQ(TListViewSort::CompareBoolean(true, true), 0);
    EXPECT_EQ(TListViewSort::CompareString(QStringLiteral("a"), QStringLiteral("b")), -1);
    EXPECT_EQ(TListViewSort::CompareString(QStringLiteral("b"), QStringLiteral("b")), 0);
    // Case-sensitive: differently cased texts are not equal.
    EXPECT_NE(TListViewSort::CompareString(QStringLiteral("a"), QStringLiteral("A")), 0);
}

}  // namespace
}  // namespace zentaro
