/*
 * Tests the progress window that runs queued jobs in order when Start is called. A job added with
 * the last argument true runs with a null thread pointer, while one added with false runs on
 * another thread as the main thread keeps handling events. The fixture shows a second window so
 * each test can check that visible, enabled windows are disabled during a run and enabled again
 * afterwards. Helpers count a widget's events, poll a condition on the main thread by timer, and
 * let a threaded job wait for a flag that the main thread sets.
 */
#include "ui/record/job_progress_view.h"

#include "core/record/monitoring_log.h"
#include "core/record/record_file_errors.h"

#include <QCoreApplication>
#include <QEvent>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>

namespace zentaro {
namespace {

// Generous: only reached when the code under test is broken.
constexpr auto Patience = std::chrono::seconds(30);

// Counts events of one type on a widget.
class EventCounter : public QObject {
public:
    // Installs itself as w's event filter on construction, so only events that arrive after the
    // counter is built are counted.
    EventCounter(QWidget& w, QEvent::Type type) : FType(type) { w.installEventFilter(this); }
    int Count = 0;

protected:
    // Returning false lets every event still reach the widget; the counter only watches.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == FType)
            ++Count;
        return false;
    }

private:
    QEvent::Type FType;
};

// Runs check on the main thread every few milliseconds while Start runs, until
// it returns true.
class MainThreadProbe {
public:
    // The timer is started here but can fire only while the main thread processes events, as Start
    // does during a threaded job; a check that never returns true keeps polling for the probe's
    // whole lifetime.
    explicit MainThreadProbe(std::function<bool()> check) : FCheck(std::move(check))
    {
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            if (FCheck())
                FTimer.stop();
        });
        FTimer.start();
    }

private:
    std::function<bool()> FCheck;
    QTimer FTimer;
};

// Blocks the calling job until flag is set or patience runs out; returns
// whether the flag came.
bool WaitForFlag(const std::atomic<bool>& flag)
{
    // Polls once a millisecond; returning false after Patience lets the test report a failure
    // instead of hanging the whole run.
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    while (!flag.load()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class JobProgressViewTest : public ::testing::Test {
protected:
    // The titled, shown window is the visible, enabled window that every run must disable and then
    // enable again.
    JobProgressViewTest()
    {
        other.setWindowTitle(QStringLiteral("Zentaro"));
        other.show();
    }

    QWidget other;
    TJobProgressView view;
    // Declared after view because members are built in declaration order, and the counter installs
    // its filter on view when it is built.
    EventCounter shows{view, QEvent::Show};
};

TEST_F(JobProgressViewTest, AnEmptyQueueDisablesAndReenablesTheOtherWindows)
{
    // With an empty queue, Start still disables and enables the other window (two EnabledChange
    // events) but never shows the progress window.
    EventCounter enabledChanges(other, QEvent::EnabledChange);
    view.Start();
    EXPECT_EQ(enabledChanges.Count, 2);
    EXPECT_TRUE(other.isEnabled());
    EXPECT_EQ(shows.Count, 0);
    EXPECT_FALSE(view.Running());
}

TEST_F(JobProgressViewTest, ADirectJobMovesTheBarAtOnceAndNeverBack)
{
    struct Step {
        double value;
        int position;
        bool timeShown;
    };
    // Each step gives a reported fraction, the expected position and whether a remaining-time text
    // shows; in this table the position is one more than the percentage once progress is above
    // zero (0.004 gives 1, 0.5 gives 51), and the last step drops back to 0.3 while the position
    // must stay at 51.
    const Step steps[] = {
        {0.0, 0, false}, {0.004, 1, false}, {0.03, 4, false}, {0.05, 6, true}, {0.5, 51, true}, {0.3, 51, true},
    };
    std::vector<std::pair<int, int>> positions;  // FPosition, bar value
    std::vector<QString> times;
    view.AddJob(
        "Uložení záznamu",
        [&](TJobThread* thread) {
            // A direct job receives a null thread pointer.
            EXPECT_EQ(thread, nullptr);
            for (const Step& s : steps) {
                view.SetProgress(s.value);
                // Reads both the view's position and the bar's value straight after SetProgress,
                // so the bar must be updated at once, without an event loop turn.
                positions.emplace_back(view.Position(), view.ProgressBar()->value());
                times.push_back(view.RemainingTimeText());
            }
        },
        true);
    view.Start();

    ASSERT_EQ(positions.size(), std::size(steps));
    const QRegularExpression timeOfDay(QStringLiteral("^\\d+:\\d\\d:\\d\\d$"));
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_EQ(positions[i].first, steps[i].position) << steps[i].value;
        EXPECT_EQ(positions[i].second, steps[i].position) << steps[i].value;
        // The remaining-time text is either empty or digits, a colon, two digits, a colon and two
        // digits.
        if (steps[i].timeShown)
            EXPECT_TRUE(timeOfDay.match(times[i]).hasMatch()) << steps[i].value << " " << times[i].toStdString();
        else
            EXPECT_EQ(times[i], QString()) << steps[i].value;
    }
}

TEST_F(JobProgressViewTest, RowsGoFromWaitingToRunningToDone)
{
    std::vector<std::vector<TJobRowState>> seen;
    // Each job snapshots every row's state while it runs, so the first snapshot shows job one
    // running and job two waiting, and the second shows job one done.
    const auto look = [&] {
        std::vector<TJobRowState> rows;
        for (int i = 0; i < view.JobCount(); ++i)
            rows.push_back(view.RowState(i));
        seen.push_back(rows);
    };
    view.AddJob("První", [&](TJobThread*) { look(); }, true);
    view.AddJob("Druhá", [&](TJobThread*) { look(); }, true);
    using S = TJobRowState;
    EXPECT_EQ(view.RowState(0), S::jrWaiting);
    view.Start();

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::vector<S>{S::jrRunning, S::jrWaiting}));
    EXPECT_EQ(seen[1], (std::vector<S>{S::jrDone, S::jrRunning}));
    // Finished jobs are removed from the queue once Start returns.
    EXPECT_EQ(view.JobCount(), 0);
}

