// export: a record as a value change dump or as CSV tables, for other programs.
#include "cli/cli_commands.h"
#include "cli/json_writer.h"
#include "core/base/job_progress.h"
#include "core/card/error_codes.h"
#include "core/card/signal_catalogue.h"
#include "core/export/record_export.h"
#include "core/record/buffered_file_stream.h"
#include "core/record/monitoring_log.h"
#include "core/record/record_file_path.h"

#include <csignal>
#include <iostream>
#include <optional>

namespace zentaro::cli {

namespace {

constexpr const char* ExportUsage =
    "použití: zentaro-cli export --format vcd|csv-samples|csv-events|csv-rides [--signals enabled|all] "
    "ZÁZNAM VÝSTUP\n";

int UsageError(const std::string& problem)
{
    std::cerr << "zentaro-cli export: " << problem << "\n" << ExportUsage;
    return ExitUsage;
}

TJobProgress* ExportJob = nullptr;

extern "C" void OnExportStop(int)
{
    if (ExportJob != nullptr)
        ExportJob->Stop();
}

int Fail(const std::string& message, int status)
{
    std::cerr << "zentaro-cli export: " << message << "\n";
    return status;
}

}  // namespace

int RunExport(const std::vector<std::string>& args)
{
    std::optional<TExportFormat> format;
    TExportOptions options;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() < 2 || arg[0] != '-') {
            files.push_back(arg);
            continue;
        }
        if (arg != "--format" && arg != "--signals")
            return UsageError("neznámý přepínač " + arg);
        if (i + 1 >= args.size())
            return UsageError("přepínač " + arg + " potřebuje hodnotu");
        const std::string& value = args[++i];
        if (arg == "--format") {
            format = ExportFormatByName(value);
            if (!format)
                return UsageError("neznámý formát " + value);
        } else if (value == "all" || value == "enabled") {
            options.AllSignals = value == "all";
        } else {
            return UsageError("neznámá hodnota --signals " + value);
        }
    }
    if (!format)
        return UsageError("chybí přepínač --format");
    if (files.size() != 2)
        return UsageError("čeká se ZÁZNAM a VÝSTUP");
    options.Format = *format;
    const std::string& input = files[0];
    const std::string& output = files[1];

    // The output is looked at before the load: a wrong one should not wait
    // for a long load, and a named pipe would block for ever.
    if (SameFile(input, output))
        return Fail("výstup " + output + " je týž soubor jako vstup", ExitUsage);
    if (std::string reason = NotAFileReason(output); !reason.empty())
        return Fail(reason, ExitUsage);

    TMonitoringLog log;
    std::string error;
    const TLoadResult loaded = LoadRecord(log, input, error);
    if (loaded != TLoadResult::Loaded)
        return Fail(error, loaded == TLoadResult::CannotOpen ? ExitUsage : ExitFailed);

    // The program's catalogue lives in its settings, which this tool does not
    // read: the built-in one names and switches the signals.
    TCardOneStateList signals;
    InitCustomStateView(signals);
    TErrorCodeList codes;
    codes.InitErrorCodes();
    // Ctrl+C, TERM or a closed terminal cancel the export: the output is
    // left as it was and no temporary file stays behind.
    TJobProgress job;
    ExportJob = &job;
    struct TRestoreSignals {
        ~TRestoreSignals()
        {
            for (int signal : {SIGINT, SIGTERM, SIGHUP})
                std::signal(signal, SIG_DFL);
            ExportJob = nullptr;
        }
    } restore;
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, OnExportStop);
    try {
        if (!ExportRecord({log, signals, codes}, output, options, &job))
            return Fail("export přerušen; " + output + " zůstal beze změny", ExitFailed);
    } catch (const EFOpenError& e) {
        return Fail(e.what(), ExitUsage);
    } catch (const std::exception& e) {
        return Fail(e.what(), ExitFailed);
    }

    TJsonWriter json(std::cout);
    json.BeginObject()
        .Key("format").Value(ExportFormatInfo(options.Format).Name)
        .Key("samples").Value(log.TimeSamples().Count())
        .Key("events").Value(static_cast<std::int64_t>(log.Events().size()))
        .Key("rides").Value(static_cast<std::int64_t>(log.RideHistory().size()));
    if (options.Format == TExportFormat::Vcd || options.Format == TExportFormat::CsvSamples) {
        std::int64_t count = 0;
        for (const auto& signal : signals)
            if (options.AllSignals || signal->Enable)
                ++count;
        json.Key("signals").Value(count);
    }
    json.EndObject();
    std::cout << "\n";
    return ExitOk;
}

}  // namespace zentaro::cli
