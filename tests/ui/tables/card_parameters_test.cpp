// The card parameters window: captions and decoded values, the documented
// decoding examples, zeros before the first sample, sorting by each column,
// following the record's changes, copy and CSV.
#include "ui/tables/card_parameters_form.h"

#include "core/record/monitoring_log.h"
#include "ui/tables/card_parameter_rows.h"
#include "ui/lists/list_view_sort.h"

#include "../../core/record/record_test_support.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zentaro {
namespace {

using test::Frame;
using test::State;

// Distinct values for most parameters; P18 (byte 9) is the largest.
TCardParameters SampleBlock()
{
    // Each byte is set to a value that no other parameter shares, except where two parameters are
    // meant to match. This lets a decoded value be traced to its field. Bytes 10 to 15 each carry
    // several parameters, as their comments show.
    TCardParameters block{};
    block[0] = 8;     // P01
    block[1] = 2;     // P03
    block[2] = 5;     // P05
    block[3] = 6;     // P11
    block[4] = 3;     // P12
    block[5] = 15;    // P13
    block[6] = 4;     // P14
    block[7] = 30;    // P16
    block[8] = 20;    // P17
    block[9] = 200;   // P18
    block[10] = 0x3B; // P02 = 11, P06 = 3
    block[11] = 0x24; // P04 = 4, P10 = 2
    block[12] = 0x13; // P21 = 3, P23 = 1
    block[13] = 0x52; // P24 = 2, P25 = 5
    block[14] = 0x9C; // P26 = 12, P29 = 9
    block[15] = 0x15; // P07 = 1, P08 = 0, P09 = 1, P15 = 0, P22 = 1
    block[16] = 13;   // P35
    return block;
}

// Each test gets a new form with no record and a log that starts empty.
class CardParametersFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Form = std::make_unique<TCardParametersForm>();
        Form->resize(400, 600);
    }

    // The helpers read through the sort model, so row numbers are positions as displayed after
    // sorting, not positions in the parameter list.
    TListViewSort& Sort() const { return Form->Sort(); }
    int Rows() const { return Sort().rowCount(); }
    QString Text(int row, int column) const { return Sort().data(Sort().index(row, column), Qt::DisplayRole).toString(); }
    std::vector<QString> ColumnTexts(int column) const
    {
        std::vector<QString> texts;
        for (int row = 0; row < Rows(); ++row)
            texts.push_back(Text(row, column));
        return texts;
    }
    // Caption -> value text.
    std::map<QString, QString> Values() const
    {
        // The map is keyed by caption, so tests can compare values whatever the current sort order
        // is.
        std::map<QString, QString> values;
        for (int row = 0; row < Rows(); ++row)
            values[Text(row, 0)] = Text(row, 2);
        return values;
    }
    int RowOfCaption(const QString& caption) const
    {
        // This is a linear scan over the displayed rows. It returns -1 when no row has the
        // caption.
        for (int row = 0; row < Rows(); ++row)
            if (Text(row, 0) == caption)
                return row;
        return -1;
    }
    // A record with the block and a first sample, shown in the window.
    void ShowRecord(const TCardParameters& block)
    {
        // The block is set first and one sample is appended before the form is attached. Until a
        // sample exists the window shows zeros, as ShowsZerosUntilTheFirstSample checks.
        Log.SetParameters(block);
        Log.AppendChange(1.0, State(Frame(1)));
        Form->SetRecord(&Log);
    }
    // Runs pending Qt events. Tests call it after changing the record and before reading the
    // table.
    static void Settle() { QCoreApplication::processEvents(); }

    // Log is declared before Form, so members are destroyed in reverse order and the form is
    // always destroyed before the log it shows.
    TMonitoringLog Log;
    std::unique_ptr<TCardParametersForm> Form;
};

