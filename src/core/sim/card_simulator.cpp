/*
 * Drives a simulated lift and turns each 100 ms period into timed byte blocks of the card's
 * monitoring stream. GenerateTick first moves the lift one step in AdvanceLift and takes a
 * snapshot of it in BuildState. It then builds the state frame, plus any firmware, parameter or
 * group-control frame due in that period, and hands them to Emit. Emit jitters, corrupts, drops
 * and splits the bytes and queues the resulting blocks in FPending. NextBlock, BlocksUntil and
 * TakePendingBlocks drain that queue and generate periods on demand, so the lift runs only as far
 * as a reader asks. Lift decisions draw from FLift and line effects from FLine.
 */
#include "core/sim/card_simulator.h"

#include "core/sim/capture_file.h"
#include "core/sim/frame_builder.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace zentaro {

namespace {

// Error numbers the card shows now and then; a mix of known and unmapped ones.
constexpr std::array<std::uint8_t, 16> SporadicErrors = {
    1, 2, 6, 10, 11, 13, 14, 15, 16, 18, 19, 20, 30, 35, 41, 45};
// Shown by AdvanceLift when a closing door is blocked, just before the door reopens.
constexpr std::uint8_t ErrorCloseDoorTime = 12;

// 300 periods of 100 ms are 30 s; the firmware goes out at periods 1, 301, ... and the parameters
// one period later.
constexpr std::int64_t FirmwareRepeatTicks = 300;
// Group-control frames go out in periods 5, 15, 25, ..., once a second; these never coincide with
// firmware or parameter periods, which end in 1 or 2.
constexpr std::int64_t GroupControlTicks = 10;
// Periods an error number stays in the state frames: 3 s.
constexpr int ErrorShownTicks = 30;
// Periods the gong and voice output stay on after the car reaches a level.
constexpr int GongTicks = 5;

// Returns -1 for an empty mask; ChooseTarget uses it for the nearest call above. Example: 0b10100
// gives 2.
int LowestBit(std::uint32_t mask)
{
    for (int bit = 0; bit < 32; ++bit)
        if ((mask >> bit) & 1u)
            return bit;
    return -1;
}

// Returns -1 for an empty mask; ChooseTarget uses it for the nearest call below.
int HighestBit(std::uint32_t mask)
{
    for (int bit = 31; bit >= 0; --bit)
        if ((mask >> bit) & 1u)
            return bit;
    return -1;
}

// The call masks hold one bit per station, with station 0 in bit 0.
std::uint32_t Bit(int floor) { return 1u << floor; }

}  // namespace

// The line stream is seeded with the seed XORed by a fixed constant, so it never starts from the
// lift stream's seed, yet both stay fixed by one seed.
TCardSimulator::TCardSimulator(const TSimulatorOptions& options)
    : FOptions(options), FLift(options.Seed), FLine(options.Seed ^ 0x6C696E65ull)
{
    if (options.Floors < 2 || options.Floors > FloorCount)
        throw std::invalid_argument("počet stanic musí být 2 až 24");
    // The negated range check also rejects a NaN rate.
    if (!(options.CrcErrorRate >= 0.0 && options.CrcErrorRate <= 1.0))
        throw std::invalid_argument("podíl chyb CRC musí být 0 až 1");
    // A drop rate of 1 is refused because every byte would vanish, no block would ever be queued
    // and NextBlock would never return.
    if (!(options.DropByteRate >= 0.0 && options.DropByteRate < 1.0))
        throw std::invalid_argument("podíl ztracených bajtů musí být aspoň 0 a menší než 1");

    // Only the 17 text bytes are copied into the firmware payload, not the literal's terminating
    // zero; the rest of the value-initialised payload stays zero.
    static constexpr char firmwareText[] = "M320 V3.12 \xF8\xEDzen\xED";  // code page 1250
    static_assert(sizeof firmwareText - 1 == 17);
    for (std::size_t i = 0; i < 17; ++i)
        FFirmware[i] = static_cast<std::uint8_t>(firmwareText[i]);

    // The parameter block of a simplex collective lift; the timings that the
    // simulated lift follows come from it.
    const std::uint8_t lightTime = 3;      // tens of seconds of idle light
    const std::uint8_t doorOpenTime = 3;   // seconds
    // Byte 0 carries the station count; bytes not set here stay zero.
    FParameters[0] = static_cast<std::uint8_t>(options.Floors);
    FParameters[7] = 20;    // ride time between stations
    FParameters[8] = 10;    // arrival time
    FParameters[10] = 0x10; // home station 0, direction signalling 1
    FParameters[11] = 0x01; // position signalling 1
    FParameters[12] = 0x02; // collective in both directions
    FParameters[13] = 0x20;
    // Light time goes in the low nibble and door-open time in the high one: 3 | 3 << 4 gives 0x33.
    FParameters[14] = static_cast<std::uint8_t>(lightTime | doorOpenTime << 4);
    FParameters[15] = 0x07; // load sensors present
    FParameters[16] = 0x01;
    // 3 tens of seconds make 300 periods (30 s) before the light goes off; 3 s of open door make
    // 30 periods.
    FLightTicks = lightTime * 100;
    FDoorOpenTicks = doorOpenTime * 10;
}

