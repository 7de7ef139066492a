// The receive path of the serial port on a pseudo-terminal: the card's side
// writes to the master, the adapter reads the slave and hands blocks to its
// pin's partner in the thread that pumps the dispatcher (the benchmark's).

#include "core/comm/comm_serial_port.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace zentaro;
using Clock = std::chrono::steady_clock;

struct Pty {
    Pty()
    {
        char name[128] = {};
        if (openpty(&Master, &Slave, name, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        Path = name;
    }
    ~Pty()
    {
        ::close(Master);
        ::close(Slave);
    }
    void WriteAll(const std::uint8_t* data, std::size_t size) const
    {
        while (size > 0) {
            const ssize_t n = ::write(Master, data, size);
            if (n > 0) {
                data += n;
                size -= static_cast<std::size_t>(n);
            } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
                throw std::runtime_error("write to the pseudo-terminal failed");
            }
        }
    }
    int Master = -1;
    int Slave = -1;
    std::string Path;
};

// Adapter on the fastest line setting, its pin connected to a counting sink.
struct Receiver {
    explicit Receiver(const Pty& pty)
    {
        Adapter.SetPortName(pty.Path);
        Adapter.SetBaudRate(cbr256000);
        Sink.Connect(Adapter.Pin);
        Adapter.SetOpen(true);
        if (!Adapter.Open())
            throw std::runtime_error("the port did not open");
    }
    TMainThreadDispatcher Dispatcher;
    TCommSerialPort Adapter{Dispatcher};
    TCommPin Sink;
};

void BM_ReceiveThroughput(benchmark::State& state)
{
    constexpr std::size_t Total = 10 * 1024 * 1024;
    std::vector<std::uint8_t> data(Total);
    for (std::size_t i = 0; i < Total; ++i)
        data[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
    Pty pty;
    Receiver receiver(pty);
    std::size_t received = 0;
    bool intact = true;
    receiver.Sink.OnReceive = [&](TMemoryStreamEx& block) {
        const std::uint8_t* p = block.Memory();
        for (std::size_t i = 0; i < block.Size(); ++i)
            intact = intact && p[i] == data[(received + i) % Total];
        received += block.Size();
    };
    for (auto _ : state) {
        const std::size_t target = received + Total;
        std::thread card([&] { pty.WriteAll(data.data(), data.size()); });
        while (received < target)
            receiver.Dispatcher.WaitAndProcess(std::chrono::milliseconds(100));
        card.join();
    }
    if (!intact)
        state.SkipWithError("bytes arrived damaged or out of order");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Total));
    state.counters["MB"] = benchmark::Counter(static_cast<double>(state.iterations() * Total) / 1e6,
                                                benchmark::Counter::kIsRate);
    // The fastest line setting, 256000 baud with 10 bits a character.
    state.counters["line_MB"] = 256000.0 / 10 / 1e6;  // per second
}
BENCHMARK(BM_ReceiveThroughput)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One 25-byte frame at a time: time from the card's write to the block
// arriving at the pin's partner.
void BM_ReceiveLatency(benchmark::State& state)
{
    constexpr int Frames = 2000;
    Pty pty;
    Receiver receiver(pty);
    std::vector<double> latencies;
    latencies.reserve(Frames * 4);
    std::atomic<std::int64_t> writtenAt{0};
    std::atomic<int> arrived{0};
    std::size_t bytes = 0;
    receiver.Sink.OnReceive = [&](TMemoryStreamEx& block) {
        bytes += block.Size();
        if (bytes >= 25) {
            bytes -= 25;
            const auto now = Clock::now().time_since_epoch().count();
            latencies.push_back(static_cast<double>(now - writtenAt.load()) / 1000.0);
            ++arrived;
        }
    };
    std::uint8_t frame[25] = {0xFF, 0xFF, 0x5A, 0xA5};
    for (auto _ : state) {
        const int start = arrived;
        std::thread card([&] {
            for (int i = 0; i < Frames; ++i) {
                while (arrived < start + i)
                    std::this_thread::yield();
                // A short gap, as between the card's frames; it also lets
                // the reader go back to sleep before the next frame.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                writtenAt = Clock::now().time_since_epoch().count();
                pty.WriteAll(frame, sizeof frame);
            }
        });
        while (arrived < start + Frames)
            receiver.Dispatcher.WaitAndProcess(std::chrono::milliseconds(100));
        card.join();
    }
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        state.counters["median_us"] = latencies[latencies.size() / 2];
        state.counters["p99_us"] = latencies[latencies.size() * 99 / 100];
        state.counters["max_us"] = latencies.back();
    }
}
BENCHMARK(BM_ReceiveLatency)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// An open port with a silent line: CPU time of the whole process while the
// main thread waits for calls as an event loop would.
void BM_IdleCpu(benchmark::State& state)
{
    Pty pty;
    Receiver receiver(pty);
    auto cpu = [] {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
    };
    double cpuSeconds = 0;
    double wallSeconds = 0;
    for (auto _ : state) {
        const double cpuStart = cpu();
        const auto wallStart = Clock::now();
        while (Clock::now() - wallStart < std::chrono::seconds(3))
            receiver.Dispatcher.WaitAndProcess(std::chrono::milliseconds(100));
        cpuSeconds += cpu() - cpuStart;
        wallSeconds += std::chrono::duration<double>(Clock::now() - wallStart).count();
    }
    state.counters["cpu_percent_of_core"] = wallSeconds > 0 ? 100.0 * cpuSeconds / wallSeconds : 0.0;
}
BENCHMARK(BM_IdleCpu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
