// Searching records for a condition, side by side with loading them.
//
//   BM_Load10M / BM_Find10M
//       a record of ten million samples (the card simulator's lift through
//       the engine, a little over eleven days) loaded from its file, and the
//       loaded record searched for two signals held together for at least
//       two seconds, on all cores as the program searches (the load, too,
//       pages memory in on a second thread); of_load is the search's time
//       over the load's (goal: at most 0.25)
//   BM_LoadEachOf100 / BM_FindCommand100
//       a hundred records of a million samples each loaded one after another
//       in this process, and zentaro-cli find run over their folder; per_core
//       is the loads' time divided by the cores, of_loads_per_core the
//       command's time over it (goal: at most 1.5)
//   matches                what the search found
//   cpu_ms, cpu_of_load, cpu_of_loads_per_core
//                          the same in processor time (the process's, the
//                          loader's page-in helper included, or the command's):
//                          on a machine other work shares, wall times say
//                          more about the others than about the search
//
// Every ratio is of the best of the runs on each side.
//
// The hundred records are ten simulated lifts (different seeds) saved ten
// times each: a copy costs the loader and the search what a new record does.
// The files go to ZENTARO_BENCH_DIR (default: the temporary folder) and are
// removed afterwards.
#include "core/base/main_thread_dispatcher.h"
#include "core/comm/comm_serial_port.h"
#include "core/comm/memory_stream_ex.h"
#include "core/engine/monitoring.h"
#include "core/find/find_matches.h"
#include "core/record/monitoring_log.h"
#include "core/sim/card_simulator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace zentaro;
namespace fs = std::filesystem;

constexpr const char* Condition = "Rychle = 1 and \"Dveřní doteky\" = 1 for >= 2 s";
constexpr int LongSamples = 10'000'000;
constexpr int ShortSamples = 1'000'000;
constexpr int Lifts = 10;
constexpr int CopiesOfEach = 10;

// The simulated lift recorded by the engine until the record holds samples.
void Simulate(const std::string& file, int samples, std::uint64_t seed)
{
    TMainThreadDispatcher dispatcher;
    TMonitoring engine(dispatcher);
    engine.RecordMode = rmAll;
    TMonitoringLog log(46000.0);
    double nowMs = 0;
    engine.Clock = [&nowMs] { return 46000.0 + nowMs / 86400000.0; };
    engine.SetCurrentLog(&log);
    TSimulatorOptions options;
    options.Seed = seed;
    options.CrcErrorRate = 0.001;
    TCardSimulator simulator(options);
    TMemoryStreamEx block;
    while (log.TimeSamples().Count() < samples) {
        const TTimedBlock b = simulator.NextBlock();
        nowMs = b.TimeMs;
        block.Clear();
        block.WriteBuffer(b.Bytes.data(), b.Bytes.size());
        engine.CommPort->Pin.Send(block);
    }
    engine.SetCurrentLog(nullptr);
    log.SaveToFile(file);
}

// The folder of records, made once and removed at exit.
class TBenchFiles {
public:
    TBenchFiles()
    {
        const char* dir = std::getenv("ZENTARO_BENCH_DIR");
        FFolder = (dir != nullptr ? fs::path(dir) : fs::temp_directory_path()) /
                  ("zentaro-find-bench-" + std::to_string(::getpid()));
        fs::create_directories(FFolder / "many");
    }
    ~TBenchFiles()
    {
        std::error_code ignored;
        fs::remove_all(FFolder, ignored);
    }

    const std::string& Long()
    {
        if (FLong.empty()) {
            FLong = (FFolder / "long.mon").string();
            Simulate(FLong, LongSamples, 25);
            ::sync();
        }
        return FLong;
    }

    const std::vector<std::string>& Many()
    {
        if (FMany.empty()) {
            for (int lift = 0; lift < Lifts; ++lift) {
                const fs::path first = FFolder / "many" / ("lift" + std::to_string(lift) + "-0.mon");
                Simulate(first.string(), ShortSamples, 100 + static_cast<std::uint64_t>(lift));
                FMany.push_back(first.string());
                for (int copy = 1; copy < CopiesOfEach; ++copy) {
                    const fs::path other =
                        FFolder / "many" / ("lift" + std::to_string(lift) + "-" + std::to_string(copy) + ".mon");
                    fs::copy_file(first, other);
                    FMany.push_back(other.string());
                }
            }
            // The disk's writing of them must not run into the measurements.
            ::sync();
        }
        return FMany;
    }

