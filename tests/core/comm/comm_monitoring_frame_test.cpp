/*
 * Tests the layer between a raw byte pin and a frame pin. Incoming bytes are hunted for an FF FF
 * header and a known command byte, then the data is collected and checked against a one-byte
 * additive checksum. Each good frame reaches the frame side as the command plus data. Blocks sent
 * from the frame side get the header and checksum added. Receiver connects a line pin to PinRaw
 * and a consumer to PinFrame and records each frame. Frame builds the wire bytes for a command and
 * its data.
 */
#include "core/comm/comm_monitoring_frame.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <vector>

namespace zentaro {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A receiver with a consumer on its frame side that keeps copies of the frames.
struct Receiver {
    TCommMonitoringFrame frame;
    TCommPin line;      // plays the serial adapter
    TCommPin consumer;  // plays the engine
    std::vector<Bytes> frames;

    Receiver()
    {
        frame.PinRaw.Connect(line);
        consumer.Connect(frame.PinFrame);
        // Each frame must arrive rewound to position 0 so that the consumer reads it from its
        // first byte.
        consumer.OnReceive = [this](TMemoryStreamEx& s) {
            EXPECT_EQ(s.Position(), 0u);
            frames.emplace_back(s.Memory(), s.Memory() + s.Size());
        };
    }

