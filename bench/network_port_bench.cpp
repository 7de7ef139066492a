// Receiving from a card through the serial port, three ways side by side: a
// pseudo-terminal the port opens itself (the yardstick), and the same kind of
// terminal behind ser2net on loopback, once over telnet with RFC 2217 and
// once over raw TCP. The card's side writes to the terminal's master; the
// port's events run in the thread that pumps the dispatcher (the benchmark's).
//
// ser2net runs once per network mode for the whole program, as a user's
// server would; it must be installed (scripts/install-deps does).

#include "core/comm/comm_port.h"
#include "../tests/core/comm/serial/ser2net_server.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace zentaro;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

enum class TMode { LocalPty, Rfc2217, Tcp };

// How long a stalled transfer may stay stalled before the run is given up.
constexpr auto Patience = 10s;

struct TPty {
    TPty()
    {
        char name[128] = {};
        if (openpty(&Master, &Slave, name, nullptr, nullptr) != 0)
            return;
        Path = name;
        // Raw from the start: until ser2net opens the slave and sets it up,
        // an echoing canonical line would mangle and reflect the card's bytes.
        termios t{};
        tcgetattr(Slave, &t);
        cfmakeraw(&t);
        tcsetattr(Slave, TCSANOW, &t);
        fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);
    }
    ~TPty()
    {
        if (Master >= 0)
            ::close(Master);
        if (Slave >= 0)
            ::close(Slave);
    }
    TPty(const TPty&) = delete;
    TPty& operator=(const TPty&) = delete;

    // False when stop was set or the terminal refused the bytes.
    bool WriteAll(const std::uint8_t* data, std::size_t size, const std::atomic<bool>& stop) const
    {
        while (size > 0 && !stop) {
            const ssize_t n = ::write(Master, data, size);
            if (n > 0) {
                data += n;
                size -= static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EAGAIN) {
                pollfd fd{Master, POLLOUT, 0};
                poll(&fd, 1, 100);
            } else if (n < 0 && errno != EINTR) {
                return false;
            }
        }
        return size == 0;
    }

    // Kept open by us so that the line stays up between the server's opens.
    int Master = -1;
    int Slave = -1;
    std::string Path;
};

// The card's terminal and, for a network mode, the ser2net that bridges it.
class TLine {
public:
    explicit TLine(TMode mode)
    {
        if (Pty.Path.empty()) {
            Problem = "openpty failed";
            return;
        }
        if (mode == TMode::LocalPty)
            return;
        char folder[] = "/tmp/zentaro-bench-XXXXXX";
        if (::mkdtemp(folder) == nullptr) {
            Problem = "no temporary folder for the ser2net configuration";
            return;
        }
        FFolder = folder;
        FServer = std::make_unique<test::TSer2netServer>(
            FFolder, std::vector<test::TSer2netServer::TConnection>{
                         {mode == TMode::Rfc2217, "serialdev," + Pty.Path + ",115200n81,local"}});
        if (!FServer->Start())
            Problem = FServer->Problem;
    }
    ~TLine()
    {
        FServer.reset();
        if (!FFolder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(FFolder, ignored);
        }
    }
    TLine(const TLine&) = delete;
    TLine& operator=(const TLine&) = delete;

    std::string PortName() const { return FServer ? FServer->Address(0) : Pty.Path; }

    TPty Pty;
    std::string Problem;  // empty when usable

private:
    std::string FFolder;
    std::unique_ptr<test::TSer2netServer> FServer;
};

// One line per mode, made on first use and kept until the program ends.
TLine& LineFor(TMode mode)
{
    static std::array<std::unique_ptr<TLine>, 3> lines;
    auto& line = lines[static_cast<std::size_t>(mode)];
    if (!line)
        line = std::make_unique<TLine>(mode);
    return *line;
}