    std::string ManyFolder() const { return (FFolder / "many").string(); }

private:
    fs::path FFolder;
    std::string FLong;
    std::vector<std::string> FMany;
};

TBenchFiles& Files()
{
    static TBenchFiles files;
    return files;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

double ProcessCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double ChildrenCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The best wall and processor times of the runs of one side.
struct TBest {
    double Wall = 0;
    double Cpu = 0;
    void Add(double wall, double cpu)
    {
        Wall = Wall == 0 ? wall : std::min(Wall, wall);
        Cpu = Cpu == 0 ? cpu : std::min(Cpu, cpu);
    }
};

TBest LongLoad;
TBest ManyLoad;  // per core

void BM_Load10M(benchmark::State& state)
{
    const std::string& file = Files().Long();
    TBest best;
    for (auto _ : state) {
        TMonitoringLog log;
        const double cpu = ProcessCpuSeconds();
        const auto begin = std::chrono::steady_clock::now();
        log.LoadFromFile(file);
        const double seconds = Seconds(std::chrono::steady_clock::now() - begin);
        best.Add(seconds, ProcessCpuSeconds() - cpu);
        state.SetIterationTime(seconds);
        state.counters["samples"] = log.TimeSamples().Count();
    }
    LongLoad = best;
    state.counters["cpu_ms"] = best.Cpu * 1000;
}
BENCHMARK(BM_Load10M)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_Find10M(benchmark::State& state)
{
    TMonitoringLog log;
    log.LoadFromFile(Files().Long());
    const TCondition condition = TCondition::Parse(Condition);
    TBest best;
    for (auto _ : state) {
        const double cpu = ProcessCpuSeconds();
        const auto begin = std::chrono::steady_clock::now();
        const std::vector<TFindMatch> matches = FindMatches(log, condition);
        const double seconds = Seconds(std::chrono::steady_clock::now() - begin);
        best.Add(seconds, ProcessCpuSeconds() - cpu);
        state.SetIterationTime(seconds);
        state.counters["matches"] = static_cast<double>(matches.size());
    }
    state.counters["cpu_ms"] = best.Cpu * 1000;
    if (LongLoad.Wall > 0) {
        state.counters["of_load"] = best.Wall / LongLoad.Wall;
        state.counters["cpu_of_load"] = best.Cpu / LongLoad.Cpu;
    }
}
BENCHMARK(BM_Find10M)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_LoadEachOf100(benchmark::State& state)
{
    const std::vector<std::string>& files = Files().Many();
    TBest best;
    for (auto _ : state) {
        const double cpu = ProcessCpuSeconds();
        const auto begin = std::chrono::steady_clock::now();
        for (const std::string& file : files) {
            TMonitoringLog log;
            log.LoadFromFile(file);
        }
        const double seconds = Seconds(std::chrono::steady_clock::now() - begin);
        best.Add(seconds, ProcessCpuSeconds() - cpu);
        state.SetIterationTime(seconds);
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    ManyLoad = {best.Wall / cores, best.Cpu / cores};
    state.counters["cores"] = cores;
    state.counters["per_core_ms"] = ManyLoad.Wall * 1000;
    state.counters["cpu_ms"] = best.Cpu * 1000;
}
BENCHMARK(BM_LoadEachOf100)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_FindCommand100(benchmark::State& state)
{
    Files().Many();
    const std::string command = std::string(ZENTARO_CLI_PATH) + " find '" + Condition + "' " + Files().ManyFolder() +
                                " > " + Files().ManyFolder() + "/../found.csv";
    TBest best;
    for (auto _ : state) {
        const double cpu = ChildrenCpuSeconds();
        const auto begin = std::chrono::steady_clock::now();
        const int status = std::system(command.c_str());
        const double seconds = Seconds(std::chrono::steady_clock::now() - begin);
        best.Add(seconds, ChildrenCpuSeconds() - cpu);
        state.SetIterationTime(seconds);
        if (status != 0)
            state.SkipWithError("zentaro-cli find found nothing or failed");
    }
    state.counters["cpu_ms"] = best.Cpu * 1000;
    if (ManyLoad.Wall > 0) {
        state.counters["of_loads_per_core"] = best.Wall / ManyLoad.Wall;
        // Spread over the cores, both sides' processor times give this ratio
        // of wall times on a machine with nothing else to do.
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        state.counters["cpu_of_loads_per_core"] = best.Cpu / (ManyLoad.Cpu * cores);
    }
}
BENCHMARK(BM_FindCommand100)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
