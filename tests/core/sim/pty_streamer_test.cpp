/*
 * Streams simulator frames to a pseudo-terminal from a second thread, and reads the slave side
 * through the frame receiver until three frames arrive. It then stops the thread through the
 * shared atomic flag and checks that nothing was corrupted or lost.
 */
#include "core/comm/comm_monitoring_frame.h"
#include "core/sim/pty_streamer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace zentaro {
namespace {

TEST(SimulatorPty, SlaveReceivesFramesUntilStopped)
{
    TSimulatorPtySession session({8, 1, 0.0, 0.0});
    ASSERT_EQ(session.SlavePath().rfind("/dev/pts/", 0), 0u) << session.SlavePath();

    // Non-blocking, so a read never waits; O_NOCTTY stops the terminal from becoming the test's
    // controlling terminal.
    const int fd = open(session.SlavePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios settings{};
    ASSERT_EQ(tcgetattr(fd, &settings), 0);
    EXPECT_EQ(settings.c_lflag & (ICANON | ECHO), 0u);  // raw: bytes pass untouched

    std::atomic<bool> stop{false};
    std::thread streamer([&] { session.Run(stop); });

    TCommMonitoringFrame receiver;
    // The first frames are due at once; the poll limit only guards against a hang.
    for (int round = 0; round < 100 && receiver.ReceivedFrameCount < 3; ++round) {
        pollfd p{fd, POLLIN, 0};
        // A timeout or a poll error uses up one of the 100 rounds of up to 100 ms each.
        if (poll(&p, 1, 100) <= 0)
            continue;
        std::uint8_t buffer[256];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0)
            receiver.ReceiveBytes(buffer, static_cast<std::size_t>(n));
    }
    // The flag is set after the reads, and the thread is joined before the descriptor is closed,
    // so Run has returned before the slave goes.
    stop = true;
    streamer.join();
    close(fd);

    EXPECT_GE(receiver.ReceivedFrameCount, 3);
    EXPECT_EQ(receiver.CRCErrorCount, 0);
    EXPECT_EQ(session.LostBytes(), 0);
}

}  // namespace
}  // namespace zentaro
