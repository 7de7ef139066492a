// The overview window: every row's caption and value with and without a
// record, the debug row, a loaded file's version and the periodic refresh.
#include "ui/tables/analyse_form.h"

#include "core/base/main_thread_dispatcher.h"
#include "core/comm/comm_monitoring_frame.h"
#include "core/comm/comm_serial_port.h"
#include "core/engine/monitoring.h"
#include "core/record/monitoring_log.h"
#include "ui/tables/analyse_rows.h"
#include "ui/lists/list_view_sort.h"

#include "../../core/record/record_test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHeaderView>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zentaro {
namespace {

using test::Frame;
using test::State;

const TDateTime kStart = EncodeDateTime({2012, 7, 25, 8, 5, 9, 0});

// 100 samples one second apart, every tenth a change.
void FillRecord(TMonitoringLog& log)
{
    for (int i = 0; i < 100; ++i) {
        const TDateTime time = IncMilliSecond(kStart, i * 1000);
        if (i % 10 == 0)
            log.AppendChange(time, State(Frame(i)));
        else
            log.AppendUnchanged(time);
    }
    // Two events, which the event count row shows as 2.
    log.AddEvent(msColdReset, 0, kStart);
    log.AddEvent(msPhaseError, 50, IncMilliSecond(kStart, 50000));
    log.FloorInfo[0].FrameCaptured = 150;
    log.FloorInfo[3].FrameCaptured = 5;
    log.FloorInfo[1].FrameChanged = 7;
    log.FloorInfo[23].FrameChanged = 3;
    log.FloorInfo[2].StopCount = 4;
    log.FloorInfo[5].StopCount = 6;
    log.FloorInfo[4].CrossCount = 11;
    log.FloorInfo[6].CrossCount = 1;
}

class AnalyseFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The link counters are set before the form is built so its first fill already sees them.
        Engine.CommMonitoringFrame->ReceivedFrameCount = 321;
        Engine.CommMonitoringFrame->CRCErrorCount = 4;
        Engine.CommPort->RxCount = 6789;
        Engine.CommPort->TxCount = 12;
        // The form reads the debug mode through this lambda on each refresh, so changing Debug
        // takes effect only at the next one.
        Form = std::make_unique<TAnalyseForm>(Engine, [this] { return Debug; });
        // The Czech locale gives the comma in "1,1 kB" and the day-first date format expected
        // below.
        Form->setLocale(QLocale(QLocale::Czech, QLocale::Czechia));
        Form->resize(300, 420);
    }

    // Reads through the sort model, so rows are counted and read in the order they are displayed.
    int Rows() const { return Form->Sort().rowCount(); }
    QString Text(int row, int column) const
    {
        return Form->Sort().data(Form->Sort().index(row, column), Qt::DisplayRole).toString();
    }

    // Engine is built from Dispatcher and so is declared after it; Form is declared last so it is
    // destroyed first, before the engine and record it reads.
    TMainThreadDispatcher Dispatcher;
    TMonitoring Engine{Dispatcher};
    TMonitoringLog Log{kStart};
    bool Debug = true;
    std::unique_ptr<TAnalyseForm> Form;
};

// WithoutRecord is what shows with no record set: the station sums read 0 and every other row
// stays empty.
struct TExpectedRow {
    const char* Caption;
    const char* WithRecord;
    const char* WithoutRecord;
};

// The record of FillRecord, the receiver's 321 frames and 4 bad sums, the
// port's 6789 bytes in and 12 out, a closed port with the default buffer.
const TExpectedRow kExpected[AnalyseRowCount] = {
    {"Příchozích signálových rámců", "155", "0"},
    {"Příchozích změn signálových rámců", "10", "0"},
    {"Uložených signálových rámců", "100", ""},
    {"Uložených změn signálových rámců", "10", ""},
    {"Přijatých rámců", "321", ""},
    {"Rámců s chybným CRC", "4", ""},
    {"Přijatých bajtů", "6789 B", ""},
    {"Odeslaných bajtů", "12 B", ""},
    {"Celkem jízd", "10", "0"},
    {"Projetých stanic", "12", "0"},
    {"Čas prvního spuštění", "25.07.12 8:05:09", ""},
    {"Čas posledního ukončení", "25.07.12 8:06:48", ""},
    {"Počet událostí", "2", ""},
    {"Objem dat záznamu", "1,1 kB", ""},
    {"Generováno ve verzi", "0.0", ""},
    {"Obsazenost příchozího bufferu", "0 / 2048 B", ""},
};

TEST_F(AnalyseFormTest, ShowsEveryRowOfARecord)
{
    FillRecord(Log);
    Form->SetRecord(&Log);
    ASSERT_EQ(Rows(), AnalyseRowCount);
    for (int row = 0; row < AnalyseRowCount; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(Text(row, 0), QString::fromUtf8(kExpected[row].Caption));
        EXPECT_EQ(Text(row, 1), QString::fromUtf8(kExpected[row].WithRecord));
    }
}

