// Continuous saving over three simulated days: the card simulator's frames run
// through the engine in each record mode, and every 60 simulated seconds the
// record is appended to its file as the program's timer does, on this thread.
//
// Reported per mode:
//   appends, rewrites     appends in all, and those that rewrote the whole file
//                         (steady_rewrites: after the first append, which
//                         rewrites once the card's firmware arrives)
//   longest_ms, median_ms the time of one append, fdatasync included
//   first_day_p99_ms, last_day_p99_ms, first_day_median_ms, last_day_median_ms
//                         the 99th percentile and the median append of the
//                         first and the last day
//   growth_ms_per_day, flat
//                         the trend of the append time as the file grows;
//                         flat is 1 below 0.1 ms a day
//   unsettled_max_s       the longest stretch of recorded samples an append
//                         left unwritten (the record mode's window); a power
//                         cut loses at most this plus one period
//   file_MB, samples      what the record held at the end
//
// The file goes to ZENTARO_BENCH_DIR (default: the temporary folder; use a
// real disk, fdatasync on memory costs nothing) and is removed afterwards.
#include "core/base/main_thread_dispatcher.h"
#include "core/comm/memory_stream_ex.h"
#include "core/comm/comm_serial_port.h"
#include "core/engine/monitoring.h"
#include "core/record/monitoring_log.h"
#include "core/sim/card_simulator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <unistd.h>
#include <vector>

namespace {

using namespace zentaro;

constexpr double SimulatedHours = 72;
constexpr double AppendPeriodMs = 60'000;
constexpr TDateTime Start = 46000.0;

std::string BenchFile(const char* mode)
{
    const char* dir = std::getenv("ZENTARO_BENCH_DIR");
    const std::filesystem::path base = dir != nullptr ? std::filesystem::path(dir) : std::filesystem::temp_directory_path();
    return (base / ("zentaro-continuous-save-bench-" + std::to_string(::getpid()) + "-" + mode + ".mon")).string();
}

double Milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

void ContinuousSave(benchmark::State& state, TRecordMode mode, const char* name)
{
    for (auto _ : state) {
        TMainThreadDispatcher dispatcher;
        TMonitoring engine(dispatcher);
        engine.RecordMode = mode;
        double nowMs = 0;
        engine.Clock = [&nowMs] { return Start + nowMs / 86400000.0; };
        const std::string file = BenchFile(name);
        TMonitoringLog log(Start);
        log.FileName = file;
        engine.SetCurrentLog(&log);
        log.SaveToFile(file);

        TSimulatorOptions options;
        options.Seed = 72;
        options.CrcErrorRate = 0.001;
        TCardSimulator simulator(options);
        std::vector<double> appendMs;
        std::vector<double> appendAt;  // simulated hours
        int rewrites = 0;
        int steadyRewrites = 0;
        double unsettledMaxS = 0;
        double nextAppend = AppendPeriodMs;
        const double endMs = SimulatedHours * 3600 * 1000;
        TMemoryStreamEx block;
        for (TTimedBlock b = simulator.NextBlock(); b.TimeMs < endMs; b = simulator.NextBlock()) {
            if (b.TimeMs >= nextAppend) {
                nextAppend += AppendPeriodMs;
                const auto begin = std::chrono::steady_clock::now();
                const TAppendResult result = log.AppendToFile(file);
                appendMs.push_back(Milliseconds(std::chrono::steady_clock::now() - begin));
                appendAt.push_back(nowMs / 3600000.0);
                if (result == TAppendResult::Rewritten) {
                    ++rewrites;
                    if (appendMs.size() > 1)
                        ++steadyRewrites;
                }
                const TTimeSampleList& samples = log.TimeSamples();
                const int written = log.LastSaveTimeSampleIndex();
                // What a power cut now would lose: the samples not on the disk
                // (earlier time cuts may have left a gap before the first).
                if (written < samples.Count())
                    unsettledMaxS = std::max(unsettledMaxS, (samples.Last().Time - samples[written].Time) * 86400.0);
            }
            nowMs = b.TimeMs;
            block.Clear();
            block.WriteBuffer(b.Bytes.data(), b.Bytes.size());
            engine.CommPort->Pin.Send(block);
        }

        // The 99th percentile and the median append of the first and the last day.
        auto day = [&](bool first) {
            std::vector<double> times;
            for (std::size_t i = 0; i < appendMs.size(); ++i)
                if (first ? appendAt[i] < 24 : appendAt[i] >= SimulatedHours - 24)
                    times.push_back(appendMs[i]);
            std::sort(times.begin(), times.end());
            if (times.empty())
                return std::pair<double, double>{0, 0};
            return std::pair<double, double>{times[times.size() * 99 / 100], times[times.size() / 2]};
        };
        const auto [firstDayP99, firstDayMedian] = day(true);
        const auto [lastDayP99, lastDayMedian] = day(false);
        std::vector<double> sorted = appendMs;
        std::sort(sorted.begin(), sorted.end());
        state.counters["appends"] = static_cast<double>(appendMs.size());
        state.counters["rewrites"] = rewrites;
        state.counters["steady_rewrites"] = steadyRewrites;
        state.counters["longest_ms"] = sorted.empty() ? 0 : sorted.back();
        state.counters["median_ms"] = sorted.empty() ? 0 : sorted[sorted.size() / 2];
        state.counters["first_day_p99_ms"] = firstDayP99;
        state.counters["last_day_p99_ms"] = lastDayP99;
        state.counters["first_day_median_ms"] = firstDayMedian;
        state.counters["last_day_median_ms"] = lastDayMedian;
        // The very longest append is one disk flush that stalled, wherever it
        // falls. Growth with the file is the trend of all appends over time,
        // taken as the median of the slopes between every pair (robust
        // against such stalls).
        std::vector<double> slopes;
        slopes.reserve(appendMs.size() * appendMs.size() / 2);
        for (std::size_t i = 0; i < appendMs.size(); ++i)
            for (std::size_t j = i + 1; j < appendMs.size(); ++j)
                slopes.push_back((appendMs[j] - appendMs[i]) / (appendAt[j] - appendAt[i]));
        std::nth_element(slopes.begin(), slopes.begin() + static_cast<std::ptrdiff_t>(slopes.size() / 2), slopes.end());
        const double growthPerDay = slopes.empty() ? 0 : slopes[slopes.size() / 2] * 24;
        state.counters["growth_ms_per_day"] = growthPerDay;
        state.counters["flat"] = growthPerDay < 0.1 ? 1 : 0;
        state.counters["unsettled_max_s"] = unsettledMaxS;
        state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
        state.counters["samples"] = log.TimeSamples().Count();

        engine.SetCurrentLog(nullptr);
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
}

BENCHMARK_CAPTURE(ContinuousSave, All, rmAll, "all")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(ContinuousSave, PartsEvent, rmPartsEvent, "event")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(ContinuousSave, PartsChange, rmPartsChange, "change")->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
