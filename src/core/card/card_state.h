#pragma once

#include "core/base/stream.h"

#include <array>
#include <cstdint>
#include <stdexcept>

namespace zentaro {

// The 20 payload bytes of a state frame; also the stored form of a card state.
using TFrameData = std::array<std::uint8_t, 20>;
inline constexpr std::size_t FrameDataSize = 20;

// Station number 0..23; station 0 is the lowest.
using TFloor = std::uint8_t;
inline constexpr int FloorCount = 24;

struct TDataFrameA5Position {
    bool UnknownFloor = false;
    TFloor Floor = 0;
    bool DownwardBrakingLane = false;
    bool UpwardBrakingLane = false;
    bool OutsideOfStation = false;
    TFloor NextFloor = 0;
    bool UnknownNextFloor = false;
    bool operator==(const TDataFrameA5Position&) const = default;
};

// A true flag means the circuit is closed.
struct TSafetyCircuit {
    bool Main = false;
    bool SchaftSeals = false;
    bool DoorSeals = false;
    bool operator==(const TSafetyCircuit&) const = default;
};

struct TRelayOutputs {
    bool Upward = false;
    bool Downward = false;
    bool Fast = false;
    bool Slow = false;
    bool OpenDoor = false;
    bool CloseDoor = false;
    bool Light = false;
    bool Gong = false;
    bool operator==(const TRelayOutputs&) const = default;
};

struct TOperationSignalization {
    bool SerialProtocol = false;
    bool VoiceOutputControl = false;
    bool RideBetweenShortFloors = false;
    bool VoiceDeviceBlocking = false;
    bool SystemReady = false;
    bool OutOfService = false;
    bool Overwight = false;
    bool operator==(const TOperationSignalization&) const = default;
};

struct TCabinSignalization {
    bool OpenDoor = false;
    bool OpeningDoor = false;
    bool CabinBasicLoad = false;
    bool CabinFullLoad = false;
    bool CabinOverLoad = false;
    bool CloseDoor = false;
    bool RevisionRide = false;
    bool operator==(const TCabinSignalization&) const = default;
};

struct TVariousStates {
    bool WarmStart = false;
    bool ComparativeSensorDown = false;
    bool ComparativeSensorUp = false;
    bool ContactorInactive = false;
    bool FireRideInput = false;
    bool RideContactor = false;
    bool Thermistor = false;
    std::uint8_t GroupIdentifier = 0;  // 0..3
    std::array<bool, 3> Phase{};       // one flag per mains phase
    bool PositionSensorUpward = false;
    bool PositionSensorDownward = false;
    bool ReferenceVoltage24V = false;
    bool Button13 = false;
    bool Button24 = false;
    bool operator==(const TVariousStates&) const = default;
};

// The ordinals are used by the signal catalogue and the stored views.
enum TCardStateIndex : std::uint8_t {
    siMachineState, siFloor, siFloorUnknown, siOutsideOfFloor, siLiftMoving,
    siDownwardBrakingLane, siUpwardBrakingLane, siNextFloor, siNextFloorUnknown,
    siMainSafetryCircuit, siSchaftSeals, siDoorSeals, siCabinOverweight, siOutOfService,
    siWarmStart, siComparativeUpSensor, siContactorInactive, siFireRideInput,
    siRideContactor, siThermistor, siGroupIdentifier, siComparativeSensorBottom,
    siRevisionRide, siCloseDoor, siCabinOverLoad, siCabinFullLoad, siCabinBasicLoad,
    siOpenDoor, siOpeningDoor, siGong, siLight, siSlow, siFast, siDownward, siUpward,
    siBit0, siBit1, siBit2, siBit3, siBit4, siBit5, siBit6, siBit7, siBit8, siBit9,
    siBit10, siBit11, siBit12, siBit13, SiBit14, siBit15, siBit16, siBit17, siBit18,
    siBit19, siBit20, siBit21, siBit22, siBit23,
    siPhaseFailure0, siPhaseFailure1, siPhaseFailure2, siReferenceVoltage24V,
    siSystemReady, siVoiceDeviceBlocking, siVoiceOutputControl, siRideBetweenShortFloor,
    siButton13, siButton24, siUpDirection, siDownDirection, siPositionSensorUp,
    siPositionSensorDown, siErrorCode
};
inline constexpr int CardStateIndexCount = 74;

enum TCardStateGroup : std::uint8_t {
    sgOther, sgPosition, sgSafetryCircuit, sgOperationSignalisation, sgCabinSignalization,
    sgReleOutputs, sgInfoLed, sgCabinChoices, sgExternalChoicesUpward, sgExternalChoicesDownward
};
inline constexpr int CardStateGroupCount = 10;

class ECardStateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decoded state frame. A plain value; decoding never fails.
// Thread: the owner's.
class TCardState {
public:
    std::uint8_t MachineState = 0;
    TVariousStates VariousStates;
    TDataFrameA5Position Position;
    TSafetyCircuit SafetyCircuit;
    bool FireRide = false;
    bool LiftMoving = false;
    bool UpDirection = false;
    bool DownDirection = false;
    std::uint32_t CabinChoices = 0;
    std::uint32_t ExternalChoicesDownward = 0;
    std::uint32_t ExternalChoicesUpward = 0;
    TRelayOutputs ReleOutputs;
    TOperationSignalization OperationSignalisation;
    TCabinSignalization CabinSignalization;
    bool RevisionRide = false;  // derived: up, down and moving at once
    std::uint8_t ErrorNumber = 0;
    std::uint8_t InfoLedError = 0;

    // Encoding recomputes the derived RevisionRide, hence not const.
    TFrameData GetAsFrame();
    // An unknown station keeps the Floor (NextFloor) this object had.
    void SetAsFrame(const TFrameData& data);

    // One signal value; throws ECardStateError "Neznámý stav." for an index its
    // group does not list and "Neznámá skupina stavů." for a group above 9.
    std::uint8_t GetStates(TCardStateGroup group, TCardStateIndex index) const;
    std::uint8_t States(TCardStateGroup group, TCardStateIndex index) const { return GetStates(group, index); }

    void Assign(const TCardState& source) { *this = source; }

    void SaveToStream(TStream& stream);
    // Reads exactly 20 bytes; on a short stream throws and leaves the state as it was.
    void LoadFromStream(TStream& stream);

    bool operator==(const TCardState&) const = default;
};

}  // namespace zentaro
