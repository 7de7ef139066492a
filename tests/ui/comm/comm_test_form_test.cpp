// The communication monitor window over a real serial adapter and frame
// receiver: recording through the taps, the lists and their length, the
// number formats, clearing, and sending typed bytes to a pseudo-terminal.
#include "ui/comm/comm_test_form.h"
#include "ui/comm/comm_data_model.h"

#include "comm_test_support.h"

#include "core/comm/comm_monitoring_frame.h"
#include "core/comm/comm_serial_port.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace zentaro {
namespace {

using test::S;
using test::WaitFor;
using Bytes = std::vector<std::uint8_t>;

constexpr TDateTime Noon = 45658.5;  // 2025-01-01 12:00:00
// The clock counts in days, so a millisecond is one 86,400,000th of a day; each call of the form's
// clock below adds one of them.
constexpr TDateTime Millisecond = 1.0 / 86400000.0;

// A group-control frame on the wire and the block the receiver delivers.
const Bytes GroupFrame{0xFF, 0xFF, 0xA5, 0x01, 0x02, 0x03, 0x04, 0x05, 0xB4};
const Bytes GroupBlock{0xA5, 0x01, 0x02, 0x03, 0x04, 0x05};

// The engine's wiring without the engine: the receiver's raw pin on the
// adapter's pin.
class CommTestFormTest : public ::testing::Test {
protected:
    // The members are built in declaration order, so the form already sees a built adapter and
    // receiver; the body then links the two and gives the form a clock it can predict.
    CommTestFormTest()
    {
        // Without this link, bytes handed to the adapter would never reach the receiver, so no
        // frame would be decoded, counted or listed.
        Receiver.PinRaw.Connect(Adapter.Pin);
        // Each call returns Noon plus one more millisecond: the first record stamped gets
        // 12:00:00.000 and the second 12:00:00.001, so tests can check the time column exactly.
        Form.Clock = [this] { return Noon + static_cast<double>(Ticks++) * Millisecond; };
    }

    // What the adapter does with bytes read from the port.
    void FromLine(const Bytes& bytes) { Adapter.DeliverReceived(bytes.data(), bytes.size()); }

    // Reads through the model the form shows now, so the text follows the selected tab and display
    // format.
    QString Cell(int row, TCommDataColumn column) const
    {
        return Form.Model()->data(Form.Model()->index(row, static_cast<int>(column)), Qt::DisplayRole).toString();
    }
    // The model's row count can lag the record lists; it catches up only when the form syncs it.
    int Rows() const { return Form.Model()->rowCount(); }

