// find: one condition searched in many records at once, one line per match.
#include "cli/cli_commands.h"
#include "cli/json_writer.h"
#include "core/export/csv_export.h"
#include "core/find/find_matches.h"
#include "core/record/monitoring_log.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

namespace zentaro::cli {

namespace {

constexpr const char* FindUsage = "použití: zentaro-cli find [--json] PODMÍNKA SOUBOR|SLOŽKA...\n";

// What searching one file gave.
struct TFileResult {
    std::string File;
    bool Found = false;
    std::string Lines;     // one per match, as printed
    std::string Error;     // why it could not be searched, or searched only in part
    bool Done = false;
};

// The files an argument names: a file as it is, a folder's *.mon files at any
// depth in the order of their paths. An argument that names nothing stays,
// for the load to report.
void AddFiles(const std::string& argument, std::vector<TFileResult>& results)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::is_directory(argument, error)) {
        results.push_back({argument, false, {}, {}, false});
        return;
    }
    std::vector<std::string> found;
    fs::recursive_directory_iterator it(argument, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error))
        if (it->path().extension() == ".mon" && !it->is_directory(error))
            found.push_back(it->path().string());
    std::sort(found.begin(), found.end());
    if (error) {
        results.push_back({argument, false, {}, "složku nelze projít: " + error.message(), true});
        return;
    }
    for (std::string& file : found)
        results.push_back({std::move(file), false, {}, {}, false});
}

// RFC 4180: quoted only when the field needs it.
std::string CsvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string Seconds(const TFindMatch& match)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", MatchSeconds(match));
    return text;
}

// The lines of the matches, made by the worker that found them.
std::string Format(const std::string& file, const std::vector<TFindMatch>& matches, bool json)
{
    std::ostringstream out;
    for (const TFindMatch& match : matches) {
        if (json) {
            TJsonWriter writer(out);
            writer.BeginObject()
                .Key("file").Value(file)
                .Key("start").Value(CsvTimeText(match.Start))
                .Key("end").Value(CsvTimeText(match.End))
                .Key("duration").Value(MatchSeconds(match))
                .Key("station").Value(match.Station)
                .Key("first").Value(static_cast<std::int64_t>(match.First))
                .Key("last").Value(static_cast<std::int64_t>(match.Last))
                .EndObject();
        } else {
            out << CsvField(file) << ',' << CsvTimeText(match.Start) << ',' << CsvTimeText(match.End) << ','
                << Seconds(match) << ',' << match.Station;
        }
        out << '\n';
    }
    return out.str();
}

void Search(TFileResult& result, const TCondition& condition, bool json)
{
    TMonitoringLog log;
    std::string error;
    const TLoadResult loaded = LoadRecord(log, result.File, error);
    if (loaded == TLoadResult::CannotOpen) {
        result.Error = error;
        return;
    }
    // A damaged file keeps what was read before the fault: that much is searched.
    if (loaded == TLoadResult::Failed)
        result.Error = result.File + ": " + error
                       + (log.TimeSamples().Empty() ? "" : " Prohledáno, co se z něj načetlo.");
    // The files keep every core busy already.
    const std::vector<TFindMatch> matches = FindMatches(log, condition, nullptr, 1);
    result.Found = !matches.empty();
    result.Lines = Format(result.File, matches, json);
}

}  // namespace

int RunFind(const std::vector<std::string>& args)
{
    bool json = false;
    std::vector<std::string> operands;
    for (const std::string& arg : args) {
        if (arg == "--json") {
            json = true;
        } else if (arg.size() > 1 && arg[0] == '-' && operands.empty()) {
            std::cerr << "zentaro-cli find: neznámý přepínač " << arg << "\n" << FindUsage;
            return ExitUsage;
        } else {
            operands.push_back(arg);
        }
    }
    if (operands.size() < 2) {
        std::cerr << "zentaro-cli find: čeká se PODMÍNKA a aspoň jeden SOUBOR\n" << FindUsage;
        return ExitUsage;
    }
    std::optional<TCondition> condition;
    try {
        condition = TCondition::Parse(operands[0]);
    } catch (const EConditionSyntax& e) {
        std::cerr << "zentaro-cli find: " << e.what() << "\n  " << operands[0] << "\n  "
                  << std::string(e.Position(), ' ') << "^\n";
        return ExitUsage;
    }

    std::vector<TFileResult> results;
    for (std::size_t i = 1; i < operands.size(); ++i)
        AddFiles(operands[i], results);

    // Files are taken in turn by as many workers as there are cores; each
    // result is printed as soon as every file before it is done, so the
    // output keeps the order of the files.
    std::mutex lock;
    std::condition_variable doneChanged;
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t k; (k = next.fetch_add(1)) < results.size();) {
            try {
                if (!results[k].Done)  // not a folder that could not be read
                    Search(results[k], *condition, json);
            } catch (const std::exception& e) {
                results[k].Error = results[k].File + ": " + e.what();
            }
            const std::lock_guard<std::mutex> guard(lock);
            results[k].Done = true;
            doneChanged.notify_all();
        }
    };
    const std::size_t workers =
        std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), std::max<std::size_t>(results.size(), 1));
    std::vector<std::thread> pool;
    for (std::size_t w = 0; w < workers; ++w)
        pool.emplace_back(work);
    struct TJoin {
        std::vector<std::thread>& Pool;
        ~TJoin()
        {
            for (std::thread& thread : Pool)
                thread.join();
        }
    } join{pool};

    bool found = false;
    bool failed = false;
    for (TFileResult& result : results) {
        {
            std::unique_lock<std::mutex> guard(lock);
            doneChanged.wait(guard, [&result] { return result.Done; });
        }
        std::cout << result.Lines;
        if (!result.Error.empty())
            std::cerr << "zentaro-cli find: " << result.Error << "\n";
        found = found || result.Found;
        failed = failed || !result.Error.empty();
        result.Lines = {};
    }
    std::cout.flush();
    // A file not searched to its end leaves "no match" unproven.
    return failed ? ExitUsage : found ? ExitOk : ExitFailed;
}

}  // namespace zentaro::cli
