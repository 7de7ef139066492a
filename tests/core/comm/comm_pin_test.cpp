/*
 * Tests the one-to-one link between pins. Connecting links both sides and breaks any link either
 * pin had before, and disconnecting or destroying a pin unlinks its partner. A Send feeds the
 * sender's log tap, then the receiver's tap, then the receiver's consumer, which gets the stream
 * at position 0. A consumer's exception propagates to the sender.
 */
#include "core/comm/comm_pin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zentaro {
namespace {

TEST(CommPin, ConnectingAgainMovesTheLink)
{
    TCommPin a, b, c;
    a.Connect(b);
    EXPECT_EQ(a.RemotePin(), &b);
    EXPECT_EQ(b.RemotePin(), &a);
    a.Connect(c);
    // Moving a's link to c leaves b with no partner.
    EXPECT_FALSE(b.Connected());
    EXPECT_EQ(a.RemotePin(), &c);
    EXPECT_EQ(c.RemotePin(), &a);
}

TEST(CommPin, ConnectingToABusyPinBreaksItsOldLinkOnBothSides)
{
    TCommPin a, b, c;
    b.Connect(c);
    a.Connect(b);
    // b's link to c is broken on both sides before b joins a.
    EXPECT_FALSE(c.Connected());
    EXPECT_EQ(b.RemotePin(), &a);
}

TEST(CommPin, DisconnectAndDestruction)
{
    TCommPin a;
    a.Disconnect();
    EXPECT_FALSE(a.Connected());
    {
        TCommPin b;
        a.Connect(b);
        b.Disconnect();
        EXPECT_FALSE(a.Connected());
        a.Connect(b);
    }
    // The destroyed partner unlinked itself.
    EXPECT_FALSE(a.Connected());
}

TEST(CommPin, TapsSeeSendThenReceiveBeforeTheConsumer)
{
    TCommPin sender, receiver;
    sender.Connect(receiver);
    std::vector<std::string> calls;
    sender.OnLogData = [&](TMemoryStreamEx&, TDataDiretion d) { calls.push_back(d == ddSend ? "send" : "?"); };
    receiver.OnLogData = [&](TMemoryStreamEx&, TDataDiretion d) { calls.push_back(d == ddReceive ? "receive" : "?"); };
    receiver.OnReceive = [&](TMemoryStreamEx& s) {
        // The position is 0 although two bytes were written, so the block is rewound before it is
        // consumed.
        calls.push_back("consume@" + std::to_string(s.Position()));
    };
    TMemoryStreamEx block;
    block.WriteByte(1);
    block.WriteByte(2);
    sender.Send(block);
    EXPECT_EQ(calls, (std::vector<std::string>{"send", "receive", "consume@0"}));
}

TEST(CommPin, AnUnlinkedPinOnlyFeedsItsTap)
{
    TCommPin lonely;
    int taps = 0;
    lonely.OnLogData = [&](TMemoryStreamEx&, TDataDiretion d) {
        EXPECT_EQ(d, ddSend);
        ++taps;
    };
    TMemoryStreamEx block;
    // An empty block with no partner still reaches the sending tap, once.
    lonely.Send(block);
    EXPECT_EQ(taps, 1);
}

TEST(CommPin, ConsumerFailuresReachTheSender)
{
    TCommPin a, b;
    a.Connect(b);
    b.OnReceive = [](TMemoryStreamEx&) { throw std::runtime_error("boom"); };
    TMemoryStreamEx block;
    EXPECT_THROW(a.Send(block), std::runtime_error);
}

}  // namespace
}  // namespace zentaro