TEST_F(JobProgressViewTest, OnlyVisibleEnabledWindowsAreDisabledAndGetEnabledAgain)
{
    // A hidden window must not be disabled, and a window that was already disabled must not be
    // enabled afterwards.
    QWidget hidden;
    QWidget alreadyDisabled;
    alreadyDisabled.setEnabled(false);
    alreadyDisabled.show();
    bool otherDuring = true, hiddenDuring = false;
    view.AddJob(
        "Uložení záznamu",
        [&](TJobThread*) {
            otherDuring = other.isEnabled();
            hiddenDuring = hidden.isEnabled();
        },
        true);
    view.Start();
    EXPECT_FALSE(otherDuring);
    EXPECT_TRUE(hiddenDuring);
    EXPECT_TRUE(other.isEnabled());
    EXPECT_TRUE(hidden.isEnabled());
    EXPECT_FALSE(alreadyDisabled.isEnabled());
}

TEST_F(JobProgressViewTest, AThreadedJobRunsAwayFromTheLiveMainThread)
{
    const std::thread::id main = std::this_thread::get_id();
    std::thread::id ranOn = main;
    TJobThread* argument = nullptr;
    std::atomic<bool> mainLooked{false};
    std::atomic<bool> reported{false};
    bool otherDuring = true;
    int barDuring = -1;
    bool sawWindow = false;
    bool gotFlag = false;

    // The job waits until the main thread, still handling events, has seen
    // the other window disabled and the job's report on the bar.
    MainThreadProbe probe([&] {
        // Waits until the job has reported 0.5 and the bar shows 51, so the snapshot below is
        // taken mid-run rather than before the job started.
        if (!reported.load() || !view.isVisible() || view.ProgressBar()->value() != 51)
            return false;
        otherDuring = other.isEnabled();
        barDuring = view.ProgressBar()->value();
        sawWindow = view.isVisible() && view.ProgressBar()->isVisible();
        // Setting mainLooked releases the job; since the job blocks until then, the run can only
        // finish if the main thread kept handling timer events while the job ran.
        mainLooked = true;
        return true;
    });
    view.AddJob(
        "Načtení záznamu",
        [&](TJobThread* thread) {
            ranOn = std::this_thread::get_id();
            argument = thread;
            view.SetProgress(0.5);
            reported = true;
            // If the flag never comes, gotFlag stays false and the test fails after Patience
            // instead of hanging.
            gotFlag = WaitForFlag(mainLooked);
        },
        false);
    view.Start();

    EXPECT_TRUE(gotFlag);
    EXPECT_NE(ranOn, main);
    EXPECT_NE(argument, nullptr);
    EXPECT_FALSE(otherDuring);
    EXPECT_EQ(barDuring, 51);
    EXPECT_TRUE(sawWindow);
    EXPECT_TRUE(other.isEnabled());
    EXPECT_FALSE(view.isVisible());
}