// Generates whole periods until a block is queued, because a period yields none when all its bytes
// are dropped.
TTimedBlock TCardSimulator::NextBlock()
{
    while (FPending.empty())
        GenerateTick();
    TTimedBlock block = std::move(FPending.front());
    FPending.pop_front();
    return block;
}

// Runs periods until one starts at or after timeMs, then hands out the queued blocks stamped
// before timeMs; later ones stay queued. Example: timeMs 250 generates periods 0, 1 and 2 and
// stops with FTick at 3 (300 ms).
std::vector<TTimedBlock> TCardSimulator::BlocksUntil(double timeMs)
{
    // A period that starts at or after timeMs has nothing earlier than it.
    while (static_cast<double>(FTick * StatePeriodUs) / 1000.0 < timeMs)
        GenerateTick();
    std::vector<TTimedBlock> blocks;
    // Queue order is time order: a period sends at most two frames, 50 bytes at 1042 µs plus up to
    // about 3 ms of jitter (some 55 ms), so its blocks end before the next period starts.
    while (!FPending.empty() && FPending.front().TimeMs < timeMs) {
        blocks.push_back(std::move(FPending.front()));
        FPending.pop_front();
    }
    return blocks;
}

// Takes every queued block regardless of its time and leaves the queue empty; FTick is kept, so
// later calls continue with the next period.
std::vector<TTimedBlock> TCardSimulator::TakePendingBlocks()
{
    std::vector<TTimedBlock> blocks(std::make_move_iterator(FPending.begin()), std::make_move_iterator(FPending.end()));
    FPending.clear();
    return blocks;
}

// The lift moves before the snapshot, so even period 0 reports a state after one step; period n is
// stamped from n * 100 ms, using FTick before the increment.
void TCardSimulator::GenerateTick()
{
    AdvanceLift();
    TCardState state = BuildState();

    std::vector<std::vector<std::uint8_t>> frames;
    frames.push_back(BuildMonitoringFrame(FrameKindState, state.GetAsFrame()));
    ++FCounters.StateFrames;
    const std::int64_t inCycle = FTick % FirmwareRepeatTicks;
    // Cycle positions 1 and 2 rather than 0, so the first firmware and parameter frames follow the
    // start by one and two periods.
    if (inCycle == 1) {
        frames.push_back(BuildMonitoringFrame(FrameKindFirmware, FFirmware));
        ++FCounters.FirmwareFrames;
    } else if (inCycle == 2) {
        frames.push_back(BuildMonitoringFrame(FrameKindParameters, FParameters));
        ++FCounters.ParameterFrames;
    }
    if (FTick % GroupControlTicks == GroupControlTicks / 2) {
        // Message 1: position report of this car (station, target, direction).
        const auto direction = static_cast<std::uint8_t>(FDirection > 0 ? 1 : FDirection < 0 ? 2 : 0);
        frames.push_back(BuildGroupControlFrame(
            {0x01, 0x00, static_cast<std::uint8_t>(FloorOfPosition()),
             static_cast<std::uint8_t>(Riding() ? FTarget : FloorOfPosition()), direction}));
        ++FCounters.GroupControlFrames;
    }
    Emit(FTick * StatePeriodUs, std::move(frames));
    ++FTick;
}