    void Feed(const Bytes& bytes)
    {
        TMemoryStreamEx block;
        block.WriteBuffer(bytes.data(), bytes.size());
        // The bytes enter the frame layer as if the serial adapter had received them.
        line.Send(block);
    }
};

// For example, command 0xA5 with data 1 to 5 sums to 0xA5 + 15 = 0xB4, which gives GroupFrame.
Bytes Frame(std::uint8_t command, const Bytes& data)
{
    Bytes out{0xFF, 0xFF, command};
    std::uint8_t sum = command;
    for (std::uint8_t b : data) {
        out.push_back(b);
        sum = static_cast<std::uint8_t>(sum + b);
    }
    out.push_back(sum);
    return out;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

const Bytes GroupFrame{0xFF, 0xFF, 0xA5, 0x01, 0x02, 0x03, 0x04, 0x05, 0xB4};
// The same frame as delivered: command and data, without header or checksum.
const Bytes GroupBlock{0xA5, 0x01, 0x02, 0x03, 0x04, 0x05};

Bytes StateData()
{
    // Frame kind A5 and a payload holding FF FF, so headers inside data are tested.
    Bytes d{0xA5, 0x03, 0x17, 0xFF, 0xFF, 0xE0, 0x00, 0xFF, 0x10, 0x20, 0x30,
            0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xFF, 0xFF, 0xFF, 0x2C};
    // Twenty-one bytes, the data length the 0x5A command takes, as the 22-byte frame in the
    // checksum test shows.
    return d;
}

TEST(CommMonitoringFrame, HeaderHunting)
{
    struct Case {
        const char* name;
        Bytes input;
        std::vector<Bytes> delivered;
        int crcErrors;
    };
    const Case cases[] = {
        {"plain", GroupFrame, {GroupBlock}, 0},
        {"bad checksum", {0xFF, 0xFF, 0xA5, 0x01, 0x02, 0x03, 0x04, 0x05, 0xB5}, {}, 1},
        {"third FF skipped", Cat({{0xFF}, GroupFrame}), {GroupBlock}, 0},
        {"junk before command", {0xFF, 0xFF, 0x00, 0xA5, 0x01, 0x02, 0x03, 0x04, 0x05, 0xB4}, {GroupBlock}, 0},
        {"broken header", Cat({{0xFF, 0x00}, GroupFrame}), {GroupBlock}, 0},
        {"noise only", {0x00, 0x5A, 0xA5, 0xFF, 0x01, 0xFF}, {}, 0},
        {"back to back", Cat({GroupFrame, Frame(0x5A, StateData()), GroupFrame}),
         {GroupBlock, Cat({{0x5A}, StateData()}), GroupBlock}, 0},
        // The bad frame's checksum byte is consumed; hunting resumes right after it.
        {"after a bad frame", Cat({{0xFF, 0xFF, 0xA5, 1, 2, 3, 4, 5, 0}, GroupFrame}), {GroupBlock}, 1},
        // A lost byte makes the next frame's header part of the data.
        {"lost byte spoils the next frame", Cat({{0xFF, 0xFF, 0xA5, 1, 2, 3, 4, 0xB4 - 5}, GroupFrame}), {}, 1},
        {"sum wraps", Frame(0x5A, Bytes(21, 0xFF)), {Cat({{0x5A}, Bytes(21, 0xFF)})}, 0},
    };
    for (const Case& c : cases) {
        Receiver r;
        r.Feed(c.input);
        EXPECT_EQ(r.frames, c.delivered) << c.name;
        EXPECT_EQ(r.frame.CRCErrorCount, c.crcErrors) << c.name;
        EXPECT_EQ(r.frame.ReceivedFrameCount, static_cast<int>(c.delivered.size())) << c.name;
    }
}

TEST(CommMonitoringFrame, ChecksumIsTheLowByteOfTheSum)
{
    // 0x5A + 0xA5 + 0xB5 = 0x1B4: the checksum byte is B4.
    Receiver r;
    Bytes data(21, 0);
    data[0] = 0xA5;
    data[1] = 0xB5;
    // Header, data and checksum arrive in separate blocks, so the frame is assembled across calls.
    r.Feed({0xFF, 0xFF, 0x5A});
    r.Feed(data);
    r.Feed({0xB4});
    ASSERT_EQ(r.frames.size(), 1u);
    EXPECT_EQ(r.frames[0].size(), 22u);
    // Once the checksum is taken, the receiver is back in state 0.
    EXPECT_EQ(r.frame.InputDataState, 0);
}

TEST(CommMonitoringFrame, AFrameSplitAtEveryPositionIsDeliveredOnceAtItsChecksum)
{
    const Bytes wire = Cat({Frame(0x5A, StateData()), GroupFrame});
    for (std::size_t cut = 0; cut <= wire.size(); ++cut) {
        Receiver r;
        r.Feed(Bytes(wire.begin(), wire.begin() + static_cast<std::ptrdiff_t>(cut)));
        const std::size_t before = r.frames.size();
        // The 0x5A frame is 2 + 1 + 21 + 1 = 25 bytes, so it is out once the cut reaches 25. The
        // group frame completes only with the whole wire.
        EXPECT_EQ(before, (cut >= 25 ? 1u : 0u) + (cut >= wire.size() ? 1u : 0u)) << cut;
        r.Feed(Bytes(wire.begin() + static_cast<std::ptrdiff_t>(cut), wire.end()));
        ASSERT_EQ(r.frames.size(), 2u) << cut;
        EXPECT_EQ(r.frames[0], Cat({{0x5A}, StateData()}));
        EXPECT_EQ(r.frames[1], GroupBlock);
        EXPECT_EQ(r.frame.CRCErrorCount, 0);
    }
}

TEST(CommMonitoringFrame, RandomBlockSizesDeliverEveryFrameInOrder)
{
    // A fixed seed keeps the data and block sizes the same on every run.
    std::mt19937 rng(7);
    Bytes wire;
    std::vector<Bytes> expected;
    for (int i = 0; i < 300; ++i) {
        Bytes data(21);
        for (auto& b : data)
            b = static_cast<std::uint8_t>(rng());
        wire = Cat({wire, Frame(0x5A, data)});
        expected.push_back(Cat({{0x5A}, data}));
    }
    Receiver r;
    for (std::size_t at = 0; at < wire.size();) {
        // Block sizes run from 0 to 63. A size of 0 feeds an empty block, and the next pass draws
        // again.
        const std::size_t n = std::min<std::size_t>(rng() % 64, wire.size() - at);
        r.Feed(Bytes(wire.begin() + static_cast<std::ptrdiff_t>(at), wire.begin() + static_cast<std::ptrdiff_t>(at + n)));
        at += n;
    }
    EXPECT_EQ(r.frames, expected);
}

TEST(CommMonitoringFrame, AFailingConsumerLosesNoBytesOfTheBlock)
{
    Receiver r;
    int calls = 0;
    r.consumer.OnReceive = [&](TMemoryStreamEx& s) {
        ++calls;
        r.frames.emplace_back(s.Memory(), s.Memory() + s.Size());
        if (calls == 1)
            throw std::runtime_error("first frame refused");
    };
    // Two whole frames and the start of a third arrive in one block.
    const Bytes wire = Cat({GroupFrame, GroupFrame, {0xFF, 0xFF, 0xA5, 0x01}});
    TMemoryStreamEx block;
    block.WriteBuffer(wire.data(), wire.size());
    try {
        r.line.Send(block);
        FAIL() << "the failure must reach the caller";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "first frame refused");
    }
    // Both whole frames were delivered even though the first delivery threw, and the exception
    // still reached Send's caller.
    EXPECT_EQ(r.frames.size(), 2u);
    EXPECT_EQ(r.frame.ReceivedFrameCount, 2);
    // The partial third frame is still being assembled and completes later.
    EXPECT_EQ(r.frame.InputDataState, 3);
    // The remaining data and the checksum 0xB4 complete the frame held from before the exception.
    r.Feed({0x02, 0x03, 0x04, 0x05, 0xB4});
    EXPECT_EQ(r.frames.size(), 3u);
}

TEST(CommMonitoringFrame, FramesBlocksForTransmission)
{
    TCommMonitoringFrame frame;
    TCommPin line, engine;
    frame.PinRaw.Connect(line);
    engine.Connect(frame.PinFrame);
    Bytes sent;
    line.OnReceive = [&](TMemoryStreamEx& s) { sent.assign(s.Memory(), s.Memory() + s.Size()); };
    TMemoryStreamEx block;
    block.WriteBuffer(GroupBlock.data(), GroupBlock.size());
    // A block sent from the frame side comes out on the line with the header and checksum added.
    engine.Send(block);
    EXPECT_EQ(sent, GroupFrame);

    // What is framed for sending is received back intact.
    Receiver r;
    r.Feed(sent);
    EXPECT_EQ(r.frames, std::vector<Bytes>{GroupBlock});
}

}  // namespace
}  // namespace zentaro
