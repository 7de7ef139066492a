// The typed adapter: a table's own rows reach its comparison, texts, check
// boxes and selection, as the untyped adapter shows them.
#include "ui/lists/list_view_sort.h"

#include <QItemSelectionModel>
#include <QTableView>

#include <gtest/gtest.h>

#include <vector>

namespace zentaro {
namespace {

// Number drives both the sort and the text, and Shown backs the check box.
struct TStation {
    int Number = 0;
    bool Shown = false;
};

class ListViewSortOfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Source hands out pointers into Rows, which is not resized after SetUp. Sorting soUp by
        // Number gives 1, 2, 3, that is Rows[1], Rows[2], Rows[0].
        Rows = {{3}, {1}, {2}};
        Adapter.Source = [this](std::vector<TListViewSort::TItem>& list) {
            for (TStation& row : Rows)
                list.push_back(&row);
        };
        Adapter.SetColumn(0);
        Adapter.SetOrder(TSortOrder::soUp);
        Adapter.SetCompare(
            [](const TStation& a, const TStation& b) { return TListViewSort::CompareInteger(a.Number, b.Number); });
        // The text is Number * 10 + column, so row 1 (number 2) in column 1 reads "21".
        Adapter.SetText([](const TStation& row, int column) { return QString::number(row.Number * 10 + column); });
    }

    std::vector<TStation> Rows;
    TListViewSortOf<TStation> Adapter{{{QStringLiteral("Stanice"), 50}, {QStringLiteral("Počet"), 50}}};
};

TEST_F(ListViewSortOfTest, RowsSortAndShowThroughTheirOwnType)
{
    Adapter.Refresh();
    ASSERT_EQ(Adapter.rowCount(), 3);
    EXPECT_EQ(&Adapter.Row(0), &Rows[1]);
    EXPECT_EQ(&Adapter.Row(2), &Rows[0]);
    EXPECT_EQ(Adapter.data(Adapter.index(1, 1), Qt::DisplayRole).toString(), QStringLiteral("21"));
    // Without a row there is nothing to compare or write.
    EXPECT_EQ(Adapter.OnCompareItem(nullptr, &Rows[0]), 0);
    EXPECT_EQ(Adapter.OnText(nullptr, 0), QString());
}

TEST_F(ListViewSortOfTest, CheckBoxesChangeTheTablesOwnRows)
{
    std::vector<int> changed;
    Adapter.SetCheckBoxes([](const TStation& row) { return row.Shown; },
                          [](TStation& row, bool shown) { row.Shown = shown; },
                          [&changed](TStation& row) { changed.push_back(row.Number); });
    Adapter.Refresh();
    const QModelIndex second = Adapter.index(1, 0);  // station 2
    // Row 1 is number 2, which is Rows[2]. Only that row changes, and the change callback reports
    // 2 once.
    ASSERT_TRUE(Adapter.setData(second, Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(Rows[2].Shown);
    EXPECT_FALSE(Rows[0].Shown);
    EXPECT_EQ(changed, std::vector<int>{2});
    EXPECT_EQ(Adapter.data(second, Qt::CheckStateRole).toInt(), Qt::Checked);
}

TEST_F(ListViewSortOfTest, TheCurrentRowIsTheTablesRowOrNone)
{
    QTableView view;
    std::vector<const TStation*> selected;
    Adapter.SetSelect([&selected](TStation* row) { selected.push_back(row); });
    Adapter.SetListView(&view);
    Adapter.Refresh();
    EXPECT_EQ(Adapter.CurrentRow(), nullptr);
    // Row 2 is number 3, which is Rows[0]. The select callback sees it, then nullptr when the
    // current index is cleared.
    view.selectionModel()->setCurrentIndex(Adapter.index(2, 0), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(Adapter.CurrentRow(), &Rows[0]);
    view.selectionModel()->clearCurrentIndex();
    EXPECT_EQ(selected, (std::vector<const TStation*>{&Rows[0], nullptr}));
}

}  // namespace
}  // namespace zentaro
