#pragma once

#include "../../base/dispatcher_test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace zentaro::test {

// A pseudo-terminal pair: the port opens Path (the slave side), the test plays
// the card on Master. The test keeps its own slave descriptor so that the line
// stays up between opens of the port and so that it can read the settings.
class PtyPair {
public:
    PtyPair()
    {
        char name[128] = {};
        if (openpty(&Master, &Slave, name, nullptr, nullptr) != 0)
            ADD_FAILURE() << "openpty failed: " << errno;
        Path = name;
        fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);
    }
    ~PtyPair()
    {
        CloseMaster();
        if (Slave >= 0)
            ::close(Slave);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    void CloseMaster()
    {
        if (Master >= 0)
            ::close(Master);
        Master = -1;
    }

    // Writes all of data to the master side.
    void Write(const std::vector<std::uint8_t>& data) const { Write(data.data(), data.size()); }
    void Write(const std::uint8_t* data, std::size_t size) const
    {
        std::size_t done = 0;
        const auto deadline = std::chrono::steady_clock::now() + Patience;
        while (done < size && std::chrono::steady_clock::now() < deadline) {
            const ssize_t n = ::write(Master, data + done, size - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            pollfd fd{Master, POLLOUT, 0};
            poll(&fd, 1, 100);
        }
        ASSERT_EQ(done, size) << "the pseudo-terminal did not take the bytes";
    }

    // Reads from the master side until count bytes came or patience ran out.
    std::vector<std::uint8_t> Read(std::size_t count) const
    {
        std::vector<std::uint8_t> data;
        const auto deadline = std::chrono::steady_clock::now() + Patience;
        std::uint8_t buffer[4096];
        while (data.size() < count && std::chrono::steady_clock::now() < deadline) {
            const ssize_t n = ::read(Master, buffer, std::min(sizeof buffer, count - data.size()));
            if (n > 0) {
                data.insert(data.end(), buffer, buffer + n);
                continue;
            }
            pollfd fd{Master, POLLIN, 0};
            poll(&fd, 1, 100);
        }
        return data;
    }

    // Whatever the master side has right now.
    std::vector<std::uint8_t> ReadAvailable() const
    {
        std::vector<std::uint8_t> data;
        std::uint8_t buffer[4096];
        ssize_t n;
        while ((n = ::read(Master, buffer, sizeof buffer)) > 0)
            data.insert(data.end(), buffer, buffer + n);
        return data;
    }

    int Master = -1;
    int Slave = -1;
    std::string Path;
};

inline std::vector<std::uint8_t> Pattern(std::size_t size, std::uint32_t seed = 1)
{
    std::vector<std::uint8_t> data(size);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : data) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return data;
}

inline std::size_t CountEntries(const char* dir)
{
    std::size_t n = 0;
    if (DIR* d = opendir(dir)) {
        while (readdir(d) != nullptr)
            ++n;
        closedir(d);
    }
    return n;
}

inline std::size_t OpenDescriptors() { return CountEntries("/proc/self/fd"); }
inline std::size_t RunningThreads() { return CountEntries("/proc/self/task"); }

}  // namespace zentaro::test
