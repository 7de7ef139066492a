#pragma once

#include "core/comm/comm_port_types.h"
#include "core/base/main_thread_dispatcher.h"
#include "core/comm/port_device.h"
#include "core/comm/posix_serial.h"
#include "core/base/stream.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace zentaro {

class TCustomCommPort;

using TNotifyEvent = std::function<void(TCustomCommPort& sender)>;
using TTriggerAvailEvent = std::function<void(TCustomCommPort& sender, std::uint16_t count)>;
using TC32OpenEvent = std::function<void(TCustomCommPort& sender, std::int32_t error)>;
using TC32ErrorEvent = std::function<void(TCustomCommPort& sender, std::int32_t errors)>;

// One serial port with its output and input buffers and three workers: the
// reader moves bytes from the device into the input buffer and reports them
// (OnTriggerAvail), the writer moves the output buffer to the device, the
// status worker watches the modem lines. All events run in the main thread
// through the dispatcher; the workers wait until a handler has returned.
//
// The port is a device path (PortName); with no path, ComNumber n stands for
// /dev/ttyS(n-1). Opening fails silently (Open stays false) when the device
// is missing or held by someone else. A network port (rfc2217://HOST:PORT,
// tcp://HOST:PORT) opens at once and connects in the reader: Connected()
// tells when it has, and a failed or dropped connection is a device loss.
//
// The workers sleep in poll() instead of polling every millisecond: the reader
// wakes on input, the writer on output to send, the status worker on a line
// change (TIOCMIWAIT) or, where the driver cannot wait, every few ms.
//
// Thread: the main thread (the one that owns the dispatcher) for every member;
// the workers are private.
class TCustomCommPort {
public:
    explicit TCustomCommPort(TMainThreadDispatcher& dispatcher);
    virtual ~TCustomCommPort();
    TCustomCommPort(const TCustomCommPort&) = delete;
    TCustomCommPort& operator=(const TCustomCommPort&) = delete;

    static constexpr std::uint32_t MaxBufferSize = 32767;

    // Settings. Line settings changed while open go to the device at once;
    // ComNumber, PortName, InSize and OutSize wait for the next open.
    std::int32_t ComNumber() const { return FComNumber; }
    void SetComNumber(std::int32_t value) { FComNumber = value; }
    const std::string& PortName() const { return FPortName; }
    void SetPortName(const std::string& value) { FPortName = value; }
    // The device the next open uses.
    std::string DevicePath() const;
    TBaudRate BaudRate() const { return FBaudRate; }
    void SetBaudRate(TBaudRate value);
    // Bits per second; only one of the fifteen speeds of TBaudRate is taken.
    std::uint32_t Baud() const { return BaudRateSpeeds[FBaudRate]; }
    void SetBaud(std::uint32_t value);
    TFlowControl FlowControl() const { return FFlowControl; }
    void SetFlowControl(TFlowControl value);
    TParity Parity() const { return FParity; }
    void SetParity(TParity value);
    TStopbits Stopbits() const { return FStopbits; }
    void SetStopbits(TStopbits value);
    std::int32_t Databits() const { return FDatabits; }
    void SetDatabits(std::int32_t value);
    std::uint32_t InSize() const { return FInSize; }
    void SetInSize(std::uint32_t value);
    std::uint32_t OutSize() const { return FOutSize; }
    void SetOutSize(std::uint32_t value);

    bool Open() const { return FOpen; }
    // A handler failure that runs while closing is rethrown once the port is
    // closed.
    void SetOpen(bool value);
    bool Enabled() const { return FDevice != nullptr; }
    // The device is there to read and write: a network port has connected.
    bool Connected() const { return FDevice != nullptr && FDevice->Connected(); }
    // A network port whose connection failed or ended; the reader has
    // asked the main thread to close it.
    bool ConnectFailed() const { return FDevice != nullptr && !FDevice->Problem().empty(); }
    // Why the last network connection failed or ended; kept after the close,
    // cleared by the next open.
    const std::string& ConnectionProblem() const { return FConnectionProblem; }

    bool DTR() const { return FDTR; }
    void SetDTR(bool value);
    bool RTS() const { return FRTS; }
    void SetRTS(bool value);

    // Input lines as last read; all false on a device without modem lines.
    bool CTS() const { return FCTS; }
    bool DSR() const { return FDSR; }
    bool RING() const { return FRing; }
    bool DCD() const { return FDCD; }
    // The descriptor, -1 when closed.
    int ComHandle() const;

    std::uint32_t InBuffUsed() const { return FIBuffUsed; }
    std::uint32_t InBuffFree() const;
    std::uint32_t OutBuffUsed() const { return FOBuffUsed; }
    std::uint32_t OutBuffFree() const;
    std::uint32_t OutQueCount() const;

