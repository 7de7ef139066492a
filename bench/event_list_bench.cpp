// The event list over a record of a million events spread over 4096 samples,
// in a shown window (offscreen) of 756 x 324 pixels.
//
// Reported:
//   BM_EventListRefresh      a full listing: filter and the default sort
//                            (time, newest first), as after loading a record
//   BM_EventListSort         a header click's work: filter and sort by a
//                            column in an order (up = ascending)
//   BM_EventListNewEvents    100 events arriving while recording, each just
//                            ahead of its sample, newest first, up to the
//                            repaint
//
// Counters:
//   list_bytes_per_event     what the table keeps per event (the row list's
//                            capacity; nothing else grows with the events)
//   window_rss_bytes_per_event
//                            resident memory the shown window added per event
//                            when it listed the record, the toolkit's own row
//                            bookkeeping included
#include "core/card/error_codes.h"
#include "core/record/monitoring_log.h"
#include "ui/tables/event_list_form.h"
#include "ui/lists/list_view_sort.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace {

using namespace zentaro;

constexpr TDateTime Start = 46000.0;
constexpr double SecondDays = 1.0 / 86400.0;
constexpr int SampleCount = 4096;
constexpr int EventCount = 1'000'000;

std::int64_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::int64_t pages = 0;
    std::int64_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::int64_t>(sysconf(_SC_PAGESIZE));
}

struct TBenchRecord {
    TErrorCodeList ErrorCodes;
    TMonitoringLog Log{Start};
    std::uint32_t Random = 12345;

    std::uint32_t Next()
    {
        Random = Random * 1103515245u + 12345u;
        return (Random >> 16) & 0x7fff;
    }

    TBenchRecord()
    {
        ErrorCodes.InitErrorCodes();
        Log.ErrorCodes = &ErrorCodes;
        TCardState state;
        for (int i = 0; i < SampleCount; ++i) {
            state.Position.Floor = static_cast<TFloor>(Next() % FloorCount);
            state.ErrorNumber = static_cast<std::uint8_t>(Next() % 47);
            Log.AppendChange(Start + i * 0.1 * SecondDays, state);
        }
        // Increasing sample indexes; the times wander a little around the
        // sample order, so that no column is sorted already.
        for (int i = 0; i < EventCount; ++i) {
            const std::int32_t index = static_cast<std::int32_t>(static_cast<std::int64_t>(i) * SampleCount / EventCount);
            const TDateTime time = Start + (i + static_cast<int>(Next() % 2000)) * 0.001 * SecondDays;
            Log.AddEvent(static_cast<TLiftDeviceError>(Next() % LiftDeviceErrorCount), index, time);
        }
    }
};

TBenchRecord& Record()
{
    static TBenchRecord record;
    return record;
}

// One shown window for every benchmark: building it lists the record.
struct TBenchWindow {
    std::unique_ptr<TEventListForm> Form;
    double RssPerEvent = 0;

    TBenchWindow()
    {
        TBenchRecord& record = Record();
        // Shown and painted once without events, so that only what grows
        // with them is counted.
        TMonitoringLog empty;
        Form = std::make_unique<TEventListForm>(record.ErrorCodes);
        Form->resize(756, 324);
        Form->show();
        Form->SetRecord(&empty);
        QApplication::processEvents();
        const std::int64_t before = ResidentBytes();
        Form->SetRecord(&record.Log);
        QApplication::processEvents();
        RssPerEvent = static_cast<double>(ResidentBytes() - before) / static_cast<double>(record.Log.Events().size());
    }
};

TBenchWindow& Window()
{
    static TBenchWindow window;
    return window;
}

void ReportMemory(benchmark::State& state)
{
    TBenchWindow& window = Window();
    const auto events = static_cast<double>(Record().Log.Events().size());
    state.counters["list_bytes_per_event"] =
        static_cast<double>(window.Form->SortedList().List.capacity() * sizeof(void*)) / events;
    state.counters["window_rss_bytes_per_event"] = window.RssPerEvent;
}

void BM_EventListRefresh(benchmark::State& state)
{
    TEventListForm& form = *Window().Form;
    TListViewSort& list = form.SortedList();
    list.SetColumn(0);
    list.SetOrder(TSortOrder::soDown);
    for (auto _ : state) {
        form.UpdateList();
        benchmark::DoNotOptimize(list.List.data());
    }
    state.counters["rows"] = static_cast<double>(list.List.size());
    ReportMemory(state);
}
BENCHMARK(BM_EventListRefresh)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_EventListSort(benchmark::State& state)
{
    TEventListForm& form = *Window().Form;
    TListViewSort& list = form.SortedList();
    for (auto _ : state) {
        // Each run starts from record order, as a header click's refill does.
        list.SetColumn(static_cast<int>(state.range(0)));
        list.SetOrder(state.range(1) != 0 ? TSortOrder::soDown : TSortOrder::soUp);
        list.Refresh();
        benchmark::DoNotOptimize(list.List.data());
    }
    ReportMemory(state);
}
BENCHMARK(BM_EventListSort)
    ->ArgNames({"column", "down"})
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_EventListNewEvents(benchmark::State& state)
{
    TBenchRecord& record = Record();
    TEventListForm& form = *Window().Form;
    TListViewSort& list = form.SortedList();
    list.SetColumn(0);
    list.SetOrder(TSortOrder::soDown);
    form.UpdateList();
    // The user looks at an older event.
    form.FocusEvent(*record.Log.Events()[record.Log.Events().size() / 2]);
    QApplication::processEvents();
    // Newer than every event listed, in every repetition: a repetition that
    // began at the same time again would slot its events among the last
    // one's instead of on top, which no recording does.
    TDateTime time = std::max(Start + 3 * EventCount * 0.001 * SecondDays, record.Log.Events().back()->Time);
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            time += 0.1 * SecondDays;
            record.Log.AddEvent(static_cast<TLiftDeviceError>(record.Next() % LiftDeviceErrorCount),
                                record.Log.TimeSamples().Count(), time);
            record.Log.AppendUnchanged(time);
        }
        QApplication::processEvents();
        benchmark::DoNotOptimize(list.List.data());
    }
    state.counters["rows"] = static_cast<double>(list.List.size());
    ReportMemory(state);
}
BENCHMARK(BM_EventListNewEvents)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