TEST_F(AnalyseFormTest, WithoutARecordOnlyTheStationSumsShow)
{
    // The link counters are non-zero, yet stay empty without a record.
    ASSERT_EQ(Rows(), AnalyseRowCount);
    for (int row = 0; row < AnalyseRowCount; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(Text(row, 0), QString::fromUtf8(kExpected[row].Caption));
        EXPECT_EQ(Text(row, 1), QString::fromUtf8(kExpected[row].WithoutRecord));
    }
    FillRecord(Log);
    Form->SetRecord(&Log);
    // Clearing the record empties the record rows again and returns the station sums to 0.
    Form->SetRecord(nullptr);
    EXPECT_EQ(Text(2, 1), QString());
    EXPECT_EQ(Text(0, 1), QStringLiteral("0"));
}

TEST_F(AnalyseFormTest, AnEmptyRecordHasNoSampleTimes)
{
    // An empty record shows zero counts and size, and no first or last sample time.
    Form->SetRecord(&Log);
    EXPECT_EQ(Text(2, 1), QStringLiteral("0"));
    EXPECT_EQ(Text(10, 1), QString());
    EXPECT_EQ(Text(11, 1), QString());
    EXPECT_EQ(Text(13, 1), QStringLiteral("0 B"));
}

TEST_F(AnalyseFormTest, ValuesFollowTheSourcesWithoutARebuild)
{
    FillRecord(Log);
    Form->SetRecord(&Log);
    EXPECT_EQ(Text(3, 1), QStringLiteral("10"));
    // One more change at 100 s makes 101 stored frames, 11 changes and a last time of 8:06:49,
    // which appear only after RefreshValues.
    Log.AppendChange(IncMilliSecond(kStart, 100000), State(Frame(500)));
    Engine.CommPort->RxCount = 7000;
    Form->RefreshValues();
    EXPECT_EQ(Text(2, 1), QStringLiteral("101"));
    EXPECT_EQ(Text(3, 1), QStringLiteral("11"));
    EXPECT_EQ(Text(6, 1), QStringLiteral("7000 B"));
    EXPECT_EQ(Text(11, 1), QStringLiteral("25.07.12 8:06:49"));
}

TEST_F(AnalyseFormTest, TheBufferRowIsListedOnlyInDebugMode)
{
    Form->SetRecord(&Log);
    ASSERT_EQ(Rows(), 16);
    EXPECT_EQ(Text(15, 0), QStringLiteral("Obsazenost příchozího bufferu"));
    Debug = false;
    // The row count changes only when the form refreshes, not when the flag changes.
    EXPECT_EQ(Rows(), 16) << "the mode is read at the next refresh";
    Form->RefreshValues();
    ASSERT_EQ(Rows(), 15);
    EXPECT_EQ(Text(14, 0), QStringLiteral("Generováno ve verzi"));
    Debug = true;
    Form->RefreshValues();
    ASSERT_EQ(Rows(), 16);
    EXPECT_EQ(Text(15, 1), QStringLiteral("0 / 2048 B"));
}

TEST_F(AnalyseFormTest, ALoadedRecordShowsTheVersionThatWroteIt)
{
    test::TempDir dir;
    const std::string path = dir.File("zaznam.mon");
    FillRecord(Log);
    ASSERT_TRUE(Log.SaveToFile(path));
    TMonitoringLog loaded;
    ASSERT_TRUE(loaded.LoadFromFile(path));
    Form->SetRecord(&loaded);
    EXPECT_EQ(Text(14, 1), QStringLiteral("1.14"));
    EXPECT_EQ(Text(2, 1), QStringLiteral("100"));
    // Detaches the local record before it goes out of scope, since the form outlives it.
    Form->SetRecord(nullptr);
}

TEST_F(AnalyseFormTest, RefreshesOnItsTimerWhileVisible)
{
    Form->SetRecord(&Log);
    // The timer runs only while the form is visible, every 100 ms.
    EXPECT_FALSE(Form->Timer1().isActive());
    Form->show();
    EXPECT_TRUE(Form->Timer1().isActive());
    EXPECT_EQ(Form->Timer1().interval(), 100);
    // Leaving debug mode reaches the rows without anyone asking.
    Debug = false;
    QDeadlineTimer deadline(5000);
    // Processes events for up to 5 s so that the timer can refresh the rows.
    while (Rows() != 15 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(Rows(), 15);
    Form->hide();
    EXPECT_FALSE(Form->Timer1().isActive());
}

TEST_F(AnalyseFormTest, TheHeaderDoesNotReorderTheRows)
{
    Form->SetRecord(&Log);
    Form->show();
    // The header cannot be clicked, so the rows keep their fixed order.
    EXPECT_FALSE(Form->ListView1().horizontalHeader()->sectionsClickable());
    EXPECT_EQ(Form->ListView1().columnWidth(0), 135);
    EXPECT_EQ(Form->ListView1().columnWidth(1), 120);
    EXPECT_EQ(Form->Sort().headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Údaj"));
    EXPECT_EQ(Form->Sort().headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Hodnota"));
}

TEST_F(AnalyseFormTest, LetsGoOfRecordsItNoLongerShows)
{
    TMonitoringLog other;
    Form->show();
    Form->SetRecord(&Log);
    Form->SetRecord(&other);
    Log.AppendChange(kStart, State(Frame(1)));
    // Log has been replaced by the empty record, so its new change does not show.
    EXPECT_EQ(Text(2, 1), QStringLiteral("0"));
    Form.reset();
    // A subscription left behind would call into the destroyed window.
    other.AppendChange(kStart, State(Frame(2)));
    Log.AppendChange(kStart, State(Frame(3)));
    QCoreApplication::processEvents();
}

}  // namespace
}  // namespace zentaro
