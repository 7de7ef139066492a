#pragma once

#include "core/card/card_state.h"
#include "core/sim/sim_random.h"
#include "core/sim/timed_block.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace zentaro {

struct TSimulatorOptions {
    int Floors = 8;              // 2..24 stations
    std::uint64_t Seed = 1;
    double CrcErrorRate = 0.0;   // 0..1: share of frames sent with one spoiled byte
    double DropByteRate = 0.0;   // 0..<1: share of bytes lost on the line
};

struct TSimulatorCounters {
    std::int64_t StateFrames = 0;
    std::int64_t FirmwareFrames = 0;
    std::int64_t ParameterFrames = 0;
    std::int64_t GroupControlFrames = 0;
    std::int64_t CorruptedFrames = 0;
    std::int64_t DroppedBytes = 0;
    // What the lift did, as the monitoring should see it in the state frames.
    std::int64_t RidesStarted = 0;
    std::int64_t RidesEnded = 0;
    std::int64_t CardErrorsShown = 0;  // sporadic errors and blocked doors
    std::int64_t SafetyCircuitBreaks = 0;
    std::int64_t PhaseLosses = 0;
    std::int64_t WarmResets = 0;

    std::int64_t Frames() const { return StateFrames + FirmwareFrames + ParameterFrames + GroupControlFrames; }
};

// A control card with its lift, as seen from the monitoring output: a
// collective-control lift serving random cabin and landing calls, with rides,
// doors, load, light and gong, sporadic card errors, safety-circuit breaks,
// phase losses and warm resets. Every 100 ms it sends a state frame; the
// firmware and parameter blocks follow the start and then every 30 s, and a
// group-control frame goes out every second. Bytes arrive at 9600 baud and are
// handed over in blocks cut the way a port reader cuts them (several frames
// in one block, a frame split across two).
//
// The lift and the line draw from separate random streams, so a seed gives the
// same lift traffic whatever faults are asked for. Only fixed integer
// arithmetic and a fixed generator are used: a seed gives the same bytes
// everywhere.
//
// Thread: the owner's.
class TCardSimulator {
public:
    static constexpr std::int64_t StatePeriodUs = 100000;
    static constexpr std::int64_t ByteTimeUs = 1042;  // 10 bits at 9600 baud

    // Throws std::invalid_argument for options out of range.
    explicit TCardSimulator(const TSimulatorOptions& options);

    // The next block in time order.
    TTimedBlock NextBlock();
    // Every block not taken yet whose time is below timeMs, in time order.
    std::vector<TTimedBlock> BlocksUntil(double timeMs);
    // The blocks of periods already generated and not taken yet: sent at
    // once, they end the stream on a whole period, so that the counters tell
    // exactly what went out.
    std::vector<TTimedBlock> TakePendingBlocks();

    const TSimulatorOptions& Options() const { return FOptions; }
    const TSimulatorCounters& Counters() const { return FCounters; }

    // The blocks the card sends, as the lift is configured.
    const TFrameData& FirmwarePayload() const { return FFirmware; }
    const TFrameData& ParameterPayload() const { return FParameters; }

    // Card state numbers of this card's state machine that the monitoring
    // reacts to; the others are this simulator's own numbering.
    static constexpr std::uint8_t MachineStateWarmReset = 0;
    static constexpr std::uint8_t MachineStateBlocking = 35;

private:
    enum class TPhase {
        Idle, Starting, Fast, Slow, Stopping, DoorOpening, DoorOpen, DoorClosing,
        SafetyOpen, PhaseLoss, WarmReset
    };

    void GenerateTick();
    void AdvanceLift();
    void Enter(TPhase phase, int length = 0);
    void AddRandomCall();
    void BoardAndLeave();
    bool ChooseTarget();
    void Retarget();
    void ClearCallsAt(int floor);
    void ShowError(std::uint8_t errorNumber);
    std::uint8_t MachineState() const;
    TCardState BuildState() const;
    void Emit(std::int64_t tickStartUs, std::vector<std::vector<std::uint8_t>> frames);

    int FloorOfPosition() const;
    int LevelOf(int floor) const { return floor * FloorHeightMm; }
    int TopLevel() const { return LevelOf(FOptions.Floors - 1); }
    std::uint32_t AllCalls() const { return FCabinCalls | FLandingUp | FLandingDown; }
    bool Riding() const { return FPhase == TPhase::Starting || FPhase == TPhase::Fast || FPhase == TPhase::Slow; }
    bool Moving() const { return FPhase == TPhase::Fast || FPhase == TPhase::Slow; }
    bool DoorsClosed() const;

    static constexpr int FloorHeightMm = 3000;
    static constexpr int FastStepMm = 100;   // per period: 1 m/s
    static constexpr int SlowStepMm = 40;    // per period: 0.4 m/s
    static constexpr int BrakingMm = 800;    // slow-down point before the target
    static constexpr int StationZoneMm = 100;

    TSimulatorOptions FOptions;
    TSimRandom FLift;
    TSimRandom FLine;
    TSimulatorCounters FCounters;
    std::deque<TTimedBlock> FPending;
    std::int64_t FTick = 0;

    TFrameData FFirmware{};
    TFrameData FParameters{};
    int FDoorOpenTicks = 0;
    int FLightTicks = 0;

    TPhase FPhase = TPhase::Idle;
    int FPhaseTicks = 0;
    int FPhaseLength = 0;
    int FPositionMm = 0;
    int FTarget = 0;
    int FDirection = 0;  // +1 up, -1 down, 0 none
    std::uint32_t FCabinCalls = 0;
    std::uint32_t FLandingUp = 0;
    std::uint32_t FLandingDown = 0;
    int FLoad = 0;       // 0 empty, 1 basic, 2 full, 3 overload
    std::uint8_t FErrorNumber = 0;
    int FErrorTicks = 0;
    int FGongTicks = 0;
    int FIdleTicks = 0;
    int FWarmStartTicks = 0;
    int FUnknownFloorTicks = 0;
    int FLostPhase = 0;
    TPhase FPendingFault = TPhase::Idle;  // Idle: none due
};

// Writes seconds of simulated stream to a capture file at once. Returns the
// simulator's counters. Throws std::invalid_argument for bad options or a
// negative length and ECaptureError when the file cannot be written.
TSimulatorCounters RunSimulatorCapture(const TSimulatorOptions& options, const std::string& path,
                                       double seconds);

}  // namespace zentaro
