#pragma once

#include "core/comm/comm_port_types.h"
#include "core/comm/port_device.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>

namespace zentaro {

// The terminal settings the port cares about, independent of the C library's
// termios layout (the kernel's termios2 is what is read and written).
struct TTermiosValues {
    std::uint32_t IFlag = 0;
    std::uint32_t OFlag = 0;
    std::uint32_t CFlag = 0;
    std::uint32_t LFlag = 0;
    std::uint8_t VMin = 0;
    std::uint8_t VTime = 0;
    std::uint32_t ISpeed = 0;
    std::uint32_t OSpeed = 0;
};

// Raw mode with the given line settings on top of current. Speeds without a
// classic Bnnn code (14400, 56000, 128000, 256000, ...) go as BOTHER with the
// exact rate. One and a half stop bits do not exist here and become two; data
// bits outside 5..8 are clamped into that range. DTR/DSR handshaking has no
// equivalent, so hardware flow control is RTS/CTS.
TTermiosValues ComputeTermios(const TTermiosValues& current, const TSerialLineSettings& settings);

// The kernel's settings of an open terminal, or nothing when fd is not one.
std::optional<TTermiosValues> ReadTermios(int fd);

// Line events between two readings of the lines (and counters, when the
// driver has them), as the port's Event... bits.
std::uint32_t LineEventBits(const TModemLines& before, const TModemLines& after,
                            const std::optional<TLineCounters>& countersBefore,
                            const std::optional<TLineCounters>& countersAfter);

// One open serial device: exclusive (TIOCEXCL, and an flock that also holds
// against root), non-blocking, in raw mode. Closing releases both.
// Thread: any; the calls are plain system calls on a descriptor that lives as
// long as the object, which the port destroys only after its workers ended.
class TSerialDevice final : public TPortDevice {
public:
    // Nothing when the device cannot be opened; error then holds errno
    // (EBUSY when someone else holds it).
    static std::unique_ptr<TSerialDevice> Open(const std::string& path, int& error);
    ~TSerialDevice() override;
    TSerialDevice(const TSerialDevice&) = delete;
    TSerialDevice& operator=(const TSerialDevice&) = delete;

    int Handle() const override { return FFd; }

    bool ApplySettings(const TSerialLineSettings& settings) override;
    bool SetDTR(bool on) override;
    bool SetRTS(bool on) override;
    bool SetBreak(bool on) override;

    std::optional<TModemLines> ModemLines() const override;
    std::optional<TLineCounters> Counters() const override;

    // Blocks until CTS, DSR, DCD or ring changes (TIOCMIWAIT). Only a signal
    // ends it early: see InterruptModemWait.
    TModemWait WaitModemChange() const override;

    std::uint32_t InQueue() const override;
    std::uint32_t OutQueue() const override;
    void Purge(bool input, bool output) override;

    ssize_t Read(void* buffer, std::size_t count) override;
    ssize_t Write(const void* buffer, std::size_t count) override;

private:
    explicit TSerialDevice(int fd) : FFd(fd) {}
    int FFd;
};

// Makes WaitModemChange interruptible: installs a do-nothing handler for a
// real-time signal once per process. False when that signal already has
// another owner; the caller then polls the lines instead.
bool PrepareModemWaitInterrupt();
// Sends that signal to thread (which must not have been joined yet).
void InterruptModemWait(std::thread& thread);

}  // namespace zentaro
