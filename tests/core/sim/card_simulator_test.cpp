/*
 * Checks the card simulator by passing its timed byte blocks through the same frame receiver the
 * monitoring uses, then comparing what comes out with the simulator's own counters.
 * TReceivedStream is the shared harness. It connects a TCommPin to the receiver's frame pin and
 * sorts each delivered frame by its second byte into decoded states, firmware payloads and
 * parameter payloads. It also counts group-control frames and copies the receiver's frame and CRC
 * totals. Simulate runs one fresh simulator up to a given number of seconds and can hand back its
 * counters, so each test can compare what was sent with what was received.
 */
#include "core/comm/comm_monitoring_frame.h"
#include "core/card/card_parameters.h"
#include "core/card/error_codes.h"
#include "core/sim/card_simulator.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <vector>

namespace zentaro {
namespace {

// What the monitoring side makes of a stream: every block goes through the
// real frame receiver; state frames are decoded into card states.
struct TReceivedStream {
    // One decoded state with the time of the block whose bytes completed it, so tests can measure
    // the gaps between states.
    struct TStateFrame {
        double TimeMs;
        TCardState State;
    };
    std::vector<TStateFrame> States;
    // Raw payloads of frames whose second byte is 0xA0 and 0xA1, kept undecoded for the
    // configuration test.
    std::vector<TFrameData> Firmware;
    std::vector<TFrameData> Parameters;
    int GroupControlFrames = 0;
    int CrcErrors = 0;
    int Received = 0;
    // Starts below zero so that a first block at time 0 does not count as going backwards.
    double LastBlockMs = -1.0;
    // Cleared as soon as a block carries an earlier time than the block before it; the loop
    // records this and carries on.
    bool TimesNeverDecrease = true;

