/*
 * Drives the monitoring engine with one hour of simulated six-floor traffic and checks the record
 * it writes into a TMonitoringLog. Each block is pushed into the engine's serial-port pin, while a
 * test clock follows the block times. The engine must take every state frame as a time sample and
 * read the parameters and the firmware. It must also split the traffic into separate rides with
 * consistent stop and crossing counts, and derive events from the card states.
 */
#include "core/comm/comm_serial_port.h"
#include "core/base/main_thread_dispatcher.h"
#include "core/engine/monitoring.h"
#include "core/record/monitoring_log.h"
#include "core/sim/card_simulator.h"

#include <gtest/gtest.h>

#include <map>

namespace zentaro {
namespace {

// The fixed start used by both the log and the engine clock; the clock adds nowMs converted to
// days.
constexpr TDateTime Start = 45658.0;

// The simulator as the card, the monitoring engine as the program: the
// traffic must come out as rides, stops and events.
TEST(SimulatorWithEngine, TrafficBecomesRidesStopsAndEvents)
{
    TMainThreadDispatcher dispatcher;
    TMonitoring engine(dispatcher);
    TMonitoringLog log(Start);
    double nowMs = 0.0;
    // The engine takes its time from this lambda, and nowMs is set before each block is sent, so
    // frames carry the simulated time of their block.
    engine.Clock = [&nowMs] { return Start + nowMs / MSecsPerDay; };
    engine.RecordMode = rmAll;
    engine.SetCurrentLog(&log);

    TSimulatorOptions options;
    options.Floors = 6;
    options.Seed = 2;
    TCardSimulator simulator(options);
    for (const TTimedBlock& block : simulator.BlocksUntil(3600.0 * 1000.0)) {
        nowMs = block.TimeMs;
        TMemoryStreamEx stream;
        stream.WriteBuffer(block.Bytes.data(), block.Bytes.size());
        // Each block is pushed, in order, through the serial port's pin as one stream.
        engine.CommPort->Pin.Send(stream);
    }

    EXPECT_EQ(engine.CommMonitoringFrame->CRCErrorCount, 0);
    // 3600 s at one state frame every 100 ms.
    EXPECT_EQ(log.TimeSamples().Count(), 36000);
    EXPECT_EQ(log.Parameters()[0], 6);
    EXPECT_EQ(log.Firmware().size(), FirmwareSize);

    ASSERT_GT(log.RideHistory().size(), 100u);
    // The last ride is left out because the loop needs a following ride; every other ride must end
    // after it starts and before the next one starts.
    for (std::size_t i = 0; i + 1 < log.RideHistory().size(); ++i) {
        const TDeviceRide& ride = *log.RideHistory()[i];
        ASSERT_GT(ride.EndIndex, ride.StartIndex) << i;
        ASSERT_LT(ride.EndIndex, log.RideHistory()[i + 1]->StartIndex) << i;
    }

    std::int32_t stops = 0, crossings = 0;
    for (const TFloorInfo& station : log.FloorInfo) {
        stops += station.StopCount;
        crossings += station.CrossCount;
    }
    // Every ride ends in one stop; a ride crosses at least one station.
    EXPECT_GE(stops, static_cast<std::int32_t>(log.RideHistory().size()) - 1);
    EXPECT_LE(stops, static_cast<std::int32_t>(log.RideHistory().size()));
    EXPECT_GE(crossings, stops);
    // A six-floor lift has no stations from index 6 up to FloorCount, so none of them may show a
    // crossing.
    for (int station = options.Floors; station < FloorCount; ++station)
        EXPECT_EQ(log.FloorInfo[static_cast<std::size_t>(station)].CrossCount, 0) << station;

    std::map<TLiftDeviceError, int> events;
    for (const auto& event : log.Events())
        ++events[event->Error];
    EXPECT_EQ(events.count(msDataFrameReceiveBreak), 0u);  // a state frame every 100 ms
    for (const TLiftDeviceError derived :
         {msSafetyCircuitError, msPhaseError, msBlockingState, msWarmReset, msPositionLost})
        EXPECT_GT(events[derived], 0) << static_cast<int>(derived);
    int cardErrors = 0;
    // Every event kind other than the five derived from states is counted as coming from a card
    // error number.
    for (const auto& [error, count] : events)
        if (error != msSafetyCircuitError && error != msPhaseError && error != msBlockingState &&
            error != msWarmReset && error != msPositionLost)
            cardErrors += count;
    EXPECT_GT(cardErrors, 0);
}

}  // namespace
}  // namespace zentaro
