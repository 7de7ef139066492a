/*
 * Tests the match list and its helpers without any window. StepMatch picks the match that F3 or
 * Shift+F3 goes to, from a current time and an optionally shown match. TMatchList holds complete
 * matches followed by at most one pending match, and shifts them when a sample is cut from the
 * record. MatchText formats the table's cells, and CompareMatches orders rows by column. The list
 * fixture builds a 20-sample record with matches 2..4, 6, 9..12 and a pending 15..16. Cut removes
 * a sample from the record first and then tells the list.
 */
#include "ui/find/match_list.h"

#include "../ui_test_support.h"

#include "core/record/monitoring_log.h"
#include "ui/tables/ride_rows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zentaro {
namespace {

constexpr TDateTime kStart = 45000.25;

// Converts an offset in seconds to a day-based TDateTime.
TDateTime At(double seconds) { return kStart + seconds / SecsPerDay; }

// Last is inclusive and End is the time of the sample after it. Match(10, 19) therefore lasts 10
// s.
TFindMatch Match(std::size_t first, std::size_t last, int station = 0)
{
    TFindMatch m;
    m.First = first;
    m.Last = last;
    m.Start = At(static_cast<double>(first));
    m.End = At(static_cast<double>(last + 1));
    m.Station = station;
    return m;
}

// Matches starting at 10, 20, 30 (a sample each is enough here).
const std::vector<TSampleSpan> kSpans = {{10, 12}, {20, 25}, {30, 30}};

// Shown is the match shown last, together with the current time the view reached for it. An empty
// Expected means there is nothing to step to.
struct TStepCase {
    const char* Name;
    std::int64_t CurrentTime;
    std::optional<TShownMatch> Shown;
    bool Forward;
    std::optional<std::size_t> Expected;
};

class StepMatchTest : public ::testing::TestWithParam<TStepCase> {};

TEST_P(StepMatchTest, PicksFromTheCurrentTimeOrTheShownMatch)
{
    const TStepCase& c = GetParam();
    EXPECT_EQ(StepMatch(kSpans, c.CurrentTime, c.Shown, c.Forward), c.Expected);
}

// At time 15, next is the match at 20 (index 1) and previous the one at 10. A match starting
// exactly at the current time is skipped in both directions. With TShownMatch{10, 3} and the time
// still at 3, stepping goes on from match 10; once the time has moved to 26, it counts instead and
// gives 30.
INSTANTIATE_TEST_SUITE_P(
    Find, StepMatchTest,
    ::testing::Values(
        TStepCase{"NextAfterTime", 15, std::nullopt, true, 1},
        TStepCase{"PreviousBeforeTime", 15, std::nullopt, false, 0},
        TStepCase{"NextSkipsAMatchStartingAtTheTime", 20, std::nullopt, true, 2},
        TStepCase{"PreviousSkipsAMatchStartingAtTheTime", 20, std::nullopt, false, 0},
        TStepCase{"NoneAfterTheLast", 30, std::nullopt, true, std::nullopt},
        TStepCase{"NoneBeforeTheFirst", 10, std::nullopt, false, std::nullopt},
        TStepCase{"FirstFromTheRecordStart", 0, std::nullopt, true, 0},
        // The view could not centre the match at 10: the current time stands
        // at 3, and F3 goes on from the match, not back to it.
        TStepCase{"GoesOnFromAShownMatchTheViewCouldNotCentre", 3, TShownMatch{10, 3}, true, 1},
        TStepCase{"BackFromAShownMatchTheViewCouldNotCentre", 34, TShownMatch{30, 34}, false, 1},
        // The user moved the current time since: it counts again.
        TStepCase{"TheCurrentTimeCountsOnceMoved", 26, TShownMatch{10, 3}, true, 2},
        TStepCase{"TheCurrentTimeCountsOnceMovedBack", 16, TShownMatch{30, 34}, false, 0}),
    test::TCaseName());

TEST(StepMatch, NothingToPickWithoutMatches)
{
    // Empty spans give nothing in either direction.
    EXPECT_EQ(StepMatch({}, 5, std::nullopt, true), std::nullopt);
    EXPECT_EQ(StepMatch({}, 5, std::nullopt, false), std::nullopt);
}

// A record of count samples a second apart.
std::unique_ptr<TMonitoringLog> Record(int count)
{
    auto log = std::make_unique<TMonitoringLog>(kStart);
    for (int i = 0; i < count; ++i) {
        // Only the first sample carries a state, so sample indices equal seconds from kStart.
        if (i == 0)
            log->AppendChange(At(i), TCardState{});
        else
            log->AppendUnchanged(At(i));
    }
    return log;
}

class MatchListTest : public ::testing::Test {
protected:
    // The second argument is the pending match, kept after the complete ones.
    MatchListTest() { List.Append({Match(2, 4), Match(6, 6), Match(9, 12)}, Match(15, 16)); }

