#include "core/sim/pty_streamer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace zentaro {

namespace {

[[noreturn]] void ThrowErrno(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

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

void TSimulatorPtySession::Run(const std::atomic<bool>& stopFlag)
{
    using Clock = std::chrono::steady_clock;
    constexpr auto slice = std::chrono::milliseconds(50);
    const Clock::time_point start = Clock::now();
    TTimedBlock block = FSimulator.NextBlock();

    while (!stopFlag.load()) {
        const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double, std::milli>(block.TimeMs));
        const auto now = Clock::now();
        if (now < due) {
            std::this_thread::sleep_for(std::min<Clock::duration>(due - now, slice));
            continue;
        }
        std::size_t written = 0;
        while (written < block.Bytes.size()) {
            const ssize_t n = write(FMaster, block.Bytes.data() + written, block.Bytes.size() - written);
            if (n > 0) {
                written += static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && errno == EAGAIN) {
                FLostBytes += static_cast<std::int64_t>(block.Bytes.size() - written);
                break;
            } else {
                ThrowErrno("write to pseudo-terminal");
            }
        }
        block = FSimulator.NextBlock();
    }
}

}  // namespace zentaro
