#pragma once

#include "core/card/card_state.h"
#include "core/comm/comm_monitoring_frame.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zentaro {

inline constexpr std::size_t MonitoringFrameWireSize = 25;    // FF FF 5A kind 20 bytes sum
inline constexpr std::size_t GroupControlFrameWireSize = 9;   // FF FF A5 5 bytes sum
inline constexpr std::size_t GroupControlDataSize = 5;

// 8-bit sum of the command byte and the data, as the card computes it.
std::uint8_t FrameChecksum(std::uint8_t command, std::span<const std::uint8_t> data);

// FF FF, command, data, checksum: the card's framing, byte for byte.
std::vector<std::uint8_t> BuildFrame(std::uint8_t command, std::span<const std::uint8_t> data);

// A command-0x5A frame of the given kind (FrameKindState, ...) with a 20-byte payload.
std::vector<std::uint8_t> BuildMonitoringFrame(std::uint8_t kind, const TFrameData& payload);

// A command-0xA5 group-control frame.
std::vector<std::uint8_t> BuildGroupControlFrame(const std::array<std::uint8_t, GroupControlDataSize>& data);

}  // namespace zentaro
