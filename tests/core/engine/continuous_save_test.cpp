// Continuous saving while the engine records: after every append the file must
// load back as exactly the record in memory.
#include "core/comm/comm_serial_port.h"
#include "core/base/main_thread_dispatcher.h"
#include "core/engine/monitoring.h"
#include "core/record/monitoring_log.h"
#include "core/sim/card_simulator.h"

#include "../record/record_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace zentaro {
namespace {

// Compares what a load must reproduce; a running last ride may be missing
// from the file.
void ExpectSameRecord(TMonitoringLog& memory, TMonitoringLog& file, const std::string& where)
{
    SCOPED_TRACE(where);
    ASSERT_EQ(file.TimeSamples.Count(), memory.TimeSamples.Count());
    for (int i = 0; i < memory.TimeSamples.Count(); ++i) {
        const TTimeSample& m = memory.TimeSamples[i];
        const TTimeSample& f = file.TimeSamples[i];
        ASSERT_EQ(f.Time, m.Time) << "sample " << i;
        ASSERT_EQ(f.Change(), m.Change()) << "sample " << i;
        TCardState ms = *m.CardState();
        TCardState fs = *f.CardState();
        ASSERT_EQ(fs.GetAsFrame(), ms.GetAsFrame()) << "sample " << i;
        ASSERT_EQ(fs.Position.Floor, ms.Position.Floor) << "sample " << i;
    }
    ASSERT_EQ(file.Events.size(), memory.Events.size());
    for (std::size_t i = 0; i < memory.Events.size(); ++i) {
        EXPECT_EQ(file.Events[i]->TimeIndex, memory.Events[i]->TimeIndex) << "event " << i;
        EXPECT_EQ(file.Events[i]->Error, memory.Events[i]->Error) << "event " << i;
        EXPECT_EQ(file.Events[i]->Time, memory.Events[i]->Time) << "event " << i;
    }
    std::size_t rides = memory.RideHistory.size();
    if (rides > 0 && memory.RideHistory.back()->EndIndex == -1 && file.RideHistory.size() == rides - 1)
        --rides;
    ASSERT_EQ(file.RideHistory.size(), rides);
    for (std::size_t i = 0; i < rides; ++i) {
        EXPECT_EQ(file.RideHistory[i]->StartIndex, memory.RideHistory[i]->StartIndex) << "ride " << i;
        EXPECT_EQ(file.RideHistory[i]->EndIndex, memory.RideHistory[i]->EndIndex) << "ride " << i;
    }
    for (int s = 0; s < FloorCount; ++s) {
        const TFloorInfo& m = memory.FloorInfo[static_cast<std::size_t>(s)];
        const TFloorInfo& f = file.FloorInfo[static_cast<std::size_t>(s)];
        EXPECT_EQ(f.EventCount, m.EventCount);
        EXPECT_EQ(f.CrossCount, m.CrossCount);
        EXPECT_EQ(f.StopCount, m.StopCount);
        EXPECT_EQ(f.ChoiceCabin, m.ChoiceCabin);
        EXPECT_EQ(f.ChoiceExternalUp, m.ChoiceExternalUp);
        EXPECT_EQ(f.ChoiceExternalDown, m.ChoiceExternalDown);
        EXPECT_EQ(f.FrameChanged, m.FrameChanged);
        EXPECT_EQ(f.FrameCaptured, m.FrameCaptured);
    }
    EXPECT_EQ(file.Parameters, memory.Parameters);
    EXPECT_EQ(file.Firmware, memory.Firmware);
}

struct Mode {
    TRecordMode mode;
    int before, after;
};

class ContinuousSave : public ::testing::TestWithParam<Mode> {};

TEST_P(ContinuousSave, EveryAppendLoadsBackAsTheRecordInMemory)
{
    const Mode m = GetParam();
    TMainThreadDispatcher dispatcher;
    TMonitoring engine(dispatcher);
    engine.RecordMode = m.mode;
    engine.RecordTimeBeforeEvent = engine.RecordTimeBeforeChange = m.before;
    engine.RecordTimeAfterEvent = engine.RecordTimeAfterChange = m.after;
    double nowMs = 0;
    engine.Clock = [&nowMs] { return 45658.0 + nowMs / 86400000.0; };

    const test::TempDir dir;
    const std::string file = dir.File("record.mon");
    TMonitoringLog log(45658.0);
    log.FileName = file;
    engine.SetCurrentLog(&log);
    ASSERT_TRUE(log.SaveToFile(file));

    TSimulatorOptions options;
    options.Seed = 11 + m.mode;
    options.CrcErrorRate = 0.002;
    TCardSimulator simulator(options);
    // Twelve simulated minutes, appended every 7 seconds.
    double nextAppend = 7000;
    int appends = 0;
    for (TTimedBlock block = simulator.NextBlock(); block.TimeMs < 12 * 60 * 1000; block = simulator.NextBlock()) {
        if (block.TimeMs >= nextAppend) {
            nextAppend += 7000;
            log.AppendToFile(file);
            ++appends;
            TMonitoringLog loaded(45658.0);
            ASSERT_TRUE(loaded.LoadFromFile(file));
            ExpectSameRecord(log, loaded, "append " + std::to_string(appends));
            if (HasFatalFailure())
                return;
        }
        nowMs = block.TimeMs;
        TMemoryStreamEx stream;
        stream.WriteBuffer(block.Bytes.data(), block.Bytes.size());
        engine.CommPort->Pin.Send(stream);
    }
    log.AppendToFile(file);
    TMonitoringLog loaded(45658.0);
    ASSERT_TRUE(loaded.LoadFromFile(file));
    ExpectSameRecord(log, loaded, "final");
    EXPECT_GT(log.RideHistory.size(), 5u);
}

std::string ModeName(const ::testing::TestParamInfo<Mode>& param)
{
    static const char* const modeNames[] = {"All", "PartsEvent", "PartsChange"};
    return std::string(modeNames[param.param.mode]) + "_" + std::to_string(param.param.before) + "_" +
           std::to_string(param.param.after);
}

INSTANTIATE_TEST_SUITE_P(RecordModes, ContinuousSave,
                         ::testing::Values(Mode{rmAll, 10, 5}, Mode{rmPartsEvent, 10, 5}, Mode{rmPartsChange, 5, 5},
                                           Mode{rmPartsEvent, 0, 0}, Mode{rmPartsChange, 1, 2}),
                         ModeName);

}  // namespace
}  // namespace zentaro