// The port as the application sets it up, open and connected to the line,
// with every received byte handed to OnBytes.
class TReceiver {
public:
    explicit TReceiver(const TLine& line) : FLine(line)
    {
        Port.SetPortName(line.PortName());
        Port.SetBaud(115200);
        Port.OnTriggerAvail = [this](TCustomCommPort&, std::uint16_t) {
            std::uint8_t buffer[4096];
            std::uint32_t n;
            while ((n = Port.GetBlock(buffer, sizeof buffer)) > 0)
                if (OnBytes)
                    OnBytes(buffer, n);
        };
        Port.OnDeviceLost = [this](TCustomCommPort&) { Lost = true; };
        Port.SetOpen(true);
        if (!Port.Open()) {
            Problem = "the port did not open " + line.PortName();
            return;
        }
        if (!PumpUntil([this] { return Port.Connected() || Lost; }) || !Port.Connected()) {
            Problem = "no connection to " + line.PortName() + ": " + Port.ConnectionProblem();
            return;
        }
        WarmUp();
    }
    ~TReceiver() { Port.SetOpen(false); }
    TReceiver(const TReceiver&) = delete;
    TReceiver& operator=(const TReceiver&) = delete;

    // False when patience ran out or the port was lost.
    bool PumpUntil(const std::function<bool()>& done)
    {
        const auto deadline = Clock::now() + Patience;
        while (!done()) {
            if (Lost || Clock::now() > deadline)
                return false;
            Dispatcher.WaitAndProcess(100ms);
        }
        return true;
    }

    TMainThreadDispatcher Dispatcher;
    TCommPort Port{Dispatcher};
    std::function<void(const std::uint8_t*, std::size_t)> OnBytes;
    bool Lost = false;
    std::string Problem;  // empty when ready

private:
    // Connected is not yet flowing: the server opens and sets up the terminal
    // after accepting. A byte that makes it through shows the path is live;
    // the stragglers of the retries are let in and thrown away.
    void WarmUp()
    {
        std::size_t got = 0;
        OnBytes = [&got](const std::uint8_t*, std::size_t n) { got += n; };
        const std::atomic<bool> stop{false};
        const std::uint8_t probe = 0x55;
        const auto deadline = Clock::now() + Patience;
        while (got == 0 && !Lost && Clock::now() < deadline) {
            FLine.Pty.WriteAll(&probe, 1, stop);
            const auto retry = Clock::now() + 200ms;
            while (got == 0 && Clock::now() < retry)
                Dispatcher.WaitAndProcess(20ms);
        }
        const auto settle = Clock::now() + 200ms;
        while (Clock::now() < settle)
            Dispatcher.WaitAndProcess(20ms);
        OnBytes = nullptr;
        if (got == 0)
            Problem = "nothing arrived through " + FLine.PortName();
    }

    const TLine& FLine;
};

// A port and its line ready to measure, or the benchmark skipped with why not.
std::unique_ptr<TReceiver> Prepare(benchmark::State& state, TMode mode)
{
    TLine& line = LineFor(mode);
    if (!line.Problem.empty()) {
        state.SkipWithError(line.Problem.c_str());
        return nullptr;
    }
    auto receiver = std::make_unique<TReceiver>(line);
    if (!receiver->Problem.empty()) {
        state.SkipWithError(receiver->Problem.c_str());
        return nullptr;
    }
    return receiver;
}