// The event is counted on entering its phase, and the phase clock restarts. length is the number
// of periods AdvanceLift compares FPhaseTicks against; it is 0 for phases without a timer.
void TCardSimulator::Enter(TPhase phase, int length)
{
    switch (phase) {
    case TPhase::Starting: ++FCounters.RidesStarted; break;
    case TPhase::Stopping: ++FCounters.RidesEnded; break;
    case TPhase::SafetyOpen: ++FCounters.SafetyCircuitBreaks; break;
    case TPhase::PhaseLoss: ++FCounters.PhaseLosses; break;
    case TPhase::WarmReset: ++FCounters.WarmResets; break;
    default: break;
    }
    FPhase = phase;
    FPhaseTicks = 0;
    FPhaseLength = length;
}

int TCardSimulator::FloorOfPosition() const
{
    // Rounds to the nearest station: at 4400 mm, (4400 + 1500) / 3000 gives 1; at 4600 mm it gives
    // 2.
    return (FPositionMm + FloorHeightMm / 2) / FloorHeightMm;
}

bool TCardSimulator::DoorsClosed() const
{
    // Only the three door phases count as open, so the fault phases report closed doors.
    return FPhase != TPhase::DoorOpening && FPhase != TPhase::DoorOpen && FPhase != TPhase::DoorClosing;
}

void TCardSimulator::ShowError(std::uint8_t errorNumber)
{
    // A new error replaces one still shown and restarts its 30-period display.
    FErrorNumber = errorNumber;
    FErrorTicks = ErrorShownTicks;
    ++FCounters.CardErrorsShown;
}

void TCardSimulator::AddRandomCall()
{
    const int floors = FOptions.Floors;
    // kind 0-1 adds a cabin call, 2-5 an upward landing call, and anything higher a downward one.
    const int kind = FLift.Range(0, 9);
    if (kind < 2) {
        FCabinCalls |= Bit(FLift.Range(0, floors - 1));
    } else if (kind < 6) {
        // An upward landing call is never placed on the top station.
        FLandingUp |= Bit(FLift.Range(0, floors - 2));
    } else {
        // A downward landing call is never placed on station 0.
        FLandingDown |= Bit(FLift.Range(1, floors - 1));
    }
}

void TCardSimulator::BoardAndLeave()
{
    // One draw decides the load. An empty car becomes basic or full, or stays empty. A loaded car
    // empties, keeps its load, becomes full or overloads.
    const int r = FLift.Range(0, 99);
    if (FLoad == 0)
        FLoad = r < 60 ? 1 : r < 70 ? 2 : 0;
    else
        FLoad = r < 50 ? 0 : r < 80 ? FLoad : r < 96 ? 2 : 3;
    if (FLoad > 0 && FLift.Chance(0.7)) {
        const int floor = FloorOfPosition();
        // Draws from one station fewer and steps over the current one, so the new cabin call is
        // never for the car's own station. Example with 8 stations, standing at 3: a draw of 3
        // becomes 4 and 6 becomes 7.
        int wanted = FLift.Range(0, FOptions.Floors - 2);
        if (wanted >= floor)
            ++wanted;
        FCabinCalls |= Bit(wanted);
    }
}

void TCardSimulator::ClearCallsAt(int floor)
{
    FCabinCalls &= ~Bit(floor);
    FLandingUp &= ~Bit(floor);
    FLandingDown &= ~Bit(floor);
}

// Collective control: keep the direction while there are calls ahead.
bool TCardSimulator::ChooseTarget()
{
    const std::uint32_t calls = AllCalls();
    const int floor = FloorOfPosition();
    // Bit(floor) - 1 selects the stations below; the above mask also excludes the current station,
    // so a call there is in neither mask. Idle serves it before calling here. Example at station
    // 3: below covers bits 0-2, above bits 4 and up.
    const std::uint32_t below = calls & (Bit(floor) - 1u);
    const std::uint32_t above = calls & ~(Bit(floor) | (Bit(floor) - 1u));
    // The car goes up if there are calls above and it was heading up or standing, or if nothing
    // waits below. A car heading down with calls at 1 and 5 therefore takes 1 first.
    if (above != 0 && (FDirection >= 0 || below == 0)) {
        FDirection = 1;
        FTarget = LowestBit(above);
    } else if (below != 0) {
        FDirection = -1;
        FTarget = HighestBit(below);
    } else {
        // With no calls at all the direction is cleared and the car stays in Idle.
        FDirection = 0;
        return false;
    }
    return true;
}