    TMainThreadDispatcher Dispatcher;
    TCommSerialPort Adapter{Dispatcher};
    TCommMonitoringFrame Receiver;
    TCommTestForm Form{Adapter, Receiver};
    // Counts clock calls; each stamped record takes the next millisecond.
    int Ticks = 0;
};

// Recording starts off, so the refresh timer, set to 50 ms, is stopped and no tap is set until the
// box is ticked.
TEST_F(CommTestFormTest, ControlsAtStart)
{
    EXPECT_EQ(S(Form.windowTitle()), "Sledování komunikace");
    ASSERT_EQ(Form.TabControl1()->count(), 2);
    EXPECT_EQ(S(Form.TabControl1()->tabText(0)), "Data");
    EXPECT_EQ(S(Form.TabControl1()->tabText(1)), "Rámce");
    EXPECT_EQ(Form.TabControl1()->currentIndex(), 0);

    const char* captions[] = {"Čas", "Směr", "Data"};
    const int widths[] = {110, 40, 1000};
    ASSERT_EQ(Form.Model()->columnCount(), 3);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(S(Form.Model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()), captions[c]);
        EXPECT_EQ(Form.ListView1()->columnWidth(c), widths[c]);
    }
    // Bytes line up: narrow and wide characters take the same room.
    const QFontMetrics metrics(Form.ListView1()->font());
    EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral("iiii1111")), metrics.horizontalAdvance(QStringLiteral("MMMMWWWW")));
    EXPECT_EQ(Form.ListView1()->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(Form.ListView1()->selectionBehavior(), QAbstractItemView::SelectRows);

    EXPECT_TRUE(Form.RadioButton1()->isChecked());
    EXPECT_EQ(Form.DataDisplayType(), TDataDisplayType::dtHex);
    EXPECT_EQ(S(Form.ButtonSend()->text()), "Odeslat data");
    EXPECT_EQ(S(Form.ButtonClear()->text()), "Vyprázdnit");
    EXPECT_EQ(S(Form.CheckBoxActive()->text()), "Záznam aktivní");
    EXPECT_FALSE(Form.CheckBoxActive()->isChecked());
    EXPECT_EQ(Form.Timer1()->interval(), 50);
    EXPECT_FALSE(Form.Timer1()->isActive());
    // The controls are reachable by name too.
    for (const char* name : {"TabControl1", "ListView1", "RadioButton1", "RadioButtonDec", "RadioButtonASCII",
                             "RadioButton4", "Edit1", "ButtonSend", "ButtonClear", "CheckBoxActive"})
        EXPECT_NE(Form.findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
    // The scrolling test below resizes the window to this same preferred size.
    EXPECT_EQ(Form.sizeHint(), QSize(688, 367));
}

// Before the box is ticked the receiver still decodes the frame, but with the taps unset neither
// list grows.
TEST_F(CommTestFormTest, RecordingOffAddsNothing)
{
    FromLine(GroupFrame);
    Form.SyncRowCount();
    // The frame count shows that the bytes took the whole path from the adapter through the
    // receiver.
    EXPECT_EQ(Receiver.ReceivedFrameCount, 1);
    EXPECT_EQ(Form.RawData.Count(), 0u);
    EXPECT_EQ(Form.FrameData.Count(), 0u);
    EXPECT_EQ(Rows(), 0);
    EXPECT_FALSE(Adapter.Pin.OnLogData);
    EXPECT_FALSE(Receiver.PinFrame.OnLogData);
}

TEST_F(CommTestFormTest, RecordingListsRawBlocksAndFramesAsReceived)
{
    Form.CheckBoxActive()->setChecked(true);
    EXPECT_TRUE(Form.Timer1()->isActive());
    // The frame split across two blocks: two raw records, one frame.
    FromLine(Bytes(GroupFrame.begin(), GroupFrame.begin() + 4));
    FromLine(Bytes(GroupFrame.begin() + 4, GroupFrame.end()));
    // Each delivered block gives its own raw record, so the split frame gives two; the receiver
    // joins the blocks into one frame record.
    ASSERT_EQ(Form.RawData.Count(), 2u);
    ASSERT_EQ(Form.FrameData.Count(), 1u);

    // The length follows on the timer.
    ASSERT_TRUE(WaitFor([&] { return Rows() == 2; }));
    // Newest first: row 0 is the second block, stamped at tick 1, one millisecond after the first
    // block at tick 0.
    EXPECT_EQ(S(Cell(0, TCommDataColumn::Time)), "12:00:00.001");
    EXPECT_EQ(S(Cell(0, TCommDataColumn::Direction)), "Rx");
    EXPECT_EQ(S(Cell(0, TCommDataColumn::Data)), "02 03 04 05 B4");
    EXPECT_EQ(S(Cell(1, TCommDataColumn::Time)), "12:00:00.000");
    // The first block holds the four bytes before the split.
    EXPECT_EQ(S(Cell(1, TCommDataColumn::Data)), "FF FF A5 01");

    // Switching tabs shows the frames at once, without header and checksum.
    Form.TabControl1()->setCurrentIndex(TCommTestForm::TabFrames);
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(S(Cell(0, TCommDataColumn::Direction)), "Rx");
    // The nine wire bytes FF FF A5 01 02 03 04 05 B4 lose the two leading FF and the final B4,
    // leaving six.
    EXPECT_EQ(S(Cell(0, TCommDataColumn::Data)), "A5 01 02 03 04 05");
    Form.TabControl1()->setCurrentIndex(TCommTestForm::TabData);
    // Switching tabs changes only which list the model shows; the two raw records are still there.
    EXPECT_EQ(Rows(), 2);
}

// Unchecking clears both taps and stops the timer, yet it syncs the rows once, so the block that
// came just before still shows.
TEST_F(CommTestFormTest, UncheckingRemovesTheTapsAndListsWhatCameLast)
{
    Form.CheckBoxActive()->setChecked(true);
    FromLine(GroupFrame);
    Form.CheckBoxActive()->setChecked(false);
    EXPECT_FALSE(Adapter.Pin.OnLogData);
    EXPECT_FALSE(Receiver.PinFrame.OnLogData);
    EXPECT_FALSE(Form.Timer1()->isActive());
    // This row appears without a call to SyncRowCount and without the timer running, so unchecking
    // itself listed it.
    EXPECT_EQ(Rows(), 1);

    // With the taps gone the frame is still decoded and counted, but neither list grows.
    FromLine(GroupFrame);
    EXPECT_EQ(Receiver.ReceivedFrameCount, 2);
    EXPECT_EQ(Form.RawData.Count(), 1u);
    EXPECT_EQ(Form.FrameData.Count(), 1u);
    Form.SyncRowCount();
    EXPECT_EQ(Rows(), 1);
}

// The form has to take its taps off the adapter and receiver when it is destroyed; otherwise the
// next delivery would call into a form that no longer exists.
TEST(CommTestFormLifeTest, DestroyingTheFormRemovesItsTaps)
{
    TMainThreadDispatcher dispatcher;
    TCommSerialPort adapter(dispatcher);
    TCommMonitoringFrame receiver;
    // The same wiring as the fixture's, built by hand so the form can be destroyed before the
    // adapter and receiver.
    receiver.PinRaw.Connect(adapter.Pin);
    {
        TCommTestForm form(adapter, receiver);
        form.CheckBoxActive()->setChecked(true);
        ASSERT_TRUE(adapter.Pin.OnLogData);
        ASSERT_TRUE(receiver.PinFrame.OnLogData);
    }
    EXPECT_FALSE(adapter.Pin.OnLogData);
    EXPECT_FALSE(receiver.PinFrame.OnLogData);
    // The data path goes on without the form.
    adapter.DeliverReceived(GroupFrame.data(), GroupFrame.size());
    EXPECT_EQ(receiver.ReceivedFrameCount, 1);
}

// Rows are numbered newest first: with records 1, 2 and 3, row 0 shows 03 and row 2 shows 01.
TEST_F(CommTestFormTest, NewestRowFirstAndRowsKeepTheirRecordsUntilTheNextSync)
{
    Form.CheckBoxActive()->setChecked(true);
    for (std::uint8_t b = 1; b <= 3; ++b)
        FromLine({b});
    Form.SyncRowCount();
    ASSERT_EQ(Rows(), 3);
    EXPECT_EQ(S(Cell(0, TCommDataColumn::Data)), "03");
    EXPECT_EQ(S(Cell(2, TCommDataColumn::Data)), "01");

    // A record that arrives before the sync does not move the rows: row 0 still shows 03 until the
    // row count is synced.
    FromLine({4});
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(S(Cell(0, TCommDataColumn::Data)), "03");
    // After the sync the count is 4, row 0 shows the new 04, and the oldest record, 01, moves down
    // to row 3.
    Form.SyncRowCount();
    ASSERT_EQ(Rows(), 4);
    EXPECT_EQ(S(Cell(0, TCommDataColumn::Data)), "04");
    EXPECT_EQ(S(Cell(3, TCommDataColumn::Data)), "01");
}

// Each button sets the format and unchecks the others, and the cells shown change at once, with no
// new sync.
TEST_F(CommTestFormTest, RadioButtonsChooseTheFormat)
{
    Form.CheckBoxActive()->setChecked(true);
    // This first block becomes row 1 and the next block row 0.
    FromLine({0x5A, 0xA0, 0x01});
    FromLine({0x0D, 0x41, 0x42, 0x0A});
    Form.SyncRowCount();
    struct TCase {
        QRadioButton* Button;
        TDataDisplayType Type;
        const char* Row0;
        const char* Row1;
    };
    // In ASCII the CR and LF at the block's ends vanish and A0 shows as U+00A0; in binary each
    // byte takes eight digits.
    const TCase cases[] = {
        {Form.RadioButtonDec(), TDataDisplayType::dtDec, "13 65 66 10", "90 160 1"},
        {Form.RadioButtonASCII(), TDataDisplayType::dtASCII, "AB", "Z\u00A0"},
        {Form.RadioButton4(), TDataDisplayType::dtBin, "00001101 01000001 01000010 00001010",
         "01011010 10100000 00000001"},
        {Form.RadioButton1(), TDataDisplayType::dtHex, "0D 41 42 0A", "5A A0 01"},
    };
    // The cases end with hex, so the form is left in its starting format.
    for (const TCase& c : cases) {
        c.Button->click();
        EXPECT_EQ(Form.DataDisplayType(), c.Type);
        for (QRadioButton* other :
             {Form.RadioButton1(), Form.RadioButtonDec(), Form.RadioButtonASCII(), Form.RadioButton4()})
            EXPECT_EQ(other->isChecked(), other == c.Button) << S(c.Button->text());
        EXPECT_EQ(S(Cell(0, TCommDataColumn::Data)), c.Row0);
        EXPECT_EQ(S(Cell(1, TCommDataColumn::Data)), c.Row1);
    }
}

// Control characters at the ends are dropped (the leading LF and the trailing NUL), while those
// inside become control pictures: CR is U+240D, LF U+240A, NUL U+2400 and DEL U+2421.
TEST_F(CommTestFormTest, AsciiShowsControlCharactersInsideAsPictures)
{
    Form.CheckBoxActive()->setChecked(true);
    FromLine({0x0A, 0x41, 0x0D, 0x0A, 0x00, 0x42, 0x7F, 0x43, 0x00});
    Form.SyncRowCount();
    Form.SetDataDisplayType(TDataDisplayType::dtASCII);
    EXPECT_EQ(S(Cell(0, TCommDataColumn::Data)), "A\u240D\u240A\u2400B\u2421C");
}

// Clearing empties both record lists and the model at once, on either tab.
TEST_F(CommTestFormTest, ClearEmptiesBothLists)
{
    Form.CheckBoxActive()->setChecked(true);
    FromLine(GroupFrame);
    FromLine(GroupFrame);
    Form.SyncRowCount();
    ASSERT_EQ(Rows(), 2);
    Form.ButtonClear()->click();
    EXPECT_EQ(Form.RawData.Count(), 0u);
    EXPECT_EQ(Form.FrameData.Count(), 0u);
    EXPECT_EQ(Rows(), 0);
    Form.TabControl1()->setCurrentIndex(TCommTestForm::TabFrames);
    EXPECT_EQ(Rows(), 0);

    // Recording goes on into the emptied lists.
    FromLine(GroupFrame);
    // The refresh timer still runs after the clear, so the new row shows up without a manual sync.
    ASSERT_TRUE(WaitFor([&] { return Rows() == 1; }));
    EXPECT_EQ(S(Cell(0, TCommDataColumn::Data)), "A5 01 02 03 04 05");
}

// The port was never opened here, so a press of send reports the closed port and records nothing.
TEST_F(CommTestFormTest, SendingRefusedWhileThePortIsClosed)
{
    ASSERT_FALSE(Adapter.Open());
    Form.CheckBoxActive()->setChecked(true);
    Form.Edit1()->setText(QStringLiteral("41 42"));
    Form.ButtonSend()->click();
    EXPECT_EQ(S(Form.LabelSendResult()->text()), "Port je zavřený, nic nebylo odesláno.");
    // Nothing reached the adapter's pin: no transmission, no "Tx" record.
    EXPECT_EQ(Adapter.TxCount, 0);
    EXPECT_EQ(Form.RawData.Count(), 0u);
}

// New rows are inserted above the rows in view; the form shifts the scroll position so the same
// record stays at the top of the view.
TEST_F(CommTestFormTest, ScrolledAwayFromTheTopTheRowsInViewStay)
{
    Form.resize(688, 367);
    Form.show();
    Form.CheckBoxActive()->setChecked(true);
    // Each record's two bytes, i and i >> 8, are unique (256 gives 00 01), so a cell's text tells
    // which record it shows.
    for (int i = 0; i < 300; ++i)
        FromLine({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8)});
    Form.SyncRowCount();
    QCoreApplication::processEvents();  // the view lays out the new rows
    QTableView& view = *Form.ListView1();
    view.scrollTo(Form.Model()->index(100, 0), QAbstractItemView::PositionAtTop);
    // The rest of the test depends on record 100 being the top row in view.
    ASSERT_EQ(view.rowAt(0), 100);
    const QString looked = Cell(100, TCommDataColumn::Data);

    for (int i = 0; i < 5; ++i)
        FromLine({0xEE});
    Form.SyncRowCount();
    // Five new records add five rows above, so the record that was at row 100 is now at row 105
    // and still at the top of the view.
    EXPECT_EQ(view.rowAt(0), 105);
    EXPECT_EQ(Cell(view.rowAt(0), TCommDataColumn::Data), looked);

    // At the top the newest rows come into view.
    view.scrollToTop();
    FromLine({0xDD});
    Form.SyncRowCount();
    // Scrolled to the top, the view stays at row 0 and so shows the newest record.
    EXPECT_EQ(view.rowAt(0), 0);
    EXPECT_EQ(S(Cell(0, TCommDataColumn::Data)), "DD");
}

