/*
 * Plays the simulator's blocks into a pseudo-terminal in real time, so a program that opens the
 * slave path reads them like a serial port. The constructor opens the pair in raw mode with a
 * non-blocking master. Run paces blocks by their stream times against a steady clock until the
 * stop flag is set, then sends what the current period still holds. UnreadBytes reports how much
 * the reader has left waiting.
 */
#include "core/sim/pty_streamer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace zentaro {

namespace {

[[noreturn]] void ThrowErrno(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// Raw mode keeps the line discipline from echoing, buffering lines or translating bytes.
void MakeRaw(int fd)
{
    termios settings{};
    if (tcgetattr(fd, &settings) != 0)
        ThrowErrno("tcgetattr");
    cfmakeraw(&settings);
    if (tcsetattr(fd, TCSANOW, &settings) != 0)
        ThrowErrno("tcsetattr");
}

}  // namespace

TSimulatorPtySession::TSimulatorPtySession(const TSimulatorOptions& options) : FSimulator(options)
{
    char name[256] = {};
    if (openpty(&FMaster, &FSlave, name, nullptr, nullptr) != 0)
        ThrowErrno("openpty");
    FSlavePath = name;
    try {
        MakeRaw(FMaster);
        MakeRaw(FSlave);
        // Never block on a full buffer: the stop flag must stay responsive.
        const int flags = fcntl(FMaster, F_GETFL);
        if (flags < 0 || fcntl(FMaster, F_SETFL, flags | O_NONBLOCK) != 0)
            ThrowErrno("fcntl");
    } catch (...) {
        close(FMaster);
        close(FSlave);
        throw;
    }
}

TSimulatorPtySession::~TSimulatorPtySession()
{
    close(FSlave);
    close(FMaster);
}

std::int64_t TSimulatorPtySession::UnreadBytes() const
{
    // The slave end is one queue for every opener: what is waiting in it is
    // what the port has not read.
    int waiting = 0;
    // -1 tells the caller that the count could not be read.
    if (ioctl(FSlave, FIONREAD, &waiting) != 0)
        return -1;
    return waiting;
}

void TSimulatorPtySession::Run(const std::atomic<bool>& stopFlag)
{
    using Clock = std::chrono::steady_clock;
    // The sleep slice caps how long a stop request waits.
    constexpr auto slice = std::chrono::milliseconds(50);
    const Clock::time_point start = Clock::now();
    TTimedBlock block = FSimulator.NextBlock();
    // When the pty buffer is full, the rest of the block is dropped and counted in FLostBytes
    // instead of waited for; EINTR retries and any other failure throws.
    const auto send = [this](const TTimedBlock& timed) {
        std::size_t written = 0;
        while (written < timed.Bytes.size()) {
            const ssize_t n = write(FMaster, timed.Bytes.data() + written, timed.Bytes.size() - written);
            if (n > 0) {
                written += static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && errno == EAGAIN) {
                FLostBytes += static_cast<std::int64_t>(timed.Bytes.size() - written);
                break;
            } else {
                ThrowErrno("write to pseudo-terminal");
            }
        }
    };

    while (!stopFlag.load()) {
        // Each block's time is an offset from the start of Run; a late block goes out at once, and
        // nothing is skipped to catch up.
        const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double, std::milli>(block.TimeMs));
        const auto now = Clock::now();
        if (now < due) {
            std::this_thread::sleep_for(std::min<Clock::duration>(due - now, slice));
            continue;
        }
        send(block);
        block = FSimulator.NextBlock();
    }
    // The period begun goes out whole: no frame is left half sent, and the
    // counters are what the line carried.
    send(block);
    for (const TTimedBlock& rest : FSimulator.TakePendingBlocks())
        send(rest);
}

}  // namespace zentaro