TEST_F(JobProgressViewTest, ClosingOnceCancelsAndKeepsTheWindow)
{
    bool terminateAfterClose = false;
    bool visibleAfterClose = false;
    QString captionAfterClose;
    MainThreadProbe probe([&] {
        if (!view.isVisible())
            return false;
        // The first close during a run sets the cancel flag, adds a suffix to the caption and
        // keeps the window open.
        view.close();
        terminateAfterClose = view.GetTerminate();
        visibleAfterClose = view.isVisible();
        captionAfterClose = view.windowTitle();
        return true;
    });
    bool cancelled = false;
    bool secondJobRan = false;
    view.AddJob(
        "Uložení záznamu",
        [&](TJobThread*) {
            const auto deadline = std::chrono::steady_clock::now() + Patience;
            // The job polls the cancel flag through TermSleep; the deadline keeps a cancel that
            // never arrives from hanging the test.
            while (!view.GetTerminate() && std::chrono::steady_clock::now() < deadline)
                view.TermSleep(50);
            cancelled = view.GetTerminate();
        },
        false);
    view.AddJob("Druhá", [&](TJobThread*) { secondJobRan = true; }, true);
    EXPECT_EQ(view.windowTitle(), QStringLiteral("Prosím čekejte..."));
    view.Start();

    EXPECT_TRUE(cancelled);
    // A cancelled run skips the jobs still waiting in the queue.
    EXPECT_FALSE(secondJobRan);
    EXPECT_TRUE(terminateAfterClose);
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_EQ(captionAfterClose, QStringLiteral("Prosím čekejte...přerušení"));
    EXPECT_FALSE(view.isVisible());
    EXPECT_TRUE(other.isEnabled());
}

TEST_F(JobProgressViewTest, ASecondCloseWhileTheJobRunsHidesTheWindow)
{
    std::atomic<bool> closedTwice{false};
    bool hiddenAfterSecond = false;
    bool terminateAfterSecond = false;
    int closes = 0;
    MainThreadProbe probe([&] {
        if (!view.isVisible())
            return false;
        view.close();
        // The first close only cancels, so the probe returns false and fires again, closing a
        // second time.
        if (++closes < 2)
            return false;
        hiddenAfterSecond = !view.isVisible();
        terminateAfterSecond = view.GetTerminate();
        closedTwice = true;
        return true;
    });
    bool gotFlag = false;
    // Ignores the cancel so that the window can be closed twice.
    view.AddJob("Uložení záznamu", [&](TJobThread*) { gotFlag = WaitForFlag(closedTwice); }, false);
    view.Start();

    EXPECT_TRUE(gotFlag);
    EXPECT_EQ(closes, 2);
    EXPECT_TRUE(hiddenAfterSecond);
    EXPECT_TRUE(terminateAfterSecond);
    // The next run begins with a fresh caption and a cleared cancel.
    bool terminateAtStart = true;
    QString captionAtStart;
    view.AddJob(
        "Kontrola",
        [&](TJobThread*) {
            terminateAtStart = view.GetTerminate();
            captionAtStart = view.windowTitle();
        },
        true);
    view.Start();
    EXPECT_FALSE(terminateAtStart);
    EXPECT_EQ(captionAtStart, QStringLiteral("Prosím čekejte..."));
}

TEST_F(JobProgressViewTest, CloseIsGrantedWhenNothingRuns)
{
    view.show();
    // With nothing running, close is granted and leaves the cancel flag unset.
    EXPECT_TRUE(view.close());
    EXPECT_FALSE(view.isVisible());
    EXPECT_FALSE(view.GetTerminate());
}

// Record files that the loader rejects, each with the message the user reads.
struct BrokenFile {
    std::vector<char> bytes;
    const char* message;
};

// Combines the window fixture with one broken record file per instance.
class FailingLoadTest : public JobProgressViewTest, public ::testing::WithParamInterface<BrokenFile> {};

