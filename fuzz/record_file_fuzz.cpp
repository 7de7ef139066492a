// Any bytes as a record file, loaded the way the program opens one: a broken
// file may only be refused with the documented errors, a cancelled load leaves
// an empty record, and whatever loads must save and read back unchanged.
//
// Input: one byte choosing after how many progress reports the job is
// cancelled (0: never), then the file.

#include "fuzz/fuzz_support.h"

#include "core/base/job_progress.h"
#include "core/record/monitoring_log.h"
#include "core/record/record_file_errors.h"

#include <cstdint>
#include <fstream>
#include <string>

using namespace zentaro;
using namespace zentaro::fuzz;

namespace {

constexpr TDateTime Start = 45658.0;

// The user pressing Cancel at the reportsBeforeStop-th progress report.
class TCancellingJob : public TJobProgress {
public:
    explicit TCancellingJob(int reportsBeforeStop) : FLeft(reportsBeforeStop) {}
    void SetProgress(double value) override
    {
        TJobProgress::SetProgress(value);
        if (FLeft > 0 && --FLeft == 0)
            Stop();
    }

private:
    int FLeft;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TFuzzInput in(data, size);
    const int cancelAt = in.Byte() % 8;
    const std::string path = (ScratchDir() / "loaded.mon").string();
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        std::size_t taken = 0;
        const std::uint8_t* bytes = in.Take(in.Left(), taken);
        file.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(taken));
    }

    TMonitoringLog log(Start);
    TCancellingJob job(cancelAt);
    bool complete = false;
    try {
        complete = log.LoadFromFile(path, &job);
    } catch (const EWrongFileVersion&) {
        return 0;
    } catch (const EFileIntegrityError&) {
        // What was read before the fault stays and must be a sound record.
        complete = true;
    } catch (const ERecordOutOfMemory&) {
        return 0;
    }
    if (!complete) {
        if (!log.TimeSamples().Empty() || !log.Events().empty() || !log.RideHistory().empty())
            Finding("a cancelled load left content in the record");
        return 0;
    }

    const std::string saved = (ScratchDir() / "saved.mon").string();
    if (!log.SaveToFile(saved))
        Finding("saving was cancelled without a job");
    TMonitoringLog read(Start);
    read.LoadFromFile(saved);
    if (std::string d = RecordDifference(log, read); !d.empty())
        Finding("loaded record saved and read back differs: " + d);
    return 0;
}
