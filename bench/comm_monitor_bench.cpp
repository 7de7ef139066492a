// The communication monitor with a million recorded blocks, in a shown window
// (offscreen) of 688 x 367 pixels.
//
// Reported:
//   BM_LogBlocks           1,000,000 blocks of 25 bytes (one state frame each)
//                          through the adapter pin's tap, with the local clock,
//                          into an empty list
//   BM_RefreshTickIdle     the 50 ms tick when nothing came since the last one
//   BM_RefreshTick         the 50 ms tick after 20 new blocks: the row count
//                          follows and the window lays out and repaints, the
//                          toolkit's own row bookkeeping included
//   BM_RefreshTickRowsOnly the same up to the new row count, without the
//                          layout and the repaint
//   BM_ScreenfulTop        the texts of 30 rows x 3 columns at the top (newest)
//   BM_ScreenfulBottom     the same at the bottom (oldest)
//
// Counters:
//   bytes_per_record       heap memory a logged 25-byte block costs
#include "core/base/main_thread_dispatcher.h"
#include "core/comm/comm_monitoring_frame.h"
#include "core/comm/comm_serial_port.h"
#include "ui/comm/comm_data_model.h"
#include "ui/comm/comm_test_form.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QTableView>
#include <QTimer>

#include <cstdint>
#include <malloc.h>
#include <memory>

namespace {

using namespace zentaro;

constexpr int RecordCount = 1'000'000;
constexpr int ScreenRows = 30;

// Heap bytes handed out: unlike resident pages, not hidden by memory that an
// earlier iteration freed and the allocator kept.
std::int64_t AllocatedBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}

TMemoryStreamEx Block(std::uint32_t seed)
{
    TMemoryStreamEx stream;
    std::uint32_t x = seed * 2654435761u + 1;
    for (int i = 0; i < 25; ++i) {
        x = x * 1103515245u + 12345u;
        stream.WriteByte(static_cast<std::uint8_t>(x >> 16));
    }
    return stream;
}

// The window as the program has it: over the engine's adapter and receiver,
// recording, shown.
struct TMonitorRig {
    TMainThreadDispatcher Dispatcher;
    TCommSerialPort Adapter{Dispatcher};
    TCommMonitoringFrame Receiver;
    TCommTestForm Form{Adapter, Receiver};

    TMonitorRig()
    {
        Form.resize(688, 367);
        Form.show();
        Form.CheckBoxActive()->setChecked(true);
        // Ticks run where the benchmark says, not on the timer.
        Form.Timer1()->stop();
        QApplication::processEvents();
    }

    void Log(int count, std::uint32_t seed)
    {
        TMemoryStreamEx block = Block(seed);
        for (int i = 0; i < count; ++i)
            Adapter.Pin.Send(block);
    }
};

// A million records, listed; built once.
TMonitorRig& FullRig()
{
    static const std::unique_ptr<TMonitorRig> rig = [] {
        auto r = std::make_unique<TMonitorRig>();
        r->Log(RecordCount, 1);
        r->Form.SyncRowCount();
        QApplication::processEvents();
        return r;
    }();
    return *rig;
}

void BM_LogBlocks(benchmark::State& state)
{
    TMonitorRig rig;
    TMemoryStreamEx block = Block(2);
    std::int64_t perRecord = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rig.Form.ClearData();
        const std::int64_t before = AllocatedBytes();
        state.ResumeTiming();
        for (int i = 0; i < RecordCount; ++i)
            rig.Adapter.Pin.Send(block);
        state.PauseTiming();
        perRecord = (AllocatedBytes() - before) / RecordCount;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * RecordCount);
    state.counters["bytes_per_record"] = static_cast<double>(perRecord);
}
BENCHMARK(BM_LogBlocks)->Unit(benchmark::kMillisecond);

void BM_RefreshTickIdle(benchmark::State& state)
{
    TMonitorRig& rig = FullRig();
    for (auto _ : state)
        rig.Form.SyncRowCount();
    state.counters["rows"] = rig.Form.Model()->rowCount();
}
BENCHMARK(BM_RefreshTickIdle);

void BM_RefreshTick(benchmark::State& state)
{
    TMonitorRig& rig = FullRig();
    std::uint32_t seed = 3;
    for (auto _ : state) {
        state.PauseTiming();
        rig.Log(20, seed++);
        state.ResumeTiming();
        rig.Form.SyncRowCount();
        rig.Form.ListView1()->viewport()->repaint();
        QApplication::processEvents();
    }
    state.counters["rows"] = rig.Form.Model()->rowCount();
}
BENCHMARK(BM_RefreshTick)->Unit(benchmark::kMicrosecond);

void BM_RefreshTickRowsOnly(benchmark::State& state)
{
    TMonitorRig& rig = FullRig();
    std::uint32_t seed = 5;
    for (auto _ : state) {
        state.PauseTiming();
        rig.Log(20, seed++);
        state.ResumeTiming();
        rig.Form.SyncRowCount();
    }
    QApplication::processEvents();
    state.counters["rows"] = rig.Form.Model()->rowCount();
}
BENCHMARK(BM_RefreshTickRowsOnly)->Unit(benchmark::kMicrosecond);

void Screenful(benchmark::State& state, bool top)
{
    TMonitorRig& rig = FullRig();
    const TCommDataModel& model = *rig.Form.Model();
    const int first = top ? 0 : model.rowCount() - ScreenRows;
    for (auto _ : state)
        for (int row = first; row < first + ScreenRows; ++row)
            for (int column = 0; column < CommDataColumnCount; ++column)
                benchmark::DoNotOptimize(model.data(model.index(row, column), Qt::DisplayRole));
}

void BM_ScreenfulTop(benchmark::State& state) { Screenful(state, true); }
BENCHMARK(BM_ScreenfulTop)->Unit(benchmark::kMicrosecond);

void BM_ScreenfulBottom(benchmark::State& state) { Screenful(state, false); }
BENCHMARK(BM_ScreenfulBottom)->Unit(benchmark::kMicrosecond);

}  // namespace