    std::vector<std::pair<std::size_t, std::size_t>> Runs() const
    {
        std::vector<std::pair<std::size_t, std::size_t>> runs;
        for (std::size_t k = 0; k < List.Count(); ++k)
            runs.emplace_back(List[k].First, List[k].Last);
        return runs;
    }

    // The record after the time cut, as the list learns of it.
    void Cut(std::size_t k)
    {
        Log->RemoveSample(static_cast<std::int32_t>(k));
        // SampleRemoved gets the record as it is after the cut, so start times can be read anew
        // from the samples. Gone is true when a match made of the cut sample alone disappears.
        Gone = List.SampleRemoved(k, Log->TimeSamples());
    }

    std::unique_ptr<TMonitoringLog> Log = Record(20);
    TMatchList List;
    bool Gone = false;
};

using ::testing::ElementsAre;
using ::testing::Pair;

TEST_F(MatchListTest, HoldsCompleteMatchesThenThePendingOne)
{
    EXPECT_EQ(List.Count(), 4u);
    EXPECT_THAT(List.Spans(), ElementsAre(TSampleSpan{2, 4}, TSampleSpan{6, 6}, TSampleSpan{9, 12},
                                          TSampleSpan{15, 16}));
    // The pending match grows and ends; its successor is the new pending one.
    List.Append({Match(15, 17)}, Match(19, 19));
    EXPECT_THAT(Runs(), ElementsAre(Pair(2, 4), Pair(6, 6), Pair(9, 12), Pair(15, 17), Pair(19, 19)));
    // Appending nothing with no pending match drops the old pending 19, leaving four.
    List.Append({}, std::nullopt);
    EXPECT_EQ(List.Count(), 4u);
}

TEST_F(MatchListTest, ACutBeforeAMatchMovesItDown)
{
    Cut(0);
    EXPECT_FALSE(Gone);
    EXPECT_THAT(Runs(), ElementsAre(Pair(1, 3), Pair(5, 5), Pair(8, 11), Pair(14, 15)));
    // The start is the time of the same sample, now at index 1, so it stays At(2).
    EXPECT_DOUBLE_EQ(List[0].Start, At(2));
}

TEST_F(MatchListTest, ACutInsideAMatchShortensIt)
{
    Cut(10);
    EXPECT_FALSE(Gone);
    EXPECT_THAT(Runs(), ElementsAre(Pair(2, 4), Pair(6, 6), Pair(9, 11), Pair(14, 15)));
    EXPECT_DOUBLE_EQ(List[2].Start, At(9));
}

TEST_F(MatchListTest, ACutOfAMatchsFirstSampleStartsItAtTheNext)
{
    // The match keeps index 9, which now holds the former sample 10, and takes that sample's time
    // as its start.
    Cut(9);
    EXPECT_THAT(Runs(), ElementsAre(Pair(2, 4), Pair(6, 6), Pair(9, 11), Pair(14, 15)));
    // Sample 10, now at 9, starts the match.
    EXPECT_DOUBLE_EQ(List[2].Start, At(10));
}

TEST_F(MatchListTest, AMatchOfTheCutSampleAloneGoes)
{
    Cut(6);
    EXPECT_TRUE(Gone);
    EXPECT_THAT(Runs(), ElementsAre(Pair(2, 4), Pair(8, 11), Pair(14, 15)));
}

TEST_F(MatchListTest, ACutAfterEveryMatchChangesNothing)
{
    // Sample 18 lies past the pending 15..16, so no index moves.
    Cut(18);
    EXPECT_FALSE(Gone);
    EXPECT_THAT(Runs(), ElementsAre(Pair(2, 4), Pair(6, 6), Pair(9, 12), Pair(15, 16)));
}

TEST_F(MatchListTest, TheShownMatchAndItsTimeMoveWithTheCut)
{
    // First 9 and CurrentTime 11 both lie above 5 and drop to 8 and 10. Both lie below 15, so the
    // second cut leaves them as they are.
    List.Shown = TShownMatch{9, 11};
    Cut(5);
    ASSERT_TRUE(List.Shown);
    EXPECT_EQ(List.Shown->First, 8);
    EXPECT_EQ(List.Shown->CurrentTime, 10);
    Cut(15);
    EXPECT_EQ(List.Shown->First, 8);
    EXPECT_EQ(List.Shown->CurrentTime, 10);
    List.Clear();
    EXPECT_FALSE(List.Shown);
    EXPECT_EQ(List.Count(), 0u);
}

TEST(MatchText, TimesAreTheTablesDurationHasAUnitStationIsANumber)
{
    // The duration picks its unit from its size: 2.5 s gives "2,5 s", 90 s gives "1,5 min" and 0.2
    // s gives "200 ms", with the Czech decimal comma.
    const QLocale czech(QLocale::Czech, QLocale::CzechRepublic);
    TFindMatch m = Match(3, 7, 5);
    m.Start = At(3725.0);
    m.End = At(3727.5);
    EXPECT_EQ(MatchText(m, TMatchColumn::Start, czech), RideTimeText(czech, m.Start));
    EXPECT_EQ(MatchText(m, TMatchColumn::End, czech), RideTimeText(czech, m.End));
    EXPECT_NE(MatchText(m, TMatchColumn::Start, czech), MatchText(m, TMatchColumn::End, czech));
    EXPECT_EQ(MatchText(m, TMatchColumn::Duration, czech), QStringLiteral("2,5 s"));
    m.End = At(3725.0 + 90.0);
    EXPECT_EQ(MatchText(m, TMatchColumn::Duration, czech), QStringLiteral("1,5 min"));
    m.End = At(3725.2);
    EXPECT_EQ(MatchText(m, TMatchColumn::Duration, czech), QStringLiteral("200 ms"));
    EXPECT_EQ(MatchText(m, TMatchColumn::Station, czech), QStringLiteral("5"));
}

TEST(CompareMatches, ByColumnWithTheStartDecidingTies)
{
    // Durations follow from Match's End, so a longer run compares as greater by Duration.
    const TFindMatch early = Match(10, 19, 3);  // 10 s
    const TFindMatch late = Match(40, 41, 3);   // 2 s
    EXPECT_LT(CompareMatches(early, late, TMatchColumn::Start, TSortOrder::soUp), 0);
    EXPECT_GT(CompareMatches(early, late, TMatchColumn::Start, TSortOrder::soDown), 0);
    EXPECT_GT(CompareMatches(early, late, TMatchColumn::Duration, TSortOrder::soUp), 0);
    EXPECT_LT(CompareMatches(early, late, TMatchColumn::End, TSortOrder::soUp), 0);
    // Equal stations: the earlier start first, whichever the direction's sign.
    EXPECT_LT(CompareMatches(early, late, TMatchColumn::Station, TSortOrder::soUp), 0);
    EXPECT_GT(CompareMatches(early, late, TMatchColumn::Station, TSortOrder::soDown), 0);
    // With soNone every column compares equal, the start included.
    EXPECT_EQ(CompareMatches(early, late, TMatchColumn::Duration, TSortOrder::soNone), 0);
}

}  // namespace
}  // namespace zentaro