// The card sends as fast as the path takes it.
void BM_Throughput(benchmark::State& state, TMode mode)
{
    constexpr std::size_t Total = 4 * 1024 * 1024;
    std::vector<std::uint8_t> data(Total);
    for (std::size_t i = 0; i < Total; ++i)
        data[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
    auto receiver = Prepare(state, mode);
    if (!receiver)
        return;
    const TPty& pty = LineFor(mode).Pty;
    std::size_t received = 0;
    bool intact = true;
    receiver->OnBytes = [&](const std::uint8_t* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            intact = intact && p[i] == data[(received + i) % Total];
        received += n;
    };
    for (auto _ : state) {
        const std::size_t target = received + Total;
        std::atomic<bool> stop{false};
        std::thread card([&] { pty.WriteAll(data.data(), data.size(), stop); });
        // Patience counts from the last progress, not from the start.
        bool stalled = false;
        while (received < target && !stalled) {
            const std::size_t before = received;
            stalled = !receiver->PumpUntil([&] { return received != before; });
        }
        stop = true;
        card.join();
        if (stalled) {
            state.SkipWithError(receiver->Lost ? "the connection was lost" : "the transfer stalled");
            break;
        }
    }
    if (!intact)
        state.SkipWithError("bytes arrived damaged or out of order");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Total));
}
BENCHMARK_CAPTURE(BM_Throughput, local_pty, TMode::LocalPty)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_Throughput, rfc2217, TMode::Rfc2217)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_Throughput, tcp, TMode::Tcp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// One frame at a time, as a card answers: from the card's write to the last
// byte of the frame reaching the application. The send time travels in the
// frame itself so that a frame is timed only against its own write.
void BM_Latency(benchmark::State& state, TMode mode)
{
    constexpr int Frames = 2000;
    constexpr std::size_t FrameSize = 24;
    auto receiver = Prepare(state, mode);
    if (!receiver)
        return;
    const TPty& pty = LineFor(mode).Pty;
    std::vector<double> latencies;
    latencies.reserve(static_cast<std::size_t>(Frames) * 4);
    std::vector<std::uint8_t> pending;
    std::uint32_t expected = 0;
    bool intact = true;
    receiver->OnBytes = [&](const std::uint8_t* p, std::size_t n) {
        const auto now = Clock::now().time_since_epoch().count();
        pending.insert(pending.end(), p, p + n);
        while (pending.size() >= FrameSize) {
            std::uint32_t sequence;
            std::int64_t sentAt;
            std::memcpy(&sequence, pending.data() + 2, sizeof sequence);
            std::memcpy(&sentAt, pending.data() + 6, sizeof sentAt);
            intact = intact && pending[0] == 0xA5 && pending[1] == 0x5A && sequence == expected;
            latencies.push_back(static_cast<double>(now - sentAt) / 1000.0);
            ++expected;
            pending.erase(pending.begin(), pending.begin() + FrameSize);
        }
    };
    // The tail has 0xFF in it, which telnet must escape on the way.
    std::array<std::uint8_t, FrameSize> frame{0xA5, 0x5A};
    for (std::size_t i = 14; i < FrameSize; ++i)
        frame[i] = static_cast<std::uint8_t>(i % 3 == 0 ? 0xFF : i);
    const std::atomic<bool> stop{false};
    for (auto _ : state) {
        bool failed = false;
        for (int i = 0; i < Frames && !failed; ++i) {
            // A short gap, as between the card's frames; it also lets every
            // worker on the path go back to sleep before the next frame.
            std::this_thread::sleep_for(200us);
            const std::uint32_t sequence = expected;
            const std::int64_t sentAt = Clock::now().time_since_epoch().count();
            std::memcpy(frame.data() + 2, &sequence, sizeof sequence);
            std::memcpy(frame.data() + 6, &sentAt, sizeof sentAt);
            failed = !pty.WriteAll(frame.data(), frame.size(), stop) ||
                     !receiver->PumpUntil([&] { return expected > sequence; });
        }
        if (failed) {
            state.SkipWithError(receiver->Lost ? "the connection was lost" : "a frame did not arrive");
            break;
        }
    }
    if (!intact)
        state.SkipWithError("frames arrived damaged or out of order");
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        state.counters["median_us"] = latencies[latencies.size() / 2];
        state.counters["p90_us"] = latencies[latencies.size() * 90 / 100];
        state.counters["p99_us"] = latencies[latencies.size() * 99 / 100];
    }
}
BENCHMARK_CAPTURE(BM_Latency, local_pty, TMode::LocalPty)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_Latency, rfc2217, TMode::Rfc2217)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_Latency, tcp, TMode::Tcp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
