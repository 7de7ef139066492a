#include "core/engine/monitoring.h"

#include "core/comm/comm_serial_port.h"
#include "core/base/main_thread_dispatcher.h"
#include "core/record/monitoring_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <vector>

namespace zentaro {
namespace {

constexpr TDateTime Start = 45658.0;

// An engine with a record, fed through the real pins as the port would feed it.
class Engine : public ::testing::Test {
protected:
    TMainThreadDispatcher dispatcher;
    TMonitoring engine{dispatcher};
    TMonitoringLog log{Start};
    double seconds = 0.0;
    std::vector<TMonitoringFrame> notified;

    Engine()
    {
        engine.Clock = [this] { return Start + seconds / 86400.0; };
        engine.SetCurrentLog(&log);
        engine.SetOnDataFrame([this](TMonitoringFrame f) { notified.push_back(f); });
        engine.RecordMode = rmAll;
    }

    void Wire(std::vector<std::uint8_t> bytes)
    {
        TMemoryStreamEx block;
        block.WriteBuffer(bytes.data(), bytes.size());
        engine.CommPort->Pin.Send(block);
    }

    void Frame(std::uint8_t command, const std::vector<std::uint8_t>& data)
    {
        std::vector<std::uint8_t> bytes{0xFF, 0xFF, command};
        std::uint8_t sum = command;
        for (std::uint8_t b : data) {
            bytes.push_back(b);
            sum = static_cast<std::uint8_t>(sum + b);
        }
        bytes.push_back(sum);
        Wire(bytes);
    }

    void Block(std::uint8_t kind, const TFrameData& payload)
    {
        std::vector<std::uint8_t> data{kind};
        data.insert(data.end(), payload.begin(), payload.end());
        Frame(0x5A, data);
    }

    // A state frame handled `afterSeconds` after the previous one.
    void State(const TFrameData& payload, double afterSeconds = 0.1)
    {
        seconds += afterSeconds;
        Block(0xA5, payload);
    }

    static TFrameData Payload(std::initializer_list<std::pair<int, std::uint8_t>> bytes)
    {
        TFrameData d{};
        for (auto [i, v] : bytes)
            d[static_cast<std::size_t>(i)] = v;
        return d;
    }

    std::vector<std::pair<int, TLiftDeviceError>> Events() const
    {
        std::vector<std::pair<int, TLiftDeviceError>> out;
        for (const auto& e : log.Events())
            out.emplace_back(e->TimeIndex, e->Error);
        return out;
    }