// --- Sending to a line that is really open ---

class CommTestFormSendTest : public CommTestFormTest {
protected:
    // Opens the adapter on the slave side of a pseudo-terminal and starts recording, so each test
    // sends down a real line and reads the bytes back from the master side.
    void SetUp() override
    {
        // An empty slave path means openpty failed, and no later step could pass.
        ASSERT_FALSE(Line.SlavePath.empty());
        Adapter.SetPortName(Line.SlavePath);
        Adapter.SetOpen(true);
        // The test stops here unless the port reports itself open after the request.
        ASSERT_TRUE(Adapter.Open());
        Form.CheckBoxActive()->setChecked(true);
    }
    // TearDown runs before any member is destroyed, and the line, declared in this class, is
    // destroyed before the adapter of the base; closing here takes the port off the line while the
    // line still exists.
    void TearDown() override { Adapter.SetOpen(false); }

    // Types the text into the field and presses send, as a user would.
    void Send(const char* text)
    {
        Form.Edit1()->setText(QString::fromUtf8(text));
        Form.ButtonSend()->click();
    }

    // Lets the adapter's notifications reach the main thread whenever the event loop runs, which
    // the Tx record needs before it can be listed.
    test::TQtWakeUp WakeUp{Dispatcher};
    test::TPtyLine Line;
};

