#pragma once

#include "core/comm/comm_pin.h"

#include <cstddef>
#include <cstdint>

namespace zentaro {

inline constexpr std::uint8_t FrameHeaderByte = 0xFF;
inline constexpr std::uint8_t FrameCommandMonitoring = 0x5A;    // 21 data bytes
inline constexpr std::uint8_t FrameCommandGroupControl = 0xA5;  // 5 data bytes

// A monitoring frame's data: a kind byte and a 20-byte payload.
inline constexpr std::uint8_t FrameKindFirmware = 0xA0;
inline constexpr std::uint8_t FrameKindParameters = 0xA1;
inline constexpr std::uint8_t FrameKindState = 0xA5;
// The firmware identification occupies the first bytes of its payload.
inline constexpr std::size_t FirmwareSize = 17;

// Finds frames in the raw byte stream (FF FF, command, data, 8-bit sum), checks
// them and passes command + data to PinFrame. Wraps blocks into frames the other
// way. The receive state survives between blocks; only a reopened device, whose
// half frame is lost, sets InputDataState back to 0.
//
// A failure thrown by the frame consumer does not cost the rest of the block:
// the receiver is already back in state 0 when it delivers, it goes on with the
// remaining bytes, and once the whole block is consumed it rethrows the first
// failure to the caller (later ones in the same block are dropped).
//
// Thread: the main thread.
class TCommMonitoringFrame {
public:
    TCommMonitoringFrame();
    TCommMonitoringFrame(const TCommMonitoringFrame&) = delete;
    TCommMonitoringFrame& operator=(const TCommMonitoringFrame&) = delete;

    // Declared first so that they are destroyed (and disconnected) last.
    TMemoryStreamEx FrameReceiveData;
    TMemoryStreamEx FrameSendData;
    TCommPin PinRaw;
    TCommPin PinFrame;

    std::int32_t InputDataState = 0;
    std::uint8_t Command = 0;
    std::int32_t CRCErrorCount = 0;
    std::int32_t ReceivedFrameCount = 0;

    // Feeds raw bytes through the state machine (what PinRaw's consumer does).
    void ReceiveBytes(const std::uint8_t* data, std::size_t count);

private:
    void RawBlockReceived(TMemoryStreamEx& stream);
    void FrameToSend(TMemoryStreamEx& stream);
};

}  // namespace zentaro
