// The group-control frame list (its rows and their limit) and the debug
// window's controls.
#include "ui/comm/comm_data_rows.h"
#include "ui/comm/debug_form.h"
#include "ui/comm/group_control_frame_list_form.h"

#include "../ui_test_support.h"

#include "core/card/card_state.h"
#include "core/engine/monitoring.h"
#include "core/record/monitoring_log.h"
#include "ui/common/date_time_text.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTableView>

#include <gtest/gtest.h>

namespace zentaro {
namespace {

using test::S;

constexpr TDateTime Start = 45658.5;
// A second is one 86,400th of a day, the unit TDateTime counts in.
constexpr TDateTime Second = 1.0 / 86400.0;

class GroupControlListTest : public ::testing::Test {
protected:
    // The form's clock reads Start plus Seconds seconds, so a test sets Seconds before logging a
    // frame to fix that row's time.
    GroupControlListTest()
    {
        Form.Clock = [this] { return Start + Seconds * Second; };
    }

    // Reads the display text from whatever model the list view holds.
    std::string Cell(int row, TGroupControlColumn column) const
    {
        const QAbstractItemModel& m = *Form.ListView1()->model();
        return S(m.data(m.index(row, static_cast<int>(column)), Qt::DisplayRole).toString());
    }
    int Rows() const { return Form.ListView1()->model()->rowCount(); }

    // Builds a group-control message from a type, an address and three data bytes.
    static TGroupControlFrameData Message(std::uint8_t type, std::uint8_t address, std::uint8_t a, std::uint8_t b,
                                          std::uint8_t c)
    {
        TGroupControlFrameData data;
        data.MessageType = type;
        data.Address = address;
        data.Data = {a, b, c};
        return data;
    }

    TGroupControlFrameListForm Form;
    // The record whose newest sample index fills the Index column of each row logged against it.
    TMonitoringLog Log{Start};
    int Seconds = 0;
};

TEST_F(GroupControlListTest, Columns)
{
    EXPECT_EQ(S(Form.windowTitle()), "Rámce skupinového řízení");
    const char* captions[] = {"Čas", "Index", "Zpráva", "Adresa", "Data"};
    const int widths[] = {80, 60, 60, 60, 100};
    const QAbstractItemModel& m = *Form.ListView1()->model();
    ASSERT_EQ(m.columnCount(), 5);
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(S(m.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()), captions[c]);
        EXPECT_EQ(Form.ListView1()->columnWidth(c), widths[c]);
    }
    // Bytes line up: narrow and wide characters take the same room.
    const QFontMetrics metrics(Form.ListView1()->font());
    EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral("iiii1111")), metrics.horizontalAdvance(QStringLiteral("MMMMWWWW")));
    EXPECT_EQ(Form.ListView1()->editTriggers(), QAbstractItemView::NoEditTriggers);
}

// A frame logged without a record is dropped: no row appears.
TEST_F(GroupControlListTest, WithoutARecordNothingIsListed)
{
    Form.LogFrame(Message(1, 2, 3, 4, 5), nullptr);
    EXPECT_EQ(Rows(), 0);
}

TEST_F(GroupControlListTest, RowTextsNewestOnTop)
{
    // Three samples make the newest index 2, which the first frame's row shows.
    for (int i = 0; i < 3; ++i)
        Log.AppendChange(Start + i * Second, TCardState{});
    Seconds = 7;
    Form.LogFrame(Message(12, 250, 0x0A, 0xFF, 0x00), &Log);
    // One more sample moves the newest index to 3 for the second frame.
    Log.AppendUnchanged(Start + 3 * Second);
    Seconds = 8;
    Form.LogFrame(Message(0, 1, 0xA5, 0x5a, 0x01), &Log);

    ASSERT_EQ(Rows(), 2);
    // The time comes from the form's clock, not from the record: 8 seconds here and 7 for the
    // older row.
    EXPECT_EQ(Cell(0, TGroupControlColumn::Time), S(LocalTimeText(QLocale(), Start + 8 * Second)));
    EXPECT_EQ(Cell(0, TGroupControlColumn::Index), "3");
    EXPECT_EQ(Cell(0, TGroupControlColumn::MessageType), "0");
    EXPECT_EQ(Cell(0, TGroupControlColumn::Address), "1");
    // Data bytes print as two-digit upper-case hex, so 0x5a shows as 5A.
    EXPECT_EQ(Cell(0, TGroupControlColumn::Data), "A5 5A 01");
    EXPECT_EQ(Cell(1, TGroupControlColumn::Time), S(LocalTimeText(QLocale(), Start + 7 * Second)));
    EXPECT_EQ(Cell(1, TGroupControlColumn::Index), "2");
    EXPECT_EQ(Cell(1, TGroupControlColumn::MessageType), "12");
    EXPECT_EQ(Cell(1, TGroupControlColumn::Address), "250");
    EXPECT_EQ(Cell(1, TGroupControlColumn::Data), "0A FF 00");
    EXPECT_NE(Cell(0, TGroupControlColumn::Time), Cell(1, TGroupControlColumn::Time));
}

// The list keeps 40 rows and drops the oldest: of 45 frames, types 5 to 44 remain, with the newest
// on top.
TEST_F(GroupControlListTest, KeepsTheLatestFortyRows)
{
    for (int i = 0; i < 45; ++i) {
        Form.LogFrame(Message(static_cast<std::uint8_t>(i), 0, 0, 0, 0), &Log);
        // The limit holds after every frame, not only at the end.
        ASSERT_LE(Rows(), 40);
    }
    ASSERT_EQ(Rows(), 40);
    EXPECT_EQ(Cell(0, TGroupControlColumn::MessageType), "44");
    EXPECT_EQ(Cell(39, TGroupControlColumn::MessageType), "5");
    // An empty record has no newest sample.
    EXPECT_EQ(Cell(0, TGroupControlColumn::Index), "-1");
}

// Checks the debug window's caption, label, six fixed combo entries, non-editable combo and the
// field's starting text.
TEST(DebugFormTest, Controls)
{
    TDebugForm form;
    EXPECT_EQ(S(form.windowTitle()), "Ladící okno");
    EXPECT_EQ(S(form.Label1()->text()), "Simulovat chyby příchozích dat:");
    const char* entries[] = {"Neaktivní",      "Přepisovat náhodně surová data", "Poškozovat CRC", "Vkládat data",
                             "Zahazovat data", "Nastav data na FF"};
    ASSERT_EQ(form.ComboBox1()->count(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(S(form.ComboBox1()->itemText(i)), entries[i]);
    EXPECT_EQ(form.ComboBox1()->currentIndex(), 0);
    EXPECT_FALSE(form.ComboBox1()->isEditable());
    EXPECT_EQ(S(form.Edit1()->text()), "0,3");
}

}  // namespace
}  // namespace zentaro
