/*
 * Cross-checks the match search against a plain per-sample scan on randomly generated recordings.
 * RandomSteps builds the steps, Append writes each one into a TMonitoringLog and attaches its
 * events to the sample just added, and BruteForce evaluates each case's hand-written predicate and
 * duration filter over the same steps. FindMatches is compared with and without a thread split,
 * and TFinder is fed the log while it grows. Separate tests cover unsettled samples, Reset and
 * stopping through TJobProgress.
 */
#include "core/find/find_matches.h"

#include "core/record/monitoring_log.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace zentaro {
namespace {

// One sample of a made-up recording and the events the engine adds at it.
struct TStep {
    TDateTime Time = 0.0;
    bool Shared = false;  // repeats the previous sample's state object
    // The full state after this step, stored even for shared steps so that BruteForce can read
    // every sample's values.
    TCardState State;
    // Gap kinds are added before the time step is chosen and card events after the state is set;
    // one step may carry both and may repeat a kind.
    std::vector<TLiftDeviceError> Events;
};

// Breaks and time cuts mark data missing before a sample; BruteForce neither carries a run across
// them nor sees an edge there.
bool IsGap(TLiftDeviceError kind) { return kind == msDataFrameReceiveBreak || kind == msTimeCut; }

// A lift going up and down with doors, breaks, time cuts and card events,
// times in whole milliseconds.
std::vector<TStep> RandomSteps(unsigned seed, int count)
{
    // A fixed seed makes each recording reproducible, so a seed named in a failure trace can be
    // run again.
    std::mt19937 random(seed);
    auto chance = [&random](double p) { return std::uniform_real_distribution<double>(0, 1)(random) < p; };
    auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    std::vector<TStep> steps;
    std::int64_t ms = 3'888'000'000'000;  // 45000 days
    TCardState state;
    for (int i = 0; i < count; ++i) {
        TStep step;
        // The first sample never gets a gap, since nothing comes before it.
        if (i > 0 && chance(0.04))
            step.Events.push_back(chance(0.5) ? msDataFrameReceiveBreak : msTimeCut);
        // Ordinary steps advance 100 to 1500 ms; a step with a gap event jumps 5 to 64 s, so the
        // missing data also shows as a long pause.
        ms += step.Events.empty() ? 100 * (1 + pick(15)) : 1000 * (5 + pick(60));
        step.Time = MillisecondsToDateTime(ms);
        // About half the steps after the first append no new state and reuse the previous one
        // through AppendUnchanged.
        step.Shared = i > 0 && chance(0.5);
        // A non-shared step sets or flips one or two of the five signals, except in about 15 % of
        // cases, where the same values are appended as a change; state carries over from step to
        // step.
        if (!step.Shared && !chance(0.15)) {  // else a change with the same values
            for (int k = 1 + pick(2); k > 0; --k) {
                switch (pick(5)) {
                case 0: state.Position.Floor = static_cast<TFloor>(pick(4)); break;
                case 1: state.Position.NextFloor = static_cast<TFloor>(pick(4)); break;
                case 2: state.ReleOutputs.Fast = !state.ReleOutputs.Fast; break;
                case 3: state.ReleOutputs.Upward = !state.ReleOutputs.Upward; break;
                case 4: state.SafetyCircuit.SchaftSeals = !state.SafetyCircuit.SchaftSeals; break;
                }
            }
        }
        step.State = state;
        // About 5 % of steps get a card event picked from four kinds, and a fifth of those also
        // get a door-open event, which may duplicate the first.
        if (chance(0.05)) {
            const TLiftDeviceError kinds[] = {msSpontaneousDoorOpen, msSafetyCircuitError, msNone,
                                              static_cast<TLiftDeviceError>(200)};
            step.Events.push_back(kinds[pick(4)]);
            if (chance(0.2))
                step.Events.push_back(msSpontaneousDoorOpen);
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

// Events go onto the newest sample, found by its index Count() - 1, with the step's own time.
void Append(TMonitoringLog& log, const TStep& step)
{
    if (step.Shared)
        log.AppendUnchanged(step.Time);
    else
        log.AppendChange(step.Time, step.State);
    for (const TLiftDeviceError kind : step.Events)
        log.AddEvent(kind, log.TimeSamples().Count() - 1, step.Time);
}

using TPredicate = std::function<bool(const TCardState& now, const TCardState* before,
                                      const std::vector<TLiftDeviceError>& events)>;

struct TCase {
    const char* Text;
    TPredicate Holds;
    // Filters on the run's End minus Start in milliseconds; the default keeps every run.
    std::function<bool(std::int64_t)> LongEnough = [](std::int64_t) { return true; };
};

bool Has(const std::vector<TLiftDeviceError>& events, TLiftDeviceError kind)
{
    return std::find(events.begin(), events.end(), kind) != events.end();
}

// Each predicate restates its condition by hand. Before is null at the first sample and after a
// gap, so rise, fall and change are false there while not rise(Nahoru) is true. Any event kind
// other than the two gap kinds counts as a card event, and in the mixed case and binds tighter
// than or.
const TCase Cases[] = {
    {"Rychle = 1 and \"Dveřní doteky\" = 0",
     [](const TCardState& s, const TCardState*, auto&) { return s.ReleOutputs.Fast && !s.SafetyCircuit.SchaftSeals; }},
    {"Rychle = 1 and \"Dveřní doteky\" = 0 for >= 2 s",
     [](const TCardState& s, const TCardState*, auto&) { return s.ReleOutputs.Fast && !s.SafetyCircuit.SchaftSeals; },
     [](std::int64_t ms) { return ms >= 2000; }},
    {"Stanice != \"Cílová stanice\" for < 1.5 s",
     [](const TCardState& s, const TCardState*, auto&) { return s.Position.Floor != s.Position.NextFloor; },
     [](std::int64_t ms) { return ms < 1500; }},
    {"not Rychle for > 3 s", [](const TCardState& s, const TCardState*, auto&) { return !s.ReleOutputs.Fast; },
     [](std::int64_t ms) { return ms > 3000; }},
    {"Nahoru for <= 500 ms", [](const TCardState& s, const TCardState*, auto&) { return s.ReleOutputs.Upward; },
     [](std::int64_t ms) { return ms <= 500; }},
    {"rise(Nahoru)",
     [](const TCardState& s, const TCardState* b, auto&) { return b && s.ReleOutputs.Upward && !b->ReleOutputs.Upward; }},
    {"not rise(Nahoru)",
     [](const TCardState& s, const TCardState* b, auto&) { return !(b && s.ReleOutputs.Upward && !b->ReleOutputs.Upward); }},
    {"fall(Stanice) or change(Rychle)",
     [](const TCardState& s, const TCardState* b, auto&) {
         return b && (s.Position.Floor < b->Position.Floor || s.ReleOutputs.Fast != b->ReleOutputs.Fast);
     }},
    {"change(\"Cílová stanice\") for >= 0 s",
     [](const TCardState& s, const TCardState* b, auto&) { return b && s.Position.NextFloor != b->Position.NextFloor; }},
    {"not (Stanice >= 2) and Nahoru",
     [](const TCardState& s, const TCardState*, auto&) { return s.Position.Floor < 2 && s.ReleOutputs.Upward; }},
    {"event(card)",
     [](const TCardState&, const TCardState*, const std::vector<TLiftDeviceError>& e) {
         return std::any_of(e.begin(), e.end(), [](TLiftDeviceError k) { return !IsGap(k); });
     }},
    {"event(break) or event(cut)",
     [](const TCardState&, const TCardState*, const std::vector<TLiftDeviceError>& e) {
         return Has(e, msDataFrameReceiveBreak) || Has(e, msTimeCut);
     }},
    {"event(\"Neznámá chyba\") or event(\"Samovolné otevření dveří\") and Nahoru",
     [](const TCardState& s, const TCardState*, const std::vector<TLiftDeviceError>& e) {
         // This predicate counts both msNone and the kind cast from 200 under "Neznámá chyba".
         return Has(e, msNone) || Has(e, static_cast<TLiftDeviceError>(200))
                || (Has(e, msSpontaneousDoorOpen) && s.ReleOutputs.Upward);
     }},
    {"not event for >= 10 s",
     [](const TCardState&, const TCardState*, const std::vector<TLiftDeviceError>& e) { return e.empty(); },
     [](std::int64_t ms) { return ms >= 10000; }},
};

// Per sample, the obvious way: runs of samples where the case holds, never
// across missing data, each ending at the next sample's time or, where data
// end or go missing, at its own last one.
std::vector<TFindMatch> BruteForce(const std::vector<TStep>& steps, const TCase& c)
{
    std::vector<TFindMatch> matches;
    const std::size_t n = steps.size();
    auto gapAt = [&steps](std::size_t i) {
        return i > 0 && std::any_of(steps[i].Events.begin(), steps[i].Events.end(), IsGap);
    };
    std::vector<bool> holds(n);
    for (std::size_t i = 0; i < n; ++i) {
        // A sample starts fresh at index 0 or directly after a gap, and then the predicate gets no
        // previous state.
        const bool start = i == 0 || gapAt(i);
        holds[i] = c.Holds(steps[i].State, start ? nullptr : &steps[i - 1].State, steps[i].Events);
    }
    for (std::size_t i = 0; i < n;) {
        if (!holds[i]) {
            ++i;
            continue;
        }
        std::size_t last = i;
        // A run grows while the next sample holds and is not a gap, so it never spans missing data
        // even where the condition holds on both sides.
        while (last + 1 < n && holds[last + 1] && !gapAt(last + 1))
            ++last;
        TFindMatch match;
        match.First = i;
        match.Last = last;
        match.Start = steps[i].Time;
        // End is the next sample's time when that sample follows without a gap, and otherwise the
        // run's own last time, so a run that ends just before a break lasts only up to its last
        // sample.
        match.End = last + 1 < n && !gapAt(last + 1) ? steps[last + 1].Time : steps[last].Time;
        match.Station = steps[i].State.Position.Floor;
        // The duration test runs after the run is closed, so a run of the wrong length is dropped
        // whole, never trimmed.
        if (c.LongEnough(DateTimeToMilliseconds(match.End) - DateTimeToMilliseconds(match.Start)))
            matches.push_back(match);
        i = last + 1;
    }
    return matches;
}

// ASSERT_EQ on the sizes returns only from this helper, so the caller's loop goes on with the next
// case.
void ExpectSame(const std::vector<TFindMatch>& actual, const std::vector<TFindMatch>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t k = 0; k < actual.size(); ++k) {
        SCOPED_TRACE("match " + std::to_string(k));
        EXPECT_EQ(actual[k].First, expected[k].First);
        EXPECT_EQ(actual[k].Last, expected[k].Last);
        EXPECT_EQ(actual[k].Start, expected[k].Start);
        EXPECT_EQ(actual[k].End, expected[k].End);
        EXPECT_EQ(actual[k].Station, expected[k].Station);
    }
}

// Thirty seeds give 297 to 3110 samples each; every case must match BruteForce when run in one
// part and when split into 2 or 5 parts, with no job passed.
TEST(FindMatches, AgreesWithAScanOfEverySample)
{
    for (unsigned seed = 1; seed <= 30; ++seed) {
        const std::vector<TStep> steps = RandomSteps(seed, 200 + static_cast<int>(seed) * 97);
        TMonitoringLog log(45000.0);
        for (const TStep& step : steps)
            Append(log, step);
        for (const TCase& c : Cases) {
            SCOPED_TRACE(std::string(c.Text) + ", seed " + std::to_string(seed));
            const std::vector<TFindMatch> expected = BruteForce(steps, c);
            ExpectSame(FindMatches(log, TCondition::Parse(c.Text)), expected);
            // Split over threads, a run goes on across the parts' bounds.
            for (const unsigned parts : {2u, 5u})
                ExpectSame(FindMatches(log, TCondition::Parse(c.Text), nullptr, parts), expected);
        }
    }
}

TEST(FindMatches, CasesFindSomethingToCompare)
{
    // The random records must give every case matches to compare, or the
    // scan above would agree on nothing.
    const std::vector<TStep> steps = RandomSteps(7, 3000);
    for (const TCase& c : Cases)
        EXPECT_FALSE(BruteForce(steps, c).empty()) << c.Text;
}

// Feeds one TFinder at random points, about once per ten appends, and once more after the last
// step. Everything returned, plus the run still pending, must equal the whole-record scan, so no
// match is lost or reported twice across feeds.
TEST(TFinder, FedInPiecesFindsWhatTheWholeRecordHolds)
{
    for (unsigned seed = 100; seed < 120; ++seed) {
        const std::vector<TStep> steps = RandomSteps(seed, 1500);
        std::mt19937 random(seed);
        for (const TCase& c : Cases) {
            SCOPED_TRACE(std::string(c.Text) + ", seed " + std::to_string(seed));
            TMonitoringLog log(45000.0);
            TFinder finder(TCondition::Parse(c.Text));
            std::vector<TFindMatch> live;
            for (const TStep& step : steps) {
                Append(log, step);
                if (std::uniform_int_distribution<int>(0, 9)(random) == 0) {
                    const std::vector<TFindMatch> found = finder.Feed(log);
                    live.insert(live.end(), found.begin(), found.end());
                }
            }
            const std::vector<TFindMatch> found = finder.Feed(log);
            live.insert(live.end(), found.begin(), found.end());
            // A feed with no new samples reports nothing new.
            EXPECT_TRUE(finder.Feed(log).empty());
            // The last run could still grow with later samples, so it stays pending instead of
            // being returned.
            if (const std::optional<TFindMatch> pending = finder.Pending())
                live.push_back(*pending);
            ExpectSame(live, BruteForce(steps, c));
        }
    }
}

// Rychle holds at samples 0–9 except 3; with samples from 6 on unsettled, the finder reports run
// 0–2, closed by sample 3, and keeps only 4–5 pending.
TEST(TFinder, WaitsForSamplesATimeCutMayStillRemove)
{
    TMonitoringLog log(45000.0);
    TCardState fast;
    fast.ReleOutputs.Fast = true;
    for (int i = 0; i < 10; ++i)
        log.AppendChange(45000.0 + i / 86400.0, i == 3 ? TCardState() : fast);
    log.SetUnsettledFrom(6);
    TFinder finder(TCondition::Parse("Rychle"));
    const std::vector<TFindMatch> first = finder.Feed(log);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].Last, 2u);
    ASSERT_TRUE(finder.Pending());
    EXPECT_EQ(finder.Pending()->First, 4u);
    EXPECT_EQ(finder.Pending()->Last, 5u);
    // Once all ten samples are settled, the pending run extends to 9 but is still not returned,
    // since no sample after it ends it.
    log.SetUnsettledFrom(10);
    EXPECT_TRUE(finder.Feed(log).empty());
    EXPECT_EQ(finder.Pending()->Last, 9u);
    // After Reset, the finder no longer holds the pending run or the runs it already reported, so
    // the next feed returns run 0–2 again.
    finder.Reset();
    EXPECT_FALSE(finder.Pending());
    EXPECT_EQ(finder.Feed(log).size(), 1u);
}

// Rychle fails at 3 and 7, giving runs 0–2, 4–6 and 8–9. FindMatches counts all three although
// every sample is unsettled, while TFinder by default reports and holds nothing.
TEST(FindMatches, SearchesTheRecordAsItStandsUnsettledSamplesToo)
{
    TMonitoringLog log(45000.0);
    TCardState fast;
    fast.ReleOutputs.Fast = true;
    for (int i = 0; i < 10; ++i)
        log.AppendChange(45000.0 + i / 86400.0, i == 3 || i == 7 ? TCardState() : fast);
    // An engine tied to a loaded record in a cutting record mode marks it all unsettled.
    log.SetUnsettledFrom(0);
    const TCondition condition = TCondition::Parse("Rychle");
    EXPECT_EQ(FindMatches(log, condition).size(), 3u);
    TFinder finder(condition);
    EXPECT_TRUE(finder.Feed(log).empty());
    EXPECT_FALSE(finder.Pending());
    // With 1'000 as the third argument, the finder reports the two closed runs and keeps 8–9
    // pending.
    EXPECT_EQ(finder.Feed(log, nullptr, 1'000).size(), 2u);
    ASSERT_TRUE(finder.Pending());
    EXPECT_EQ(finder.Pending()->First, 8u);
}

TEST(FindMatches, CancelledReturnsWhatItFoundSoFar)
{
    TMonitoringLog log(45000.0);
    TCardState state;
    // Rychle flips every tenth sample and samples are 0.1 s apart, so 200'000 samples hold 10'000
    // runs of ten.
    for (int i = 0; i < 200'000; ++i) {
        if (i % 10 == 0) {
            state.ReleOutputs.Fast = !state.ReleOutputs.Fast;
            log.AppendChange(45000.0 + i / 864000.0, state);
        } else {
            log.AppendUnchanged(45000.0 + i / 864000.0);
        }
    }
    const TCondition condition = TCondition::Parse("Rychle");
    const std::vector<TFindMatch> all = FindMatches(log, condition);
    EXPECT_EQ(all.size(), 10'000u);
    TJobProgress job;
    // The job is stopped before the search starts; in one part or two, the result must be
    // non-empty, shorter than the full one, and begin with the full result's first matches in
    // order.
    job.Stop();
    for (const unsigned parts : {1u, 2u}) {
        const std::vector<TFindMatch> some = FindMatches(log, condition, &job, parts);
        ASSERT_LT(some.size(), all.size());
        ASSERT_GT(some.size(), 0u);
        for (std::size_t k = 0; k < some.size(); ++k)
            EXPECT_EQ(some[k].First, all[k].First);
    }
}

}  // namespace
}  // namespace zentaro