// A call that appeared on the way, far enough ahead to brake for, becomes the target.
void TCardSimulator::Retarget()
{
    // Apart from cabin calls, only landing calls for the travel direction count, so a car going up
    // passes downward landing calls.
    const std::uint32_t calls = FCabinCalls | (FDirection > 0 ? FLandingUp : FLandingDown);
    // Scans from the far end behind the car towards the target. Stations behind it or within
    // braking distance have ahead <= 800 and are skipped, and the scan stops at the current
    // target.
    for (int floor = FDirection > 0 ? 0 : FOptions.Floors - 1; floor >= 0 && floor < FOptions.Floors;
         floor += FDirection) {
        const int ahead = (LevelOf(floor) - FPositionMm) * FDirection;
        if (ahead <= BrakingMm)
            continue;
        if ((FDirection > 0 && floor >= FTarget) || (FDirection < 0 && floor <= FTarget))
            break;
        // Example: going up at 3000 mm towards station 5, a call at station 2 (6000 mm, 3000
        // ahead) becomes the target; at 5300 mm it is only 700 ahead and the car passes it.
        if (calls & Bit(floor)) {
            FTarget = floor;
            break;
        }
    }
}

// First the timers count down and random calls, errors and faults are drawn; then the current
// phase acts once. The fixed order of draws from FLift keeps a seed's lift traffic the same.
void TCardSimulator::AdvanceLift()
{
    ++FPhaseTicks;
    // The error number drops to 0 in the period its counter reaches zero.
    if (FErrorTicks > 0 && --FErrorTicks == 0)
        FErrorNumber = 0;
    if (FGongTicks > 0)
        --FGongTicks;
    if (FWarmStartTicks > 0)
        --FWarmStartTicks;
    if (FUnknownFloorTicks > 0)
        --FUnknownFloorTicks;
    if (FLift.Chance(0.006))
        AddRandomCall();
    if (FLift.Chance(1.0 / 1200.0))
        ShowError(SporadicErrors[static_cast<std::size_t>(FLift.Range(0, static_cast<int>(SporadicErrors.size()) - 1))]);

    // Faults strike the standing lift; one due during a ride waits for the stop.
    if (FPendingFault == TPhase::Idle) {
        // At most one fault waits at a time; it stays pending until Idle starts it.
        if (FLift.Chance(1.0 / 3000.0))
            FPendingFault = TPhase::SafetyOpen;
        else if (FLift.Chance(1.0 / 6000.0))
            FPendingFault = TPhase::PhaseLoss;
        else if (FLift.Chance(1.0 / 6000.0))
            FPendingFault = TPhase::WarmReset;
    }

    const int floor = FloorOfPosition();
    switch (FPhase) {
    case TPhase::Idle:
        // A pending fault wins over calls, so it starts before the next ride.
        if (FPendingFault == TPhase::SafetyOpen) {
            Enter(TPhase::SafetyOpen, FLift.Range(15, 40));
        } else if (FPendingFault == TPhase::PhaseLoss) {
            FLostPhase = FLift.Range(0, 2);
            Enter(TPhase::PhaseLoss, FLift.Range(20, 60));
        } else if (FPendingFault == TPhase::WarmReset) {
            // The card finds its position again before it leaves the reset.
            FWarmStartTicks = 30;
            // The station stays unknown for 4 periods while the warm-start flag stays on for 30,
            // well past the 5-period reset phase.
            FUnknownFloorTicks = 4;
            Enter(TPhase::WarmReset, 5);
        } else if (AllCalls() & Bit(floor)) {
            ClearCallsAt(floor);
            Enter(TPhase::DoorOpening, 20);
        } else if (ChooseTarget()) {
            Enter(TPhase::Starting, 3);
        } else {
            // Counts standing time for the light; it is reset when the door closes or a fault
            // ends.
            ++FIdleTicks;
        }
        break;
    case TPhase::Starting:
        // The car waits 3 periods before the first fast step.
        if (FPhaseTicks >= FPhaseLength)
            Enter(TPhase::Fast);
        break;
    case TPhase::Fast: {
        // 100 mm per period; Retarget runs after the step, so new calls are weighed from the new
        // position.
        FPositionMm += FastStepMm * FDirection;
        Retarget();
        const int remaining = (LevelOf(FTarget) - FPositionMm) * FDirection;
        // Levels and fast steps are multiples of 100 mm, so Slow starts with exactly 800 mm left
        // and takes 20 steps of 40 mm.
        if (remaining <= BrakingMm)
            Enter(TPhase::Slow);
        break;
    }
    case TPhase::Slow: {
        const int remaining = (LevelOf(FTarget) - FPositionMm) * FDirection;
        // min stops the last step from overshooting, which the exact equality test below relies
        // on.
        FPositionMm += std::min(SlowStepMm, remaining) * FDirection;
        if (FPositionMm == LevelOf(FTarget)) {
            // Gong and voice output start when the car reaches the level.
            FGongTicks = GongTicks;
            Enter(TPhase::Stopping, 3);
        }
        break;
    }
    case TPhase::Stopping:
        if (FPhaseTicks >= FPhaseLength) {
            // Calls at the station are cleared only once the stop is complete, and the door then
            // takes 20 periods to open.
            ClearCallsAt(floor);
            Enter(TPhase::DoorOpening, 20);
        }
        break;
    case TPhase::DoorOpening:
        if (FPhaseTicks >= FPhaseLength) {
            // The load changes once the door is fully open, before the open time starts.
            BoardAndLeave();
            Enter(TPhase::DoorOpen, FDoorOpenTicks);
        }
        break;
    case TPhase::DoorOpen:
        // Buttons pressed at the open door are served at once.
        ClearCallsAt(floor);
        // Overload holds the door open regardless of the timer. FPhaseTicks keeps counting
        // meanwhile, so once a draw lowers the load the door closes at once if the open time has
        // passed.
        if (FLoad == 3) {
            if (FLift.Chance(0.03))
                FLoad = 2;
        } else if (FPhaseTicks >= FPhaseLength) {
            Enter(TPhase::DoorClosing, 25);
        }
        break;
    case TPhase::DoorClosing:
        if (FLift.Chance(0.001)) {
            // Something blocks the door: the card reports it and reopens.
            ShowError(ErrorCloseDoorTime);
            Enter(TPhase::DoorOpening, 20);
        } else if (FPhaseTicks >= FPhaseLength) {
            // Light time counts from the moment the door has closed.
            FIdleTicks = 0;
            Enter(TPhase::Idle);
        }
        break;
    case TPhase::SafetyOpen:
    case TPhase::PhaseLoss:
    case TPhase::WarmReset:
        // The running fault is no longer pending; a fault drawn while it runs waits for the next
        // Idle.
        FPendingFault = TPhase::Idle;
        if (FPhaseTicks >= FPhaseLength) {
            FIdleTicks = 0;
            Enter(TPhase::Idle);
        }
        break;
    }
}