    int Samples() const { return log.TimeSamples().Count(); }
    const TCardState& StateAt(int i) const { return *log.TimeSamples()[i].CardState(); }
};

using EventList = std::vector<std::pair<int, TLiftDeviceError>>;

TEST_F(Engine, EqualFramesShareOneState)
{
    State(Payload({{0, 7}}));
    State(Payload({{0, 8}}));
    State(Payload({{0, 8}}));
    ASSERT_EQ(Samples(), 3);
    EXPECT_TRUE(log.TimeSamples()[1].Change());
    EXPECT_FALSE(log.TimeSamples()[2].Change());
    EXPECT_TRUE(log.TimeSamples()[2].SharesStateWith(log.TimeSamples()[1]));
    EXPECT_EQ(log.FloorInfo[0].FrameCaptured, 3);
    EXPECT_EQ(log.FloorInfo[0].FrameChanged, 1);
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(notified, (std::vector<TMonitoringFrame>{mfA5, mfA5, mfA5}));
    EXPECT_TRUE(log.Modified);
    // The forced bits are part of the stored state.
    EXPECT_TRUE(StateAt(2).OperationSignalisation.SerialProtocol);
    EXPECT_TRUE(StateAt(2).VariousStates.Phase[0] && StateAt(2).VariousStates.Phase[2]);
    EXPECT_EQ(engine.LastFrameChangeIndex, 0);
}

TEST_F(Engine, EnablingMakesTheNextFrameAChangeEvenForAZeroPayload)
{
    State(TFrameData{});
    State(TFrameData{});
    EXPECT_FALSE(log.TimeSamples()[1].Change());
    engine.SetEnabled(true);
    State(TFrameData{});
    EXPECT_TRUE(log.TimeSamples()[2].Change());
    engine.SetEnabled(false);
}

TEST_F(Engine, CardErrorNumbersOnEveryChangedFrame)
{
    State(Payload({{19, 12}}));
    State(Payload({{19, 12}}));              // unchanged: nothing
    State(Payload({{19, 12}, {0, 1}}));      // changed, same number: again
    State(Payload({{19, 99}, {0, 1}}));      // above the table
    State(Payload({{19, 0}, {0, 2}}));       // no error
    EXPECT_EQ(Events(), (EventList{{0, msCloseDoorTimeExceed}, {2, msCloseDoorTimeExceed}, {3, msNone}}));
    EXPECT_EQ(log.LastErrorEventIndex, 3);
}

TEST_F(Engine, DerivedEvents)
{
    struct Case {
        const char* name;
        TFrameData before, after;
        EventList expected;
    };
    const Case cases[] = {
        {"warm reset", Payload({{0, 7}}), Payload({{0, 0}}), {{1, msWarmReset}}},
        {"blocking", Payload({{0, 0}, {1, 2}}), Payload({{0, 35}}), {{1, msBlockingState}}},
        {"still blocking", Payload({{0, 35}}), Payload({{0, 35}, {1, 3}}), {}},
        {"position lost", Payload({{0, 1}, {1, 4}}), Payload({{0, 1}, {1, 0x1F}}), {{1, msPositionLost}}},
        {"phase error", Payload({{0, 1}}), Payload({{0, 1}, {18, 0x01}}), {{1, msPhaseError}}},
        {"safety circuit", Payload({{0, 1}}), Payload({{0, 1}, {3, 0x04}}), {{1, msSafetyCircuitError}}},
        {"in order", Payload({{0, 7}, {1, 2}}), Payload({{0, 0}, {1, 0x1F}, {3, 0x04}, {18, 1}, {19, 1}}),
         {{1, msColdReset}, {1, msPositionLost}, {1, msPhaseError}, {1, msWarmReset}, {1, msSafetyCircuitError}}},
    };
    for (const Case& c : cases) {
        TMonitoringLog record(Start);
        engine.SetCurrentLog(&record);
        engine.SetEnabled(false);
        seconds += 0.1;
        Block(0xA5, c.before);
        seconds += 0.1;
        Block(0xA5, c.after);
        EventList got;
        for (const auto& e : record.Events())
            got.emplace_back(e->TimeIndex, e->Error);
        EXPECT_EQ(got, c.expected) << c.name;
        if (!c.expected.empty()) {
            EXPECT_EQ(record.FloorInfo[record.TimeSamples()[1].CardState()->Position.Floor].EventCount, 1) << c.name;
        }
    }
    engine.SetCurrentLog(&log);
}

TEST_F(Engine, UnknownStationKeepsTheLastKnownOne)
{
    State(Payload({{1, 4}}));
    State(Payload({{1, 5}}));
    State(Payload({{1, 0x1F}}));
    EXPECT_TRUE(StateAt(2).Position.UnknownFloor);
    EXPECT_EQ(StateAt(2).Position.Floor, 5);
    EXPECT_EQ(log.FloorInfo[5].CrossCount, 1);
    EXPECT_EQ(log.FloorInfo[5].FrameChanged, 2);
    EXPECT_EQ(Events(), (EventList{{2, msPositionLost}}));
}

TEST_F(Engine, Rides)
{
    State(Payload({}));
    State(Payload({{13, 0x01}}));  // up: a ride starts at 1
    State(Payload({{13, 0x02}}));  // up falls while down rises: still the same ride
    State(Payload({{13, 0x00}}));  // stops at 3
    State(Payload({{13, 0x02}}));  // next ride from 4, still running
    ASSERT_EQ(log.RideHistory().size(), 2u);
    EXPECT_EQ(log.RideHistory()[0]->StartIndex, 1);
    EXPECT_EQ(log.RideHistory()[0]->EndIndex, 3);
    EXPECT_EQ(log.RideHistory()[1]->StartIndex, 4);
    EXPECT_EQ(log.RideHistory()[1]->EndIndex, -1);
    EXPECT_EQ(log.RideHistory()[1]->Index, 1);
}

TEST_F(Engine, StationStatistics)
{
    State(Payload({{1, 2}, {3, 0x20}}));
    // Arrives at 3 and stops; cabin calls 0 and 23 and landing calls appear.
    State(Payload({{1, 3}, {4, 0x01}, {6, 0x80}, {7, 0x02}, {12, 0x04}}));
    // Call 0 stays, call 1 is new.
    State(Payload({{1, 3}, {4, 0x03}, {6, 0x80}, {7, 0x02}, {12, 0x04}}));
    EXPECT_EQ(log.FloorInfo[3].CrossCount, 1);
    EXPECT_EQ(log.FloorInfo[3].StopCount, 1);
    EXPECT_EQ(log.FloorInfo[3].FrameChanged, 2);
    EXPECT_EQ(log.FloorInfo[0].ChoiceCabin, 1);
    EXPECT_EQ(log.FloorInfo[1].ChoiceCabin, 1);
    EXPECT_EQ(log.FloorInfo[23].ChoiceCabin, 1);
    EXPECT_EQ(log.FloorInfo[1].ChoiceExternalDown, 1);
    EXPECT_EQ(log.FloorInfo[18].ChoiceExternalUp, 1);
    EXPECT_EQ(log.FloorInfo[0].FrameCaptured, 3);
}

TEST_F(Engine, ReceptionBreak)
{
    State(Payload({{0, 1}}));
    State(Payload({{0, 1}}), 0.5);
    State(Payload({{0, 1}}), 1.5);
    EXPECT_EQ(Events(), (EventList{{2, msDataFrameReceiveBreak}}));
}

TEST_F(Engine, FirmwareParametersAndOtherFrames)
{
    TFrameData fw{};
    for (std::size_t i = 0; i < fw.size(); ++i)
        fw[i] = static_cast<std::uint8_t>('A' + i);
    log.ParametersModified = false;
    Block(0xA0, fw);
    Block(0xA1, fw);
    Block(0x77, fw);                         // unknown kind
    Frame(0xA5, {1, 2, 3, 4, 5});            // group control
    EXPECT_EQ(log.Firmware(), "ABCDEFGHIJKLMNOPQ");
    EXPECT_EQ(log.Parameters()[17], 'A' + 17);
    EXPECT_TRUE(log.ParametersModified);
    EXPECT_EQ(Samples(), 0);
    EXPECT_EQ(notified, (std::vector<TMonitoringFrame>{mfA0, mfA1, mfGroupControl}));
    EXPECT_EQ(engine.GroupDataBlock.MessageType, 1);
    EXPECT_EQ(engine.GroupDataBlock.Data[2], 5);

    // Without a record, frames are dropped.
    engine.SetCurrentLog(nullptr);
    EXPECT_NO_THROW(State(Payload({{0, 3}})));
    EXPECT_NO_THROW(engine.SetEnabled(true));
    engine.SetEnabled(false);
    EXPECT_EQ(Samples(), 0);
}

TEST_F(Engine, ShortFrameBlockFailsWithoutChangingTheRecord)
{
    TMemoryStreamEx frame;
    const std::uint8_t bytes[] = {0x5A, 0xA5, 1, 2, 3};
    frame.WriteBuffer(bytes, sizeof bytes);
    EXPECT_THROW(engine.CommMonitoringFrame->PinFrame.Send(frame), EReadError);
    EXPECT_EQ(Samples(), 0);
}

TEST_F(Engine, AllKeepsEverything)
{
    engine.RecordMode = rmAll;
    for (int i = 0; i < 500; ++i)
        State(Payload({{0, static_cast<std::uint8_t>(i % 3)}}));
    EXPECT_EQ(Samples(), 500);
    for (const auto& e : log.Events())
        EXPECT_NE(e->Error, msTimeCut);
}

// Frames 0.3 s apart keep every span comparison clear of the window limits.
TEST_F(Engine, EventModeSlidesTheBeforeWindow)
{
    engine.RecordMode = rmPartsEvent;
    engine.RecordTimeBeforeEvent = 10;
    // Appended while the span from sample 0 to the last sample is within 10 s:
    // samples 0..34, the last at 10.2 s.
    for (int i = 0; i < 35; ++i)
        State(Payload({{0, 1}}), 0.3);
    ASSERT_EQ(Samples(), 35);
    EXPECT_TRUE(log.Events().empty());
    State(Payload({{0, 1}}), 0.3);
    EXPECT_EQ(Samples(), 35);
    EXPECT_EQ(Events(), (EventList{{0, msTimeCut}}));
    EXPECT_NEAR((log.TimeSamples()[0].Time - Start) * 86400, 0.6, 1e-6);  // the old sample 1
    EXPECT_TRUE(log.TimeSamples()[0].Change());  // took over the run's state
    // With an event in the record, sample 0 counts as an event position: the
    // after-window is already over, so the newest sample starts the next window.
    State(Payload({{0, 1}}), 0.3);
    EXPECT_EQ(Samples(), 36);
    EXPECT_EQ(engine.ProposedTimeCutIndex, 35);
    EXPECT_FALSE(engine.ProposedTimeCutAdded);
}

TEST_F(Engine, EventModeKeepsTheAfterWindow)
{
    engine.RecordMode = rmPartsEvent;
    engine.RecordTimeBeforeEvent = 1;
    engine.RecordTimeAfterEvent = 2;
    State(Payload({{19, 1}}), 0.3);  // an error event at sample 0
    // Every sample stays until one lies more than 2 s after the event: sample 7 at 2.1 s.
    for (int i = 1; i <= 6; ++i)
        State(Payload({}), 0.3);
    EXPECT_EQ(engine.ProposedTimeCutIndex, 0);
    State(Payload({}), 0.3);
    EXPECT_EQ(Samples(), 8);
    EXPECT_EQ(engine.ProposedTimeCutIndex, 7);
    // The new window starting at 7 fills for 1 s (samples 7..11) ...
    for (int i = 0; i < 4; ++i)
        State(Payload({}), 0.3);
    EXPECT_EQ(Samples(), 12);
    EXPECT_EQ(log.Events().size(), 1u);
    // ... then slides, with one time cut marking its start.
    for (int i = 0; i < 10; ++i)
        State(Payload({}), 0.3);
    EXPECT_EQ(Samples(), 12);
    EXPECT_EQ(Events(), (EventList{{0, msColdReset}, {7, msTimeCut}}));
    EXPECT_NEAR((log.TimeSamples()[7].Time - log.TimeSamples()[6].Time) * 86400, 3.3, 1e-6);
}

TEST_F(Engine, ChangeModeKeepsWindowsAroundChanges)
{
    engine.RecordMode = rmPartsChange;
    engine.RecordTimeBeforeChange = 1;
    engine.RecordTimeAfterChange = 1;
    State(Payload({{0, 1}, {19, 1}}));  // an event so that the after-window is used
    for (int i = 0; i < 100; ++i)
        State(Payload({{0, 1}}));
    // Only about the last second of the steady state survives after the window.
    EXPECT_LT(Samples(), 40);
    const int steady = Samples();
    State(Payload({{0, 2}}));  // a change
    for (int i = 0; i < 5; ++i)
        State(Payload({{0, 2}}));
    EXPECT_EQ(Samples(), steady + 6);
    for (int i = 1; i < Samples(); ++i)
        EXPECT_GE(log.TimeSamples()[i].Time, log.TimeSamples()[i - 1].Time);
}

TEST_F(Engine, TimeCutsRenumberEventsRidesAndCursors)
{
    engine.RecordMode = rmPartsEvent;
    engine.RecordTimeBeforeEvent = 1;
    State(Payload({}));
    State(Payload({{13, 0x01}}));  // ride from 1
    State(Payload({}));            // ends at 2
    log.Cursors.push_back(std::make_unique<TTimeCursor>(TTimeCursor{0xFF, 2}));
    for (int i = 0; i < 9; ++i)
        State(Payload({}));        // up to 1.1 s span
    ASSERT_EQ(Samples(), 12);
    State(Payload({}));            // cut: sample 0 goes
    ASSERT_EQ(Samples(), 12);
    EXPECT_EQ(log.RideHistory()[0]->StartIndex, 0);
    EXPECT_EQ(log.RideHistory()[0]->EndIndex, 1);
    EXPECT_EQ(log.Cursors[0]->TimeIndex, 1);
    EXPECT_TRUE(log.TimeSamples()[0].Change());
}

TEST_F(Engine, NonPositiveWindowsStayConsistent)
{
    for (TRecordMode mode : {rmPartsEvent, rmPartsChange}) {
        for (int window : {0, -5}) {
            TMonitoringLog record(Start);
            engine.SetCurrentLog(&record);
            engine.RecordMode = mode;
            engine.RecordTimeBeforeEvent = engine.RecordTimeAfterEvent = window;
            engine.RecordTimeBeforeChange = engine.RecordTimeAfterChange = window;
            engine.ProposedTimeCutIndex = 1000;
            engine.SetEnabled(false);
            for (int i = 0; i < 200; ++i)
                State(Payload({{0, static_cast<std::uint8_t>(i / 7 % 3)}, {19, static_cast<std::uint8_t>(i % 50 == 0)}}));
            ASSERT_GT(record.TimeSamples().Count(), 0);
            EXPECT_TRUE(record.TimeSamples()[0].Change());
            for (int i = 0; i < record.TimeSamples().Count(); ++i) {
                ASSERT_NE(record.TimeSamples()[i].CardState(), nullptr);
                if (i > 0 && !record.TimeSamples()[i].Change()) {
                    EXPECT_TRUE(record.TimeSamples()[i].SharesStateWith(record.TimeSamples()[i - 1])) << i;
                }
            }
            for (std::size_t i = 1; i < record.Events().size(); ++i)
                EXPECT_LE(record.Events()[i - 1]->TimeIndex, record.Events()[i]->TimeIndex);
            for (const auto& ev : record.Events())
                EXPECT_LT(ev->TimeIndex, record.TimeSamples().Count());
        }
    }
    engine.SetCurrentLog(&log);
}

// What a view hears while the engine records: each frame's sample, the time
// cut's event, removal and append, and rides as they start and end, after
// their sample.
TEST_F(Engine, RecordAnnouncesAppendsTimeCutsAndRides)
{
    engine.RecordMode = rmPartsEvent;
    engine.RecordTimeBeforeEvent = 1;
    std::vector<TRecordChange> heard;
    log.Subscribe([&heard](const TRecordChange& change) { heard.push_back(change); });
    using K = TRecordChangeKind;

    State(Payload({}));
    State(Payload({{13, 0x01}}));  // upward: a ride starts at sample 1
    State(Payload({}));            // and ends at sample 2
    EXPECT_EQ(heard, (std::vector<TRecordChange>{{K::SamplesAppended, 0, 1},
                                                 {K::SamplesAppended, 1, 1},
                                                 {K::RideStarted, 0, 1},
                                                 {K::SamplesAppended, 2, 1},
                                                 {K::RideEnded, 0, 1}}));
    for (int i = 0; i < 9; ++i)
        State(Payload({}));
    ASSERT_EQ(Samples(), 12);
    heard.clear();
    State(Payload({}));  // the before-window is full: sample 0 goes
    EXPECT_EQ(heard, (std::vector<TRecordChange>{{K::EventInserted, 0, 1},
                                                 {K::SampleRemoved, 0, 1},
                                                 {K::SamplesAppended, 11, 1}}));
}

// Station statistics are announced once per frame, over the stations whose
// shown counts moved; a frame that moves only the frame counters is silent.
TEST_F(Engine, StationStatisticsAreAnnouncedOverTheStationsTheyCounted)
{
    std::vector<TRecordChange> heard;
    log.Subscribe([&heard](const TRecordChange& change) {
        if (change.Kind == TRecordChangeKind::FloorInfoChanged)
            heard.push_back(change);
    });
    struct TCase {
        const char* What;
        TFrameData Frame;
        std::vector<std::pair<int, int>> Announced;  // first, count
    };
    const TCase cases[] = {
        {"the first frame has nothing to compare with", Payload({{1, 2}, {3, 0x20}}), {}},
        {"the same frame again", Payload({{1, 2}, {3, 0x20}}), {}},
        {"a change no column counts", Payload({{1, 2}, {3, 0x20}, {0, 1}}), {}},
        // Arrives at 3 and stops: crossing and stop at 3.
        {"crossing and stop", Payload({{1, 3}, {0, 1}}), {{3, 1}}},
        // Cabin calls 0 and 23: every station between is inside the span.
        {"calls at both ends", Payload({{1, 3}, {0, 1}, {4, 0x01}, {6, 0x80}}), {{0, 24}}},
        // Landing call down at 1 and up at 18 (bytes 7 and 12 as in StationStatistics).
        {"landing calls", Payload({{1, 3}, {0, 1}, {4, 0x01}, {6, 0x80}, {7, 0x02}, {12, 0x04}}), {{1, 18}}},
        {"a card error counts at the station", Payload({{1, 3}, {0, 1}, {4, 0x01}, {6, 0x80}, {7, 0x02}, {12, 0x04}, {19, 12}}), {{3, 1}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        heard.clear();
        State(c.Frame);
        std::vector<std::pair<int, int>> announced;
        for (const TRecordChange& change : heard)
            announced.emplace_back(change.First, change.Count);
        EXPECT_EQ(announced, c.Announced);
    }
    EXPECT_EQ(log.FloorInfo[3].EventCount, 1);
    EXPECT_EQ(log.FloorInfo[18].ChoiceExternalUp, 1);
}

// Whatever a view is told about arrives after the sample it refers to, in
// every record mode, through time cuts, rides, card errors and reception
// breaks: an event's, a ride's start and end sample are in the record when
// they are announced, and the station statistics come last in their frame.
TEST_F(Engine, EachFrameAnnouncesItsSampleBeforeWhatRefersToIt)
{
    for (const TRecordMode mode : {rmAll, rmPartsEvent, rmPartsChange}) {
        SCOPED_TRACE(static_cast<int>(mode));
        TMonitoringLog record(Start);
        engine.SetCurrentLog(&record);
        engine.RecordMode = mode;
        engine.RecordTimeBeforeEvent = engine.RecordTimeBeforeChange = 1;
        engine.RecordTimeAfterEvent = engine.RecordTimeAfterChange = 1;
        std::map<TRecordChangeKind, int> told;
        bool samplesSinceStatistics = false;
        record.Subscribe([&](const TRecordChange& change) {
            ++told[change.Kind];
            const std::int32_t samples = record.TimeSamples().Count();
            switch (change.Kind) {
            case TRecordChangeKind::EventInserted:
                EXPECT_LT(record.Events()[static_cast<std::size_t>(change.First)]->TimeIndex, samples);
                break;
            case TRecordChangeKind::RideStarted:
                EXPECT_LT(record.RideHistory()[static_cast<std::size_t>(change.First)]->StartIndex, samples);
                break;
            case TRecordChangeKind::RideEnded:
                EXPECT_LT(record.RideHistory()[static_cast<std::size_t>(change.First)]->EndIndex, samples);
                break;
            case TRecordChangeKind::SamplesAppended:
                samplesSinceStatistics = true;
                break;
            case TRecordChangeKind::FloorInfoChanged:
                EXPECT_TRUE(samplesSinceStatistics) << "statistics before their frame's sample";
                samplesSinceStatistics = false;
                break;
            default:
                break;
            }
        });
        for (int i = 0; i < 600; ++i) {
            const auto floor = static_cast<std::uint8_t>(i / 37 % 5);
            const auto driving = static_cast<std::uint8_t>(i / 37 % 2);
            const auto error = static_cast<std::uint8_t>(i % 47 == 0 ? 12 : 0);
            const auto machine = static_cast<std::uint8_t>(i % 61 < 3 ? 0 : 7);
            State(Payload({{1, floor}, {13, driving}, {19, error}, {0, machine}, {4, static_cast<std::uint8_t>(i / 50 % 3)}}),
                  i % 89 == 0 ? 1.5 : 0.1);
        }
        // Every kind the check is about was heard.
        EXPECT_GT(told[TRecordChangeKind::EventInserted], 10);
        EXPECT_GT(told[TRecordChangeKind::RideStarted], 5);
        EXPECT_GT(told[TRecordChangeKind::RideEnded], 5);
        EXPECT_GT(told[TRecordChangeKind::FloorInfoChanged], 10);
        if (mode != rmAll) {
            EXPECT_GT(told[TRecordChangeKind::SampleRemoved], 10);
        }
    }
    engine.SetCurrentLog(&log);
}

// The engine promises that no later time cut reaches below the settled part;
// continuous saving relies on it. Checked frame by frame in every mode, with
// events, changes and reception breaks at irregular moments.
TEST_F(Engine, TimeCutsNeverReachTheSettledPart)
{
    struct TCase {
        TRecordMode Mode;
        int Before, After;
    };
    for (const TCase c : {TCase{rmPartsEvent, 3, 2}, TCase{rmPartsChange, 2, 1}, TCase{rmPartsEvent, 0, 0},
                          TCase{rmPartsChange, 0, 0}, TCase{rmAll, 1, 1}}) {
        SCOPED_TRACE(c.Mode);
        TMonitoringLog record(Start);
        engine.SetCurrentLog(&record);
        engine.RecordMode = c.Mode;
        engine.RecordTimeBeforeEvent = engine.RecordTimeBeforeChange = c.Before;
        engine.RecordTimeAfterEvent = engine.RecordTimeAfterChange = c.After;
        int settled = record.SettledSampleCount();
        int lowestRemoved = std::numeric_limits<int>::max();
        record.Subscribe([&](const TRecordChange& change) {
            if (change.Kind == TRecordChangeKind::SampleRemoved)
                lowestRemoved = std::min(lowestRemoved, change.First);
        });
        int cuts = 0;
        std::vector<std::int32_t> settledEvents;
        for (int i = 0; i < 3000; ++i) {
            const auto value = static_cast<std::uint8_t>(i / 37 % 4);
            const auto error = static_cast<std::uint8_t>(i % 211 == 0 ? 12 : 0);
            lowestRemoved = std::numeric_limits<int>::max();
            State(Payload({{0, value}, {19, error}}), i % 97 == 0 ? 1.5 : 0.1);
            if (lowestRemoved != std::numeric_limits<int>::max()) {
                ++cuts;
                ASSERT_GE(lowestRemoved, settled) << "frame " << i;
            }
            // Nothing settled ever moves: the events on settled samples stay.
            for (std::size_t e = 0; e < settledEvents.size(); ++e)
                ASSERT_EQ(record.Events()[e]->TimeIndex, settledEvents[e]) << "frame " << i;
            ASSERT_GE(record.SettledSampleCount(), settled) << "frame " << i;
            settled = record.SettledSampleCount();
            settledEvents.clear();
            for (const auto& event : record.Events())
                if (event->TimeIndex < settled)
                    settledEvents.push_back(event->TimeIndex);
        }
        if (c.Mode == rmAll) {
            EXPECT_EQ(cuts, 0);
            EXPECT_EQ(settled, record.TimeSamples().Count());
        } else {
            EXPECT_GT(cuts, 100);
            EXPECT_GT(settled, record.TimeSamples().Count() / 2);
        }
    }
    engine.SetCurrentLog(&log);
}

}  // namespace
}  // namespace zentaro
