#include "core/comm/link_activity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentaro {
namespace {

using TTime = TLinkActivity::TTime;

TTime At(int ms) { return TTime{} + std::chrono::milliseconds(ms); }

// What the owner sees at a moment: the port open or not, and the receiver's
// count of checked frames.
struct TStep {
    int Ms;
    bool Open;
    std::int64_t Count;
};

// A step every 100 ms from from to to inclusive, the count growing by perStep
// from count (the receiver's total when the run starts).
std::vector<TStep> Run(int from, int to, std::int64_t count, int perStep)
{
    std::vector<TStep> steps;
    for (int ms = from; ms <= to; ms += 100, count += perStep)
        steps.push_back({ms, true, count});
    return steps;
}

std::vector<TStep> operator+(std::vector<TStep> a, const std::vector<TStep>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct TActivityCase {
    const char* Name;
    std::vector<TStep> Steps;  // the texts are read at the last step's time
    std::string Rate;
    std::string Warning;
};

// Twenty frames a second for two seconds after an opening at 0, the receiver
// having counted 500 frames before (on an earlier opening).
const std::vector<TStep> Talking = Run(0, 2000, 500, 2);

const TActivityCase ActivityCases[] = {
    {"JustOpened", {{0, true, 500}}, "0 rámců/s, zatím žádný rámec", ""},
    {"SilentJustUnderTheLimit", {{0, true, 500}, {2900, true, 500}}, "0 rámců/s, zatím žádný rámec", ""},
    {"SilentSinceOpening", {{0, true, 500}, {3000, true, 500}}, "0 rámců/s, zatím žádný rámec",
     "Karta neodpovídá: žádný rámec 3 s"},
    {"SilentLongSinceOpening", {{0, true, 500}, {5400, true, 500}}, "0 rámců/s, zatím žádný rámec",
     "Karta neodpovídá: žádný rámec 5 s"},
    {"Talking", Talking, "20 rámců/s, poslední před 0,0 s", ""},
    {"FirstSecondCountsAsOne", {{0, true, 500}, {300, true, 505}, {500, true, 505}}, "5 rámců/s, poslední před 0,2 s",
     ""},
    {"PausedUnderTheLimit", Talking + std::vector<TStep>{{4900, true, 540}}, "0 rámců/s, poslední před 2,9 s", ""},
    {"StoppedTalking", Talking + Run(2100, 6500, 540, 0), "0 rámců/s, poslední před 4,5 s",
     "Karta neodpovídá: žádný rámec 4 s"},
    {"SlowedDown", Talking + Run(2100, 6000, 540, 0) + std::vector<TStep>{{6100, true, 541}},
     "1 rámců/s, poslední před 0,0 s", ""},
    {"Closed", Talking + Run(2100, 6000, 540, 0) + std::vector<TStep>{{6100, false, 540}}, "", ""},
    {"ReopenedCountsSilenceAfresh",
     Talking + std::vector<TStep>{{2500, false, 540}, {10000, true, 540}, {12000, true, 540}},
     "0 rámců/s, zatím žádný rámec", ""},
    // 40 frames from 100 ms on, then 4 more counted from 0.
    {"CounterStartedAgain", Talking + std::vector<TStep>{{2100, true, 4}}, "21 rámců/s, poslední před 0,0 s", ""},
};

class LinkActivityTest : public ::testing::TestWithParam<TActivityCase> {};

TEST_P(LinkActivityTest, Texts)
{
    const TActivityCase& c = GetParam();
    TLinkActivity activity;
    for (const TStep& step : c.Steps)
        activity.Follow(At(step.Ms), step.Open, step.Count);
    const TTime now = At(c.Steps.back().Ms);
    EXPECT_EQ(activity.RateText(now), c.Rate);
    EXPECT_EQ(activity.WarningText(now), c.Warning);
    EXPECT_EQ(activity.Silent(now), !c.Warning.empty());
}

std::string CaseName(const ::testing::TestParamInfo<TActivityCase>& param) { return param.param.Name; }

INSTANTIATE_TEST_SUITE_P(Cases, LinkActivityTest, ::testing::ValuesIn(ActivityCases), CaseName);

// The warning comes at the limit between two looks at the count too: the
// owner reads the texts more often than frames are counted.
TEST(LinkActivity, SilenceGrowsBetweenObservations)
{
    TLinkActivity activity;
    activity.Follow(At(0), true, 0);
    activity.Follow(At(100), true, 1);
    EXPECT_EQ(activity.WarningText(At(3099)), "");
    EXPECT_EQ(activity.WarningText(At(3100)), "Karta neodpovídá: žádný rámec 3 s");
    EXPECT_EQ(*activity.LastFrameAge(At(3100)), std::chrono::milliseconds(3000));
}

}  // namespace
}  // namespace zentaro
