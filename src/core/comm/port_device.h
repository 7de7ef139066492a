#pragma once

#include "core/comm/comm_port_types.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

namespace zentaro {

struct TModemLines {
    bool CTS = false;
    bool DSR = false;
    bool Ring = false;
    bool DCD = false;
    bool operator==(const TModemLines&) const = default;
};

// Interrupt counters of a serial driver; they catch a line that toggled and
// came back between two reads, and the breaks and errors in the input.
struct TLineCounters {
    std::int64_t CTS = 0, DSR = 0, Ring = 0, DCD = 0;
    std::int64_t Frame = 0, Overrun = 0, Parity = 0, Break = 0, BufferOverrun = 0;
    bool operator==(const TLineCounters&) const = default;
};

// What the port's workers drive: a local serial device or a connection to a
// serial port server. Reads and writes never block; Handle() is what to
// poll() on, -1 while a network connection is still being made.
// Thread: any; the port destroys the device only after its workers ended.
class TPortDevice {
public:
    virtual ~TPortDevice() = default;

    virtual int Handle() const = 0;

    virtual bool ApplySettings(const TSerialLineSettings& settings) = 0;
    virtual bool SetDTR(bool on) = 0;
    virtual bool SetRTS(bool on) = 0;
    virtual bool SetBreak(bool on) = 0;

    // Nothing when the device has no modem lines (a pseudo-terminal, a raw
    // network connection).
    virtual std::optional<TModemLines> ModemLines() const = 0;
    virtual std::optional<TLineCounters> Counters() const = 0;

    enum class TModemWait { Changed, Interrupted, Unsupported, Failed };
    // Blocks until a modem line changes, where the device can wait for that.
    virtual TModemWait WaitModemChange() const { return TModemWait::Unsupported; }
    // Whether hardware flow control is this side's job (a local UART); a
    // server applies it at its own port.
    virtual bool LocalFlowControl() const { return true; }

    virtual std::uint32_t InQueue() const = 0;
    virtual std::uint32_t OutQueue() const = 0;
    virtual void Purge(bool input, bool output) = 0;

    // As read(2) and write(2): -1 with errno EAGAIN when nothing can move
    // now, 0 from Read at the end of the stream.
    virtual ssize_t Read(void* buffer, std::size_t count) = 0;
    virtual ssize_t Write(const void* buffer, std::size_t count) = 0;

    // Makes the connection, for devices that need one; the reader calls it
    // once before reading. It returns early, false, when stop is set and
    // wakeFd is signalled. False also when the connection failed: Problem()
    // says why.
    virtual bool Connect(int /*wakeFd*/, const std::atomic<bool>& /*stop*/) { return true; }
    virtual bool Connected() const { return true; }
    virtual std::string Problem() const { return {}; }
};

}  // namespace zentaro
