/*
 * Joins the raw byte pipe and the frame pipe. Bytes arriving on PinRaw go through ReceiveBytes'
 * state machine, and each frame whose sum matches goes out on PinFrame. Blocks arriving on
 * PinFrame get two header bytes and a sum appended, then go out on PinRaw.
 */
#include "core/comm/comm_monitoring_frame.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace zentaro {

TCommMonitoringFrame::TCommMonitoringFrame()
{
    PinRaw.OnReceive = [this](TMemoryStreamEx& stream) { RawBlockReceived(stream); };
    PinFrame.OnReceive = [this](TMemoryStreamEx& stream) { FrameToSend(stream); };
}

void TCommMonitoringFrame::RawBlockReceived(TMemoryStreamEx& stream)
{
    stream.SetPosition(0);
    const std::size_t size = stream.Size();
    // The block is consumed whole before the sender may touch it again.
    ReceiveBytes(stream.Memory(), size);
    // Leaves the position at the end, which marks every byte as read.
    stream.SetPosition(static_cast<std::int64_t>(size));
}

void TCommMonitoringFrame::ReceiveBytes(const std::uint8_t* data, std::size_t count)
{
    std::exception_ptr failure;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t b = data[i];
        switch (InputDataState) {
        case 0:
            if (b == FrameHeaderByte)
                InputDataState = 1;
            break;
        case 1:
            // A byte other than the header in this state restarts the search.
            InputDataState = b == FrameHeaderByte ? 2 : 0;
            break;
        case 2:
            // An unknown command byte leaves the state at 2. The next byte is tried as a command.
            if (b == FrameCommandMonitoring || b == FrameCommandGroupControl) {
                Command = b;
                FrameReceiveData.Clear();
                FrameReceiveData.WriteByte(b);
                // The size counts the command byte plus its data: 22 = 1 + 21 and 6 = 1 + 5. The
                // position stays at 1.
                FrameReceiveData.SetSize(b == FrameCommandMonitoring ? 22 : 6);
                InputDataState = 3;
            }
            break;
        case 3: {
            // Data bytes are counted, never inspected: take all that fit at once.
            const std::size_t position = FrameReceiveData.Position();
            const std::size_t missing = FrameReceiveData.Size() - position;
            const std::size_t n = std::min(missing, count - i);
            std::memcpy(FrameReceiveData.Memory() + position, data + i, n);
            FrameReceiveData.SetPosition(static_cast<std::int64_t>(position + n));
            // Together with the loop's ++i, this skips the bytes just copied. For example, 10
            // bytes with 21 missing move the position to 11 and keep the state at 3, and the next
            // block supplies the remaining 11.
            i += n - 1;
            if (n == missing)
                InputDataState = 4;
            break;
        }
        default: {
            // The state is reset before delivery, so a failing consumer still leaves the parser
            // ready for the next frame.
            InputDataState = 0;
            std::uint8_t sum = 0;
            const std::uint8_t* block = FrameReceiveData.Memory();
            for (std::size_t k = 0, n = FrameReceiveData.Size(); k < n; ++k)
                sum = static_cast<std::uint8_t>(sum + block[k]);
            // The sum covers the command and data, not the header, and wraps modulo 256. A
            // mismatch drops the frame silently apart from the count.
            if (sum != b) {
                ++CRCErrorCount;
                break;
            }
            FrameReceiveData.SetPosition(0);
            ++ReceivedFrameCount;
            try {
                PinFrame.Send(FrameReceiveData);
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
            break;
        }
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

void TCommMonitoringFrame::FrameToSend(TMemoryStreamEx& stream)
{
    FrameSendData.Clear();
    FrameSendData.WriteByte(FrameHeaderByte);
    FrameSendData.WriteByte(FrameHeaderByte);
    // The sum covers only the block's own bytes, matching what the receiver checks.
    std::uint8_t sum = 0;
    const std::uint8_t* block = stream.Memory();
    for (std::size_t k = 0, n = stream.Size(); k < n; ++k)
        sum = static_cast<std::uint8_t>(sum + block[k]);
    stream.SetPosition(0);
    FrameSendData.WriteStream(stream);
    FrameSendData.WriteByte(sum);
    PinRaw.Send(FrameSendData);
}

}  // namespace zentaro