TEST_F(CommTestFormSendTest, TypedBytesGoToTheLineAndAreListedAsSent)
{
    // Tokens split on spaces are read as hex: 100 and FG give nothing, while 0FF gives FF, so the
    // four bytes FF 01 5A FF go out.
    Send("  ff 1   5a 100 0FF FG ");
    EXPECT_EQ(S(Form.LabelSendResult()->text()), "Odesláno bajtů: 4");
    EXPECT_EQ(Line.Read(4), (Bytes{0xFF, 0x01, 0x5A, 0xFF}));
    EXPECT_EQ(Adapter.TxCount, 4);

    // The sent record is listed only once the event loop has run, hence the wait.
    ASSERT_TRUE(WaitFor([&] { return Rows() == 1; }));
    EXPECT_EQ(S(Cell(0, TCommDataColumn::Direction)), "Tx");
    EXPECT_EQ(S(Cell(0, TCommDataColumn::Data)), "FF 01 5A FF");
}

TEST_F(CommTestFormSendTest, AnEmptyFieldSendsOneZeroByte)
{
    // An empty field is not refused: it sends exactly one 00 byte, counted once in TxCount.
    Send("");
    EXPECT_EQ(Line.Read(1), Bytes{0x00});
    EXPECT_EQ(Adapter.TxCount, 1);
}

TEST_F(CommTestFormSendTest, NothingIsSentFromTheFramesTab)
{
    // Sending is refused from the frames tab with a message, and no bytes reach the adapter or the
    // raw list.
    Form.TabControl1()->setCurrentIndex(TCommTestForm::TabFrames);
    Send("41 42");
    EXPECT_EQ(S(Form.LabelSendResult()->text()), "Odesílá se jen na záložce Data, nic nebylo odesláno.");
    EXPECT_EQ(Adapter.TxCount, 0);
    EXPECT_EQ(Form.RawData.Count(), 0u);

    // The message goes with the tab; from "Data" the line takes bytes, and
    // the first it gets are those of this press.
    Form.TabControl1()->setCurrentIndex(TCommTestForm::TabData);
    // Changing the tab clears the message.
    EXPECT_TRUE(Form.LabelSendResult()->text().isEmpty());
    Send("43");
    EXPECT_EQ(Line.Read(1), Bytes{0x43});
    EXPECT_EQ(Adapter.TxCount, 1);
}

}  // namespace
}  // namespace zentaro
