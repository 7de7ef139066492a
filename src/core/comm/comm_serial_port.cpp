/*
 * Links the port to its Pin both ways. Each data-available report drains the whole input buffer
 * into ReceiveStream and sends it as one block. Each block from Pin goes into the output buffer in
 * chunks, retried every millisecond until all is taken, the port closes, or the buffer takes
 * nothing for TxStallTimeout.
 */
#include "core/comm/comm_serial_port.h"

#include <algorithm>
#include <thread>

namespace zentaro {

TCommSerialPort::TCommSerialPort(TMainThreadDispatcher& dispatcher) : TCommPort(dispatcher)
{
    Pin.OnReceive = [this](TMemoryStreamEx& stream) { DoPinReceive(stream); };
    OnTriggerAvail = [this](TCustomCommPort& sender, std::uint16_t count) { DoTriggerAvail(sender, count); };
}

TCommSerialPort::~TCommSerialPort()
{
    // Reports still queued while the port closes must not reach members that
    // are already gone.
    OnTriggerAvail = nullptr;
}

// count is ignored: whatever InBuffUsed shows now is taken, and a report that finds nothing left
// still sends an empty block.
void TCommSerialPort::DoTriggerAvail(TCustomCommPort& /*sender*/, std::uint16_t /*count*/)
{
    ReceiveStream.Clear();
    const std::uint32_t available = InBuffUsed();
    if (available > 0) {
        ReceiveStream.SetSize(available);
        const std::uint32_t taken = GetBlock(ReceiveStream.Memory(), available);
        // The size is reset to what GetBlock returned, so a shorter read leaves no stale bytes in
        // the block.
        ReceiveStream.SetSize(taken);
        ReceiveStream.SetPosition(taken);
    }
    RxCount += static_cast<std::int64_t>(ReceiveStream.Size());
    Pin.Send(ReceiveStream);
}

void TCommSerialPort::DeliverReceived(const std::uint8_t* data, std::size_t size)
{
    ReceiveStream.Clear();
    ReceiveStream.WriteBuffer(data, size);
    RxCount += static_cast<std::int64_t>(size);
    Pin.Send(ReceiveStream);
}

void TCommSerialPort::DoPinReceive(TMemoryStreamEx& stream)
{
    const std::size_t size = stream.Size();
    TxCount += static_cast<std::int64_t>(size);
    const std::uint8_t* data = stream.Memory();
    std::size_t done = 0;
    auto lastProgress = std::chrono::steady_clock::now();
    while (done < size && Open()) {
        // Each PutBlock asks for at most MaxBufferSize bytes. The stall clock restarts on every
        // chunk that takes something, so with 500 ms the loop gives up only after 500 ms in a row
        // with nothing taken.
        const auto chunk = static_cast<std::uint32_t>(std::min<std::size_t>(size - done, MaxBufferSize));
        const std::uint32_t taken = PutBlock(data + done, chunk);
        done += taken;
        if (done == size)
            break;
        const auto now = std::chrono::steady_clock::now();
        if (taken > 0)
            lastProgress = now;
        else if (now - lastProgress >= TxStallTimeout)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The position marks how much was sent. TxCount has already counted the whole block, dropped
    // bytes included.
    stream.SetPosition(static_cast<std::int64_t>(done));
    if (done < size) {
        // The reported count saturates at UINT32_MAX, while TxDroppedCount adds the full amount.
        const auto dropped = static_cast<std::uint32_t>(std::min<std::size_t>(size - done, UINT32_MAX));
        TxDroppedCount += static_cast<std::int64_t>(size - done);
        if (OnTxDropped)
            OnTxDropped(*this, dropped);
    }
}

}  // namespace zentaro
