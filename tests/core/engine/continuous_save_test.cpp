// Continuous saving while the engine records: after every append the file must
// load back as exactly the settled part of the record in memory, without
// rewriting the file in steady state, and after the final save as all of it.
#include "core/comm/comm_serial_port.h"
#include "core/base/main_thread_dispatcher.h"
#include "core/engine/monitoring.h"
#include "core/record/monitoring_log.h"
#include "core/sim/card_simulator.h"

#include "../record/record_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>

namespace zentaro {
namespace {

// The file must hold exactly the record's first samples, the events and rides
// that refer only to them, and the current statistics and configuration.
void ExpectFileHoldsPrefix(const TMonitoringLog& memory, const TMonitoringLog& file, int samples,
                           std::size_t events, std::size_t rides, const std::string& where)
{
    // Labels every failure below with the append number or "final".
    SCOPED_TRACE(where);
    // Checked first and fatal, so the loops below never index past the loaded samples.
    ASSERT_EQ(file.TimeSamples().Count(), samples);
    for (int i = 0; i < samples; ++i) {
        const TTimeSample& m = memory.TimeSamples()[i];
        const TTimeSample& f = file.TimeSamples()[i];
        ASSERT_EQ(f.Time, m.Time) << "sample " << i;
        ASSERT_EQ(f.Change(), m.Change()) << "sample " << i;
        // The loaded record holds its own state objects, so states are compared by their frame
        // bytes and floor.
        ASSERT_EQ(f.CardState()->GetAsFrame(), m.CardState()->GetAsFrame()) << "sample " << i;
        ASSERT_EQ(f.CardState()->Position.Floor, m.CardState()->Position.Floor) << "sample " << i;
    }
    ASSERT_EQ(file.Events().size(), events);
    for (std::size_t i = 0; i < events; ++i) {
        EXPECT_EQ(file.Events()[i]->TimeIndex, memory.Events()[i]->TimeIndex) << "event " << i;
        EXPECT_EQ(file.Events()[i]->Error, memory.Events()[i]->Error) << "event " << i;
        EXPECT_EQ(file.Events()[i]->Time, memory.Events()[i]->Time) << "event " << i;
    }
    ASSERT_EQ(file.RideHistory().size(), rides);
    for (std::size_t i = 0; i < rides; ++i) {
        EXPECT_EQ(file.RideHistory()[i]->StartIndex, memory.RideHistory()[i]->StartIndex) << "ride " << i;
        EXPECT_EQ(file.RideHistory()[i]->EndIndex, memory.RideHistory()[i]->EndIndex) << "ride " << i;
    }
    for (int s = 0; s < FloorCount; ++s) {
        const TFloorInfo& m = memory.FloorInfo[static_cast<std::size_t>(s)];
        const TFloorInfo& f = file.FloorInfo[static_cast<std::size_t>(s)];
        EXPECT_EQ(std::tie(f.EventCount, f.CrossCount, f.StopCount, f.ChoiceCabin, f.ChoiceExternalUp,
                           f.ChoiceExternalDown, f.FrameChanged, f.FrameCaptured),
                  std::tie(m.EventCount, m.CrossCount, m.StopCount, m.ChoiceCabin, m.ChoiceExternalUp,
                           m.ChoiceExternalDown, m.FrameChanged, m.FrameCaptured))
            << "station " << s;
    }
    EXPECT_EQ(file.Parameters(), memory.Parameters());
    EXPECT_EQ(file.Firmware(), memory.Firmware());
}

// The settled part: samples no time cut can touch, the events on them, and
// the rides (in order) that started and ended on them.
struct TSettledPart {
    int Samples = 0;
    std::size_t Events = 0;
    std::size_t Rides = 0;
};

// Counts events while their TimeIndex is below the settled sample count, which assumes events are
// sorted by TimeIndex. Rides are counted in order and counting stops at the first ride that is
// still open or touches an unsettled sample. Example: with 10 settled samples and rides (2,5),
// (7,12), (11,-1), Rides is 1.
TSettledPart SettledPart(const TMonitoringLog& log)
{
    TSettledPart part;
    part.Samples = log.SettledSampleCount();
    while (part.Events < log.Events().size() && log.Events()[part.Events]->TimeIndex < part.Samples)
        ++part.Events;
    while (part.Rides < log.RideHistory().size()) {
        const TDeviceRide& ride = *log.RideHistory()[part.Rides];
        if (ride.EndIndex == -1 || ride.EndIndex >= part.Samples || ride.StartIndex >= part.Samples)
            break;
        ++part.Rides;
    }
    return part;
}

// Record mode plus the window in seconds before and after; the test puts the same pair into both
// the event and the change settings.
struct Mode {
    TRecordMode mode;
    int before, after;
};

class ContinuousSave : public ::testing::TestWithParam<Mode> {};

TEST_P(ContinuousSave, EachAppendWritesTheSettledPartAndTheFinalSaveTheWholeRecord)
{
    const Mode m = GetParam();
    TMainThreadDispatcher dispatcher;
    TMonitoring engine(dispatcher);
    engine.RecordMode = m.mode;
    engine.RecordTimeBeforeEvent = engine.RecordTimeBeforeChange = m.before;
    engine.RecordTimeAfterEvent = engine.RecordTimeAfterChange = m.after;
    double nowMs = 0;
    // The clock is in days: 45658 plus milliseconds divided by 86400000. nowMs follows each
    // block's simulated time, so a block at 7000 ms is stamped 45658 + 0.000081.
    engine.Clock = [&nowMs] { return 45658.0 + nowMs / 86400000.0; };

    const test::TempDir dir;
    const std::string file = dir.File("record.mon");
    TMonitoringLog log(45658.0);
    log.FileName = file;
    engine.SetCurrentLog(&log);
    // Saving the empty record first writes the header that later appends extend.
    ASSERT_TRUE(log.SaveToFile(file));

    TSimulatorOptions options;
    options.Seed = 11 + m.mode;
    options.CrcErrorRate = 0.002;
    TCardSimulator simulator(options);
    // Twelve simulated minutes, appended every 7 seconds.
    double nextAppend = 7000;
    int appends = 0;
    int rewrites = 0;
    // The append check runs before the current block is sent, so each check sees the record only
    // up to the previous block.
    for (TTimedBlock block = simulator.NextBlock(); block.TimeMs < 12 * 60 * 1000; block = simulator.NextBlock()) {
        if (block.TimeMs >= nextAppend) {
            nextAppend += 7000;
            // The card's firmware and parameters arrive after the empty
            // record's header was written: the first append rewrites the file.
            const TAppendResult result = log.AppendToFile(file);
            ++appends;
            if (result == TAppendResult::Rewritten) {
                ++rewrites;
            } else {
                ASSERT_EQ(result, TAppendResult::Appended);
            }
            // Holds at every append only if the first append rewrites and every later one appends;
            // a second rewrite makes the count 2 and fails.
            EXPECT_EQ(rewrites, 1) << "append " << appends;
            const TSettledPart settled = SettledPart(log);
            // The file's save cursors must match the settled part exactly, not merely stay within
            // it.
            EXPECT_EQ(log.LastSaveTimeSampleIndex(), settled.Samples);
            EXPECT_EQ(log.LastSaveEventIndex(), static_cast<std::int32_t>(settled.Events));
            EXPECT_EQ(log.LastSaveRideIndex(), static_cast<std::int32_t>(settled.Rides));
            TMonitoringLog loaded(45658.0);
            ASSERT_TRUE(loaded.LoadFromFile(file));
            ExpectFileHoldsPrefix(log, loaded, settled.Samples, settled.Events, settled.Rides,
                                  "append " + std::to_string(appends));
            // A fatal ASSERT inside ExpectFileHoldsPrefix returns only from that helper; this
            // check stops the test itself.
            if (HasFatalFailure())
                return;
        }
        nowMs = block.TimeMs;
        TMemoryStreamEx stream;
        stream.WriteBuffer(block.Bytes.data(), block.Bytes.size());
        // The bytes enter through the port's pin, as real port data would.
        engine.CommPort->Pin.Send(stream);
    }
    // Everything also writes the unsettled tail, and it must still be a plain append at this
    // point; Modified is expected to be cleared afterwards.
    EXPECT_EQ(log.AppendToFile(file, TAppendScope::Everything), TAppendResult::Appended);
    EXPECT_FALSE(log.Modified);
    TMonitoringLog loaded(45658.0);
    ASSERT_TRUE(loaded.LoadFromFile(file));
    ExpectFileHoldsPrefix(log, loaded, log.TimeSamples().Count(), log.Events().size(), log.RideHistory().size(),
                          "final");
    // These checks make sure the traffic actually produced rides and, outside rmAll, more than one
    // time cut. Without them the settled limit could pass without ever being tested.
    EXPECT_GT(log.RideHistory().size(), 5u);
    if (m.mode != rmAll) {
        EXPECT_GT(std::count_if(log.Events().begin(), log.Events().end(),
                                [](const auto& event) { return event->Error == msTimeCut; }),
                  1);
    }
}

std::string ModeName(const ::testing::TestParamInfo<Mode>& param)
{
    // The table is indexed by the mode's value, so its order must match TRecordMode's.
    static const char* const modeNames[] = {"All", "PartsEvent", "PartsChange"};
    return std::string(modeNames[param.param.mode]) + "_" + std::to_string(param.param.before) + "_" +
           std::to_string(param.param.after);
}

// Covers each mode with wide windows, zero windows, and one short, uneven window; ModeName turns
// each case into a name such as PartsEvent_10_5.
INSTANTIATE_TEST_SUITE_P(RecordModes, ContinuousSave,
                         ::testing::Values(Mode{rmAll, 10, 5}, Mode{rmPartsEvent, 10, 5}, Mode{rmPartsChange, 5, 5},
                                           Mode{rmPartsEvent, 0, 0}, Mode{rmPartsChange, 0, 0},
                                           Mode{rmPartsChange, 1, 2}),
                         ModeName);

}  // namespace
}  // namespace zentaro