TEST_P(FailingLoadTest, AFailingThreadedLoadReportsTheTitleAndTheLoadersMessage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath(QStringLiteral("zaznam.mon")).toStdString();
    {
        std::ofstream out(path, std::ios::binary);
        // The inner scope closes the stream so the bytes are written out before the loader opens
        // the file.
        out.write(GetParam().bytes.data(), static_cast<std::streamsize>(GetParam().bytes.size()));
    }
    TMonitoringLog log;
    bool nextJobRan = false;
    view.AddJob("Načtení záznamu", [&](TJobThread*) { log.LoadFromFile(path, &view); }, false);
    view.AddJob("Další", [&](TJobThread*) { nextJobRan = true; }, true);

    std::string text;
    bool keptLoaderClass = false;
    // A threaded job's failure must come out of Start as a plain std::runtime_error whose text
    // names the job; the loader's own exception classes are caught first, since a catch for a base
    // class listed earlier would also take them.
    try {
        view.Start();
    } catch (const EFileIntegrityError&) {
        keptLoaderClass = true;
    } catch (const EWrongFileVersion&) {
        keptLoaderClass = true;
    } catch (const std::runtime_error& e) {
        text = e.what();
    }
    EXPECT_FALSE(keptLoaderClass);
    EXPECT_EQ(text, std::string("V úloze \"Načtení záznamu\" došlo k výjimce: ") + GetParam().message);
    EXPECT_FALSE(nextJobRan);
    EXPECT_TRUE(other.isEnabled());
    EXPECT_FALSE(view.isVisible());
    EXPECT_FALSE(view.Running());
    EXPECT_EQ(view.JobCount(), 0);
}

// Each parameter pairs the bytes of a short file with the message the loader is expected to give
// for it.
INSTANTIATE_TEST_SUITE_P(JobProgressView, FailingLoadTest,
                         ::testing::Values(BrokenFile{{4}, "Chyba integrity souboru."},
                                           BrokenFile{{'M', 'O', 'N'}, "Nepodporovaná verze souboru."}));

TEST_F(JobProgressViewTest, ADirectJobsFailurePassesThroughUnchanged)
{
    bool nextJobRan = false;
    // A direct job's exception is expected to leave Start with its own type and message, unlike a
    // threaded job's.
    view.AddJob("Uložení záznamu", [](TJobThread*) { throw EWrongFileVersion(); }, true);
    view.AddJob("Další", [&](TJobThread*) { nextJobRan = true; }, true);
    EXPECT_THROW(
        {
            try {
                view.Start();
            } catch (const EWrongFileVersion& e) {
                EXPECT_STREQ(e.what(), "Nepodporovaná verze souboru.");
                // Rethrows after checking the message so EXPECT_THROW can still check the type.
                throw;
            }
        },
        EWrongFileVersion);
    EXPECT_FALSE(nextJobRan);
    EXPECT_TRUE(other.isEnabled());
    EXPECT_EQ(view.JobCount(), 0);
    EXPECT_FALSE(view.Running());

    // The runner is usable again.
    bool ran = false;
    // A threaded job after the failure shows that the failed run left the runner able to start
    // again.
    view.AddJob("Znovu", [&](TJobThread*) { ran = true; }, false);
    view.Start();
    EXPECT_TRUE(ran);
}

TEST_F(JobProgressViewTest, AThreadedSaveReportsIntoTheWindow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath(QStringLiteral("ulozeny.mon")).toStdString();
    TMonitoringLog log;
    bool saved = false;
    view.AddJob("Uložení záznamu", [&](TJobThread*) { saved = log.SaveToFile(path, &view); }, false);
    view.Start();
    EXPECT_TRUE(saved);
    // In this test a completed save leaves the position at 101.
    EXPECT_EQ(view.Position(), 101);

    TMonitoringLog loaded;
    bool read = false;
    view.AddJob("Načtení záznamu", [&](TJobThread*) { read = loaded.LoadFromFile(path, &view); }, false);
    view.Start();
    EXPECT_TRUE(read);
}

TEST_F(JobProgressViewTest, NoJobsCanBeAddedOrStartedWhileRunning)
{
    bool addRefused = false, startRefused = false;
    view.AddJob(
        "Uložení záznamu",
        [&](TJobThread*) {
            try {
                // Calling AddJob or Start from inside a running job throws std::logic_error, and
                // the outer run still finishes normally.
                view.AddJob("x", {}, true);
            } catch (const std::logic_error&) {
                addRefused = true;
            }
            try {
                view.Start();
            } catch (const std::logic_error&) {
                startRefused = true;
            }
        },
        true);
    view.Start();
    EXPECT_TRUE(addRefused);
    EXPECT_TRUE(startRefused);
}

}  // namespace
}  // namespace zentaro
