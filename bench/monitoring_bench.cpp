// State frames through the whole receive path (adapter pin, frame receiver,
// engine, record) in each record mode, and memory per sample of a long record.
#include "core/comm/comm_serial_port.h"
#include "core/base/main_thread_dispatcher.h"
#include "core/engine/monitoring.h"
#include "core/record/monitoring_log.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace zentaro;

// Four header bytes, twenty payload bytes and one checksum byte: 4 + 20 + 1 = 25.
constexpr std::size_t FrameBytes = 25;

// Wire bytes of count state frames where about one frame in ten differs from
// the one before, as on a lift that is mostly standing.
std::vector<std::uint8_t> StateFrames(std::size_t count, unsigned changeEvery)
{
    // The fixed seed makes every call with the same arguments produce the same wire bytes.
    std::mt19937 rng(3);
    std::vector<std::uint8_t> wire;
    wire.reserve(count * FrameBytes);
    std::uint8_t payload[20] = {};
    for (std::size_t f = 0; f < count; ++f) {
        // Frame 0 always takes this branch, so the first frame already carries random values; with
        // changeEvery 10, frames 10, 20, 30 and so on change four payload bytes, and the nine
        // frames after each repeat them unchanged.
        if (f % changeEvery == 0) {
            payload[0] = static_cast<std::uint8_t>(rng() % 30);
            payload[1] = static_cast<std::uint8_t>(rng() % 8);
            payload[13] = static_cast<std::uint8_t>(rng());
            payload[4] = static_cast<std::uint8_t>(rng());
        }
        const std::uint8_t head[] = {0xFF, 0xFF, 0x5A, 0xA5};
        wire.insert(wire.end(), head, head + 4);
        // The checksum is the byte-wrapped sum of 0x5A, 0xA5 and the twenty payload bytes; the two
        // 0xFF lead bytes stay out of it.
        std::uint8_t sum = 0x5A + 0xA5;
        for (std::uint8_t b : payload) {
            wire.push_back(b);
            sum = static_cast<std::uint8_t>(sum + b);
        }
        wire.push_back(sum);
    }
    return wire;
}

void RunFrames(benchmark::State& state, TRecordMode mode)
{
    const std::size_t frames = 100000;
    const std::vector<std::uint8_t> wire = StateFrames(frames, 10);
    TMainThreadDispatcher dispatcher;
    TMonitoring engine(dispatcher);
    engine.RecordMode = mode;
    double clock = 45658.0;
    // Clock counts in days, so 0.1 / 86400 adds a tenth of a second on each call.
    engine.Clock = [&clock] { return clock += 0.1 / 86400; };  // 10 frames a second
    TMemoryStreamEx block;
    std::int64_t handled = 0;
    for (auto _ : state) {
        // A fresh record each iteration makes every pass start empty; creating and freeing it
        // stays outside the timed part.
        state.PauseTiming();
        auto log = std::make_unique<TMonitoringLog>(45658.0);
        engine.SetCurrentLog(log.get());
        state.ResumeTiming();
        // Blocks of 512 bytes, as a busy port hands them over.
        for (std::size_t at = 0; at < wire.size(); at += 512) {
            block.Clear();
            block.WriteBuffer(wire.data() + at, std::min<std::size_t>(512, wire.size() - at));
            engine.CommPort->Pin.Send(block);
        }
        handled += static_cast<std::int64_t>(frames);
        state.PauseTiming();
        // The engine lets go of the record before it is freed, so it keeps no pointer to a
        // destroyed log.
        engine.SetCurrentLog(nullptr);
        log.reset();
        state.ResumeTiming();
    }
    // Each handled frame counts its 25 wire bytes.
    state.SetBytesProcessed(handled * static_cast<std::int64_t>(FrameBytes));
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(handled), benchmark::Counter::kIsRate);
}

void BM_EngineAll(benchmark::State& state) { RunFrames(state, rmAll); }
void BM_EnginePartsEvent(benchmark::State& state) { RunFrames(state, rmPartsEvent); }
void BM_EnginePartsChange(benchmark::State& state) { RunFrames(state, rmPartsChange); }
BENCHMARK(BM_EngineAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnginePartsEvent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnginePartsChange)->Unit(benchmark::kMillisecond);

// The second field of /proc/self/statm is the resident size in pages; multiplied by the page size
// it gives bytes.
std::int64_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// Ten million frames replayed into one record in rmAll: resident memory added
// per sample.
void BM_MemoryPerSample(benchmark::State& state)
{
    const std::size_t frames = 10'000'000;
    const std::size_t chunk = 100000;
    // One 100,000-frame wire of 2,500,000 bytes is replayed 100 times to reach ten million frames.
    const std::vector<std::uint8_t> wire = StateFrames(chunk, 10);
    for (auto _ : state) {
        TMainThreadDispatcher dispatcher;
        TMonitoring engine(dispatcher);
        engine.RecordMode = rmAll;
        double clock = 45658.0;
        engine.Clock = [&clock] { return clock += 0.1 / 86400; };
        auto log = std::make_unique<TMonitoringLog>(45658.0);
        engine.SetCurrentLog(log.get());
        // Read once the engine, the empty record and the wire already exist, so the growth up to
        // after counts what is allocated while the frames are fed, the record's included.
        const std::int64_t before = ResidentBytes();
        TMemoryStreamEx block;
        for (std::size_t done = 0; done < frames; done += chunk)
            for (std::size_t at = 0; at < wire.size(); at += 4096) {
                block.Clear();
                block.WriteBuffer(wire.data() + at, std::min<std::size_t>(4096, wire.size() - at));
                engine.CommPort->Pin.Send(block);
            }
        const std::int64_t after = ResidentBytes();
        state.counters["samples"] = static_cast<double>(log->TimeSamples().Count());
        state.counters["bytes/sample"] =
            static_cast<double>(after - before) / static_cast<double>(log->TimeSamples().Count());
        state.counters["changes"] = static_cast<double>(log->ChangesCount());
        engine.SetCurrentLog(nullptr);
    }
}
// A single iteration, since each builds a record of ten million frames.
BENCHMARK(BM_MemoryPerSample)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
