// Saving and loading a long record, against a plain read of the same file, and
// the memory a sample costs.
//
// The file goes to ZENTARO_BENCH_DIR (default: the temporary folder) and is
// removed at the end unless ZENTARO_BENCH_KEEP is set, so that it can be timed
// with cat afterwards.
#include "core/record/monitoring_log.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

using namespace zentaro;

constexpr int SampleCount = 10'000'000;
constexpr int ChangeEvery = 10;

std::string BenchFile()
{
    const char* dir = std::getenv("ZENTARO_BENCH_DIR");
    const std::filesystem::path base = dir != nullptr ? std::filesystem::path(dir) : std::filesystem::temp_directory_path();
    return (base / ("zentaro-record-bench-" + std::to_string(::getpid()) + ".mon")).string();
}

// The 120 MB file is removed when the benchmark program ends.
struct TBenchFile {
    std::string Name = BenchFile();
    ~TBenchFile()
    {
        std::error_code ignored;
        std::filesystem::remove(Name, ignored);
    }
};

const std::string& FileName()
{
    static const TBenchFile file;
    return file.Name;
}

// Resident memory of the process, in bytes.
std::size_t Resident()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// A mostly standing lift: one frame in ten differs from the one before.
void Fill(TMonitoringLog& log, int samples, int changeEvery)
{
    TCardState state;
    TFrameData frame{};
    for (int i = 0; i < samples; ++i) {
        const double time = 45000.0 + i * (0.1 / 86400.0);
        if (i % changeEvery == 0) {
            frame[0] = static_cast<std::uint8_t>(i / changeEvery);
            frame[1] = static_cast<std::uint8_t>((i / changeEvery) % 24);
            frame[13] = static_cast<std::uint8_t>(i >> 8);
            state.SetAsFrame(frame);
            log.TimeSamples.AddChange(time, state);
        } else {
            log.TimeSamples.AddUnchanged(time);
        }
        if (i % 5000 == 0)
            log.AddEvent(msDataFrameReceiveBreak, i);
    }
}

TMonitoringLog& Record()
{
    static const std::unique_ptr<TMonitoringLog> log = [] {
        auto made = std::make_unique<TMonitoringLog>();
        Fill(*made, SampleCount, ChangeEvery);
        return made;
    }();
    return *log;
}

// Resident bytes per sample: all samples, and a record where nothing ever
// changes. Memory freed by earlier benchmarks may be reused, so this runs first.
void BM_MemoryPerSample(benchmark::State& state)
{
    const int changeEvery = static_cast<int>(state.range(0));
    double perSample = 0.0;
    for (auto _ : state) {
        ::malloc_trim(0);  // memory freed earlier must not come back mid-measurement
        const std::size_t before = Resident();
        auto log = std::make_unique<TMonitoringLog>();
        Fill(*log, SampleCount, changeEvery);
        perSample = static_cast<double>(Resident() - before) / SampleCount;
        state.PauseTiming();
        log.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_per_sample"] = perSample;
    state.SetItemsProcessed(state.iterations() * SampleCount);
}
BENCHMARK(BM_MemoryPerSample)->Arg(ChangeEvery)->Arg(SampleCount)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SaveRecord(benchmark::State& state)
{
    TMonitoringLog& log = Record();
    for (auto _ : state)
        log.SaveToFile(FileName());
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(FileName()));
    state.SetBytesProcessed(state.iterations() * size);
    state.SetItemsProcessed(state.iterations() * SampleCount);
    state.counters["file_MB"] = static_cast<double>(size) / 1e6;
}
BENCHMARK(BM_SaveRecord)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadRecord(benchmark::State& state)
{
    if (!std::filesystem::exists(FileName()))
        Record().SaveToFile(FileName());
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(FileName()));
    for (auto _ : state) {
        state.PauseTiming();
        auto log = std::make_unique<TMonitoringLog>();
        state.ResumeTiming();
        log->LoadFromFile(FileName());
        benchmark::DoNotOptimize(log->TimeSamples.Count());
        state.PauseTiming();
        log.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.SetItemsProcessed(state.iterations() * SampleCount);
}
BENCHMARK(BM_LoadRecord)->Unit(benchmark::kMillisecond)->Iterations(5);

// What cat does: read the file in 128 KiB blocks (warm cache).
void BM_ReadFileRaw(benchmark::State& state)
{
    if (!std::filesystem::exists(FileName()))
        Record().SaveToFile(FileName());
    std::vector<char> buffer(128 * 1024);
    std::int64_t total = 0;
    for (auto _ : state) {
        const int file = ::open(FileName().c_str(), O_RDONLY);
        ssize_t n;
        while ((n = ::read(file, buffer.data(), buffer.size())) > 0)
            total += n;
        ::close(file);
    }
    state.SetBytesProcessed(total);
    state.SetItemsProcessed(state.iterations() * SampleCount);
}
BENCHMARK(BM_ReadFileRaw)->Unit(benchmark::kMillisecond)->Iterations(5);

struct RemoveFile {
    ~RemoveFile()
    {
        if (std::getenv("ZENTARO_BENCH_KEEP") == nullptr) {
            std::error_code ignored;
            std::filesystem::remove(FileName(), ignored);
        }
    }
} removeFile;

}  // namespace
