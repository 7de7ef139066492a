// Redraws of the signal history chart, 1920 x 1080 with the default signal
// catalogue, on records of a thousand and of ten million samples, at zooms
// 10, 1 and 2^-14 pixels per sample, with short pulses off and on; and of a
// ten million sample record with fifty thousand events, whole and zoomed in;
// and the whole record's first picture after a load, summary included, on ten
// thousand and on ten million samples.
//
// Reported per case:
//   time                  one complete picture (rows, axis, events, cursors)
//   summary_bytes_per_sample
//                         what the record's signal summary holds per sample
//
// The redraw must cost in proportion to the width, not to the record: compare
// the two record lengths at one zoom.
#include "core/card/error_codes.h"
#include "core/card/signal_catalogue.h"
#include "core/record/monitoring_log.h"
#include "core/record/signal_summary.h"
#include "ui/chart/chart_painter.h"

#include <benchmark/benchmark.h>


#include <map>
#include <memory>
#include <tuple>

namespace {

using namespace zentaro;

constexpr TDateTime Start = 46000.0;
constexpr double SamplePeriodDays = 0.1 / 86400.0;

// A lift at work: a ride every few hundred samples, doors, calls, the
// occasional one-sample pulse of the safety circuit, an event now and then.
struct TBenchRecord {
    TMonitoringLog Log;
    TSignalSummary Summary;
    TErrorCodeList ErrorCodes;

    TBenchRecord(int count, int eventEvery, int cutEvery)
    {
        ErrorCodes.InitErrorCodes();
        Log.ErrorCodes = &ErrorCodes;
        TCardState state;
        state.SafetyCircuit.Main = state.SafetyCircuit.DoorSeals = state.SafetyCircuit.SchaftSeals = true;
        unsigned random = 12345;
        const auto next = [&random] {
            random = random * 1103515245u + 12345u;
            return (random >> 16) & 0x7fff;
        };
        for (int i = 0; i < count; ++i) {
            const TDateTime time = Start + i * SamplePeriodDays;
            bool changed = i == 0;
            if (i % 20 == 0) {
                const int phase = (i / 20) % 30;
                state.LiftMoving = phase >= 5 && phase < 20;
                state.UpDirection = state.LiftMoving && (i / 600) % 2 == 0;
                state.DownDirection = state.LiftMoving && !state.UpDirection;
                state.ReleOutputs.Fast = state.LiftMoving && phase < 17;
                state.ReleOutputs.Slow = state.LiftMoving && phase >= 17;
                state.ReleOutputs.OpenDoor = phase == 22;
                state.ReleOutputs.CloseDoor = phase == 27;
                state.Position.Floor = static_cast<TFloor>((i / 600) % 8);
                state.CabinChoices = next() & 0xff;
                changed = true;
            }
            const bool pulse = i % 5003 == 2500;
            if (pulse || i % 5003 == 2501) {
                state.SafetyCircuit.Main = !pulse;
                changed = true;
            }
            if (changed)
                Log.AppendChange(time, state);
            else
                Log.AppendUnchanged(time);
            if (i % eventEvery == 17)
                Log.AddEvent(cutEvery > 0 && i % cutEvery == 17 ? msTimeCut : msSchaftSealsOpen, i, time);
        }
        Summary.Update(Log.TimeSamples());
        auto cursor = std::make_unique<TTimeCursor>();
        cursor->Color = 0xFF0000;
        cursor->TimeIndex = count / 2;
        Log.Cursors.push_back(std::move(cursor));
        cursor = std::make_unique<TTimeCursor>();
        cursor->Color = 0x0000FF;
        cursor->TimeIndex = count / 2 + 100;
        Log.Cursors.push_back(std::move(cursor));
    }
};

TBenchRecord& Record(int count, int eventEvery, int cutEvery)
{
    static std::map<std::tuple<int, int, int>, std::unique_ptr<TBenchRecord>> records;
    auto& record = records[{count, eventEvery, cutEvery}];
    if (!record)
        record = std::make_unique<TBenchRecord>(count, eventEvery, cutEvery);
    return *record;
}

void Redraw(benchmark::State& state, int count, float zoom, bool pulses, int eventEvery, int cutEvery)
{
    TBenchRecord& record = Record(count, eventEvery, cutEvery);
    TCardOneStateList catalogue;
    InitCustomStateView(catalogue);

    TChartScene scene;
    scene.Log = &record.Log;
    scene.Catalogue = &catalogue;
    scene.Summary = &record.Summary;
    scene.ShowPulses = pulses;
    TChartGeometry& g = scene.Geometry;
    g.Width = 1920;
    g.Height = 1080;
    g.Zoom = zoom;
    g.Count = count;
    g.Page = std::min(static_cast<int>((g.Width - g.SignalTextWidth) / static_cast<double>(zoom)), count);
    g.First = std::max(0, std::min(count / 2, count - g.Page));
    g.VertPage = g.Height - AxisBandHeight;
    scene.CurrentTimeIndex = g.First + g.Page / 2;
    scene.HighlightedIndex = g.First + 17;

    TChartPainter painter;
    QImage image;
    for (auto _ : state) {
        painter.Paint(image, scene);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["summary_bytes_per_sample"] =
        static_cast<double>(record.Summary.MemoryBytes()) / static_cast<double>(count);
}

void BM_ChartRedraw(benchmark::State& state)
{
    Redraw(state, static_cast<int>(state.range(0)), static_cast<float>(state.range(1)) / 16384.0f,
           state.range(2) != 0, 4001, 0);
}

// Fifty thousand events over ten million samples, one in fifty a time cut.
void BM_ChartRedrawManyEvents(benchmark::State& state)
{
    Redraw(state, 10'000'000, static_cast<float>(state.range(0)) / 16384.0f, true, 200, 10000);
}

// The whole record in one picture as it is first drawn after a load: the
// signal summary built from nothing, then the picture with short pulses on.
// Compare the two lengths: the summary is the part that grows with the record.
void BM_WholeRecordPicture(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    TBenchRecord& record = Record(count, 4001, 0);
    TCardOneStateList catalogue;
    InitCustomStateView(catalogue);
    TChartScene scene;
    scene.Log = &record.Log;
    scene.Catalogue = &catalogue;
    scene.ShowPulses = true;
    TChartGeometry& g = scene.Geometry;
    g.Width = 1920;
    g.Height = 1080;
    g.Zoom = static_cast<float>(g.Width - g.SignalTextWidth) / static_cast<float>(count);
    g.Count = count;
    g.Page = count;
    g.First = 0;
    g.VertPage = g.Height - AxisBandHeight;
    scene.CurrentTimeIndex = count / 2;
    TChartPainter painter;
    QImage image;
    for (auto _ : state) {
        TSignalSummary summary;
        summary.Update(record.Log.TimeSamples());
        scene.Summary = &summary;
        painter.Paint(image, scene);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// Zoom in units of 2^-14: 10, 1 and 2^-14 pixels per sample.
BENCHMARK(BM_ChartRedraw)
    ->ArgNames({"samples", "zoom_x16384", "pulses"})
    ->ArgsProduct({{1000, 10'000'000}, {163840, 16384, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ChartRedrawManyEvents)
    ->ArgNames({"zoom_x16384"})
    ->ArgsProduct({{163840, 16384, 1}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_WholeRecordPicture)->ArgNames({"samples"})->Arg(10'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
