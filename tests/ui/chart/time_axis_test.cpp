#include "ui/chart/time_axis.h"

#include "core/format/ole_date.h"

#include "chart_view_support.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace zentaro {
namespace {

// 13.12.2026 10:15:00,030: samples do not start on a round time.
std::int64_t Start() { return DateTimeToMilliseconds(EncodeDateTime({2026, 12, 13, 10, 15, 0, 30})); }
std::int64_t At(int hour, int minute, int second, int ms, int day = 13)
{
    return DateTimeToMilliseconds(EncodeDateTime({2026, 12, day, hour, minute, second, ms}));
}

// Every character 6 pixels wide.
int Width(const std::string& text) { return static_cast<int>(text.size()) * 6; }

struct TExpectedTick {
    int Column;
    std::int64_t Time;
    const char* TimeText;
    const char* DateText;
};

struct AxisCase {
    const char* Name;
    float Zoom;
    int Count;
    // Sample i's time; 100 ms apart unless the case says otherwise.
    std::int64_t (*SampleTime)(std::int32_t);
    std::int64_t Step;
    std::vector<TExpectedTick> Ticks;
};

std::int64_t Even(std::int32_t i) { return Start() + 100LL * i; }
// A break of 2 h 15 min after sample 99 (a time cut, or a lost line).
std::int64_t WithBreak(std::int32_t i) { return i < 100 ? Even(i) : At(12, 30, 0, 0) + 100LL * (i - 100); }

class TimeAxisTest : public ::testing::TestWithParam<AxisCase> {};

TEST_P(TimeAxisTest, TicksAtRoundTimesWithTheirTexts)
{
    const AxisCase& c = GetParam();
    const TTimeAxis axis = LayoutTimeAxis(ChartView(c.Zoom, 0, c.Count), c.SampleTime, Width, ",");
    EXPECT_EQ(axis.Step, c.Step);
    ASSERT_EQ(axis.Ticks.size(), c.Ticks.size());
    for (std::size_t k = 0; k < c.Ticks.size(); ++k) {
        const TTimeTick& t = axis.Ticks[k];
        const TExpectedTick& e = c.Ticks[k];
        EXPECT_EQ(t.Column, e.Column) << k;
        EXPECT_EQ(t.Time, e.Time) << k;
        EXPECT_EQ(t.TimeText, e.TimeText) << k;
        EXPECT_EQ(t.DateText, e.DateText) << k;
        EXPECT_EQ(t.TimeLeft, t.Column - Width(t.TimeText) / 2) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Views, TimeAxisTest,
    ::testing::Values(
        // 64 px a sample, 1.5625 ms a pixel: a millisecond label (72 px and
        // the gap) needs 131 ms, so 200 ms steps, each label its own time.
        AxisCase{"Zoom64Milliseconds", 64.0f, 100, Even, 200,
                 {{278, At(10, 15, 0, 200), "10:15:00,200", "13.12.2026"},
                  {406, At(10, 15, 0, 400), "10:15:00,400", ""},
                  {534, At(10, 15, 0, 600), "10:15:00,600", ""},
                  {662, At(10, 15, 0, 800), "10:15:00,800", ""}}},
        // One sample a pixel, 100 ms a pixel: seconds labels need 6 s, so 10 s.
        AxisCase{"Zoom1Seconds", 1.0f, 1000, Even, 10000,
                 {{269, At(10, 15, 10, 0), "10:15:10", "13.12.2026"},
                  {369, At(10, 15, 20, 0), "10:15:20", ""},
                  {469, At(10, 15, 30, 0), "10:15:30", ""},
                  {569, At(10, 15, 40, 0), "10:15:40", ""},
                  {669, At(10, 15, 50, 0), "10:15:50", ""},
                  {769, At(10, 16, 0, 0), "10:16:00", ""}}},
        // 1024 samples a pixel, 17 h in view: 2 h steps across midnight; the
        // date stands on the first label and where the day changes.
        AxisCase{"ZoomedOutAcrossMidnight", 1.0f / 1024.0f, 700000, Even, 2 * 3600000,
                 {{231, At(12, 0, 0, 0), "12:00", "13.12.2026"},
                  {301, At(14, 0, 0, 0), "14:00", ""},
                  {372, At(16, 0, 0, 0), "16:00", ""},
                  {442, At(18, 0, 0, 0), "18:00", ""},
                  {512, At(20, 0, 0, 0), "20:00", ""},
                  {583, At(22, 0, 0, 0), "22:00", ""},
                  {653, At(0, 0, 0, 0, 14), "0:00", "14.12.2026"},
                  {723, At(2, 0, 0, 0, 14), "2:00", ""}}},
        // The column of the break spans 2 h 15 min and gets no tick; the
        // step follows the pace on both sides, and the ticks go on at the
        // first round time after the break.
        AxisCase{"AcrossABreak", 1.0f, 1000, WithBreak, 10000,
                 {{270, At(12, 30, 0, 0), "12:30:00", "13.12.2026"},
                  {370, At(12, 30, 10, 0), "12:30:10", ""},
                  {470, At(12, 30, 20, 0), "12:30:20", ""},
                  {570, At(12, 30, 30, 0), "12:30:30", ""},
                  {670, At(12, 30, 40, 0), "12:30:40", ""}}},
        // A record shorter than the view: no time, and no ticks, after its
        // last sample (10:15:04,930).
        AxisCase{"ShortRecord", 1.0f, 50, Even, 10000, {}},
        AxisCase{"Zoom16Seconds", 16.0f, 50, Even, 1000,
                 {{325, At(10, 15, 1, 0), "10:15:01", "13.12.2026"},
                  {485, At(10, 15, 2, 0), "10:15:02", ""},
                  {645, At(10, 15, 3, 0), "10:15:03", ""}}}),
    [](const ::testing::TestParamInfo<AxisCase>& test) { return std::string(test.param.Name); });

TEST(TimeAxis, NothingToShowWithoutSamples)
{
    const TTimeAxis axis = LayoutTimeAxis(ChartView(1.0f, 0, 0), Even, Width, ",");
    EXPECT_EQ(axis.Step, 0);
    EXPECT_TRUE(axis.Ticks.empty());
}

TEST(TimeAxis, LabelsNeverOverlapAndTicksStayOnTheStep)
{
    std::mt19937 random(11);
    // Uneven samples: bursts 10 ms apart, pauses up to a minute.
    std::vector<std::int64_t> times{Start()};
    for (int i = 1; i < 800000; ++i)
        times.push_back(times.back() + (random() % 50 == 0 ? 1 + random() % 60000 : 10 + random() % 100));
    const auto time = [&times](std::int32_t i) { return times[static_cast<std::size_t>(i)]; };
    for (const float zoom : {64.0f, 10.0f, 1.0f, 0.3f, 1.0f / 1024.0f})
        for (const int first : {0, 3, 900}) {
            const TTimeAxis axis = LayoutTimeAxis(ChartView(zoom, first, 800000), time, Width, ",");
            ASSERT_GT(axis.Step, 0);
            EXPECT_FALSE(axis.Ticks.empty()) << zoom;
            int minLeft = 171;
            int lastColumn = 169;
            std::int64_t lastTime = 0;
            for (const TTimeTick& t : axis.Ticks) {
                EXPECT_EQ(t.Time % axis.Step, 0) << zoom;
                EXPECT_GT(t.Time, lastTime) << zoom;
                const int width = std::max(Width(t.TimeText), Width(t.DateText));
                const int left = t.Column - width / 2;
                EXPECT_GE(left, minLeft) << "zoom " << zoom << " column " << t.Column;
                EXPECT_GT(t.Column, lastColumn);
                EXPECT_LT(t.Column, 770);  // within the image
                lastColumn = t.Column;
                minLeft = left + width + TimeLabelGap;
                lastTime = t.Time;
            }
        }
}

TEST(TimeAxis, StepsAreRoundAndPrecisionFollowsThem)
{
    const std::vector<std::pair<std::int64_t, TTimePrecision>> cases{
        {1, TTimePrecision::Milliseconds},   {500, TTimePrecision::Milliseconds},
        {1000, TTimePrecision::Seconds},     {30000, TTimePrecision::Seconds},
        {60000, TTimePrecision::Minutes},    {3 * 3600000, TTimePrecision::Minutes}};
    for (const auto& [step, precision] : cases)
        EXPECT_EQ(PrecisionOfStep(step), precision) << step;
    // Every step divides the next unit, so that ticks fall on whole units.
    for (const std::int64_t step : TickSteps()) {
        const std::int64_t unit = step < 1000 ? 1000 : step < 60000 ? 60000 : step < 3600000 ? 3600000 : 86400000;
        if (step < 86400000) {
            EXPECT_EQ(unit % step, 0) << step;
        }
    }
}

struct DurationCase {
    double Seconds;
    const char* Text;
};

class DurationTextTest : public ::testing::TestWithParam<DurationCase> {};

TEST_P(DurationTextTest, InTheUnitThatFits)
{
    EXPECT_EQ(DurationText(GetParam().Seconds, ","), GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(Spans, DurationTextTest,
                         ::testing::Values(DurationCase{0.0, "0 ms"}, DurationCase{0.25, "250 ms"},
                                           DurationCase{0.0004, "0 ms"}, DurationCase{0.9994, "999 ms"},
                                           DurationCase{0.9996, "1 s"}, DurationCase{1.5, "1,5 s"},
                                           DurationCase{12.345, "12,345 s"}, DurationCase{59.9996, "1 min"},
                                           DurationCase{90.0, "1 min 30 s"}, DurationCase{125.3, "2 min 5,3 s"},
                                           DurationCase{3600.0, "1 hod"}, DurationCase{3725.4, "1 hod 2 min 5 s"},
                                           DurationCase{7201.0, "2 hod 1 s"}, DurationCase{-2.5, "-2,5 s"}));

TEST(TimeTexts, TimeOfDayAndDate)
{
    const std::int64_t t = At(8, 5, 3, 7);
    EXPECT_EQ(TimeOfDayText(t, TTimePrecision::Minutes, ","), "8:05");
    EXPECT_EQ(TimeOfDayText(t, TTimePrecision::Seconds, ","), "8:05:03");
    EXPECT_EQ(TimeOfDayText(t, TTimePrecision::Milliseconds, ","), "8:05:03,007");
    EXPECT_EQ(TimeOfDayText(t, TTimePrecision::Milliseconds, "."), "8:05:03.007");
    EXPECT_EQ(DateText(t), "13.12.2026");
    EXPECT_EQ(DateTimeText(t, ","), "13.12.2026 8:05:03,007");
}

}  // namespace
}  // namespace zentaro