    explicit TReceivedStream(const std::vector<TTimedBlock>& blocks)
    {
        TCommMonitoringFrame receiver;
        TCommPin engine;
        engine.Connect(receiver.PinFrame);
        // Captured by reference in the callback and set before each ReceiveBytes, so every frame
        // completed inside a block is stamped with that block's time.
        double now = 0.0;
        // A single TCardState is reused: each state frame is decoded into it, and push_back stores
        // a copy with its time.
        TCardState state;
        engine.OnReceive = [&](TMemoryStreamEx& s) {
            const std::uint8_t* b = s.Memory();
            // Group-control frames are recognised by their first byte and only counted, before any
            // payload is copied.
            if (b[0] == FrameCommandGroupControl) {
                ++GroupControlFrames;
                return;
            }
            TFrameData payload;
            // The payload is bytes 2 to 21 of the delivered frame, and byte 1 selects the kind;
            // kinds other than the three below are ignored.
            std::copy(b + 2, b + 22, payload.begin());
            if (b[1] == 0xA5) {
                state.SetAsFrame(payload);
                States.push_back({now, state});
            } else if (b[1] == 0xA0) {
                Firmware.push_back(payload);
            } else if (b[1] == 0xA1) {
                Parameters.push_back(payload);
            }
        };
        for (const TTimedBlock& block : blocks) {
            if (block.TimeMs < LastBlockMs)
                TimesNeverDecrease = false;
            LastBlockMs = block.TimeMs;
            now = block.TimeMs;
            receiver.ReceiveBytes(block.Bytes.data(), block.Bytes.size());
        }
        // Read once after the whole stream, so they cover every block.
        CrcErrors = receiver.CRCErrorCount;
        Received = receiver.ReceivedFrameCount;
    }
};

// Builds a new simulator on each call, so two calls with equal options start alike; the end time
// is given in seconds and passed on in milliseconds.
std::vector<TTimedBlock> Simulate(const TSimulatorOptions& options, double seconds, TSimulatorCounters* counters = nullptr)
{
    TCardSimulator simulator(options);
    auto blocks = simulator.BlocksUntil(seconds * 1000.0);
    if (counters)
        *counters = simulator.Counters();
    return blocks;
}

// Over 120 s, the same seed must reproduce the block stream exactly, and another seed must change
// it.
TEST(CardSimulator, SameSeedSameBytesOtherSeedOtherBytes)
{
    TSimulatorOptions options;
    options.Seed = 7;
    const auto first = Simulate(options, 120);
    EXPECT_EQ(first, Simulate(options, 120));
    options.Seed = 8;
    EXPECT_NE(first, Simulate(options, 120));
}

// Taking the first 10 s with BlocksUntil and the rest block by block with NextBlock must give the
// same stream as one BlocksUntil call, even while 10% of frames are corrupted.
TEST(CardSimulator, NextBlockAndBlocksUntilGiveTheSameStream)
{
    TSimulatorOptions options;
    options.Seed = 3;
    options.CrcErrorRate = 0.1;
    const auto expected = Simulate(options, 30);
    TCardSimulator simulator(options);
    std::vector<TTimedBlock> taken;
    auto head = simulator.BlocksUntil(10000.0);
    taken.insert(taken.end(), head.begin(), head.end());
    while (true) {
        TTimedBlock block = simulator.NextBlock();
        // The expected stream holds only blocks before 30000 ms, so the first block at or past
        // that time is left out.
        if (block.TimeMs >= 30000.0)
            break;
        taken.push_back(block);
    }
    EXPECT_EQ(taken, expected);
}

// With the same seed, a 20% CRC error rate must cost some state frames but leave the simulated
// lift unchanged.
TEST(CardSimulator, FaultsDoNotChangeTheLiftTraffic)
{
    TSimulatorOptions options;
    options.Seed = 11;
    TReceivedStream clean(Simulate(options, 120));
    options.CrcErrorRate = 0.2;
    TReceivedStream faulty(Simulate(options, 120));
    ASSERT_LT(faulty.States.size(), clean.States.size());
    // Every state that got through is one the clean run also sent.
    std::set<TFrameData> sent;
    // States are compared as re-encoded frames with their times ignored, so a set of the clean
    // run's frames is enough.
    for (auto& frame : clean.States)
        sent.insert(frame.State.GetAsFrame());
    for (auto& frame : faulty.States)
        EXPECT_TRUE(sent.count(frame.State.GetAsFrame()) == 1);
}

TEST(CardSimulator, RejectsOptionsOutOfRange)
{
    // The fields in order are floors, a second member not varied here, CRC error rate and drop
    // byte rate; these cases hold 1 and 25 floors, CRC rates of -0.1 and 1.5, and drop rates of
    // -0.1 and 1.0.
    const std::vector<TSimulatorOptions> bad = {
        {1, 1, 0.0, 0.0}, {25, 1, 0.0, 0.0}, {8, 1, -0.1, 0.0},
        {8, 1, 1.5, 0.0}, {8, 1, 0.0, -0.1}, {8, 1, 0.0, 1.0},
    };
    for (const auto& options : bad)
        EXPECT_THROW(TCardSimulator{options}, std::invalid_argument)
            << options.Floors << " " << options.CrcErrorRate << " " << options.DropByteRate;
    // The accepted edges, 24 floors with every frame corrupted and half the bytes dropped and 2
    // floors with no faults, give floors 2 to 24, a CRC rate of 0 to 1 and a drop rate from 0 up
    // to but not including 1.
    EXPECT_NO_THROW(TCardSimulator({24, 1, 1.0, 0.5}));
    EXPECT_NO_THROW(TCardSimulator({2, 1, 0.0, 0.0}));
}

TEST(CardSimulator, CleanLineDeliversEveryFrame)
{
    TSimulatorCounters counters;
    TReceivedStream stream(Simulate({8, 5, 0.0, 0.0}, 600, &counters));
    EXPECT_TRUE(stream.TimesNeverDecrease);
    EXPECT_EQ(stream.CrcErrors, 0);
    // With no faults configured, every frame the simulator counts reaches the receiver.
    EXPECT_EQ(stream.Received, counters.Frames());
    EXPECT_EQ(static_cast<std::int64_t>(stream.States.size()), counters.StateFrames);
    EXPECT_EQ(stream.States.size(), 6000u);  // one every 100 ms
    EXPECT_EQ(stream.GroupControlFrames, counters.GroupControlFrames);
    EXPECT_GT(stream.GroupControlFrames, 0);
    EXPECT_EQ(counters.CorruptedFrames, 0);
    EXPECT_EQ(counters.DroppedBytes, 0);
    // Gaps may jitter around the 100 ms period but must stay between 40 and 160 ms, so no state
    // frame is doubled or skipped.
    for (std::size_t i = 1; i < stream.States.size(); ++i) {
        const double gap = stream.States[i].TimeMs - stream.States[i - 1].TimeMs;
        ASSERT_GT(gap, 40.0) << i;
        ASSERT_LT(gap, 160.0) << i;
    }
}

TEST(CardSimulator, CrcErrorsAppearAtTheAskedRate)
{
    // Each rate runs for 600 s; the share of CRC errors among sent frames must be within 30% of
    // the rate, for example between 0.07 and 0.13 for 0.1.
    for (const double rate : {0.01, 0.1, 0.5}) {
        TSimulatorCounters counters;
        TReceivedStream stream(Simulate({8, 9, rate, 0.0}, 600, &counters));
        const double share = static_cast<double>(stream.CrcErrors) / static_cast<double>(counters.Frames());
        EXPECT_GT(share, rate * 0.7) << rate;
        EXPECT_LT(share, rate * 1.3) << rate;
        // The header survives, so the receiver loses exactly the spoiled frames.
        EXPECT_EQ(stream.CrcErrors, counters.CorruptedFrames) << rate;
        EXPECT_EQ(stream.Received, counters.Frames() - counters.CorruptedFrames) << rate;
    }
}

TEST(CardSimulator, DroppedBytesCostFramesButTheStreamRecovers)
{
    TSimulatorCounters counters;
    // The second Simulate with the same options reproduces the stream, giving the bytes actually
    // sent after drops.
    TReceivedStream stream(Simulate({8, 9, 0.0, 0.002}, 600, &counters));
    std::int64_t bytes = 0;
    for (const auto& block : Simulate({8, 9, 0.0, 0.002}, 600))
        bytes += static_cast<std::int64_t>(block.Bytes.size());
    // Dropped bytes over all bytes before dropping; with 0.002 asked, 0.0014 to 0.0026 is
    // accepted.
    const double share = static_cast<double>(counters.DroppedBytes) / static_cast<double>(bytes + counters.DroppedBytes);
    EXPECT_GT(share, 0.0014);
    EXPECT_LT(share, 0.0026);
    // Frames the simulator built that the receiver never delivered, whether failed on CRC or lost
    // while it resynchronised.
    const std::int64_t lost = counters.Frames() - stream.Received;
    EXPECT_GT(lost, 0);
    EXPECT_GT(stream.CrcErrors, 0);
    // A lost byte spoils its own frame and at most the next one.
    EXPECT_LE(lost, 2 * counters.DroppedBytes + 2);
}

TEST(CardSimulator, ConfigurationBlocksMatchTheLift)
{
    // Both ends of the floor range and one value between them.
    for (const int floors : {2, 8, 24}) {
        TSimulatorOptions options;
        options.Floors = floors;
        TReceivedStream stream(Simulate(options, 65));
        ASSERT_GE(stream.Parameters.size(), 3u) << floors;  // at start, then every 30 s
        ASSERT_GE(stream.Firmware.size(), 3u) << floors;
        TCardParameterList parameters;
        parameters.InitParameterList();
        // Only the first 18 payload bytes are parsed as values; the first parameter, number 1,
        // must hold the floor count.
        parameters.UpdateValues(std::span<const std::uint8_t>(stream.Parameters.back().data(), 18), true);
        EXPECT_EQ(parameters[0].Number, 1);
        EXPECT_EQ(parameters[0].Value, floors);
        // The first 17 payload bytes form the firmware text that FirmwareStatusText turns into the
        // version line.
        const std::string firmware(stream.Firmware.back().begin(), stream.Firmware.back().begin() + 17);
        EXPECT_EQ(FirmwareStatusText(firmware), "Verze: M320 V3.12 řízení");
    }
}

// Two hours of traffic, read the way the monitoring reads it.
class CardSimulatorTraffic : public testing::TestWithParam<int> {};

// Runs two hours per seed, with 8 floors for odd seeds and 13 for even ones. It checks each state
// and each pair of consecutive states against rules a real lift keeps, then checks that every kind
// of event occurred.
TEST_P(CardSimulatorTraffic, IsPhysicallyPlausible)
{
    TSimulatorOptions options;
    options.Seed = static_cast<std::uint64_t>(GetParam());
    options.Floors = GetParam() % 2 ? 8 : 13;
    const int floors = options.Floors;
    // One bit per floor: 0xFF for 8 floors, 0x1FFF for 13.
    const std::uint32_t floorMask = (1u << floors) - 1u;
    TReceivedStream stream(Simulate(options, 2 * 3600));
    // 7200 s at one state every 100 ms.
    ASSERT_EQ(stream.States.size(), 72000u);

    int rideStarts = 0, rideEnds = 0, crossingsWhileMoving = 0, targetChanges = 0, doorOpenings = 0;
    int errorFrames = 0, mappedErrors = 0, safetyOpenings = 0, phaseLosses = 0, warmResets = 0,
        blockings = 0, positionLosses = 0, gongs = 0, lightsOff = 0, loaded = 0, overloads = 0;
    int callsSet = 0, callsCleared = 0;
    // Points into stream.States, which is no longer changed, so the address stays valid through
    // the loop.
    const TCardState* prev = nullptr;
    for (const auto& frame : stream.States) {
        const TCardState& s = frame.State;
        // Driving means a direction relay is on; the test requires LiftMoving to imply driving,
        // but not the reverse.
        const bool driving = s.ReleOutputs.Upward || s.ReleOutputs.Downward;
        ASSERT_LT(s.Position.Floor, floors);
        ASSERT_LT(s.Position.NextFloor, floors);
        ASSERT_FALSE(s.ReleOutputs.Upward && s.ReleOutputs.Downward);
        ASSERT_FALSE(s.UpDirection && s.DownDirection);
        if (s.LiftMoving) {
            ASSERT_TRUE(driving);
            ASSERT_TRUE(s.CabinSignalization.CloseDoor);
            ASSERT_FALSE(s.CabinSignalization.OpenDoor || s.CabinSignalization.OpeningDoor);
            ASSERT_FALSE(s.ReleOutputs.OpenDoor);
            ASSERT_TRUE(s.SafetyCircuit.DoorSeals && s.SafetyCircuit.SchaftSeals);
            ASSERT_EQ(s.UpDirection, s.ReleOutputs.Upward);
        }
        if (driving) {
            ASSERT_TRUE(s.CabinSignalization.CloseDoor);
        }
        ASSERT_EQ(s.CabinChoices & ~floorMask, 0u);
        // Shifting the mask right drops the top floor's bit, giving 0x7F for 8 floors.
        ASSERT_EQ(s.ExternalChoicesUpward & ~(floorMask >> 1), 0u);  // no up call at the top
        ASSERT_EQ(s.ExternalChoicesDownward & 1u, 0u);               // no down call at the bottom
        ASSERT_LE(s.ErrorNumber, 46);

        if (s.ErrorNumber != 0) {
            ++errorFrames;
            if (CardErrorNumberToError(s.ErrorNumber) != msNone)
                ++mappedErrors;
        }
        if (prev) {
            const TCardState& p = *prev;
            const bool wasDriving = p.ReleOutputs.Upward || p.ReleOutputs.Downward;
            // A ride starts on the first frame with a direction relay on; the frame before must
            // not report movement, and the target must differ from the current floor.
            if (driving && !wasDriving) {
                ++rideStarts;
                ASSERT_FALSE(p.LiftMoving);
                ASSERT_NE(s.Position.NextFloor, s.Position.Floor);
            }
            if (!driving && wasDriving) {
                ++rideEnds;
                // The cabin stops level at the target it was heading for.
                ASSERT_EQ(s.Position.Floor, p.Position.NextFloor);
                ASSERT_FALSE(s.Position.OutsideOfStation);
                ASSERT_TRUE(s.VariousStates.PositionSensorUpward && s.VariousStates.PositionSensorDownward);
            }
            // While moving, the floor may change only by one step in the travel direction, for
            // example 3 to 4 going up; a target that changes mid-ride is counted.
            if (s.LiftMoving && p.LiftMoving) {
                if (s.Position.Floor != p.Position.Floor) {
                    ++crossingsWhileMoving;
                    ASSERT_EQ(s.Position.Floor, p.Position.Floor + (s.UpDirection ? 1 : -1));
                }
                if (s.Position.NextFloor != p.Position.NextFloor)
                    ++targetChanges;
            }
            // Unless the position is flagged unknown, the floor may change only when this frame or
            // the one before reports movement.
            if (s.Position.Floor != p.Position.Floor && !s.Position.UnknownFloor) {
                ASSERT_TRUE(s.LiftMoving || p.LiftMoving);
            }
            if (s.ReleOutputs.OpenDoor && !p.ReleOutputs.OpenDoor)
                ++doorOpenings;
            // A call goes out only where the cabin stands with its door opening or open.
            const std::uint32_t before = p.CabinChoices | p.ExternalChoicesUpward | p.ExternalChoicesDownward;
            const std::uint32_t now = s.CabinChoices | s.ExternalChoicesUpward | s.ExternalChoicesDownward;
            // Bits that were set before and are clear now, across all three call masks.
            const std::uint32_t cleared = (p.CabinChoices & ~s.CabinChoices) |
                                          (p.ExternalChoicesUpward & ~s.ExternalChoicesUpward) |
                                          (p.ExternalChoicesDownward & ~s.ExternalChoicesDownward);
            if (cleared != 0) {
                ++callsCleared;
                // All calls cleared in one frame must be exactly the current floor's bit, for
                // example 8 with the cabin at floor 3.
                ASSERT_EQ(cleared, 1u << s.Position.Floor);
                ASSERT_FALSE(s.LiftMoving);
                ASSERT_TRUE(s.ReleOutputs.OpenDoor || s.CabinSignalization.OpenDoor);
            }
            if (now & ~before)
                ++callsSet;
            if (!s.SafetyCircuit.Main && p.SafetyCircuit.Main)
                ++safetyOpenings;
            // Bit 0 of InfoLedError is counted as a phase loss; when it comes on, at least one
            // phase input must be off.
            if ((s.InfoLedError & 1) && !(p.InfoLedError & 1)) {
                ++phaseLosses;
                ASSERT_FALSE(s.VariousStates.Phase[0] && s.VariousStates.Phase[1] && s.VariousStates.Phase[2]);
            }
            // Entries into machine state 0 are counted as warm resets and entries into state 35 as
            // blockings, each once per entry.
            if (s.MachineState == 0 && p.MachineState != 0)
                ++warmResets;
            if (s.MachineState == 35 && p.MachineState != 35)
                ++blockings;
            if (s.Position.UnknownFloor && !p.Position.UnknownFloor)
                ++positionLosses;
            if (s.ReleOutputs.Gong && !p.ReleOutputs.Gong)
                ++gongs;
            if (!s.ReleOutputs.Light && p.ReleOutputs.Light)
                ++lightsOff;
            if (s.CabinSignalization.CabinBasicLoad && !p.CabinSignalization.CabinBasicLoad)
                ++loaded;
            if (s.CabinSignalization.CabinOverLoad && !p.CabinSignalization.CabinOverLoad)
                ++overloads;
        }
        prev = &frame.State;
    }

    EXPECT_GT(rideStarts, 200);
    // The stream may end in the middle of a ride, so starts may exceed ends by one.
    EXPECT_LE(rideStarts - rideEnds, 1);
    EXPECT_GE(rideStarts, rideEnds);
    // Crossings can outnumber ride starts only if some rides pass more than one floor.
    EXPECT_GT(crossingsWhileMoving, rideStarts);
    EXPECT_GT(targetChanges, 0);
    EXPECT_GE(doorOpenings, rideEnds - 1);
    EXPECT_GT(callsSet, 200);
    EXPECT_GT(callsCleared, 200);
    EXPECT_GT(errorFrames, 0);
    EXPECT_GT(mappedErrors, 0);
    EXPECT_GT(safetyOpenings, 0);
    EXPECT_GT(phaseLosses, 0);
    EXPECT_GT(warmResets, 0);
    // Phase losses and entries into state 35 must occur equally often over the run.
    EXPECT_EQ(blockings, phaseLosses);
    EXPECT_GT(positionLosses, 0);
    EXPECT_GT(gongs, 200);
    EXPECT_GT(loaded, 0);
    EXPECT_GT(overloads, 0);
    EXPECT_GT(lightsOff, 0);  // after a quiet spell
}

// Seeds 1 and 3 run with 8 floors, seed 2 with 13.
INSTANTIATE_TEST_SUITE_P(Seeds, CardSimulatorTraffic, testing::Values(1, 2, 3));

}  // namespace
}  // namespace zentaro