// This simulator's numbering, except for the two the monitoring reacts to.
std::uint8_t TCardSimulator::MachineState() const
{
    switch (FPhase) {
    case TPhase::Idle: return 1;
    case TPhase::DoorOpening: return 2;
    case TPhase::DoorOpen: return 3;
    case TPhase::DoorClosing: return 4;
    case TPhase::Starting: return 5;
    case TPhase::Fast: return 6;
    case TPhase::Slow: return 7;
    case TPhase::Stopping: return 8;
    case TPhase::SafetyOpen: return 9;
    case TPhase::PhaseLoss: return MachineStateBlocking;
    case TPhase::WarmReset: return MachineStateWarmReset;
    }
    // Returned only if FPhase holds a value outside the enumerators.
    return 1;
}

TCardState TCardSimulator::BuildState() const
{
    // Derives every field from the lift variables without changing them, so repeated calls in one
    // period give the same state.
    TCardState s;
    const int floor = FloorOfPosition();
    // Signed distance from the nearest level, from -1500 up to but excluding 1500 mm. At 2950 mm
    // the car is at station 1 with offset -50.
    const int offset = FPositionMm - LevelOf(floor);
    const bool up = FDirection > 0;
    const bool riding = Riding();
    const bool closed = DoorsClosed();
    const bool faulted = FPhase == TPhase::SafetyOpen || FPhase == TPhase::PhaseLoss || FPhase == TPhase::WarmReset;

    s.MachineState = MachineState();

    s.Position.Floor = static_cast<TFloor>(floor);
    s.Position.UnknownFloor = FUnknownFloorTicks > 0;
    s.Position.NextFloor = static_cast<TFloor>(riding ? FTarget : floor);
    s.Position.UnknownNextFloor = FUnknownFloorTicks > 0;
    // The car is outside the station zone only when more than 100 mm from the level; the 2950 mm
    // example is inside.
    s.Position.OutsideOfStation = std::abs(offset) > StationZoneMm;
    s.Position.UpwardBrakingLane = FPhase == TPhase::Slow && up;
    s.Position.DownwardBrakingLane = FPhase == TPhase::Slow && !up;

    // The main circuit opens only in SafetyOpen, while the shaft and door seals follow the doors
    // alone.
    s.SafetyCircuit.Main = FPhase != TPhase::SafetyOpen;
    s.SafetyCircuit.SchaftSeals = closed;
    s.SafetyCircuit.DoorSeals = closed;
    s.LiftMoving = Moving();
    s.UpDirection = riding && up;
    s.DownDirection = riding && !up;

    s.CabinChoices = FCabinCalls;
    s.ExternalChoicesUpward = FLandingUp;
    s.ExternalChoicesDownward = FLandingDown;

    s.ReleOutputs.Upward = riding && up;
    s.ReleOutputs.Downward = riding && !up;
    s.ReleOutputs.Fast = FPhase == TPhase::Starting || FPhase == TPhase::Fast;
    s.ReleOutputs.Slow = FPhase == TPhase::Slow;
    s.ReleOutputs.OpenDoor = FPhase == TPhase::DoorOpening;
    s.ReleOutputs.CloseDoor = FPhase == TPhase::DoorClosing;
    // The light goes off only after FLightTicks periods standing with no call; a call or any other
    // phase turns it back on.
    s.ReleOutputs.Light = !(FPhase == TPhase::Idle && AllCalls() == 0 && FIdleTicks >= FLightTicks);
    s.ReleOutputs.Gong = FGongTicks > 0;

    s.OperationSignalisation.SerialProtocol = true;
    s.OperationSignalisation.VoiceOutputControl = FGongTicks > 0;
    s.OperationSignalisation.SystemReady = !faulted;
    s.OperationSignalisation.OutOfService = FPhase == TPhase::PhaseLoss;
    s.OperationSignalisation.Overwight = FLoad == 3;

    s.CabinSignalization.OpenDoor = FPhase == TPhase::DoorOpen;
    s.CabinSignalization.OpeningDoor = FPhase == TPhase::DoorOpening;
    s.CabinSignalization.CloseDoor = closed;
    s.CabinSignalization.CabinBasicLoad = FLoad >= 1;
    s.CabinSignalization.CabinFullLoad = FLoad >= 2;
    s.CabinSignalization.CabinOverLoad = FLoad == 3;

    s.VariousStates.WarmStart = FWarmStartTicks > 0;
    // The limit comparators are on within 100 mm of the bottom and top levels.
    s.VariousStates.ComparativeSensorDown = FPositionMm <= StationZoneMm;
    s.VariousStates.ComparativeSensorUp = FPositionMm >= TopLevel() - StationZoneMm;
    s.VariousStates.RideContactor = riding;
    s.VariousStates.ContactorInactive = !riding;
    // Two overlapping windows around the level: upward for offsets -149 to 50, downward for -50 to
    // 149, so both are on within 50 mm.
    s.VariousStates.PositionSensorUpward = offset > -150 && offset <= 50;
    s.VariousStates.PositionSensorDownward = offset >= -50 && offset < 150;
    s.VariousStates.ReferenceVoltage24V = true;
    s.VariousStates.Phase = {true, true, true};
    if (FPhase == TPhase::PhaseLoss)
        s.VariousStates.Phase[static_cast<std::size_t>(FLostPhase)] = false;

    s.ErrorNumber = FErrorNumber;
    s.InfoLedError = FPhase == TPhase::PhaseLoss ? 0x01 : 0x00;
    return s;
}