    std::uint32_t PutBlock(const void* buffer, std::uint32_t count);
    std::uint32_t PutStream(TStream* stream);
    void PutChar(char ch) { PutBlock(&ch, 1); }
    void PutString(const std::string& s);
    std::uint32_t GetBlock(void* buffer, std::uint32_t count);
    std::uint8_t GetChar();
    bool CharReady() const { return FIBuffUsed > 0; }
    void FlushInBuffer();
    void FlushOutBuffer();
    // Holds the line in break for ticks x 55 ms; the main thread waits.
    void SendBreak(std::uint16_t ticks, bool yield);

    TC32OpenEvent OnOpen;
    TNotifyEvent OnBreakSignal;
    TNotifyEvent OnCTSSignal;
    TNotifyEvent OnDSRSignal;
    TC32ErrorEvent OnErrorSignal;
    TNotifyEvent OnRingSignal;
    TNotifyEvent OnRLSDSignal;
    TTriggerAvailEvent OnTriggerAvail;
    TNotifyEvent OnTxEmptySignal;
    TNotifyEvent OnDTRSignal;
    // Runs after the port has closed itself because the device went away.
    TNotifyEvent OnDeviceLost;

    // Runs the handlers of the line events in events (Event... bits), in the
    // order the application expects. Received characters are only ever
    // reported through OnTriggerAvail.
    void SignalDispatch(std::uint32_t events);

    TMainThreadDispatcher& Dispatcher() { return FDispatcher; }

private:
    void DoOpen();
    void DoClose();
    void ApplyLineSettings();
    TSerialLineSettings LineSettings() const;

    void ReaderLoop();
    void WriterLoop();
    void StatusLoop();
    void StatusWatchLines(TModemLines lines);
    void PostSignal(std::uint32_t events);
    void RunTriggerAvail(std::uint16_t count);
    void DeviceLost();
    // Lets fill copy into the free room of the output buffer (it returns how
    // much it copied) and wakes the writer for what was added.
    std::uint32_t AppendOutput(const std::function<std::uint32_t(std::uint8_t*, std::uint32_t)>& fill);
    void WorkerFinished(std::atomic<bool>& finished);

    TMainThreadDispatcher& FDispatcher;

    std::int32_t FComNumber = 2;
    std::string FPortName;
    TBaudRate FBaudRate = cbr19200;
    std::atomic<TFlowControl> FFlowControl{fcNone};
    TParity FParity = paNone;
    TStopbits FStopbits = sb1_0;
    std::int32_t FDatabits = 8;
    bool FDTR = false;
    bool FRTS = false;
    std::atomic<bool> FCTS{false};
    std::atomic<bool> FDSR{false};
    std::atomic<bool> FRing{false};
    std::atomic<bool> FDCD{false};
    // Set by the status worker: a local device with modem lines gates
    // hardware flow control on CTS; one without (a pseudo-terminal) must not,
    // nor a network port, whose server does it.
    std::atomic<bool> FHasModemLines{false};

    bool FOpen = false;
    bool FClosing = false;
    std::atomic<bool> FKillThreads{false};
    std::unique_ptr<TPortDevice> FDevice;
    std::string FConnectionProblem;

    // Buffer sizes as set, and as allocated for the current open (the
    // workers read only the latter, which does not change while they run).
    std::uint32_t FInSize = 2048;
    std::uint32_t FOutSize = 4096;

    mutable std::mutex FReadSection;
    std::unique_ptr<std::uint8_t[]> FIBuffer;
    std::uint32_t FIBuffSize = 0;
    std::atomic<std::uint32_t> FIBuffUsed{0};
    // Bumped whenever the application takes input, so that the reader reports
    // what is left even when nothing new arrives.
    std::atomic<std::uint64_t> FInputTaken{0};
    std::atomic<bool> FReaderWantsRoom{false};

    mutable std::mutex FWriteSection;
    std::unique_ptr<std::uint8_t[]> FOBuffer;
    std::uint32_t FOBuffSize = 0;
    std::atomic<std::uint32_t> FOBuffUsed{0};
    // The writer's empty-queue report is given up when new output arrives.
    std::atomic<bool> FWriterAbandon{false};
    std::atomic<bool> FWriterInCall{false};
    std::atomic<bool> FStatusInModemWait{false};

    // eventfds that end the workers' poll(); owned while open.
    int FReadWake = -1;
    int FWriteWake = -1;
    int FStatusWake = -1;

    std::thread FReadThread;
    std::thread FWriteThread;
    std::thread FStatusThread;
    std::atomic<bool> FReadFinished{false};
    std::atomic<bool> FWriteFinished{false};
    std::atomic<bool> FStatusFinished{false};
};

// The port as the application uses it.
// Thread: the main thread.
class TCommPort : public TCustomCommPort {
public:
    using TCustomCommPort::TCustomCommPort;
};

}  // namespace zentaro
