// The signal summary behind the history chart, over a 10-million-sample
// record whose state changes every 20 samples on average, a few signals at a
// time (doors, direction, floor, calls).
//
// Reported:
//   BM_SummaryUpdate         summarising the whole record from nothing;
//                            bytes_per_sample is MemoryBytes over the samples,
//                            slots the signal values kept per block
//   BM_SummaryRange/N        one redraw: 1920 columns of N samples each, from
//                            a start that is not on a block edge (N = 16384 is
//                            zoom 2^-14; those columns wrap around the record,
//                            which holds only 610 of them; N = 0 means the
//                            whole record over 1920 columns)
//   BM_SummaryCutCatchUp     a time cut 1000 samples before the end and the
//                            update after it, as while recording
#include "core/record/signal_summary.h"
#include "core/record/time_sample.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>

namespace {

using namespace zentaro;

constexpr int SampleCount = 10'000'000;
constexpr int Columns = 1920;

const TTimeSampleList& Record()
{
    static const std::unique_ptr<TTimeSampleList> list = [] {
        auto made = std::make_unique<TTimeSampleList>();
        made->Reserve(SampleCount);
        std::mt19937 random(1920);
        TCardState state;
        state.MachineState = 3;
        state.OperationSignalisation.SystemReady = true;
        double time = 46000.0;
        int next = 0;
        for (int i = 0; i < SampleCount; ++i) {
            time += 1.0 / 86400.0 / 50.0;
            if (i < next) {
                made->AddUnchanged(time);
                continue;
            }
            switch (random() % 6) {
            case 0: state.CabinSignalization.OpenDoor = !state.CabinSignalization.OpenDoor; break;
            case 1: state.ReleOutputs.Upward = !state.ReleOutputs.Upward; break;
            case 2: state.Position.Floor = static_cast<TFloor>(random() % FloorCount); break;
            case 3: state.CabinChoices ^= 1u << (random() % 24); break;
            case 4: state.ExternalChoicesUpward ^= 1u << (random() % 24); break;
            default: state.LiftMoving = !state.LiftMoving; break;
            }
            made->AddChange(time, state);
            next = i + 1 + static_cast<int>(random() % 39);  // 20 on average
        }
        return made;
    }();
    return *list;
}

const TSignalSummary& Summary()
{
    static const std::unique_ptr<TSignalSummary> summary = [] {
        auto made = std::make_unique<TSignalSummary>();
        made->Update(Record());
        return made;
    }();
    return *summary;
}

void BM_SummaryUpdate(benchmark::State& state)
{
    const TTimeSampleList& samples = Record();
    double bytesPerSample = 0.0;
    for (auto _ : state) {
        TSignalSummary summary;
        benchmark::DoNotOptimize(summary.Update(samples));
        bytesPerSample = static_cast<double>(summary.MemoryBytes()) / samples.Count();
    }
    state.counters["bytes_per_sample"] = bytesPerSample;
    state.counters["slots"] = TSignalSlots::Count();
    state.SetItemsProcessed(state.iterations() * samples.Count());
}
BENCHMARK(BM_SummaryUpdate)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SummaryRange(benchmark::State& state)
{
    const TTimeSampleList& samples = Record();
    const TSignalSummary& summary = Summary();
    const std::int64_t count = samples.Count();
    const std::int64_t perColumn = state.range(0);
    constexpr std::int64_t Start = 1000;  // a view scrolled off the block edges
    TSlotRanges ranges;
    for (auto _ : state) {
        for (std::int64_t c = 0; c < Columns; ++c) {
            std::int64_t first = 0;
            std::int64_t last = 0;
            if (perColumn == 0) {
                first = c * count / Columns;
                last = (c + 1) * count / Columns;
            } else {
                first = (Start + c * perColumn) % (count - perColumn);
                last = first + perColumn;
            }
            summary.Range(samples, static_cast<int>(first), static_cast<int>(last), ranges);
            benchmark::DoNotOptimize(ranges.Max.data());
        }
    }
    state.counters["samples_per_column"] = static_cast<double>(perColumn == 0 ? count / Columns : perColumn);
    state.SetItemsProcessed(state.iterations() * Columns);
}
BENCHMARK(BM_SummaryRange)->Arg(1 << 14)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_SummaryCutCatchUp(benchmark::State& state)
{
    const TTimeSampleList& samples = Record();
    TSignalSummary summary;
    summary.Update(samples);
    for (auto _ : state) {
        summary.InvalidateFrom(samples.Count() - 1000);
        benchmark::DoNotOptimize(summary.Update(samples));
    }
}
BENCHMARK(BM_SummaryCutCatchUp)->Unit(benchmark::kMicrosecond);

}  // namespace
