/*
 * Converts between a card status frame and the decoded TCardState fields, and answers
 * single-signal queries on those fields. SetAsFrame decodes bytes 0 to 19: a machine state, floor
 * and next-floor numbers with flags, an inverted safety circuit, three 24-bit choice masks, bytes
 * of one-bit flags, the info LED byte and an error number. GetAsFrame rebuilds those bytes from
 * the fields. GetStates returns one signal by group and index, with flags as 0 or 1. Stream save
 * and load go through the frame form, and both conversions recompute TCardState::RevisionRide from
 * direction and movement.
 */
#include "core/card/card_state.h"

#include <cstddef>
#include <cstring>

namespace zentaro {

namespace {

// For example, Bit(0x40, 6) is true and Flag(true, 5) is 0x20.
constexpr bool Bit(std::uint8_t value, int bit) { return ((value >> bit) & 1) != 0; }
constexpr std::uint8_t Flag(bool value, int bit) { return static_cast<std::uint8_t>((value ? 1 : 0) << bit); }

std::uint32_t Mask24(const TFrameData& d, int first)
{
    // Three bytes combine low byte first: d[4] = 0x01, d[5] = 0x80, d[6] = 0x02 give 0x028001. Bit
    // n of the mask is bit n % 8 of byte first + n / 8.
    return d[first] | (static_cast<std::uint32_t>(d[first + 1]) << 8) | (static_cast<std::uint32_t>(d[first + 2]) << 16);
}

void PutMask24(TFrameData& d, int first, std::uint32_t mask)
{
    // Bits above 23 of the mask are dropped.
    d[first] = static_cast<std::uint8_t>(mask & 0xFF);
    d[first + 1] = static_cast<std::uint8_t>((mask >> 8) & 0xFF);
    d[first + 2] = static_cast<std::uint8_t>((mask >> 16) & 0xFF);
}

// Because this is noreturn, each inner switch in GetStates can end in a default that exits, never
// falling into the next group's case.
[[noreturn]] void UnknownState() { throw ECardStateError("Neznámý stav."); }

std::uint8_t BitOf(std::uint32_t mask, TCardStateIndex index, int bits)
{
    // The index counts from siBit0: siBit0 + 3 on InfoLedError 0x08 gives 1. An index below
    // siBit0, or at or past bits, throws.
    const int bit = static_cast<int>(index) - static_cast<int>(siBit0);
    if (bit < 0 || bit >= bits)
        UnknownState();
    return static_cast<std::uint8_t>((mask >> bit) & 1);
}

// The flags of a byte as 0/1 bytes, FlagRows[value].Flag[bit]: a byte whose bits map
// in order onto consecutive bool members is decoded with one copy.
struct TFlagRow {
    std::uint8_t Flag[8];
};
// The table is built at compile time; FlagRows[0x05].Flag is {1,0,1,0,0,0,0,0}.
constexpr std::array<TFlagRow, 256> MakeFlagRows()
{
    std::array<TFlagRow, 256> rows{};
    for (int value = 0; value < 256; ++value)
        for (int bit = 0; bit < 8; ++bit)
            rows[static_cast<std::size_t>(value)].Flag[bit] = static_cast<std::uint8_t>((value >> bit) & 1);
    return rows;
}
constexpr std::array<TFlagRow, 256> FlagRows = MakeFlagRows();

const std::uint8_t* FlagsOf(std::uint8_t value) { return FlagRows[value].Flag; }

// The copies below rely on these members following each other without gaps.
static_assert(sizeof(bool) == 1);
// These fail to compile if a flag member is added, removed or moved, rather than letting the
// memcpy calls below shift flags into the wrong members.
static_assert(sizeof(TRelayOutputs) == 8 && offsetof(TRelayOutputs, Upward) == 0 &&
              offsetof(TRelayOutputs, Gong) == 7);
static_assert(sizeof(TCabinSignalization) == 7 && offsetof(TCabinSignalization, OpenDoor) == 0 &&
              offsetof(TCabinSignalization, RevisionRide) == 6);
// Three members sit at offsets 0 to 2 and four at 3 to 6, matching the two copies that skip bit 3
// of byte 14.
static_assert(offsetof(TOperationSignalization, SerialProtocol) == 0 &&
              offsetof(TOperationSignalization, RideBetweenShortFloors) == 2 &&
              offsetof(TOperationSignalization, VoiceDeviceBlocking) == 3 &&
              offsetof(TOperationSignalization, Overwight) == 6);
static_assert(offsetof(TSafetyCircuit, Main) == 0 && offsetof(TSafetyCircuit, SchaftSeals) == 1 &&
              offsetof(TSafetyCircuit, DoorSeals) == 2);
// ReferenceVoltage24V, Button13 and Button24 must be adjacent, because one copy fills all three
// from bits 5 to 7 of byte 17.
static_assert(offsetof(TVariousStates, ReferenceVoltage24V) + 1 == offsetof(TVariousStates, Button13) &&
              offsetof(TVariousStates, Button13) + 1 == offsetof(TVariousStates, Button24));

}  // namespace

void TCardState::SetAsFrame(const TFrameData& data)
{
    // A local copy: the stores to the flag members below could otherwise alias
    // the frame's bytes and force a reload of a byte for every flag.
    const TFrameData d = data;
    MachineState = d[0];

    // The low five bits are the floor. A value of FloorCount or more marks it unknown and leaves
    // Position.Floor at its previous value.
    const int floor = d[1] & 0x1F;
    Position.UnknownFloor = floor >= FloorCount;
    if (!Position.UnknownFloor)
        Position.Floor = static_cast<TFloor>(floor);
    Position.DownwardBrakingLane = Bit(d[1], 5);
    Position.UpwardBrakingLane = Bit(d[1], 6);
    Position.OutsideOfStation = Bit(d[1], 7);

    const int nextFloor = d[2] & 0x1F;
    Position.UnknownNextFloor = nextFloor >= FloorCount;
    if (!Position.UnknownNextFloor)
        Position.NextFloor = static_cast<TFloor>(nextFloor);

    // A set bit 2, 3 or 4 means an open circuit.
    std::memcpy(&SafetyCircuit, FlagsOf(static_cast<std::uint8_t>(~d[3])) + 2, 3);
    FireRide = Bit(d[3], 1);
    LiftMoving = Bit(d[3], 5);
    DownDirection = Bit(d[3], 6);
    UpDirection = Bit(d[3], 7);

    // Bytes 4 to 6 are the cabin choices, 7 to 9 the external downward choices, and 10 to 12 the
    // external upward choices.
    CabinChoices = Mask24(d, 4);
    ExternalChoicesDownward = Mask24(d, 7);
    ExternalChoicesUpward = Mask24(d, 10);

    // Bits 0 to 7 of byte 13 fill Upward through Gong in declaration order.
    std::memcpy(&ReleOutputs, FlagsOf(d[13]), 8);

    // Bit 3 of byte 14 is not used.
    const std::uint8_t* operation = FlagsOf(d[14]);
    std::memcpy(&OperationSignalisation.SerialProtocol, operation, 3);
    std::memcpy(&OperationSignalisation.VoiceDeviceBlocking, operation + 4, 4);

    const std::uint8_t* cabin = FlagsOf(d[15]);
    // Bits 0 to 6 fill CabinSignalization. Bit 7 belongs to VariousStates, which is why it is
    // taken separately.
    std::memcpy(&CabinSignalization, cabin, 7);
    VariousStates.ComparativeSensorDown = cabin[7] != 0;

    // Bits 0 and 1 give GroupIdentifier a value from 0 to 3.
    VariousStates.GroupIdentifier = static_cast<std::uint8_t>(d[16] & 0x03);
    VariousStates.Thermistor = Bit(d[16], 2);
    VariousStates.RideContactor = Bit(d[16], 3);
    VariousStates.FireRideInput = Bit(d[16], 4);
    VariousStates.ContactorInactive = Bit(d[16], 5);
    VariousStates.ComparativeSensorUp = Bit(d[16], 6);
    VariousStates.WarmStart = Bit(d[16], 7);

    const std::uint8_t* various = FlagsOf(d[17]);
    // Bits 0 to 2 are the three phases, 3 and 4 the position sensors, and 5 to 7 the reference
    // voltage and both buttons.
    std::memcpy(VariousStates.Phase.data(), various, 3);
    VariousStates.PositionSensorDownward = various[3] != 0;
    VariousStates.PositionSensorUpward = various[4] != 0;
    std::memcpy(&VariousStates.ReferenceVoltage24V, various + 5, 3);

    InfoLedError = d[18];
    ErrorNumber = d[19];

    // This value is not carried in the frame; it is true only when both direction flags and
    // LiftMoving are set. It is separate from CabinSignalization.RevisionRide, which comes from
    // bit 6 of byte 15.
    RevisionRide = UpDirection && DownDirection && LiftMoving;
}

TFrameData TCardState::GetAsFrame()
{
    // RevisionRide is recomputed here too, which is why GetAsFrame is not const.
    RevisionRide = UpDirection && DownDirection && LiftMoving;

    // The frame starts zeroed, so bits no field maps to, such as bit 3 of byte 14, go out as 0.
    TFrameData d{};
    d[0] = MachineState;
    d[1] = static_cast<std::uint8_t>((Position.Floor & 0x1F) | Flag(Position.DownwardBrakingLane, 5) |
                                     Flag(Position.UpwardBrakingLane, 6) | Flag(Position.OutsideOfStation, 7));
    // An unknown floor is written as 0x1F whatever Floor holds. A frame passed through SetAsFrame
    // and back therefore comes out equal, except that an unknown floor's low bits become 0x1F and
    // bit 3 of byte 14 becomes 0.
    if (Position.UnknownFloor)
        d[1] |= 0x1F;
    d[2] = static_cast<std::uint8_t>(Position.NextFloor & 0x1F);
    if (Position.UnknownNextFloor)
        d[2] |= 0x1F;
    // Closed circuits are true in the fields and 0 in the frame, reversing SetAsFrame's inversion.
    d[3] = static_cast<std::uint8_t>(Flag(FireRide, 1) | Flag(!SafetyCircuit.Main, 2) | Flag(!SafetyCircuit.SchaftSeals, 3) |
                                     Flag(!SafetyCircuit.DoorSeals, 4) | Flag(LiftMoving, 5) | Flag(DownDirection, 6) |
                                     Flag(UpDirection, 7));
    PutMask24(d, 4, CabinChoices);
    PutMask24(d, 7, ExternalChoicesDownward);
    PutMask24(d, 10, ExternalChoicesUpward);
    const TRelayOutputs& r = ReleOutputs;
    d[13] = static_cast<std::uint8_t>(Flag(r.Upward, 0) | Flag(r.Downward, 1) | Flag(r.Fast, 2) | Flag(r.Slow, 3) |
                                      Flag(r.OpenDoor, 4) | Flag(r.CloseDoor, 5) | Flag(r.Light, 6) | Flag(r.Gong, 7));
    const TOperationSignalization& o = OperationSignalisation;
    d[14] = static_cast<std::uint8_t>(Flag(o.SerialProtocol, 0) | Flag(o.VoiceOutputControl, 1) |
                                      Flag(o.RideBetweenShortFloors, 2) | Flag(o.VoiceDeviceBlocking, 4) |
                                      Flag(o.SystemReady, 5) | Flag(o.OutOfService, 6) | Flag(o.Overwight, 7));
    const TCabinSignalization& c = CabinSignalization;
    // Bit 7 is taken from VariousStates, mirroring how SetAsFrame splits this byte.
    d[15] = static_cast<std::uint8_t>(Flag(c.OpenDoor, 0) | Flag(c.OpeningDoor, 1) | Flag(c.CabinBasicLoad, 2) |
                                      Flag(c.CabinFullLoad, 3) | Flag(c.CabinOverLoad, 4) | Flag(c.CloseDoor, 5) |
                                      Flag(c.RevisionRide, 6) | Flag(VariousStates.ComparativeSensorDown, 7));
    const TVariousStates& v = VariousStates;
    d[16] = static_cast<std::uint8_t>((v.GroupIdentifier & 0x03) | Flag(v.Thermistor, 2) | Flag(v.RideContactor, 3) |
                                      Flag(v.FireRideInput, 4) | Flag(v.ContactorInactive, 5) |
                                      Flag(v.ComparativeSensorUp, 6) | Flag(v.WarmStart, 7));
    d[17] = static_cast<std::uint8_t>(Flag(v.Phase[0], 0) | Flag(v.Phase[1], 1) | Flag(v.Phase[2], 2) |
                                      Flag(v.PositionSensorDownward, 3) | Flag(v.PositionSensorUpward, 4) |
                                      Flag(v.ReferenceVoltage24V, 5) | Flag(v.Button13, 6) | Flag(v.Button24, 7));
    d[18] = InfoLedError;
    d[19] = ErrorNumber;
    return d;
}

std::uint8_t TCardState::GetStates(TCardStateGroup group, TCardStateIndex index) const
{
    // The group selects the member set, because indices repeat across groups. siCloseDoor is the
    // cabin signal under sgCabinSignalization and the relay output under sgReleOutputs.
    auto b = [](bool value) { return static_cast<std::uint8_t>(value ? 1 : 0); };
    switch (group) {
    case sgOther:
        switch (index) {
        // Multi-bit values come back whole: MachineState and ErrorNumber as their bytes, floors as
        // numbers, and GroupIdentifier as 0 to 3.
        case siMachineState: return MachineState;
        case siWarmStart: return b(VariousStates.WarmStart);
        case siComparativeUpSensor: return b(VariousStates.ComparativeSensorUp);
        case siContactorInactive: return b(VariousStates.ContactorInactive);
        case siFireRideInput: return b(VariousStates.FireRideInput);
        case siRideContactor: return b(VariousStates.RideContactor);
        case siThermistor: return b(VariousStates.Thermistor);
        case siGroupIdentifier: return VariousStates.GroupIdentifier;
        case siPhaseFailure0: return b(VariousStates.Phase[0]);
        case siPhaseFailure1: return b(VariousStates.Phase[1]);
        case siPhaseFailure2: return b(VariousStates.Phase[2]);
        case siReferenceVoltage24V: return b(VariousStates.ReferenceVoltage24V);
        case siButton13: return b(VariousStates.Button13);
        case siButton24: return b(VariousStates.Button24);
        case siPositionSensorUp: return b(VariousStates.PositionSensorUpward);
        case siPositionSensorDown: return b(VariousStates.PositionSensorDownward);
        case siErrorCode: return ErrorNumber;
        default: UnknownState();
        }
    case sgPosition:
        switch (index) {
        case siFloor: return Position.Floor;
        case siFloorUnknown: return b(Position.UnknownFloor);
        case siOutsideOfFloor: return b(Position.OutsideOfStation);
        case siLiftMoving: return b(LiftMoving);
        case siDownwardBrakingLane: return b(Position.DownwardBrakingLane);
        case siUpwardBrakingLane: return b(Position.UpwardBrakingLane);
        case siNextFloor: return Position.NextFloor;
        case siNextFloorUnknown: return b(Position.UnknownNextFloor);
        case siUpDirection: return b(UpDirection);
        case siDownDirection: return b(DownDirection);
        default: UnknownState();
        }
    case sgSafetryCircuit:
        switch (index) {
        case siMainSafetryCircuit: return b(SafetyCircuit.Main);
        case siSchaftSeals: return b(SafetyCircuit.SchaftSeals);
        case siDoorSeals: return b(SafetyCircuit.DoorSeals);
        default: UnknownState();
        }
    case sgOperationSignalisation:
        switch (index) {
        case siCabinOverweight: return b(OperationSignalisation.Overwight);
        case siOutOfService: return b(OperationSignalisation.OutOfService);
        case siSystemReady: return b(OperationSignalisation.SystemReady);
        case siVoiceDeviceBlocking: return b(OperationSignalisation.VoiceDeviceBlocking);
        case siVoiceOutputControl: return b(OperationSignalisation.VoiceOutputControl);
        case siRideBetweenShortFloor: return b(OperationSignalisation.RideBetweenShortFloors);
        default: UnknownState();
        }
    case sgCabinSignalization:
        switch (index) {
        case siComparativeSensorBottom: return b(VariousStates.ComparativeSensorDown);
        case siRevisionRide: return b(CabinSignalization.RevisionRide);
        case siCloseDoor: return b(CabinSignalization.CloseDoor);
        case siCabinOverLoad: return b(CabinSignalization.CabinOverLoad);
        case siCabinFullLoad: return b(CabinSignalization.CabinFullLoad);
        case siCabinBasicLoad: return b(CabinSignalization.CabinBasicLoad);
        case siOpenDoor: return b(CabinSignalization.OpenDoor);
        case siOpeningDoor: return b(CabinSignalization.OpeningDoor);
        default: UnknownState();
        }
    case sgReleOutputs:
        switch (index) {
        case siCloseDoor: return b(ReleOutputs.CloseDoor);
        case siOpenDoor: return b(ReleOutputs.OpenDoor);
        case siGong: return b(ReleOutputs.Gong);
        case siLight: return b(ReleOutputs.Light);
        case siSlow: return b(ReleOutputs.Slow);
        case siFast: return b(ReleOutputs.Fast);
        case siDownward: return b(ReleOutputs.Downward);
        case siUpward: return b(ReleOutputs.Upward);
        default: UnknownState();
        }
    // The mask groups return one bit each: sgCabinChoices with siBit0 + 5 returns bit 5 of
    // CabinChoices.
    case sgInfoLed: return BitOf(InfoLedError, index, 8);
    case sgCabinChoices: return BitOf(CabinChoices, index, 24);
    case sgExternalChoicesUpward: return BitOf(ExternalChoicesUpward, index, 24);
    case sgExternalChoicesDownward: return BitOf(ExternalChoicesDownward, index, 24);
    }
    // This is reached only for a group value outside the switch's cases.
    throw ECardStateError("Neznámá skupina stavů.");
}

void TCardState::SaveToStream(TStream& stream)
{
    // The stored bytes are exactly the frame bytes, in the same layout SetAsFrame decodes.
    const TFrameData data = GetAsFrame();
    stream.WriteBuffer(data.data(), data.size());
}

void TCardState::LoadFromStream(TStream& stream)
{
    TFrameData data{};
    // ReadBuffer throws on a short read before SetAsFrame runs, so a failed load leaves the state
    // unchanged.
    stream.ReadBuffer(data.data(), data.size());
    SetAsFrame(data);
}

}  // namespace zentaro
