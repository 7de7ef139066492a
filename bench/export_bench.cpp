// Exporting a long record against loading it: a 10-million-sample record with
// one change in ten is saved to a .mon file once, then loaded, and the loaded
// record exported. The target: a VCD export within 3 loads (the counter
// "loads" of an export is its mean time in mean load times of this run).
//
// The files go to ZENTARO_BENCH_DIR (default: the temporary folder) and are
// removed at the end.
#include "core/card/error_codes.h"
#include "core/card/signal_catalogue.h"
#include "core/export/record_export.h"
#include "core/record/monitoring_log.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using namespace zentaro;

constexpr int SampleCount = 10'000'000;
constexpr int ChangeEvery = 10;

std::filesystem::path BenchDir()
{
    const char* dir = std::getenv("ZENTARO_BENCH_DIR");
    return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::temp_directory_path();
}

// The files of this run, removed when the program ends.
struct TBenchFiles {
    std::string Record = (BenchDir() / ("zentaro-export-bench-" + std::to_string(::getpid()) + ".mon")).string();
    std::string Vcd = (BenchDir() / ("zentaro-export-bench-" + std::to_string(::getpid()) + ".vcd")).string();
    std::string Csv = (BenchDir() / ("zentaro-export-bench-" + std::to_string(::getpid()) + ".csv")).string();
    ~TBenchFiles()
    {
        std::error_code ignored;
        for (const std::string& name : {Record, Vcd, Csv})
            std::filesystem::remove(name, ignored);
    }
};

const TBenchFiles& Files()
{
    static const TBenchFiles files;
    return files;
}

// A lift at work: one frame in ten differs from the one before (station,
// machine state, calls, relays), a reception break every 5000 samples.
void Fill(TMonitoringLog& log)
{
    TCardState state;
    TFrameData frame{};
    for (int i = 0; i < SampleCount; ++i) {
        const double time = 45000.0 + i * (0.1 / 86400.0);
        if (i % ChangeEvery == 0) {
            const int n = i / ChangeEvery;
            frame[0] = static_cast<std::uint8_t>(n % 26);
            frame[1] = static_cast<std::uint8_t>((n / 7) % 24);
            frame[5] = static_cast<std::uint8_t>(n >> 3);
            frame[9] = static_cast<std::uint8_t>(n >> 5);
            frame[13] = static_cast<std::uint8_t>(n >> 8);
            state.SetAsFrame(frame);
            log.AppendChange(time, state);
        } else {
            log.AppendUnchanged(time);
        }
        if (i % 5000 == 0)
            log.AddEvent(msDataFrameReceiveBreak, i);
    }
}

// The saved file, made once.
const std::string& RecordFile()
{
    static const bool saved = [] {
        TMonitoringLog log;
        Fill(log);
        return log.SaveToFile(Files().Record);
    }();
    (void)saved;
    return Files().Record;
}

// The record as loaded from the file, for the exports.
const TMonitoringLog& Loaded()
{
    static const std::unique_ptr<TMonitoringLog> log = [] {
        auto made = std::make_unique<TMonitoringLog>();
        made->LoadFromFile(RecordFile());
        return made;
    }();
    return *log;
}

double MeanLoadMs = 0.0;  // from BM_LoadRecord, for the exports' "loads"

void BM_LoadRecord(benchmark::State& state)
{
    const std::string& file = RecordFile();
    double totalMs = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto log = std::make_unique<TMonitoringLog>();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        log->LoadFromFile(file);
        benchmark::DoNotOptimize(log->TimeSamples().Count());
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        log.reset();
        state.ResumeTiming();
    }
    MeanLoadMs = totalMs / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * SampleCount);
}
BENCHMARK(BM_LoadRecord)->Unit(benchmark::kMillisecond)->Iterations(3);

void Export(benchmark::State& state, TExportFormat format, bool allSignals, const std::string& path)
{
    const TMonitoringLog& log = Loaded();
    TCardOneStateList signals;
    InitCustomStateView(signals);
    TErrorCodeList codes;
    codes.InitErrorCodes();
    const TExportSource source{log, signals, codes};
    double totalMs = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!ExportRecord(source, path, {format, allSignals})) {
            state.SkipWithError("the export failed");
            break;
        }
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetItemsProcessed(state.iterations() * SampleCount);
    std::error_code ignored;
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path, ignored)) / 1e6;
    if (MeanLoadMs > 0.0 && state.iterations() > 0)
        state.counters["loads"] = totalMs / static_cast<double>(state.iterations()) / MeanLoadMs;
}

void BM_ExportVcd(benchmark::State& state) { Export(state, TExportFormat::Vcd, state.range(0) != 0, Files().Vcd); }
// 0: the signals switched on in the built-in catalogue; 1: all of them.
BENCHMARK(BM_ExportVcd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportCsvSamples(benchmark::State& state)
{
    Export(state, TExportFormat::CsvSamples, false, Files().Csv);
}
BENCHMARK(BM_ExportCsvSamples)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
