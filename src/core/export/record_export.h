#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zentaro {

class TCardOneStateList;
class TErrorCodeList;
class TExportFile;
class TJobProgress;
class TMonitoringLog;

// The forms a record leaves the program in.
enum class TExportFormat { Vcd, CsvSamples, CsvEvents, CsvRides };

struct TExportFormatInfo {
    TExportFormat Format;
    const char* Name;       // as zentaro-cli export --format takes it
    const char* Extension;  // with the dot
    const char* Filter;     // the save dialog's file type
};

inline constexpr TExportFormatInfo ExportFormats[] = {
    {TExportFormat::Vcd, "vcd", ".vcd", "Průběhy signálů VCD (*.vcd)"},
    {TExportFormat::CsvSamples, "csv-samples", ".csv", "Vzorky CSV (*.csv)"},
    {TExportFormat::CsvEvents, "csv-events", ".csv", "Události CSV (*.csv)"},
    {TExportFormat::CsvRides, "csv-rides", ".csv", "Jízdy CSV (*.csv)"},
};

const TExportFormatInfo& ExportFormatInfo(TExportFormat format);
std::optional<TExportFormat> ExportFormatByName(std::string_view name);

// What an export reads: the record, the signal catalogue (captions, groups,
// which signals are switched on) and the event kinds.
struct TExportSource {
    const TMonitoringLog& Log;
    const TCardOneStateList& Signals;
    const TErrorCodeList& Codes;
};

struct TExportOptions {
    TExportFormat Format = TExportFormat::Vcd;
    // Every catalogue signal, not only those switched on (VCD and CSV samples).
    bool AllSignals = false;
};

// Writes the record to path in the chosen form. Returns false when the job
// was cancelled: the target is then left as it was. Throws EFOpenError or
// EFileStreamError (Czech messages) when the file cannot be written.
// The record must not change meanwhile (a loaded record, or one whose
// recording is stopped or whose lock the caller holds).
// Thread: any, one export per record at a time.
bool ExportRecord(const TExportSource& source, const std::string& path, const TExportOptions& options,
                  TJobProgress* job = nullptr);

// How often the writers report progress and look for a cancel, in samples.
inline constexpr int ExportSamplesPerReport = 65536;

}  // namespace zentaro
