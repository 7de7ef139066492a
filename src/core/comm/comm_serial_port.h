#pragma once

#include "core/comm/comm_pin.h"
#include "core/comm/comm_port.h"
#include "core/comm/memory_stream_ex.h"

#include <chrono>
#include <cstdint>
#include <functional>

namespace zentaro {

class TCommSerialPort;

using TTxDroppedEvent = std::function<void(TCommSerialPort& sender, std::uint32_t dropped)>;

// The serial port as a pin stage: every data-available report of the port
// becomes one block sent through Pin; blocks arriving at Pin go to the port's
// output buffer.
//
// Transmitting never hangs the main thread: a block, or what is left of it,
// is dropped when the port is closed or when the output buffer has taken
// nothing for TxStallTimeout (the writer is stuck: flow control, a device
// that went away). Dropped bytes are added to TxDroppedCount and reported
// through OnTxDropped.
//
// Thread: the main thread.
class TCommSerialPort : public TCommPort {
public:
    explicit TCommSerialPort(TMainThreadDispatcher& dispatcher);
    ~TCommSerialPort() override;

    TCommPin Pin;
    TMemoryStreamEx ReceiveStream;

    // 64-bit: a monitoring session may well run past 2 GiB.
    std::int64_t RxCount = 0;
    std::int64_t TxCount = 0;
    std::int64_t TxDroppedCount = 0;
    std::chrono::milliseconds TxStallTimeout{500};
    TTxDroppedEvent OnTxDropped;

    void DoTriggerAvail(TCustomCommPort& sender, std::uint16_t count);
    // The receive path for bytes that come from elsewhere than the device (a
    // replayed capture): counted and sent through Pin as a received block.
    void DeliverReceived(const std::uint8_t* data, std::size_t size);
    void DoPinReceive(TMemoryStreamEx& stream);
};

}  // namespace zentaro