// Cuts one period's frames into blocks the way a port reader sees them, with start jitter,
// per-byte line time, corruption, drops, splits and joins.
void TCardSimulator::Emit(std::int64_t tickStartUs, std::vector<std::vector<std::uint8_t>> frames)
{
    // Transmission starts up to 3 ms after the period start.
    std::int64_t timeUs = tickStartUs + FLine.Range(0, 3000);
    TTimedBlock block;
    auto flush = [&] {
        // A block is never queued empty, which happens when every byte of a piece was dropped.
        if (!block.Bytes.empty()) {
            // Stamped with the time after its last byte: a lone 25-byte state frame with no jitter
            // gets 25 * 1042 = 26050 µs, i.e. 26.05 ms.
            block.TimeMs = static_cast<double>(timeUs) / 1000.0;
            FPending.push_back(std::move(block));
        }
        block = TTimedBlock();
    };

    for (std::size_t f = 0; f < frames.size(); ++f) {
        std::vector<std::uint8_t>& frame = frames[f];
        if (FOptions.CrcErrorRate > 0.0 && FLine.Chance(FOptions.CrcErrorRate)) {
            // Spoil one data or checksum byte; the header stays, so the
            // receiver loses exactly this frame.
            const auto at = static_cast<std::size_t>(FLine.Range(3, static_cast<int>(frame.size()) - 1));
            frame[at] = static_cast<std::uint8_t>(frame[at] ^ FLine.Range(1, 255));
            ++FCounters.CorruptedFrames;
        }
        // A split falls at index 1 or later, never before a frame's first byte.
        const int splitAt = FLine.Chance(0.1) ? FLine.Range(1, static_cast<int>(frame.size()) - 1) : -1;
        for (std::size_t i = 0; i < frame.size(); ++i) {
            if (static_cast<int>(i) == splitAt)
                flush();
            // Dropped bytes still use up line time, leaving a gap in the timing.
            timeUs += ByteTimeUs;
            if (FOptions.DropByteRate > 0.0 && FLine.Chance(FOptions.DropByteRate)) {
                ++FCounters.DroppedBytes;
                continue;
            }
            block.Bytes.push_back(frame[i]);
        }
        const bool last = f + 1 == frames.size();
        // The period's last frame always closes its block, so no block spans two periods; an
        // earlier frame may share its block with the next.
        if (last || !FLine.Chance(0.3))
            flush();
    }
}

