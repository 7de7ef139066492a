/*
 * Tests the find window inside a fully built main window. SetUp saves a one-hour record to a
 * temporary file and writes settings into an in-memory store, so that the window neither records
 * nor reopens files and reaches no real port. Start builds the window over that store and waits
 * until it is active. The tests check which action owns each search key, and that F3 from the
 * chart opens the search window and then steps between the matches, with the chart's current time
 * and shading following. They also check that searched conditions come back after Close and a
 * second Start over the same store.
 */
#include "../ui_test_support.h"
#include "../app/main_window_rig.h"
#include "ui/app/main_window.h"

#include "core/record/monitoring_log.h"
#include "core/settings/access_code.h"
#include "core/settings/memory_key_value_store.h"
#include "core/settings/registry_ex.h"
#include "ui/chart/signal_history_form.h"
#include "ui/docking/dock_form.h"
#include "ui/find/find_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zentaro {
namespace {

using test::Q;
using test::S;

// Settings key under which SetUp writes the window's options; the port options go to a subkey of
// it.
const std::string K = "\\Software\\Korvel\\Zentaro";
const TAccessCodes Codes{"Sup-find-test", "Dbg-find-test"};
constexpr TDateTime kStart = 45000.25;
// Must match only the runs where SaveRecord clears SchaftSeals while Fast is set, which the tests
// expect to start at 1000 and 2000.
const char* const kDoorOpenFast = "\"Dveřní doteky\" = 0 and Rychle = 1";

// A record of an hour, a sample a second, with the door contact open during
// a fast ride at 1000 .. 1004 and 2000 .. 2001, and during a slow one at 1500.
void SaveRecord(const std::string& path)
{
    TMonitoringLog log(kStart);
    for (int i = 0; i < 3600; ++i) {
        TCardState s;
        s.SafetyCircuit.Main = s.SafetyCircuit.SchaftSeals = s.SafetyCircuit.DoorSeals = true;
        // Fast runs cover samples 1000..1004 and 2000..2001. The slow run 1500..1509 clears the
        // seal without Fast, so the condition has to leave it out.
        const bool fastOpen = (i >= 1000 && i < 1005) || (i >= 2000 && i < 2002);
        const bool slowOpen = i >= 1500 && i < 1510;
        if (fastOpen || slowOpen) {
            s.SafetyCircuit.SchaftSeals = false;
            s.ReleOutputs.Fast = fastOpen;
        }
        const TDateTime time = kStart + i / SecsPerDay;
        // A state equal to the previous one is appended as unchanged, so the file holds a state
        // only where it changes.
        if (i > 0 && s == *log.TimeSamples()[i - 1].CardState())
            log.AppendUnchanged(time);
        else
            log.AppendChange(time, s);
    }
    ASSERT_TRUE(log.SaveToFile(path));
}

class FindInMainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The data directory, the port path and the record all lie inside Temp.
        ASSERT_TRUE(Temp.isValid());
        TRegistryEx reg(Store);
        reg.OpenKey(K, true);
        // Recording and reopening at start stay off, so a window shows only the record that Start
        // is given.
        reg.WriteBool("AutostartRecording", false);
        reg.WriteBool("ReopenLastOpenedFile", false);
        reg.WriteString("DataDirectory", S(Temp.filePath(QStringLiteral("data"))));
        reg.OpenKey(K + "\\CommPort", true);
        // Nothing creates this path, so the port setting points at no existing device.
        reg.WriteString("PortName", S(Temp.filePath(QStringLiteral("no-such-port"))));
        File = S(Temp.filePath(QStringLiteral("ride.mon")));
        SaveRecord(File);
    }

    TMainWindow& Start(const QString& file)
    {
        // The rig is built anew for each Start, but Store is a fixture member and outlives it,
        // which is what lets settings carry over to a second start.
        Rig = std::make_unique<test::TMainWindowRig<>>(Store, Codes);
        TMainWindow& window = *Rig->Window;
        window.SetAnswerYes(true);
        window.Initialize(file);
        window.show();
        window.activateWindow();
        // EXPECT rather than ASSERT, because this helper returns a reference.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        return window;
    }

    void Close()
    {
        // The window must accept the close, and it is destroyed only after that, through
        // Rig.reset().
        QCloseEvent event;
        QApplication::sendEvent(Rig->Window.get(), &event);
        EXPECT_TRUE(event.isAccepted());
        Rig.reset();
    }

    // Puts the focus where a user's click would.
    static void FocusOn(QWidget& widget)
    {
        // Focus only reaches a widget of the active window, so activation is awaited before
        // setFocus.
        widget.window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(widget.window()));
        widget.setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(test::WaitFor([&widget] { return widget.hasFocus(); }));
    }

    // A key as a user presses it where the focus is.
    static void Press(QWidget& where, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&where, key, modifiers);
    }

    QTemporaryDir Temp;
    TMemoryKeyValueStore Store;
    std::string File;
    std::unique_ptr<test::TMainWindowRig<>> Rig;
};

