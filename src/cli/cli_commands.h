#pragma once

#include <string>
#include <vector>

namespace zentaro {
class TMonitoringLog;
}

namespace zentaro::cli {

// Exit statuses shared by every subcommand.
inline constexpr int ExitOk = 0;
inline constexpr int ExitFailed = 1;  // the operation failed on the data
inline constexpr int ExitUsage = 2;   // bad arguments, or a file that cannot be opened

// Loads a record file as the program's open command does: CannotOpen for a
// name that is not a readable regular file (never blocking on a named pipe),
// Failed when the data is damaged (the record keeps what was read before);
// error gets the message.
enum class TLoadResult { Loaded, Failed, CannotOpen };
TLoadResult LoadRecord(TMonitoringLog& log, const std::string& fileName, std::string& error);

// A subcommand gets its arguments without the program and command names.
using TCommandFunction = int (*)(const std::vector<std::string>& args);

int RunInfo(const std::vector<std::string>& args);
int RunConvert(const std::vector<std::string>& args);
int RunReplay(const std::vector<std::string>& args);
int RunRecord(const std::vector<std::string>& args);
int RunSimulate(const std::vector<std::string>& args);
int RunExport(const std::vector<std::string>& args);
int RunFind(const std::vector<std::string>& args);

}  // namespace zentaro::cli
