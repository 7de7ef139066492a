/*
 * Looks up format entries by value or by command-line name, and runs one export. ExportRecord
 * opens a TExportFile on the path, hands it to the writer for the chosen format, and commits the
 * file only when the writer finished and no cancel was asked for.
 */
#include "core/export/record_export.h"

#include "core/base/job_progress.h"
#include "core/export/csv_export.h"
#include "core/export/export_file.h"
#include "core/export/vcd_export.h"

namespace zentaro {

const TExportFormatInfo& ExportFormatInfo(TExportFormat format)
{
    for (const TExportFormatInfo& info : ExportFormats)
        if (info.Format == format)
            return info;
    // A value matching no entry falls back to the first entry, the VCD one.
    return ExportFormats[0];
}

std::optional<TExportFormat> ExportFormatByName(std::string_view name)
{
    for (const TExportFormatInfo& info : ExportFormats)
        if (name == info.Name)
            return info.Format;
    return std::nullopt;
}

bool ExportRecord(const TExportSource& source, const std::string& path, const TExportOptions& options,
                  TJobProgress* job)
{
    TExportFile file(path);
    bool done = false;
    switch (options.Format) {
    case TExportFormat::Vcd:
        done = WriteVcd(source, options.AllSignals, file, job);
        break;
    case TExportFormat::CsvSamples:
        done = WriteCsvSamples(source, options.AllSignals, file, job);
        break;
    case TExportFormat::CsvEvents:
        done = WriteCsvEvents(source, file, job);
        break;
    case TExportFormat::CsvRides:
        done = WriteCsvRides(source, file, job);
        break;
    }
    // A cancel seen after the writer returned also counts, so Commit is reached only on a
    // finished, uncancelled export.
    if (!done || (job != nullptr && job->GetTerminate()))
        return false;
    file.Commit();
    if (job != nullptr)
        job->SetProgress(1.0);
    return true;
}

}  // namespace zentaro