TEST_F(FindInMainWindowTest, TheSearchKeysBelongToTheSearchAlone)
{
    TMainWindow& window = Start({});
    struct TKey {
        QKeySequence Sequence;
        const char* Action;
    };
    // F6 is checked too, to show it stays with the settings action and is not taken by the search.
    for (const TKey& key : {TKey{QKeySequence(Qt::Key_F3), "AFindNext"},
                            TKey{QKeySequence(Qt::SHIFT | Qt::Key_F3), "AFindPrevious"},
                            TKey{QKeySequence(Qt::CTRL | Qt::Key_F), "AViewFind"},
                            TKey{QKeySequence(Qt::Key_F6), "AGeneralSettings"}}) {
        SCOPED_TRACE(S(key.Sequence.toString()));
        QStringList bound;
        // Every action in the window is scanned, so a second owner of a sequence would appear in
        // bound and fail the comparison.
        for (const QAction* action : window.findChildren<QAction*>())
            if (action->shortcuts().contains(key.Sequence))
                bound << action->objectName();
        EXPECT_EQ(bound, QStringList({QString::fromLatin1(key.Action)}));
    }
}

TEST_F(FindInMainWindowTest, F3FromTheChartOpensTheSearchThenStepsThroughTheMatchesAndTheChartShowsThem)
{
    TMainWindow& window = Start(Q(File));
    ASSERT_NE(window.CurrentLog(), nullptr);
    ASSERT_EQ(window.CurrentLog()->TimeSamples().Count(), 3600);
    TSignalHistoryForm& chart = window.Chart();
    TFindForm& find = window.Find();
    QLineEdit& field = *find.ConditionBox().lineEdit();
    chart.ScrollBarHorizUpdate();

    // Before any search F3 opens the search window with the cursor in the field.
    FocusOn(chart.ImageControl());
    ASSERT_FALSE(window.ToolWindows().Find->isVisible());
    // No search exists yet, so F3 opens the search window instead of stepping.
    Press(chart.ImageControl(), Qt::Key_F3);
    EXPECT_TRUE(window.ToolWindows().Find->isVisible());
    ASSERT_TRUE(test::WaitFor([&field] { return field.hasFocus(); }));

    // The search runs as the program's job.
    field.setText(QString::fromUtf8(kDoorOpenFast));
    Press(find.ConditionBox(), Qt::Key_Return);
    // Only two matches, because the slow run at 1500 has Fast off. The status text is printed on
    // failure.
    ASSERT_EQ(find.Matches().Count(), 2u) << S(find.StatusLabel().text());
    // The job's window is gone and the cursor is back in the field (the
    // box holds the focus for it), whichever window the platform activates.
    EXPECT_EQ(window.focusWidget(), &find.ConditionBox());
    EXPECT_EQ(find.Matches()[0].First, 1000u);
    EXPECT_EQ(find.Matches()[1].First, 2000u);

    // F3 and Shift+F3 from the chart, with the current time where the view is.
    chart.ScrollBarHoriz().setValue(0);
    FocusOn(chart.ImageControl());
    Press(chart.ImageControl(), Qt::Key_F3);
    EXPECT_EQ(chart.CurrentTimeIndex, 1000);
    // The shaded span's end, 1004, is the run's last sample, counted inclusively.
    EXPECT_EQ(chart.ShadedSpan(), (TSampleSpan{1000, 1004}));
    Press(chart.ImageControl(), Qt::Key_F3);
    EXPECT_EQ(chart.CurrentTimeIndex, 2000);
    EXPECT_EQ(chart.ShadedSpan(), (TSampleSpan{2000, 2001}));
    Press(chart.ImageControl(), Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(chart.CurrentTimeIndex, 1000);
    // And from the search window's own list.
    FocusOn(find.ListView());
    // From the list, F3 goes on from the chart's current time 1000 to 2000, and both matches stay
    // marked.
    Press(find.ListView(), Qt::Key_F3);
    EXPECT_EQ(chart.CurrentTimeIndex, 2000);
    EXPECT_EQ(chart.MarkedSpans().size(), 2u);
}

TEST_F(FindInMainWindowTest, TheLastConditionsComeBackAtTheNextStart)
{
    {
        TMainWindow& window = Start(Q(File));
        TFindForm& find = window.Find();
        // The conditions are searched oldest first, so after the restart the latest,
        // kDoorOpenFast, is expected at the top.
        for (const char* condition : {"Rychle = 1", kDoorOpenFast}) {
            find.ConditionBox().setEditText(QString::fromUtf8(condition));
            ASSERT_TRUE(find.Search());
        }
        Close();
    }
    // No record is opened here, so the box's items can come only from Store.
    TMainWindow& window = Start({});
    const QComboBox& box = window.Find().ConditionBox();
    ASSERT_EQ(box.count(), 2);
    EXPECT_EQ(box.itemText(0), QString::fromUtf8(kDoorOpenFast));
    EXPECT_EQ(box.itemText(1), QStringLiteral("Rychle = 1"));
}

}  // namespace
}  // namespace zentaro