// Writes a comment naming the options, then every block stamped before the requested length.
TSimulatorCounters RunSimulatorCapture(const TSimulatorOptions& options, const std::string& path,
                                       double seconds)
{
    // The negated test rejects NaN as well as negative lengths.
    if (!(seconds >= 0.0))
        throw std::invalid_argument("délka záznamu komunikace nesmí být záporná");
    TCardSimulator simulator(options);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    // errno from the failed open supplies the reason in the message.
    if (!file)
        throw ECaptureError("Záznam komunikace \"" + path + "\" nelze vytvořit: " + std::strerror(errno));
    TCaptureWriter writer(file);
    writer.WriteComment("Zentaro card simulator: " + std::to_string(options.Floors) + " floors, seed " +
                        std::to_string(options.Seed) + ", CRC error rate " +
                        std::to_string(options.CrcErrorRate) + ", byte drop rate " +
                        std::to_string(options.DropByteRate));
    for (const TTimedBlock& block : simulator.BlocksUntil(seconds * 1000.0))
        writer.WriteBlock(block);
    // Flushing before the final check reports a buffered write failure here instead of losing it
    // in the destructor.
    file.flush();
    if (!file)
        throw ECaptureError("Do záznamu komunikace \"" + path + "\" nelze zapsat.");
    // The counters include the last generated periods whose blocks fell at or after the length and
    // were not written.
    return simulator.Counters();
}

}  // namespace zentaro
