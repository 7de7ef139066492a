// Saving and loading a long record, against a plain read of the same file, and
// the memory a sample costs. The loads also report their time in raw reads
// (raw_reads; the target is at most 4).
//
// The file goes to ZENTARO_BENCH_DIR (default: the temporary folder) and is
// removed at the end unless ZENTARO_BENCH_KEEP is set, so that it can be timed
// with cat afterwards.
#include "core/record/monitoring_log.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <sys/wait.h>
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

// The 120 MB file is removed when the benchmark program ends, unless
// ZENTARO_BENCH_KEEP is set.
struct TBenchFile {
    std::string Name = BenchFile();
    ~TBenchFile()
    {
        if (std::getenv("ZENTARO_BENCH_KEEP") != nullptr)
            return;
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
            log.AppendChange(time, state);
        } else {
            log.AppendUnchanged(time);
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

void EnsureFile()
{
    if (!std::filesystem::exists(FileName()))
        Record().SaveToFile(FileName());
}

// Reads the whole file in 128 KiB blocks, as cat does; returns the bytes read.
std::int64_t ReadRaw(std::vector<char>& buffer)
{
    std::int64_t total = 0;
    const int file = ::open(FileName().c_str(), O_RDONLY);
    ssize_t n;
    while ((n = ::read(file, buffer.data(), buffer.size())) > 0)
        total += n;
    ::close(file);
    return total;
}

// The median of eleven raw reads of the file, in milliseconds: what the loads
// are compared with (the target is a load within four of them).
double RawReadMs()
{
    std::vector<char> buffer(128 * 1024);
    std::vector<double> times;
    for (int i = 0; i < 11; ++i) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ReadRaw(buffer));
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + 5, times.end());
    return times[5];
}

// The mean load time against the raw read, in raw reads.
void ReportAgainstRawRead(benchmark::State& state, double totalMs)
{
    const double raw = RawReadMs();
    state.counters["raw_read_ms"] = raw;
    if (state.iterations() > 0)
        state.counters["raw_reads"] = totalMs / static_cast<double>(state.iterations()) / raw;
}

void BM_LoadRecord(benchmark::State& state)
{
    EnsureFile();
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(FileName()));
    double loadMs = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto log = std::make_unique<TMonitoringLog>();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        log->LoadFromFile(FileName());
        benchmark::DoNotOptimize(log->TimeSamples().Count());
        loadMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        log.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.SetItemsProcessed(state.iterations() * SampleCount);
    ReportAgainstRawRead(state, loadMs);
}
BENCHMARK(BM_LoadRecord)->Unit(benchmark::kMillisecond)->Iterations(5);

// A real load: each iteration starts a process that loads the file and ends,
// so the record's memory is fresh as in a program that opens a file once.
// The time includes starting and ending the process (less than starting a
// program: the image is already mapped).
void BM_LoadRecordInNewProcess(benchmark::State& state)
{
    EnsureFile();
    double loadMs = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = ::fork();
        if (child == 0) {
            TMonitoringLog log;
            const bool loaded = log.LoadFromFile(FileName());
            ::_exit(loaded && log.TimeSamples().Count() == SampleCount ? 0 : 1);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the load in a new process failed");
            break;
        }
        loadMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetItemsProcessed(state.iterations() * SampleCount);
    ReportAgainstRawRead(state, loadMs);
}
BENCHMARK(BM_LoadRecordInNewProcess)->Unit(benchmark::kMillisecond)->Iterations(11)->UseRealTime();

// What cat does: read the file in 128 KiB blocks (warm cache).
void BM_ReadFileRaw(benchmark::State& state)
{
    EnsureFile();
    std::vector<char> buffer(128 * 1024);
    std::int64_t total = 0;
    for (auto _ : state)
        total += ReadRaw(buffer);
    state.SetBytesProcessed(total);
    state.SetItemsProcessed(state.iterations() * SampleCount);
}
BENCHMARK(BM_ReadFileRaw)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
