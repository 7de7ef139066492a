/*
 * Gives every (group, index) pair that TCardState::GetStates answers a dense slot number, and
 * picks for each slot how its value is read: straight from a byte, a bit of a byte or a bit of a
 * 32-bit word inside TCardState, or through GetStates (Decoder). PlaceOf proposes the direct
 * places, and Checked keeps one only if it matches GetStates on every probe state. The table is
 * built once on first use. Values then fills all slots from one state, and Refresh re-reads only
 * the slots whose state piece changed, plus every decoded slot.
 */
#include "core/card/signal_access.h"

#include <array>
#include <cstddef>
#include <vector>

namespace zentaro {

// The only maker of an access: the table below.
struct TSignalAccessBuilder {
    // Fields follow aggregate order: kind, bit, offset, group, index. Decoder accesses are made
    // with bit and offset 0.
    static TSignalAccess Make(TSignalAccess::TKind kind, std::uint8_t bit, std::uint16_t offset,
                              TCardStateGroup group, TCardStateIndex index)
    {
        return {kind, bit, offset, group, index};
    }
};

namespace {

// A value-initialised place (`{}`) is Decoder with bit and offset 0. PlaceOf returns that to mean
// "read through GetStates".
struct TPlace {
    TSignalAccess::TKind Kind = TSignalAccess::Decoder;
    std::uint8_t Bit = 0;
    std::uint16_t Offset = 0;
};

// offsetof also accepts nested members such as VariousStates.WarmStart, so one macro covers every
// single-byte field.
#define ZENTARO_AT(member) TPlace{TSignalAccess::Byte, 0, static_cast<std::uint16_t>(offsetof(TCardState, member))}

// std::array's elements lie at its start (the check makes sure).
TPlace PhaseAt(int phase)
{
    // Adding the phase number to the array's offset assumes one byte per flag. If the layout
    // differs, Checked's probe comparison rejects the place and the signal falls back to Decoder.
    return {TSignalAccess::Byte, 0, static_cast<std::uint16_t>(offsetof(TCardState, VariousStates.Phase) + phase)};
}

// The place GetStates reads a signal from; Decoder where it is not listed
// here. Each is checked against GetStates before it is used.
TPlace PlaceOf(TCardStateGroup group, TCardStateIndex index)
{
    // Position of the index after siBit0. For example, siBit5 gives 5, while siFloor or
    // siMachineState give a negative number.
    const int bit = static_cast<int>(index) - static_cast<int>(siBit0);
    // `bits` is how many bits the group uses: 8 for InfoLedError and 24 stations for the choice
    // words. An index outside that range (siBit23 in sgInfoLed, or any non-bit index) yields a
    // Decoder place.
    auto bitOf = [bit](std::size_t offset, TSignalAccess::TKind kind, int bits) {
        if (bit < 0 || bit >= bits)
            return TPlace{};
        return TPlace{kind, static_cast<std::uint8_t>(bit), static_cast<std::uint16_t>(offset)};
    };
    // Each case names the field GetStates is expected to read for the pair; for example,
    // sgCabinSignalization's siComparativeSensorBottom reads VariousStates.ComparativeSensorDown.
    // The same index can map to different fields in different groups, as siOpenDoor does in cabin
    // signalisation and relay outputs.
    switch (group) {
    case sgOther:
        switch (index) {
        case siMachineState: return ZENTARO_AT(MachineState);
        case siWarmStart: return ZENTARO_AT(VariousStates.WarmStart);
        case siComparativeUpSensor: return ZENTARO_AT(VariousStates.ComparativeSensorUp);
        case siContactorInactive: return ZENTARO_AT(VariousStates.ContactorInactive);
        case siFireRideInput: return ZENTARO_AT(VariousStates.FireRideInput);
        case siRideContactor: return ZENTARO_AT(VariousStates.RideContactor);
        case siThermistor: return ZENTARO_AT(VariousStates.Thermistor);
        case siGroupIdentifier: return ZENTARO_AT(VariousStates.GroupIdentifier);
        case siPhaseFailure0: return PhaseAt(0);
        case siPhaseFailure1: return PhaseAt(1);
        case siPhaseFailure2: return PhaseAt(2);
        case siReferenceVoltage24V: return ZENTARO_AT(VariousStates.ReferenceVoltage24V);
        case siButton13: return ZENTARO_AT(VariousStates.Button13);
        case siButton24: return ZENTARO_AT(VariousStates.Button24);
        case siPositionSensorUp: return ZENTARO_AT(VariousStates.PositionSensorUpward);
        case siPositionSensorDown: return ZENTARO_AT(VariousStates.PositionSensorDownward);
        case siErrorCode: return ZENTARO_AT(ErrorNumber);
        default: return {};
        }
    case sgPosition:
        switch (index) {
        case siFloor: return ZENTARO_AT(Position.Floor);
        case siFloorUnknown: return ZENTARO_AT(Position.UnknownFloor);
        case siOutsideOfFloor: return ZENTARO_AT(Position.OutsideOfStation);
        case siLiftMoving: return ZENTARO_AT(LiftMoving);
        case siDownwardBrakingLane: return ZENTARO_AT(Position.DownwardBrakingLane);
        case siUpwardBrakingLane: return ZENTARO_AT(Position.UpwardBrakingLane);
        case siNextFloor: return ZENTARO_AT(Position.NextFloor);
        case siNextFloorUnknown: return ZENTARO_AT(Position.UnknownNextFloor);
        case siUpDirection: return ZENTARO_AT(UpDirection);
        case siDownDirection: return ZENTARO_AT(DownDirection);
        default: return {};
        }
    case sgSafetryCircuit:
        switch (index) {
        case siMainSafetryCircuit: return ZENTARO_AT(SafetyCircuit.Main);
        case siSchaftSeals: return ZENTARO_AT(SafetyCircuit.SchaftSeals);
        case siDoorSeals: return ZENTARO_AT(SafetyCircuit.DoorSeals);
        default: return {};
        }
    case sgOperationSignalisation:
        switch (index) {
        case siCabinOverweight: return ZENTARO_AT(OperationSignalisation.Overwight);
        case siOutOfService: return ZENTARO_AT(OperationSignalisation.OutOfService);
        case siSystemReady: return ZENTARO_AT(OperationSignalisation.SystemReady);
        case siVoiceDeviceBlocking: return ZENTARO_AT(OperationSignalisation.VoiceDeviceBlocking);
        case siVoiceOutputControl: return ZENTARO_AT(OperationSignalisation.VoiceOutputControl);
        case siRideBetweenShortFloor: return ZENTARO_AT(OperationSignalisation.RideBetweenShortFloors);
        default: return {};
        }
    case sgCabinSignalization:
        switch (index) {
        case siComparativeSensorBottom: return ZENTARO_AT(VariousStates.ComparativeSensorDown);
        case siRevisionRide: return ZENTARO_AT(CabinSignalization.RevisionRide);
        case siCloseDoor: return ZENTARO_AT(CabinSignalization.CloseDoor);
        case siCabinOverLoad: return ZENTARO_AT(CabinSignalization.CabinOverLoad);
        case siCabinFullLoad: return ZENTARO_AT(CabinSignalization.CabinFullLoad);
        case siCabinBasicLoad: return ZENTARO_AT(CabinSignalization.CabinBasicLoad);
        case siOpenDoor: return ZENTARO_AT(CabinSignalization.OpenDoor);
        case siOpeningDoor: return ZENTARO_AT(CabinSignalization.OpeningDoor);
        default: return {};
        }
    case sgReleOutputs:
        switch (index) {
        case siCloseDoor: return ZENTARO_AT(ReleOutputs.CloseDoor);
        case siOpenDoor: return ZENTARO_AT(ReleOutputs.OpenDoor);
        case siGong: return ZENTARO_AT(ReleOutputs.Gong);
        case siLight: return ZENTARO_AT(ReleOutputs.Light);
        case siSlow: return ZENTARO_AT(ReleOutputs.Slow);
        case siFast: return ZENTARO_AT(ReleOutputs.Fast);
        case siDownward: return ZENTARO_AT(ReleOutputs.Downward);
        case siUpward: return ZENTARO_AT(ReleOutputs.Upward);
        default: return {};
        }
    // For example, siBit3 in this group gives a Bit8 place at InfoLedError, bit 3.
    case sgInfoLed: return bitOf(offsetof(TCardState, InfoLedError), TSignalAccess::Bit8, 8);
    case sgCabinChoices: return bitOf(offsetof(TCardState, CabinChoices), TSignalAccess::Bit32, 24);
    case sgExternalChoicesUpward: return bitOf(offsetof(TCardState, ExternalChoicesUpward), TSignalAccess::Bit32, 24);
    case sgExternalChoicesDownward: return bitOf(offsetof(TCardState, ExternalChoicesDownward), TSignalAccess::Bit32, 24);
    }
    // Reached only for a group value outside the enumeration.
    return {};
}

#undef ZENTARO_AT

// Slot[g][i] is -1 where GetStates throws for the pair; otherwise it is the pair's slot,
// 0..Count-1. Access is indexed by slot.
struct TSlotTable {
    int Count = 0;
    std::array<std::array<std::int16_t, CardStateIndexCount>, CardStateGroupCount> Slot{};
    std::array<TSignalAccess, TSignalSlots::MaxCount> Access{};
    // The direct slots by the piece they read (a mask that spans two pieces
    // is in both), and the slots read through GetStates.
    std::array<std::vector<std::int16_t>, StatePieceCount> InPiece;
    std::vector<std::int16_t> Decoded;
};

// Decoded frames that set each byte value at each position, and mixtures:
// a place reads what GetStates gives on all of them or is not used.
std::vector<TCardState> ProbeStates()
{
    // Probes 0..255 fill all 20 bytes with the probe's own number (probe 3 gives twenty 3s), so
    // every byte value appears at every position. Probes 256..599 take the top byte of a linear
    // congruential sequence. The seed advances on every byte of every probe, so the probe set is
    // the same on every run.
    std::vector<TCardState> states(600);
    std::uint32_t seed = 0x9E3779B9u;
    for (std::size_t probe = 0; probe < states.size(); ++probe) {
        TFrameData frame{};
        for (std::size_t k = 0; k < frame.size(); ++k) {
            seed = seed * 1664525u + 1013904223u;
            frame[k] = probe < 256 ? static_cast<std::uint8_t>(probe) : static_cast<std::uint8_t>(seed >> 24);
        }
        states[probe].SetAsFrame(frame);
    }
    return states;
}

TSignalAccess Checked(TCardStateGroup group, TCardStateIndex index, const std::vector<TCardState>& probes)
{
    const TPlace place = PlaceOf(group, index);
    const TSignalAccess decoder = TSignalAccessBuilder::Make(TSignalAccess::Decoder, 0, 0, group, index);
    // A Decoder place, or a direct read that would run past the end of TCardState, keeps the pair
    // on GetStates.
    if (place.Kind == TSignalAccess::Decoder || place.Offset + TSignalAccess::BytesOf(place.Kind) > sizeof(TCardState))
        return decoder;
    const TSignalAccess direct = TSignalAccessBuilder::Make(place.Kind, place.Bit, place.Offset, group, index);
    // A single disagreement on any of the 600 probes is enough to drop the direct place.
    for (const TCardState& state : probes)
        if (direct.Read(state) != state.GetStates(group, index))
            return decoder;
    return direct;
}

const TSlotTable& SlotTable() noexcept
{
    // Probing is the only way to learn which pairs GetStates answers without
    // copying its switch here; it runs once, off the hot path.
    static const TSlotTable table = [] {
        TSlotTable made;
        const std::vector<TCardState> probes = ProbeStates();
        for (int g = 0; g < CardStateGroupCount; ++g) {
            for (int i = 0; i < CardStateIndexCount; ++i) {
                const auto group = static_cast<TCardStateGroup>(g);
                const auto index = static_cast<TCardStateIndex>(i);
                auto& slot = made.Slot[static_cast<std::size_t>(g)][static_cast<std::size_t>(i)];
                // A pair stays at -1 unless GetStates accepts it below.
                slot = -1;
                // One probe is enough: GetStates throws for the pair itself, whatever the state
                // holds.
                try {
                    (void)probes.front().GetStates(group, index);
                } catch (const ECardStateError&) {
                    continue;
                }
                // Slots are numbered group-major in enumeration order, so the first pair accepted
                // in sgOther gets 0.
                slot = static_cast<std::int16_t>(made.Count);
                const TSignalAccess access = Checked(group, index, probes);
                made.Access[static_cast<std::size_t>(made.Count)] = access;
                if (access.Direct()) {
                    // A direct access is filed under every piece from FirstPiece to LastPiece, so
                    // a change in any of the pieces it spans triggers a re-read.
                    for (std::size_t c = access.FirstPiece(); c <= access.LastPiece(); ++c)
                        made.InPiece[c].push_back(slot);
                } else {
                    // Decoded slots have no known piece, so Refresh re-reads them every time.
                    made.Decoded.push_back(slot);
                }
                ++made.Count;
            }
        }
        return made;
    }();
    return table;
}

}  // namespace

TSignalAccess TSignalAccess::Of(TCardStateGroup group, TCardStateIndex index) noexcept
{
    // Pairs that have no slot (rejected by GetStates or out of range) still get a Decoder access
    // carrying the pair.
    const int slot = TSignalSlots::Of(group, index);
    if (slot < 0)
        return TSignalAccessBuilder::Make(Decoder, 0, 0, group, index);
    return TSignalSlots::Access(slot);
}

int TSignalSlots::Count() noexcept { return SlotTable().Count; }

int TSignalSlots::Of(TCardStateGroup group, TCardStateIndex index) noexcept
{
    const int g = static_cast<int>(group);
    const int i = static_cast<int>(index);
    // Bounds are checked here because the values may come from stored data, not only from the
    // enumerators.
    if (g < 0 || g >= CardStateGroupCount || i < 0 || i >= CardStateIndexCount)
        return -1;
    return SlotTable().Slot[static_cast<std::size_t>(g)][static_cast<std::size_t>(i)];
}

const TSignalAccess& TSignalSlots::Access(int slot) noexcept
{
    // No bounds check: `slot` must be in 0..Count()-1, as returned by Of for a listed pair.
    return SlotTable().Access[static_cast<std::size_t>(slot)];
}

// `out` must hold at least Count() bytes; it receives one value per slot, in slot order.
void TSignalSlots::Values(const TCardState& state, std::uint8_t* out) noexcept
{
    const TSlotTable& table = SlotTable();
    for (int slot = 0; slot < table.Count; ++slot)
        out[slot] = table.Access[static_cast<std::size_t>(slot)].Read(state);
}

// `out` must already hold the values for `before`, for example from Values. For example, if only
// CabinChoices differs, only the slots filed under its piece are re-read, along with all decoded
// slots.
void TSignalSlots::Refresh(const TCardState& before, const TCardState& now, std::uint8_t* out) noexcept
{
    const TSlotTable& table = SlotTable();
    for (std::size_t c = 0; c < StatePieceCount; ++c) {
        // Unchanged pieces are skipped, so their slots keep the values already in `out`.
        if (StatePiece(before, c) == StatePiece(now, c))
            continue;
        for (const std::int16_t slot : table.InPiece[c])
            out[slot] = table.Access[static_cast<std::size_t>(slot)].Read(now);
    }
    for (const std::int16_t slot : table.Decoded)
        out[slot] = table.Access[static_cast<std::size_t>(slot)].Read(now);
}

}  // namespace zentaro
