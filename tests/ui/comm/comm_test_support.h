#pragma once

// A serial line for the communication monitor's tests: a pseudo-terminal whose
// slave side the port opens while the test plays the card on the master side,
// and the wake-up that lets the port's workers reach the main thread through
// the Qt event loop, as the program does.
#include "../ui_test_support.h"

#include "core/base/main_thread_dispatcher.h"

#include <QObject>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace zentaro::test {

class TPtyLine {
public:
    TPtyLine()
    {
        char name[256] = {};
        if (openpty(&Master, &FSlave, name, nullptr, nullptr) != 0) {
            ADD_FAILURE() << "openpty failed: " << errno;
            return;
        }
        SlavePath = name;
        termios settings{};
        tcgetattr(FSlave, &settings);
        cfmakeraw(&settings);
        tcsetattr(FSlave, TCSANOW, &settings);
        fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);
    }
    ~TPtyLine()
    {
        if (Master >= 0)
            ::close(Master);
        if (FSlave >= 0)
            ::close(FSlave);
    }
    TPtyLine(const TPtyLine&) = delete;
    TPtyLine& operator=(const TPtyLine&) = delete;

    // Whatever the program wrote to the line so far.
    std::vector<std::uint8_t> ReadAvailable()
    {
        std::vector<std::uint8_t> data;
        std::uint8_t buffer[4096];
        ssize_t n;
        while ((n = ::read(Master, buffer, sizeof buffer)) > 0)
            data.insert(data.end(), buffer, buffer + n);
        return data;
    }

    // Reads, with the event loop running, until count bytes came.
    std::vector<std::uint8_t> Read(std::size_t count)
    {
        std::vector<std::uint8_t> data;
        WaitFor([&] {
            const std::vector<std::uint8_t> more = ReadAvailable();
            data.insert(data.end(), more.begin(), more.end());
            return data.size() >= count;
        });
        return data;
    }

    int Master = -1;
    std::string SlavePath;

private:
    // Kept open so that the line's raw settings survive the port's opens.
    int FSlave = -1;
};

// The port's notifications reach the main thread when the event loop runs.
class TQtWakeUp {
public:
    explicit TQtWakeUp(TMainThreadDispatcher& dispatcher) : FDispatcher(dispatcher)
    {
        FDispatcher.SetWakeUp([this] {
            QMetaObject::invokeMethod(
                FContext.get(), [this] { FDispatcher.ProcessPendingCalls(); }, Qt::QueuedConnection);
        });
    }
    ~TQtWakeUp() { FDispatcher.SetWakeUp({}); }
    TQtWakeUp(const TQtWakeUp&) = delete;
    TQtWakeUp& operator=(const TQtWakeUp&) = delete;

private:
    TMainThreadDispatcher& FDispatcher;
    std::unique_ptr<QObject> FContext = std::make_unique<QObject>();
};

}  // namespace zentaro::test
