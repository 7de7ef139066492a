// Replaying a record at its own pace, and the chart scrolling along.
#include "ui/chart/playback.h"

#include "core/card/signal_catalogue.h"
#include "core/record/monitoring_log.h"
#include "ui/chart/signal_history_form.h"

#include <QAction>
#include <QApplication>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace zentaro {
namespace {

// Spacing of the samples that Fill writes, in seconds; it is divided by 86400 wherever it is
// turned into days.
constexpr double kSample = 0.1;  // seconds between samples

// Samples 0.1 s apart, with a pause of pauseSeconds before sample pauseAt.
void Fill(TMonitoringLog& log, int count, int pauseAt = -1, double pauseSeconds = 0)
{
    // One state object is reused and only its floor changes: i / 50 % 24 steps the floor every 50
    // samples and wraps after 24 floors, so sample 120 is on floor 2 and sample 1250 is back on
    // floor 1.
    TCardState state;
    double seconds = 0;
    for (int i = 0; i < count; ++i) {
        // The pause is added before sample pauseAt is stamped, so the gap from pauseAt - 1 to
        // pauseAt is pauseSeconds plus one sample; the default of -1 matches no index.
        if (i == pauseAt)
            seconds += pauseSeconds;
        state.Position.Floor = static_cast<TFloor>(i / 50 % 24);
        // Times are in days from 46000.0, so seconds / 86400 converts the running offset.
        log.AppendChange(46000.0 + seconds / 86400.0, state);
        seconds += kSample;
    }
}

// One replay case: Start at sample 100 at wall time 50, then a single Advance after Elapsed
// seconds at Speed.
struct TPaceCase {
    const char* Name;
    double Speed;
    double Elapsed;  // wall seconds
    int Expected;    // sample index reached from 100
};

class PlaybackPaceTest : public ::testing::TestWithParam<TPaceCase> {};

// Record time covered is Elapsed times Speed at 0.1 s a sample: x4 for 1 s is 40 samples, giving
// 140; x16 is 160, giving 260; 0.05 s is half a sample and leaves 100; 1600 s overruns the 1000
// samples and stops at the last, 999.
TEST_P(PlaybackPaceTest, FollowsTheRecordTimesTheSpeed)
{
    const TPaceCase c = GetParam();
    TMonitoringLog log;
    Fill(log, 1000);
    TPlayback playback;
    playback.Start(100, 50.0);
    EXPECT_EQ(playback.Advance(log.TimeSamples(), 50.0 + c.Elapsed, c.Speed), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Speeds, PlaybackPaceTest,
                         ::testing::Values(TPaceCase{"none", 1, 0.0, 100}, TPaceCase{"x1", 1, 1.0, 110},
                                           TPaceCase{"x4", 4, 1.0, 140}, TPaceCase{"x16", 16, 1.0, 260},
                                           TPaceCase{"half a sample", 1, 0.05, 100},
                                           TPaceCase{"past the end", 16, 100.0, 999}),
                         [](const auto& tested) {
                             // Test names must be identifiers, so every character other than a
                             // letter or digit becomes an underscore: "half a sample" turns into
                             // "half_a_sample".
                             std::string name = tested.param.Name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// Sample 50 comes an hour and 0.1 s after sample 49; all other samples are 0.1 s apart.
TEST(PlaybackPaceTest, StepsAccumulateAndLongPausesAreShortened)
{
    TMonitoringLog log;
    Fill(log, 100, 50, 3600.0);  // an hour cut out before sample 50
    TPlayback playback;
    playback.Start(40, 0.0);
    // Ten ticks of 0.04 s make 0.4 s: four samples, not zero per tick.
    double now = 0;
    for (int tick = 0; tick < 10; ++tick)
        playback.Advance(log.TimeSamples(), now += 0.04, 1.0);
    EXPECT_EQ(playback.Index(), 44);
    // Up to sample 49 takes 0.5 s more; the hour's pause is replayed as one second.
    playback.Advance(log.TimeSamples(), now += 0.5, 1.0);
    // At now = 0.9, nine samples have passed since 40. The next two steps, to 1.89 and then 1.91,
    // show that sample 50 is reached about one wall second after 49 despite the hour-long gap.
    EXPECT_EQ(playback.Index(), 49);
    playback.Advance(log.TimeSamples(), now += 0.99, 1.0);
    EXPECT_EQ(playback.Index(), 49);
    playback.Advance(log.TimeSamples(), now += 0.02, 1.0);
    EXPECT_EQ(playback.Index(), 50);
    // Sample 50 of 100 is far from the last, so the replay is not at its end.
    EXPECT_FALSE(playback.AtEnd(log.TimeSamples()));
}

// A shown form over 5000 samples at one sample per pixel. Clock returns Now, so each test moves
// wall time by changing Now before PlaybackTick.
class PlaybackFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The catalogue is set up before the form is built, since the form's getter returns it.
        InitCustomStateView(Catalogue);
        Form = std::make_unique<TSignalHistoryForm>([this] { return &Catalogue; });
        Form->Clock = [this] { return Now; };
        Form->resize(700, 400);
        Form->show();
        QApplication::processEvents();
        Fill(Log, 5000);
        Form->SetRecord(&Log);
        Form->Zoom = 1.0f;
        // Zoom and AutoMove are set directly, so ScrollBarHorizUpdate follows to bring the page
        // into line with zoom 1.
        Form->AutoMove = false;
        Form->ScrollBarHorizUpdate();
    }
    // The form stops watching Log before either member is destroyed.
    void TearDown() override { Form->SetRecord(nullptr); }

    TCardOneStateList Catalogue;
    TMonitoringLog Log;
    std::unique_ptr<TSignalHistoryForm> Form;
    double Now = 1000.0;
};

// ShowIndex centres sample 2000 and sets the current time there. At x1, two seconds move 20
// samples; after the speed 4 action, one second moves 40 more (start + 60); after
// SetPlaybackSpeed(16), one second moves 160 (start + 220), so each speed change carries on from
// the sample already reached.
TEST_F(PlaybackFormTest, CurrentTimeMovesAtTheRecordsPaceAndSpeeds)
{
    Form->ShowIndex(2000);
    const std::int32_t start = Form->CurrentTimeIndex;
    ASSERT_GT(start, 1000);
    Form->StartPlayback();
    ASSERT_TRUE(Form->Playing());
    EXPECT_TRUE(Form->Action(QStringLiteral("AMonPlay"))->isChecked());
    Now += 2.0;
    Form->PlaybackTick();
    EXPECT_EQ(Form->CurrentTimeIndex, start + 20);
    Form->Action(QStringLiteral("AMonPlaySpeed4"))->trigger();
    EXPECT_EQ(Form->PlaybackSpeed(), 4.0);
    Now += 1.0;
    Form->PlaybackTick();
    EXPECT_EQ(Form->CurrentTimeIndex, start + 60);
    Form->SetPlaybackSpeed(16);
    EXPECT_TRUE(Form->Action(QStringLiteral("AMonPlaySpeed16"))->isChecked());
    Now += 1.0;
    Form->PlaybackTick();
    EXPECT_EQ(Form->CurrentTimeIndex, start + 220);
    EXPECT_TRUE(Form->Playing());
}

// From 4900, 1000 s overruns the 5000 samples: playback stops on 4999 and unchecks its action.
TEST_F(PlaybackFormTest, StopsAtTheEnd)
{
    Form->ShowIndex(4900);
    Form->StartPlayback();
    ASSERT_TRUE(Form->Playing());
    Now += 1000.0;
    Form->PlaybackTick();
    EXPECT_EQ(Form->CurrentTimeIndex, 4999);
    EXPECT_FALSE(Form->Playing());
    EXPECT_FALSE(Form->Action(QStringLiteral("AMonPlay"))->isChecked());
    // Pressed again at the end, the replay starts over.
    Form->StartPlayback();
    EXPECT_TRUE(Form->Playing());
    EXPECT_EQ(Form->CurrentTimeIndex, 0);
}

// Each entry moves the view as a user would; the event at sample 3000 gives JumpToEvent(true) a
// target after the centred sample 2000.
TEST_F(PlaybackFormTest, ScrollByTheUserStops)
{
    const auto scrolls = std::to_array<std::pair<const char*, std::function<void(TSignalHistoryForm&)>>>({
        {"scroll bar", [](TSignalHistoryForm& f) { f.ScrollBarHoriz().setValue(f.ScrollBarHoriz().value() + 50); }},
        {"skip to end", [](TSignalHistoryForm& f) { f.SkipToEnd(); }},
        {"jump to an event", [](TSignalHistoryForm& f) { f.JumpToEvent(true); }},
        {"show an index", [](TSignalHistoryForm& f) { f.ShowIndex(100); }},
    });
    Log.AddEvent(msSchaftSealsOpen, 3000, 46000.0);
    for (const auto& [name, scroll] : scrolls) {
        SCOPED_TRACE(name);
        Form->ShowIndex(2000);
        Form->StartPlayback();
        ASSERT_TRUE(Form->Playing());
        // One tick runs first, so only the user's move can be what stops the replay.
        Now += 0.5;
        Form->PlaybackTick();
        ASSERT_TRUE(Form->Playing());
        scroll(*Form);
        EXPECT_FALSE(Form->Playing());
        EXPECT_FALSE(Form->Action(QStringLiteral("AMonPlay"))->isChecked());
    }
}

// A live sample, stamped one sample after the last, stops the replay only when AutoMove is on;
// StopPlayback resets the form before the next pass.
TEST_F(PlaybackFormTest, LiveDataStopItOnlyWhileTheViewMovesAutomatically)
{
    for (const bool autoMove : {false, true}) {
        SCOPED_TRACE(autoMove);
        Form->AutoMove = autoMove;
        Form->ShowIndex(2000);
        Form->StartPlayback();
        ASSERT_TRUE(Form->Playing());
        Log.AppendUnchanged(Log.TimeSamples().Last().Time + kSample / 86400.0);
        EXPECT_EQ(Form->Playing(), !autoMove);
        Form->StopPlayback();
    }
}

// At 1/16 pixel a sample the 5000 samples take about 313 pixels, less than the data area of the
// 700-pixel form, so StartPlayback declines and leaves its action unchecked.
TEST_F(PlaybackFormTest, ARecordThatFitsInTheViewIsNotReplayed)
{
    Form->Zoom = 1.0f / 16.0f;
    Form->ScrollBarHorizUpdate();
    Form->StartPlayback();
    EXPECT_FALSE(Form->Playing());
    EXPECT_FALSE(Form->Action(QStringLiteral("AMonPlay"))->isChecked());
}

}  // namespace
}  // namespace zentaro
