/*
 * Assembles frames in the card's wire format: two header bytes, the command, the data and an 8-bit
 * additive checksum. BuildMonitoringFrame and BuildGroupControlFrame each fix a command and data
 * layout and pass through BuildFrame.
 */
#include "core/sim/frame_builder.h"

#include "core/comm/comm_monitoring_frame.h"

#include <algorithm>

namespace zentaro {

std::uint8_t FrameChecksum(std::uint8_t command, std::span<const std::uint8_t> data)
{
    // The sum starts from the command, leaves out the header and wraps modulo 256: command 0xF0
    // with data byte 0x20 gives 0x10.
    std::uint8_t sum = command;
    for (const std::uint8_t b : data)
        sum = static_cast<std::uint8_t>(sum + b);
    return sum;
}

std::vector<std::uint8_t> BuildFrame(std::uint8_t command, std::span<const std::uint8_t> data)
{
    std::vector<std::uint8_t> frame;
    frame.reserve(data.size() + 4);
    frame.push_back(FrameHeaderByte);
    frame.push_back(FrameHeaderByte);
    frame.push_back(command);
    frame.insert(frame.end(), data.begin(), data.end());
    frame.push_back(FrameChecksum(command, data));
    return frame;
}

std::vector<std::uint8_t> BuildMonitoringFrame(std::uint8_t kind, const TFrameData& payload)
{
    // The kind byte leads and the payload follows; the two header bytes, the command and the
    // checksum are added on the wire.
    std::array<std::uint8_t, FrameDataSize + 1> data{};
    data[0] = kind;
    std::copy(payload.begin(), payload.end(), data.begin() + 1);
    return BuildFrame(FrameCommandMonitoring, data);
}

std::vector<std::uint8_t> BuildGroupControlFrame(const std::array<std::uint8_t, GroupControlDataSize>& data)
{
    return BuildFrame(FrameCommandGroupControl, data);
}

}  // namespace zentaro
