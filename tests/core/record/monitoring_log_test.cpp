/*
 * Checks TMonitoringLog without files. It covers a new record's name and defaults, and the
 * ordering of events by time index. It covers which events move LastErrorEventIndex, how changes
 * and samples are counted and sized, what Clear drops and keeps, and frame comparison. It ends
 * with the name chosen for a recovered copy. Records are filled through AppendChange and
 * AppendUnchanged with frames from the test support's Frame and State.
 */
#include "core/record/monitoring_log.h"

#include "record_test_support.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zentaro {
namespace {

using test::Frame;
using test::State;

TEST(MonitoringLog, NewRecordIsNamedAfterItsCreationAndNumbersTheStations)
{
    TMonitoringLog log(EncodeDateTime({2013, 3, 5, 8, 4, 9, 0}));
    EXPECT_EQ(log.FileName, "2013-03-05_08-04-09.mon");
    for (int i = 0; i < FloorCount; ++i)
        EXPECT_EQ(log.FloorInfo[static_cast<std::size_t>(i)].Station, i);
    EXPECT_EQ(log.Identification, 0);
    EXPECT_EQ(log.MajorVersion, 0);
    EXPECT_EQ(log.MinorVersion, 0);
    EXPECT_TRUE(log.ParametersModified);
    EXPECT_TRUE(log.RideHistoryModified);
    EXPECT_FALSE(log.Modified);
    EXPECT_EQ(log.LastErrorEventIndex, 0);
    EXPECT_EQ(log.ChangesCount(), 0);
}

TEST(MonitoringLog, AddEventInsertsAfterEveryEventWithTheSameOrSmallerIndex)
{
    TMonitoringLog log;
    const std::vector<std::pair<std::int32_t, TLiftDeviceError>> added = {
        {5, msPhaseError}, {3, msWarmReset}, {5, msColdReset}, {3, msReset}, {7, msPositionLost}, {0, msMemoryLost}};
    for (const auto& [index, error] : added) {
        TDeviceEvent& event = log.AddEvent(error, index);
        EXPECT_EQ(event.Parent, &log);
        EXPECT_EQ(event.TimeIndex, index);
        EXPECT_EQ(event.Error, error);
    }
    const std::vector<std::pair<std::int32_t, TLiftDeviceError>> expected = {
        {0, msMemoryLost}, {3, msWarmReset}, {3, msReset}, {5, msPhaseError}, {5, msColdReset}, {7, msPositionLost}};
    ASSERT_EQ(log.Events().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(log.Events()[i]->TimeIndex, expected[i].first) << i;
        EXPECT_EQ(log.Events()[i]->Error, expected[i].second) << i;
    }
}

TEST(MonitoringLog, TimeCutEventsDoNotMoveTheLastErrorIndex)
{
    TMonitoringLog log;
    log.AddEvent(msPhaseError, 12);
    EXPECT_EQ(log.LastErrorEventIndex, 12);
    log.AddEvent(msTimeCut, 30);
    EXPECT_EQ(log.LastErrorEventIndex, 12);
    log.AddEvent(msDataFrameReceiveBreak, 4);
    EXPECT_EQ(log.LastErrorEventIndex, 4);
}

TEST(MonitoringLog, EventCaptionComesFromTheErrorCodesOfTheRecord)
{
    TMonitoringLog log;
    TDeviceEvent& event = log.AddEvent(msWarmReset, 0);
    EXPECT_EQ(event.GetErrorMessage(), "");

    TErrorCodeList codes;
    codes.InitErrorCodes();
    log.ErrorCodes = &codes;
    EXPECT_EQ(event.GetErrorMessage(), codes.Lookup(msWarmReset)->Caption);
    EXPECT_FALSE(event.GetErrorMessage().empty());
}

TEST(MonitoringLog, ChangesCountCountsOnlyNewSamples)
{
    TMonitoringLog log;
    log.AppendChange(1.0, State(Frame(1)));
    log.AppendUnchanged(1.1);
    log.AppendChange(1.2, State(Frame(2)));
    EXPECT_EQ(log.ChangesCount(), 2);
    log.AppendChange(1.3, State(Frame(3)));
    log.AppendChange(1.4, State(Frame(4)));
    EXPECT_EQ(log.ChangesCount(), 4);
    EXPECT_EQ(log.ChangesCount(), 4);
}

TEST(MonitoringLog, SizeEstimationCountsTwentyBytesAChangeAndNineASample)
{
    TMonitoringLog log;
    for (int i = 0; i < 100; ++i) {
        if (i % 10 == 0)
            log.AppendChange(i, State(Frame(i)));
        else
            log.AppendUnchanged(i);
    }
    EXPECT_EQ(log.SizeEstimation(), 1100);
}

TEST(MonitoringLog, ClearKeepsFrameCountersConfigurationAndCursors)
{
    TMonitoringLog log;
    for (TFloorInfo& f : log.FloorInfo)
        f.EventCount = f.CrossCount = f.StopCount = f.ChoiceCabin = f.ChoiceExternalUp = f.ChoiceExternalDown =
            f.FrameChanged = f.FrameCaptured = f.Station + 1;
    EXPECT_EQ(log.FloorInfo[2].ChoiceCombined(), 9);
    log.AppendChange(1.0, State(Frame(1)));
    log.AddEvent(msReset, 0);
    log.StartRide(0);
    log.Cursors.push_back(std::make_unique<TTimeCursor>());
    log.SetFirmware("firmware");
    TCardParameters parameters{};
    parameters[3] = 42;
    log.SetParameters(parameters);
    log.Modified = true;
    EXPECT_EQ(log.ChangesCount(), 1);

    // Clear drops samples, events, rides, the change count and the per-floor event, cross, stop
    // and choice counters. It keeps the frame counters, cursors, firmware, parameters and the
    // Modified flag.
    log.Clear();

    EXPECT_EQ(log.TimeSamples().Count(), 0);
    EXPECT_TRUE(log.Events().empty());
    EXPECT_TRUE(log.RideHistory().empty());
    EXPECT_EQ(log.Cursors.size(), 1u);
    EXPECT_EQ(log.Firmware(), "firmware");
    EXPECT_EQ(log.Parameters()[3], 42);
    EXPECT_TRUE(log.Modified);
    EXPECT_EQ(log.LastErrorEventIndex, 0);
    EXPECT_EQ(log.ChangesCount(), 0);
    for (const TFloorInfo& f : log.FloorInfo) {
        EXPECT_EQ(f.EventCount + f.CrossCount + f.StopCount + f.ChoiceCombined(), 0);
        EXPECT_EQ(f.FrameChanged, f.Station + 1);
        EXPECT_EQ(f.FrameCaptured, f.Station + 1);
    }
}

TEST(MonitoringLog, CompareFrameIsByteForByte)
{
    TFrameData a = Frame(9);
    TFrameData b = a;
    EXPECT_TRUE(TMonitoringLog::CompareFrame(a, b));
    // One flipped bit in one byte is enough to make the frames differ.
    b[19] ^= 0x80;
    EXPECT_FALSE(TMonitoringLog::CompareFrame(a, b));
}

TEST(MonitoringLog, RecoveredNameStandsBesideTheOriginalAndAvoidsTakenNames)
{
    struct TCase {
        const char* Path;
        std::set<std::string> Taken;
        const char* Expected;
    };
    const TCase cases[] = {
        {"/data/2026-12-13_08-05-09.mon", {}, "/data/2026-12-13_08-05-09 (obnoveno).mon"},
        {"/data/a.mon", {"/data/a (obnoveno).mon"}, "/data/a (obnoveno 2).mon"},
        {"/data/a.mon", {"/data/a (obnoveno).mon", "/data/a (obnoveno 2).mon"}, "/data/a (obnoveno 3).mon"},
        {"/data/x.v2/record", {}, "/data/x.v2/record (obnoveno)"},
        {"relative.mon", {}, "relative (obnoveno).mon"},
    };
    for (const TCase& c : cases) {
        // Whether a name is taken comes from the case's set, so no files are needed.
        EXPECT_EQ(RecoveredFileName(c.Path, [&c](const std::string& name) { return c.Taken.count(name) != 0; }),
                  c.Expected);
    }
}

}  // namespace
}  // namespace zentaro
