// Raw blocks of random sizes into the frame receiver, checked frames out.
#include "core/comm/comm_monitoring_frame.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using zentaro::TCommMonitoringFrame;
using zentaro::TCommPin;
using zentaro::TMemoryStreamEx;

std::vector<std::uint8_t> MakeWire(std::size_t frames)
{
    std::mt19937 rng(42);
    std::vector<std::uint8_t> wire;
    for (std::size_t f = 0; f < frames; ++f) {
        const bool state = f % 10 != 9;  // mostly state frames, some group-control frames
        const std::uint8_t command = state ? 0x5A : 0xA5;
        const std::size_t n = state ? 21 : 5;
        wire.push_back(0xFF);
        wire.push_back(0xFF);
        wire.push_back(command);
        std::uint8_t sum = command;
        for (std::size_t i = 0; i < n; ++i) {
            const auto b = static_cast<std::uint8_t>(i == 0 && state ? 0xA5 : rng());
            wire.push_back(b);
            sum = static_cast<std::uint8_t>(sum + b);
        }
        wire.push_back(sum);
    }
    return wire;
}

void BM_ReceivePath(benchmark::State& state)
{
    const std::vector<std::uint8_t> wire = MakeWire(40000);
    std::mt19937 rng(1);
    std::vector<std::size_t> cuts;
    for (std::size_t at = 0; at < wire.size();) {
        const std::size_t n = std::min<std::size_t>(1 + rng() % static_cast<unsigned>(state.range(0)), wire.size() - at);
        cuts.push_back(n);
        at += n;
    }
    // Blocks are prepared up front, as the serial adapter hands over ready streams.
    std::vector<TMemoryStreamEx> blocks(cuts.size());
    for (std::size_t i = 0, at = 0; i < cuts.size(); at += cuts[i], ++i)
        blocks[i].WriteBuffer(wire.data() + at, cuts[i]);

    TCommMonitoringFrame receiver;
    TCommPin line, engine;
    receiver.PinRaw.Connect(line);
    engine.Connect(receiver.PinFrame);
    std::size_t frameBytes = 0;
    engine.OnReceive = [&frameBytes](TMemoryStreamEx& s) { frameBytes += s.Size(); };

    for (auto _ : state)
        for (TMemoryStreamEx& block : blocks)
            line.Send(block);
    benchmark::DoNotOptimize(frameBytes);
    if (receiver.CRCErrorCount != 0)
        state.SkipWithError("checksum errors in a clean stream");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * wire.size()));
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(receiver.ReceivedFrameCount),
                                                    benchmark::Counter::kIsRate);
}
// Largest block size: 1 byte at a time up to what a 4 KiB port buffer hands over.
BENCHMARK(BM_ReceivePath)->Arg(1)->Arg(32)->Arg(512)->Arg(4096);

}  // namespace
