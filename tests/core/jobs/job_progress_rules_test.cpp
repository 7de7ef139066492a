/*
 * Checks the rules behind a job's progress display and the TJobThread wrapper. It covers how a
 * reported fraction moves a progress position that never goes back, and when a remaining-time
 * estimate is offered, how it is rounded and how it is printed. It covers how TermSleep splits a
 * wait into steps and stops on cancel. It also covers how TJobThread runs a routine on another
 * thread, keeps its failure as text and waits for it on destruction. FakeSleeper records the
 * requested sleeps instead of sleeping, so the step sequence can be compared exactly.
 */
#include "core/jobs/job_progress_rules.h"
#include "core/jobs/job_thread.h"
#include "core/record/record_file_errors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

namespace zentaro {
namespace {

TEST(JobProgressRules, PositionsFollowTheReportsAndNeverGoBack)
{
    struct Step {
        double value;
        int position;
    };
    // Each report is fed the position returned for the previous one, so the table checks the
    // no-going-back rule across calls. Below the end the position is the whole percent plus one:
    // 0.004 gives 0 + 1 = 1, 0.505 gives 50 + 1 = 51 and 0.999 gives 99 + 1 = 100.
    const Step steps[] = {
        {0.0, 0},     // nothing done yet: the bar stays empty
        {0.004, 1},   // any progress shows one step
        {0.5, 51},    //
        {0.3, 51},    // a lower report does not move the bar back
        {0.505, 51},  // still inside the step already shown
        {0.999, 100}, //
        {1.0, 100},   // the bar is already full
    };
    int position = 0;
    for (const Step& s : steps) {
        position = NextProgressPosition(position, s.value);
        EXPECT_EQ(position, s.position) << "after " << s.value;
    }
}

TEST(JobProgressRules, OddReportsKeepThePositionInRange)
{
    // A jump to the end lands one past the bar's range.
    EXPECT_EQ(NextProgressPosition(51, 1.0), 101);
    EXPECT_EQ(NextProgressPosition(0, 7.5), 101);
    EXPECT_EQ(NextProgressPosition(30, -0.2), 30);
    EXPECT_EQ(NextProgressPosition(30, std::numeric_limits<double>::quiet_NaN()), 30);
}

TEST(JobProgressRules, RemainingTimeIsShownOnlyPastFour)
{
    // The first argument is the position. At 4 or below there is no estimate, and a zero fraction
    // gives none either, since nothing can be scaled from it.
    EXPECT_EQ(RemainingSeconds(0, 0.0, 10.0), std::nullopt);
    EXPECT_EQ(RemainingSeconds(4, 0.039, 10.0), std::nullopt);
    EXPECT_EQ(RemainingSeconds(5, 0.0, 10.0), std::nullopt);
    // A quarter done in 10 s leaves 30 s.
    const auto remaining = RemainingSeconds(26, 0.25, 10.0);
    ASSERT_TRUE(remaining.has_value());
    EXPECT_DOUBLE_EQ(*remaining, 30.0);
    // Still running: never 0:00:00, and a fraction of a second counts whole.
    EXPECT_DOUBLE_EQ(RemainingSeconds(101, 1.0, 42.0).value(), 1.0);
    EXPECT_DOUBLE_EQ(RemainingSeconds(99, 0.99, 40.0).value(), 1.0);
    EXPECT_DOUBLE_EQ(RemainingSeconds(51, 0.5, 29.2).value(), 30.0);
}

TEST(JobProgressRules, RemainingTimeReadsAsATimeOfDay)
{
    struct Case {
        double seconds;
        const char* text;
    };
    // Fractions of a second are dropped (59.9 gives 59), hours are taken modulo 24, and negative
    // or infinite input prints as zero.
    const Case cases[] = {
        {0.0, "0:00:00"},
        {59.9, "0:00:59"},
        {3725.0, "1:02:05"},
        {23 * 3600 + 59 * 60 + 59.0, "23:59:59"},
        {25 * 3600.0 + 1.0, "1:00:01"},  // a day or more wraps round
        {-5.0, "0:00:00"},
        {std::numeric_limits<double>::infinity(), "0:00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatRemainingTime(c.seconds), c.text) << c.seconds;
}

// Records the sleeps instead of sleeping and cancels after a given one.
struct FakeSleeper {
    FakeSleeper(TJobProgress& j, std::size_t after = 0) : job(j), stopAfter(after) {}
    TJobProgress& job;
    std::size_t stopAfter;  // 0: never
    std::vector<int> sleeps;
    void operator()(int ms)
    {
        sleeps.push_back(ms);
        // Stop is called right after the chosen sleep is recorded, so TermSleep sees the cancel
        // before its next step.
        if (sleeps.size() == stopAfter)
            job.Stop();
    }
};

TEST(JobProgressRules, TermSleepSleepsTheRestFirstThenWholeSteps)
{
    TJobProgress job;
    FakeSleeper sleeper{job};
    // std::ref makes the calls land in this sleeper, so its record stays visible to the test.
    TermSleep(job, 350, std::ref(sleeper));
    EXPECT_EQ(sleeper.sleeps, (std::vector<int>{50, 100, 100, 100}));

    sleeper.sleeps.clear();
    TermSleep(job, 200, std::ref(sleeper));
    EXPECT_EQ(sleeper.sleeps, (std::vector<int>{100, 100}));

    sleeper.sleeps.clear();
    TermSleep(job, 0, std::ref(sleeper));
    TermSleep(job, -100, std::ref(sleeper));
    EXPECT_TRUE(sleeper.sleeps.empty());
}

TEST(JobProgressRules, TermSleepEndsEarlyOnCancel)
{
    TJobProgress job;
    FakeSleeper sleeper{job, 2};
    TermSleep(job, 550, std::ref(sleeper));
    EXPECT_EQ(sleeper.sleeps, (std::vector<int>{50, 100}));

    // Already cancelled: only the short remainder is slept.
    sleeper.sleeps.clear();
    // The job is still stopped from the call above. The remainder is slept before the cancel is
    // checked, so 50 ms is slept even here.
    sleeper.stopAfter = 0;
    TermSleep(job, 1050, std::ref(sleeper));
    EXPECT_EQ(sleeper.sleeps, (std::vector<int>{50}));
}

TEST(JobThread, RunsTheRoutineOnItsOwnThread)
{
    std::thread::id ranOn;
    TJobThread* argument = nullptr;
    // The comma operator lets the routine record both its thread and the TJobThread pointer it was
    // handed.
    TJobThread thread([&](TJobThread* t) { ranOn = std::this_thread::get_id(), argument = t; }, "Uložení záznamu", 3);
    thread.Start();
    EXPECT_TRUE(thread.WaitFor(std::chrono::seconds(30)));
    thread.Join();
    EXPECT_TRUE(thread.Finished());
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_EQ(argument, &thread);
    EXPECT_EQ(thread.ExceptionText(), "");
    EXPECT_EQ(thread.Title(), "Uložení záznamu");
    EXPECT_EQ(thread.Index(), 3);
}

// The text joins the fixed prefix, the job's title and the exception's message. A thrown value
// that is not a std::exception, such as an int, gets a generic message.
TEST(JobThread, KeepsTheFailureAsTextWithTheTitle)
{
    struct Case {
        TMethod method;
        const char* text;
    };
    const Case cases[] = {
        {[](TJobThread*) { throw EFileIntegrityError(); },
         "V úloze \"Načtení záznamu\" došlo k výjimce: Chyba integrity souboru."},
        {[](TJobThread*) { throw EWrongFileVersion(); },
         "V úloze \"Načtení záznamu\" došlo k výjimce: Nepodporovaná verze souboru."},
        {[](TJobThread*) { throw 42; }, "V úloze \"Načtení záznamu\" došlo k výjimce: Neznámá výjimka."},
    };
    for (const Case& c : cases) {
        TJobThread thread(c.method, "Načtení záznamu", 0);
        thread.Start();
        thread.Join();
        EXPECT_EQ(thread.ExceptionText(), c.text);
    }
}

// The routine is never joined here; finished can only be true after the scope if the destructor
// waited for it.
TEST(JobThread, DestroyingWaitsForTheRoutine)
{
    std::atomic<bool> finished{false};
    {
        TJobThread thread(
            [&](TJobThread*) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                finished = true;
            },
            "x", 0);
        thread.Start();
    }
    EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace zentaro
