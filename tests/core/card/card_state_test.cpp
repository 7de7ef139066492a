/*
 * Tests TCardState against the 20-byte TFrameData. SetAsFrame decodes a frame into fields,
 * GetAsFrame encodes them back, and GetStates or States read one signal by group and index. The
 * main test sets one payload bit at a time and compares every signal with an all-zero baseline,
 * using a table written from the frame layout. Other tests cover floor numbers that are unknown,
 * which bits do not survive an encode, the derived RevisionRide flag, lookup errors, and saving to
 * and loading from a stream.
 */
#include "core/card/card_state.h"

#include "core/comm/memory_stream_ex.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

namespace zentaro {
namespace {

using Signal = std::pair<int, int>;  // group, index
using Signals = std::map<Signal, int>;

TFrameData Payload(std::size_t byte, std::uint8_t value)
{
    // An all-zero frame with one byte set.
    TFrameData d{};
    d[byte] = value;
    return d;
}

TCardState Decode(const TFrameData& d)
{
    TCardState s;
    s.SetAsFrame(d);
    return s;
}

// Every signal the state answers for, with its value.
Signals AllSignals(const TCardState& s)
{
    Signals out;
    // Tries every group and index pair. Pairs that GetStates rejects with ECardStateError are left
    // out, so the map holds only valid signals.
    for (int g = 0; g < CardStateGroupCount; ++g)
        for (int i = 0; i < CardStateIndexCount; ++i) {
            try {
                out[{g, i}] = s.GetStates(static_cast<TCardStateGroup>(g), static_cast<TCardStateIndex>(i));
            } catch (const ECardStateError&) {
            }
        }
    return out;
}

Signals Changed(const Signals& base, const Signals& now)
{
    Signals out;
    for (const auto& [key, value] : now)
        if (base.at(key) != value)
            out[key] = value;
    return out;
}

// What a single set bit of the payload turns on, written from the frame layout.
struct BitSignal {
    // The payload byte, and the bit 0-7 within it, that the row sets alone.
    int byte, bit;
    Signals expected;  // the signals that change, with their new value
};

std::vector<BitSignal> LayoutTable()
{
    std::vector<BitSignal> t;
    // The row expects one signal to change, to value, which defaults to 1.
    auto add = [&t](int byte, int bit, int group, int index, int value = 1) {
        t.push_back({byte, bit, {{{group, index}, value}}});
    };
    add(1, 5, sgPosition, siDownwardBrakingLane);
    add(1, 6, sgPosition, siUpwardBrakingLane);
    add(1, 7, sgPosition, siOutsideOfFloor);
    // An empty expectation asserts that the bit changes no reported signal at all.
    t.push_back({3, 1, {}});  // FireRide has no signal
    // The zero baseline reads the safety circuits as closed (1), so setting one of these bits
    // drops its signal to 0.
    add(3, 2, sgSafetryCircuit, siMainSafetryCircuit, 0);
    add(3, 3, sgSafetryCircuit, siSchaftSeals, 0);
    add(3, 4, sgSafetryCircuit, siDoorSeals, 0);
    add(3, 5, sgPosition, siLiftMoving);
    add(3, 6, sgPosition, siDownDirection);
    add(3, 7, sgPosition, siUpDirection);
    // Three 24-bit station sets, each over three bytes: k/8 picks the byte and k%8 the bit. For
    // example, k = 10 is bit 2 of byte 5 for cabin choices, byte 8 for downward and byte 11 for
    // upward.
    for (int k = 0; k < 24; ++k) {
        add(4 + k / 8, k % 8, sgCabinChoices, siBit0 + k);
        add(7 + k / 8, k % 8, sgExternalChoicesDownward, siBit0 + k);
        add(10 + k / 8, k % 8, sgExternalChoicesUpward, siBit0 + k);
    }
    const int relays[] = {siUpward, siDownward, siFast, siSlow, siOpenDoor, siCloseDoor, siLight, siGong};
    for (int b = 0; b < 8; ++b)
        add(13, b, sgReleOutputs, relays[b]);
    t.push_back({14, 0, {}});  // SerialProtocol has no signal
    add(14, 1, sgOperationSignalisation, siVoiceOutputControl);
    add(14, 2, sgOperationSignalisation, siRideBetweenShortFloor);
    t.push_back({14, 3, {}});
    add(14, 4, sgOperationSignalisation, siVoiceDeviceBlocking);
    add(14, 5, sgOperationSignalisation, siSystemReady);
    add(14, 6, sgOperationSignalisation, siOutOfService);
    add(14, 7, sgOperationSignalisation, siCabinOverweight);
    const int cabin[] = {siOpenDoor, siOpeningDoor, siCabinBasicLoad, siCabinFullLoad,
                         siCabinOverLoad, siCloseDoor, siRevisionRide, siComparativeSensorBottom};
    for (int b = 0; b < 8; ++b)
        add(15, b, sgCabinSignalization, cabin[b]);
    // Bits 0 and 1 of byte 16 form the two-bit group identifier: bit 0 alone reads 1 and bit 1
    // alone reads 2.
    add(16, 0, sgOther, siGroupIdentifier, 1);
    add(16, 1, sgOther, siGroupIdentifier, 2);
    const int various[] = {siThermistor, siRideContactor, siFireRideInput, siContactorInactive, siComparativeUpSensor,
                           siWarmStart};
    for (int b = 2; b < 8; ++b)
        add(16, b, sgOther, various[b - 2]);
    const int sensors[] = {siPhaseFailure0, siPhaseFailure1, siPhaseFailure2, siPositionSensorDown,
                           siPositionSensorUp, siReferenceVoltage24V, siButton13, siButton24};
    for (int b = 0; b < 8; ++b)
        add(17, b, sgOther, sensors[b]);
    for (int b = 0; b < 8; ++b)
        add(18, b, sgInfoLed, siBit0 + b);
    // Bytes 0 and 19 are read as whole numbers, so bit b alone reads 1 << b; bit 3 gives 8.
    for (int b = 0; b < 8; ++b) {
        t.push_back({0, b, {{{sgOther, siMachineState}, 1 << b}}});
        t.push_back({19, b, {{{sgOther, siErrorCode}, 1 << b}}});
    }
    return t;
}

TEST(CardState, EveryPayloadBitReachesItsSignal)
{
    const Signals base = AllSignals(Decode(TFrameData{}));
    for (const BitSignal& row : LayoutTable()) {
        // Any signal outside row.expected that moves from the baseline fails the comparison as
        // well.
        const TCardState s = Decode(Payload(static_cast<std::size_t>(row.byte), static_cast<std::uint8_t>(1 << row.bit)));
        EXPECT_EQ(Changed(base, AllSignals(s)), row.expected) << "byte " << row.byte << " bit " << row.bit;
    }
}

TEST(CardState, ZeroPayloadMeansClosedCircuitsAndStationZero)
{
    // With a zero payload the circuits are closed, and floor 0 is a known floor.
    const TCardState s = Decode(TFrameData{});
    EXPECT_TRUE(s.SafetyCircuit.Main);
    EXPECT_TRUE(s.SafetyCircuit.SchaftSeals);
    EXPECT_TRUE(s.SafetyCircuit.DoorSeals);
    EXPECT_EQ(s.Position.Floor, 0);
    EXPECT_FALSE(s.Position.UnknownFloor);
    // 0x1C sets bits 2-4 of byte 3, opening all three circuits.
    const TCardState open = Decode(Payload(3, 0x1C));
    EXPECT_FALSE(open.SafetyCircuit.Main || open.SafetyCircuit.SchaftSeals || open.SafetyCircuit.DoorSeals);
    // FireRide and SerialProtocol have no signal, so their fields are checked directly.
    EXPECT_TRUE(Decode(Payload(3, 0x02)).FireRide);
    EXPECT_TRUE(Decode(Payload(14, 0x01)).OperationSignalisation.SerialProtocol);
}

TEST(CardState, StationsAndUnknownStations)
{
    // Every value of bytes 1 and 2: the low five bits carry a floor number. The values 0-23 are
    // known. The values 24-31 set the unknown flags and keep the previous Floor and NextFloor,
    // preset here to 5 and 6. For example, 0xF8 has 24 in its low bits and counts as unknown.
    for (int v = 0; v < 256; ++v) {
        TCardState s;
        s.Position.Floor = 5;
        s.Position.NextFloor = 6;
        TFrameData d{};
        d[1] = static_cast<std::uint8_t>(v);
        d[2] = static_cast<std::uint8_t>(v);
        s.SetAsFrame(d);
        const int station = v & 0x1F;
        if (station <= 23) {
            EXPECT_FALSE(s.Position.UnknownFloor);
            EXPECT_EQ(s.Position.Floor, station);
            EXPECT_FALSE(s.Position.UnknownNextFloor);
            EXPECT_EQ(s.Position.NextFloor, station);
        } else {
            // An unknown station keeps the last known one.
            EXPECT_TRUE(s.Position.UnknownFloor) << v;
            EXPECT_EQ(s.Position.Floor, 5);
            EXPECT_TRUE(s.Position.UnknownNextFloor) << v;
            EXPECT_EQ(s.Position.NextFloor, 6);
        }
    }
    // 0xFF holds the unknown floor 31 plus the upper bits, which set the braking-lane and outside
    // flags. It encodes back to 0xFF unchanged.
    TCardState s = Decode(Payload(1, 0xFF));
    EXPECT_TRUE(s.Position.UnknownFloor && s.Position.DownwardBrakingLane && s.Position.UpwardBrakingLane &&
                s.Position.OutsideOfStation);
    EXPECT_EQ(s.GetAsFrame()[1], 0xFF);
}

TEST(CardState, EncodeInvertsDecodeForEveryValueOfEveryByte)
{
    for (std::size_t byte = 0; byte < FrameDataSize; ++byte)
        for (int v = 0; v < 256; ++v) {
            TFrameData d{};
            d[byte] = static_cast<std::uint8_t>(v);
            TFrameData expected = d;
            // An unknown floor is written back as 31 with the upper bits kept, and byte 2 also
            // loses bits 5-7. For example, byte 1 at 0x38 (24 with bit 5) becomes 0x3F, and byte 2
            // at 0xF8 becomes 0x1F.
            if (byte == 1 || byte == 2) {
                if ((v & 0x1F) > 23)
                    expected[byte] = static_cast<std::uint8_t>(v | 0x1F);
                if (byte == 2)
                    expected[byte] &= 0x1F;  // bits 5-7 carry nothing
            }
            // Bit 0 of byte 3 and bit 3 of byte 14 are not kept by the encode.
            if (byte == 3)
                expected[3] &= 0xFE;
            if (byte == 14)
                expected[14] &= 0xF7;
            TCardState s;
            s.SetAsFrame(d);
            EXPECT_EQ(s.GetAsFrame(), expected) << "byte " << byte << " value " << v;
        }
}

TEST(CardState, FullPayloadRoundTrip)
{
    // This frame uses only bit patterns that survive the encode: byte 1 holds the known floor 23,
    // byte 2 holds 31 with bits 5-7 clear, byte 3 has bit 0 clear and byte 14 has bit 3 clear. The
    // station sets are little-endian, so bytes 10-12 (12 34 56) read as 0x563412.
    const TFrameData d{0x07, 0xF7, 0x1F, 0xFE, 0x01, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x12,
                       0x34, 0x56, 0xAA, 0xF7, 0xFF, 0xFF, 0xFF, 0x81, 0x2E};
    TCardState s;
    s.SetAsFrame(d);
    EXPECT_EQ(s.CabinChoices, 0x800001u);  // stations 0 and 23
    EXPECT_EQ(s.ExternalChoicesDownward, 0xFFFFFFu);
    EXPECT_EQ(s.ExternalChoicesUpward, 0x563412u);
    EXPECT_EQ(s.GetAsFrame(), d);
    TCardState copy;
    copy.Assign(s);
    EXPECT_EQ(copy, s);
}

TEST(CardState, RevisionRideIsDerivedOnlyFromMovingInBothDirections)
{
    // The top-level RevisionRide needs all three of bits 5-7 of byte 3 (moving, down, up); 0x60
    // lacks up and stays false.
    EXPECT_TRUE(Decode(Payload(3, 0xE0)).RevisionRide);
    EXPECT_FALSE(Decode(Payload(3, 0x60)).RevisionRide);
    const TCardState cabinBit = Decode(Payload(15, 0x40));
    // Bit 6 of byte 15 sets only the cabin input of that name, not the derived flag.
    EXPECT_FALSE(cabinBit.RevisionRide);
    EXPECT_TRUE(cabinBit.CabinSignalization.RevisionRide);

    TCardState s;
    s.RevisionRide = true;  // stale
    // GetAsFrame recomputes RevisionRide from the three direction fields, so encoding also changes
    // the state.
    s.GetAsFrame();
    EXPECT_FALSE(s.RevisionRide);
    s.UpDirection = s.DownDirection = s.LiftMoving = true;
    s.GetAsFrame();
    EXPECT_TRUE(s.RevisionRide);
}

TEST(CardState, SignalErrors)
{
    const TCardState s;
    struct Case {
        int group, index;
        const char* message;
    };
    // Two messages: one for an index the group does not have, and one for a group value outside
    // the defined groups.
    const Case cases[] = {
        {sgInfoLed, siBit8, "Neznámý stav."},
        {sgInfoLed, siBit23, "Neznámý stav."},
        {sgOther, siFloor, "Neznámý stav."},
        {sgPosition, siMachineState, "Neznámý stav."},
        {sgCabinChoices, siErrorCode, "Neznámý stav."},
        {sgReleOutputs, siOpeningDoor, "Neznámý stav."},
        {10, siFloor, "Neznámá skupina stavů."},
        {255, siBit0, "Neznámá skupina stavů."},
    };
    for (const Case& c : cases) {
        try {
            s.GetStates(static_cast<TCardStateGroup>(c.group), static_cast<TCardStateIndex>(c.index));
            ADD_FAILURE() << c.group << "/" << c.index << " should fail";
        } catch (const ECardStateError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.group << "/" << c.index;
        }
    }
}

// siOpenDoor reads bit 4 of byte 13 in the relay group and bit 0 of byte 15 in the cabin group.
TEST(CardState, SameIndexDiffersByGroup)
{
    TFrameData d{};
    d[13] = 0x10;  // relay: open door
    const TCardState relay = Decode(d);
    EXPECT_EQ(relay.States(sgReleOutputs, siOpenDoor), 1);
    EXPECT_EQ(relay.States(sgCabinSignalization, siOpenDoor), 0);
    d = {};
    d[15] = 0x01;  // cabin input: photocell
    const TCardState cabin = Decode(d);
    EXPECT_EQ(cabin.States(sgReleOutputs, siOpenDoor), 0);
    EXPECT_EQ(cabin.States(sgCabinSignalization, siOpenDoor), 1);
}

TEST(CardState, StreamsHoldExactlyThePayload)
{
    // Byte 3 bit 0 and byte 14 bit 3 are clear, so the decoded state holds this exact payload.
    const TFrameData d{1, 2, 3, 0, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0x15, 16, 17, 18, 19, 20};
    TCardState s;
    s.SetAsFrame(d);
    TMemoryStreamEx stream;
    s.SaveToStream(stream);
    ASSERT_EQ(stream.Size(), 20u);
    // Saving left the position at the end, so it is rewound before loading.
    stream.SetPosition(0);
    TCardState loaded;
    loaded.LoadFromStream(stream);
    EXPECT_EQ(loaded, s);

    // Too few bytes: the stream's read error, and the state stays as it was.
    TMemoryStreamEx shortStream;
    shortStream.WriteBuffer(d.data(), 19);
    shortStream.SetPosition(0);
    TCardState untouched = s;
    EXPECT_THROW(untouched.LoadFromStream(shortStream), EReadError);
    // The state still equals the copy, so no field is written before the read fails.
    EXPECT_EQ(untouched, s);
}

}  // namespace
}  // namespace zentaro