TEST_F(CardParametersFormTest, ListsTheParametersWithTheirCaptionsAndNames)
{
    // The window is empty until a record is attached.
    EXPECT_EQ(Rows(), 0) << "without a record";
    ShowRecord(SampleBlock());
    // There are 26 rows in ascending caption order. The numbering has gaps: P19, P20, P27, P28 and
    // P30 to P34 are absent.
    const std::vector<QString> captions = {
        "P01", "P02", "P03", "P04", "P05", "P06", "P07", "P08", "P09", "P10", "P11", "P12", "P13",
        "P14", "P15", "P16", "P17", "P18", "P21", "P22", "P23", "P24", "P25", "P26", "P29", "P35"};
    EXPECT_EQ(ColumnTexts(0), captions);
    // Rows 24 and 25 are P29 and P35, the last two captions of the list above.
    EXPECT_EQ(Text(0, 1), QStringLiteral("Počet pater"));
    EXPECT_EQ(Text(24, 1), QStringLiteral("Čas otevřených dveří"));
    EXPECT_EQ(Text(25, 1), QStringLiteral("Zapojení voleb"));
    const QTableView& view = Form->ListViewParameters();
    EXPECT_EQ(Sort().headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Index"));
    EXPECT_EQ(Sort().headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Název"));
    EXPECT_EQ(Sort().headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Hodnota"));
    // The value column is checked for an exact width. The other two columns are checked against
    // minimums.
    EXPECT_EQ(view.columnWidth(2), 120);
    // At least the documented widths, and no name or header cut short.
    EXPECT_GE(view.columnWidth(0), 40);
    EXPECT_GE(view.columnWidth(0), view.horizontalHeader()->sectionSizeHint(0));
    EXPECT_GE(view.columnWidth(1), 200);
    for (const QString& name : ColumnTexts(1))
        EXPECT_LT(view.fontMetrics().horizontalAdvance(name), view.columnWidth(1)) << name.toStdString();
    // Detaching the record empties the table again.
    Form->SetRecord(nullptr);
    EXPECT_EQ(Rows(), 0);
}

TEST_F(CardParametersFormTest, DecodesTheFieldsOfTheParameterBlock)
{
    ShowRecord(SampleBlock());
    const std::map<QString, QString> expected = {
        {"P01", "8"},  {"P02", "11"}, {"P03", "2"},  {"P04", "4"},  {"P05", "5"},  {"P06", "3"},  {"P07", "1"},
        {"P08", "0"},  {"P09", "1"},  {"P10", "2"},  {"P11", "6"},  {"P12", "3"},  {"P13", "15"}, {"P14", "4"},
        {"P15", "0"},  {"P16", "30"}, {"P17", "20"}, {"P18", "200"}, {"P21", "3"}, {"P22", "1"},  {"P23", "1"},
        {"P24", "2"},  {"P25", "5"},  {"P26", "12"}, {"P29", "9"},  {"P35", "13"},
    };
    EXPECT_EQ(Values(), expected);
}

TEST_F(CardParametersFormTest, ShowsZerosUntilTheFirstSample)
{
    TCardParameters block;
    // With every byte 0xFF, each field reads its largest value once a sample exists. P07 then
    // reads 1, so it is one bit wide. P24 reads 3, not 15.
    block.fill(0xFF);
    Log.SetParameters(block);
    Form->SetRecord(&Log);
    // All 26 rows are present before any sample arrives, and each shows 0.
    ASSERT_EQ(Rows(), 26);
    for (const auto& [caption, value] : Values())
        EXPECT_EQ(value, QStringLiteral("0")) << caption.toStdString();

    // The first sample makes the already stored block visible without SetParameters being called
    // again.
    Log.AppendChange(1.0, State(Frame(1)));
    Settle();
    EXPECT_EQ(Values()["P01"], QStringLiteral("255"));
    EXPECT_EQ(Values()["P07"], QStringLiteral("1"));
    EXPECT_EQ(Values()["P24"], QStringLiteral("3"));

    // A clear empties the samples: back to zeros, the block itself stays.
    Log.Clear();
    Settle();
    EXPECT_EQ(Values()["P01"], QStringLiteral("0"));
    // A new sample after the clear brings the same block back, so the block survived the clear.
    Log.AppendChange(2.0, State(Frame(2)));
    Settle();
    EXPECT_EQ(Values()["P01"], QStringLiteral("255"));
}

TEST_F(CardParametersFormTest, SortsEachColumnBothWays)
{
    ShowRecord(SampleBlock());
    // mid(1) drops the leading P, so "P35" becomes 35 and captions compare as numbers.
    auto numbers = [this] {
        std::vector<int> result;
        for (const QString& caption : ColumnTexts(0))
            result.push_back(caption.mid(1).toInt());
        return result;
    };
    auto values = [this] {
        std::vector<int> result;
        for (const QString& value : ColumnTexts(2))
            result.push_back(value.toInt());
        return result;
    };
    // Passing -1 flips the sign of each comparison, so the same check tests descending order.
    // CompareString is the sort's own string comparison, so the check uses the same ordering as
    // the table.
    auto namesSorted = [this](int direction) {
        const std::vector<QString> names = ColumnTexts(1);
        return std::is_sorted(names.begin(), names.end(), [direction](const QString& a, const QString& b) {
            return direction * TListViewSort::CompareString(a, b) < 0;
        });
    };

    // Created sorted by caption, ascending.
    EXPECT_EQ(Sort().Column(), 0);
    EXPECT_EQ(Sort().Order(), TSortOrder::soUp);
    std::vector<int> n = numbers();
    EXPECT_TRUE(std::is_sorted(n.begin(), n.end()));
    EXPECT_EQ(n.front(), 1);

    // Clicking the column that is already sorted reverses its order.
    Sort().ColumnClick(0);
    ASSERT_EQ(Sort().Order(), TSortOrder::soDown);
    n = numbers();
    EXPECT_TRUE(std::is_sorted(n.rbegin(), n.rend()));
    EXPECT_EQ(n.front(), 35);

    // Another column keeps the order: names descending, then ascending.
    Sort().ColumnClick(1);
    // The order was soDown from the previous click and stays soDown after switching to column 1.
    // The EXPECT_FALSE checks show that the names are not all equal, so the two orders really
    // differ.
    ASSERT_EQ(Sort().Order(), TSortOrder::soDown);
    EXPECT_TRUE(namesSorted(-1));
    EXPECT_FALSE(namesSorted(1));
    Sort().ColumnClick(1);
    ASSERT_EQ(Sort().Order(), TSortOrder::soUp);
    EXPECT_TRUE(namesSorted(1));
    EXPECT_FALSE(namesSorted(-1));

    // After the last click on column 1 left soUp, switching to column 2 keeps ascending order.
    Sort().ColumnClick(2);
    ASSERT_EQ(Sort().Order(), TSortOrder::soUp);
    std::vector<int> v = values();
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    // P18 holds 200, the largest value, so it ends the ascending list. Ties such as P03 and P10,
    // both 2, may appear in either order.
    EXPECT_EQ(Text(Rows() - 1, 0), QStringLiteral("P18"));
    Sort().ColumnClick(2);
    ASSERT_EQ(Sort().Order(), TSortOrder::soDown);
    v = values();
    EXPECT_TRUE(std::is_sorted(v.rbegin(), v.rend()));
    EXPECT_EQ(Text(0, 0), QStringLiteral("P18")) << "the largest value first";
    EXPECT_EQ(Text(0, 2), QStringLiteral("200"));
}

TEST(CardParametersRowsTest, ComparisonNeedsBothItemsAKnownColumnAndAnOrder)
{
    // This list is not attached to any block, so every value reads 0. That is why the value column
    // compares equal at the end.
    TCardParameterList list;
    list.InitParameterList();
    const TCardParameter& p01 = list[0];
    const TCardParameter& p02 = list[1];
    // The result is 0 when the order is soNone, when either item is null, and when the column is
    // 3, which is past the three shown columns.
    EXPECT_LT(CompareCardParameters(&p01, &p02, 0, TSortOrder::soUp), 0);
    EXPECT_GT(CompareCardParameters(&p01, &p02, 0, TSortOrder::soDown), 0);
    EXPECT_EQ(CompareCardParameters(&p01, &p02, 0, TSortOrder::soNone), 0);
    EXPECT_EQ(CompareCardParameters(&p01, nullptr, 0, TSortOrder::soUp), 0);
    EXPECT_EQ(CompareCardParameters(nullptr, &p02, 0, TSortOrder::soUp), 0);
    EXPECT_EQ(CompareCardParameters(&p01, &p02, 3, TSortOrder::soUp), 0);
    EXPECT_EQ(CompareCardParameters(&p01, &p02, 2, TSortOrder::soUp), 0) << "both values 0";
}

TEST_F(CardParametersFormTest, FollowsAParametersChangeAndKeepsTheSelection)
{
    ShowRecord(SampleBlock());
    // By value ascending, P05 with 5 sits among the middle rows.
    Sort().ColumnClick(2);  // by value, ascending
    const int before = RowOfCaption("P05");
    ASSERT_GE(before, 0);
    Form->ListViewParameters().selectRow(before);

    TCardParameters block = SampleBlock();
    // 250 is larger than P18's 200, so P05 must move to the last row.
    block[2] = 250;  // P05 becomes the largest
    Log.SetParameters(block);
    Settle();
    EXPECT_EQ(Values()["P05"], QStringLiteral("250"));
    const int after = RowOfCaption("P05");
    // The selection follows the parameter to its new row instead of staying on the old row number.
    EXPECT_EQ(after, Rows() - 1);
    const QModelIndexList selected = Form->ListViewParameters().selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().row(), after);
}

TEST_F(CardParametersFormTest, FollowsALoadedRecord)
{
    test::TempDir dir;
    const std::string path = dir.File("parametry.mon");
    {
        // The saved record has P01 = 12 and every other byte 0. It goes out of scope before
        // loading, so only the file carries its contents.
        TMonitoringLog saved;
        TCardParameters block{};
        block[0] = 12;
        saved.SetParameters(block);
        saved.AppendChange(1.0, State(Frame(1)));
        ASSERT_TRUE(saved.SaveToFile(path));
    }
    ShowRecord(SampleBlock());
    ASSERT_EQ(Values()["P01"], QStringLiteral("8"));
    ASSERT_TRUE(Log.LoadFromFile(path));
    Settle();
    EXPECT_EQ(Values()["P01"], QStringLiteral("12"));
    // P18 drops from 200 to 0, which shows the load replaced the whole block and did not merge it.
    EXPECT_EQ(Values()["P18"], QStringLiteral("0"));
}

TEST_F(CardParametersFormTest, CopiesSelectedRowsAndExportsCsv)
{
    ShowRecord(SampleBlock());
    QItemSelectionModel* selection = Form->ListViewParameters().selectionModel();
    // The rows are selected in reverse order, but the copy lists them in table order: P01 before
    // P03.
    selection->select(Sort().index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(Sort().index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The copied text starts with the header. Cells are separated by tabs, and each line, the last
    // included, ends with a newline.
    EXPECT_EQ(Sort().SelectionAsText(),
              QStringLiteral("Index\tNázev\tHodnota\nP01\tPočet pater\t8\nP03\tParkovací stanice\t2\n"));
    const QString csv = Sort().AsCsv();
    EXPECT_TRUE(csv.startsWith(QStringLiteral("Index,Název,Hodnota\nP01,Počet pater,8\nP02,Výchozí stanice,11\n")))
        << csv.toStdString();
    EXPECT_TRUE(csv.endsWith(QStringLiteral("P29,Čas otevřených dveří,9\nP35,Zapojení voleb,13\n")))
        << csv.toStdString();
    // There are 27 line breaks: one header line plus all 26 rows. The CSV covers every row, not
    // only the selection.
    EXPECT_EQ(csv.count(QLatin1Char('\n')), 27);
}

TEST_F(CardParametersFormTest, LetsGoOfRecordsItNoLongerShows)
{
    TMonitoringLog other;
    TCardParameters block{};
    block[0] = 3;
    other.SetParameters(block);
    other.AppendChange(1.0, State(Frame(1)));
    ShowRecord(SampleBlock());
    // Switching records shows the other record's P01 = 3 at once, without Settle.
    Form->SetRecord(&other);
    EXPECT_EQ(Values()["P01"], QStringLiteral("3"));
    block[0] = 9;
    // Changes to the record no longer shown must not reach the form. P01 stays 3.
    Log.SetParameters(block);
    Settle();
    EXPECT_EQ(Values()["P01"], QStringLiteral("3"));
    // The form is destroyed while both logs live on. The calls below must not reach it, and the
    // test passes when they run without crashing.
    Form.reset();
    // A subscription left behind would call into the destroyed window.
    other.SetParameters(block);
    Log.SetParameters(block);
    Settle();
}

}  // namespace
}  // namespace zentaro
