/*
 * Checks the frame builder byte for byte, and checks that the real monitoring receiver accepts a
 * built frame.
 */
#include "core/comm/comm_monitoring_frame.h"
#include "core/sim/frame_builder.h"

#include <gtest/gtest.h>

#include <vector>

namespace zentaro {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(FrameBuilder, GroupControlFrameMatchesTheCardsBytes)
{
    // The last byte equals 0xA5 plus the data bytes 1 to 5, which is 180 or 0xB4; this is the
    // modulo-256 sum the next test checks for FrameChecksum.
    EXPECT_EQ(BuildGroupControlFrame({1, 2, 3, 4, 5}),
              (Bytes{0xFF, 0xFF, 0xA5, 0x01, 0x02, 0x03, 0x04, 0x05, 0xB4}));
}

TEST(FrameBuilder, ChecksumWrapsModulo256)
{
    const Bytes data = {0xFF, 0xFF, 0x10};
    // 0x5A + 0xFF + 0xFF + 0x10 is 616, which wraps to 0x68.
    EXPECT_EQ(FrameChecksum(0x5A, data), static_cast<std::uint8_t>((0x5A + 0xFF + 0xFF + 0x10) & 0xFF));
}

TEST(FrameBuilder, MonitoringFrameLayoutAndReceiverAcceptsIt)
{
    TFrameData payload{};
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<std::uint8_t>(0xF0 + i);  // holds FF FF inside the data
    const Bytes frame = BuildMonitoringFrame(FrameKindParameters, payload);
    ASSERT_EQ(frame.size(), MonitoringFrameWireSize);
    // After two leading bytes come 0x5A, the kind byte and then the payload.
    EXPECT_EQ(frame[2], 0x5A);
    EXPECT_EQ(frame[3], 0xA1);
    EXPECT_EQ(frame[4], 0xF0);

    TCommMonitoringFrame receiver;
    Bytes delivered;
    TCommPin sink;
    sink.Connect(receiver.PinFrame);
    sink.OnReceive = [&](TMemoryStreamEx& s) { delivered.assign(s.Memory(), s.Memory() + s.Size()); };
    receiver.ReceiveBytes(frame.data(), frame.size());
    EXPECT_EQ(receiver.ReceivedFrameCount, 1);
    EXPECT_EQ(receiver.CRCErrorCount, 0);
    // The delivered frame has the kind at index 1 and the payload from index 2 on.
    ASSERT_EQ(delivered.size(), 22u);
    EXPECT_EQ(delivered[1], 0xA1);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), delivered.begin() + 2));
}

}  // namespace
}  // namespace zentaro
