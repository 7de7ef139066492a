// info and convert: the record file loader and writer from the command line.
#include "cli/cli_commands.h"
#include "cli/json_writer.h"
#include "cli/record_json.h"
#include "core/record/buffered_file_stream.h"
#include "core/record/monitoring_log.h"
#include "core/record/record_file_errors.h"
#include "core/record/record_file_path.h"

#include <iostream>

namespace zentaro::cli {

// Loads as the program's open command does. A failure on the data leaves in
// the record what was read before it and its message in error.
TLoadResult LoadRecord(TMonitoringLog& log, const std::string& fileName, std::string& error)
{
    // Looked at before opening: a named pipe would block for ever.
    error = NotAFileReason(fileName);
    if (!error.empty())
        return TLoadResult::CannotOpen;
    try {
        log.LoadFromFile(fileName);
        return TLoadResult::Loaded;
    } catch (const EFOpenError& e) {
        error = e.what();
        return TLoadResult::CannotOpen;
    } catch (const std::exception& e) {
        error = e.what();
        return TLoadResult::Failed;
    }
}

int RunInfo(const std::vector<std::string>& args)
{
    bool withSamples = false;
    std::vector<std::string> files;
    for (const std::string& arg : args) {
        if (arg == "--samples")
            withSamples = true;
        else if (arg.size() > 1 && arg[0] == '-') {
            std::cerr << "zentaro-cli info: neznámý přepínač " << arg << "\n";
            return ExitUsage;
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 1) {
        std::cerr << "použití: zentaro-cli info [--samples] SOUBOR\n";
        return ExitUsage;
    }

    TMonitoringLog log;
    std::string error;
    const TLoadResult result = LoadRecord(log, files[0], error);
    if (result == TLoadResult::CannotOpen) {
        std::cerr << "zentaro-cli info: " << error << "\n";
        return ExitUsage;
    }

    TJsonWriter json(std::cout);
    json.BeginObject();
    WriteRecordMembers(json, log, withSamples);
    if (result == TLoadResult::Failed)
        json.Key("error").Value(error);
    json.EndObject();
    std::cout << "\n";
    if (result == TLoadResult::Failed) {
        std::cerr << "zentaro-cli info: " << error << "\n";
        return ExitFailed;
    }
    // A failed write to stdout is reported where every command's output ends.
    return ExitOk;
}

int RunConvert(const std::vector<std::string>& args)
{
    if (args.size() != 2 || args[0].starts_with("-") || args[1].starts_with("-")) {
        std::cerr << "použití: zentaro-cli convert VSTUP VÝSTUP\n";
        return ExitUsage;
    }
    if (SameFile(args[0], args[1])) {
        std::cerr << "zentaro-cli convert: výstup " << args[1] << " je týž soubor jako vstup\n";
        return ExitUsage;
    }
    TMonitoringLog log;
    std::string error;
    const TLoadResult result = LoadRecord(log, args[0], error);
    if (result != TLoadResult::Loaded) {
        std::cerr << "zentaro-cli convert: " << error << "\n";
        return result == TLoadResult::CannotOpen ? ExitUsage : ExitFailed;
    }
    try {
        log.SaveToFile(args[1]);
    } catch (const EFOpenError& e) {
        std::cerr << "zentaro-cli convert: " << e.what() << "\n";
        return ExitUsage;
    } catch (const std::exception& e) {
        std::cerr << "zentaro-cli convert: " << e.what() << "\n";
        return ExitFailed;
    }
    return ExitOk;
}

}  // namespace zentaro::cli
