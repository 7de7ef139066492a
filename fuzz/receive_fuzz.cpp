// The serial line's bytes through the adapter's receive path, the frame
// receiver and the engine into a record that is saved continuously, as a
// recording runs: the record mode and its windows, the clock and the frames
// all come from the input, so time cuts, gaps and a clock that goes back all
// happen. What the file holds at the end must be the record.
//
// Input: mode byte, four window bytes, the save period byte, then operations
// (one byte each, some followed by their operands) until the input ends.

#include "fuzz/fuzz_support.h"

#include "core/base/main_thread_dispatcher.h"
#include "core/comm/comm_monitoring_frame.h"
#include "core/comm/comm_serial_port.h"
#include "core/engine/monitoring.h"
#include "core/record/monitoring_log.h"
#include "core/sim/frame_builder.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

using namespace zentaro;
using namespace zentaro::fuzz;

namespace {

constexpr TDateTime Start = 45658.0;

// Seconds from -2 (below zero acts as zero) to 21.
std::int32_t WindowSeconds(std::uint8_t b) { return static_cast<std::int32_t>(b % 24) - 2; }

class TRun {
public:
    explicit TRun(TFuzzInput& in) : FIn(in), FEngine(FDispatcher), FLog(Start)
    {
        FEngine.RecordMode = static_cast<TRecordMode>(FIn.Byte() % 3);
        FEngine.RecordTimeBeforeEvent = WindowSeconds(FIn.Byte());
        FEngine.RecordTimeAfterEvent = WindowSeconds(FIn.Byte());
        FEngine.RecordTimeBeforeChange = WindowSeconds(FIn.Byte());
        FEngine.RecordTimeAfterChange = WindowSeconds(FIn.Byte());
        FSavePeriod = FIn.Byte() % 16;
        FEngine.Clock = [this] { return Start + FClockMs / 86400000.0; };
        FEngine.SetCurrentLog(&FLog);
        FEngine.SetEnabled(true, false);
        FPath = (ScratchDir() / "record.mon").string();
    }
    ~TRun()
    {
        FEngine.SetCurrentLog(nullptr);
        FEngine.SetEnabled(false);
    }

    void Run()
    {
        if (!FLog.SaveToFile(FPath))
            Finding("saving the empty record was cancelled without a job");
        for (int op = 1; !FIn.Empty(); ++op) {
            Operation();
            if (FSavePeriod > 0 && op % FSavePeriod == 0)
                Append(TAppendScope::Settled);
        }
        // The settled part as a running recording leaves it in the file.
        Append(TAppendScope::Settled);
        const int settled = FLog.SettledSampleCount();
        {
            TMonitoringLog read(Start);
            read.LoadFromFile(FPath);
            if (read.TimeSamples().Count() != settled)
                Finding("the file holds " + std::to_string(read.TimeSamples().Count()) + " samples, " +
                        std::to_string(settled) + " are settled");
            if (std::string d = SampleDifference(FLog, read, settled); !d.empty())
                Finding("settled part read back differs: " + d);
        }
        // The final save when acquisition stops: everything.
        Append(TAppendScope::Everything);
        TMonitoringLog read(Start);
        read.LoadFromFile(FPath);
        if (std::string d = RecordDifference(FLog, read); !d.empty())
            Finding("record read back differs: " + d);
    }

private:
    void Deliver(const std::vector<std::uint8_t>& bytes, std::size_t split)
    {
        // A frame may arrive in two blocks.
        split = split < bytes.size() ? split : 0;
        if (split > 0)
            FEngine.CommPort->DeliverReceived(bytes.data(), split);
        FEngine.CommPort->DeliverReceived(bytes.data() + split, bytes.size() - split);
    }

    void Operation()
    {
        const std::uint8_t op = FIn.Byte();
        const std::size_t split = op >> 3 & 0x1F;
        switch (op & 7) {
        case 0: {  // raw line bytes
            std::size_t taken = 0;
            const std::uint8_t* bytes = FIn.Take(FIn.Byte() % 64, taken);
            FEngine.CommPort->DeliverReceived(bytes, taken);
            break;
        }
        case 1: {  // the last state with one byte changed
            const std::uint8_t at = FIn.Byte();
            FState[at % FState.size()] ^= static_cast<std::uint8_t>(1u << (at >> 5 & 7));
            Deliver(BuildMonitoringFrame(FrameKindState, FState), split);
            break;
        }
        case 2:  // a whole new state
            for (std::uint8_t& b : FState)
                b = FIn.Byte();
            Deliver(BuildMonitoringFrame(FrameKindState, FState), split);
            break;
        case 3: {  // firmware or parameter block
            TFrameData payload{};
            for (std::uint8_t& b : payload)
                b = FIn.Byte();
            Deliver(BuildMonitoringFrame(op & 0x80 ? FrameKindParameters : FrameKindFirmware, payload), split);
            break;
        }
        case 4: {  // group control frame
            std::array<std::uint8_t, GroupControlDataSize> data{};
            for (std::uint8_t& b : data)
                b = FIn.Byte();
            Deliver(BuildGroupControlFrame(data), split);
            break;
        }
        case 5:  // time passes
            FClockMs += FIn.Word();
            break;
        case 6: {  // a gap in the line, or the clock set back
            const std::uint8_t amount = FIn.Byte();
            FClockMs += op & 0x80 ? -100.0 * amount : 10000.0 * amount;
            break;
        }
        case 7: {  // the same state again, one of its bytes damaged on the line
            std::vector<std::uint8_t> frame = BuildMonitoringFrame(FrameKindState, FState);
            const std::uint8_t at = FIn.Byte();
            frame[at % frame.size()] ^= FIn.Byte();
            Deliver(frame, split);
            break;
        }
        }
        // Frames come every few tens of milliseconds.
        FClockMs += (op >> 4) * 16.0;
    }

    void Append(TAppendScope scope)
    {
        if (FLog.AppendToFile(FPath, scope) == TAppendResult::NotTied)
            Finding("a saved record is not tied to its file");
    }

    TFuzzInput& FIn;
    TMainThreadDispatcher FDispatcher;
    TMonitoring FEngine;
    TMonitoringLog FLog;
    std::string FPath;
    int FSavePeriod = 0;
    double FClockMs = 0.0;
    TFrameData FState{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TFuzzInput in(data, size);
    TRun run(in);
    run.Run();
    return 0;
}
