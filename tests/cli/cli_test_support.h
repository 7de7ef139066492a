#pragma once

// Runs the built zentaro-cli (ZENTARO_CLI_PATH) the way a user would.

#include "../core/record/record_test_support.h"

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace zentaro::test {

struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Arguments are passed through the shell: paths without spaces or quotes.
inline CliResult RunCli(const TempDir& dir, const std::string& arguments)
{
    const std::string errFile = dir.File("stderr.txt");
    const std::string command = std::string(ZENTARO_CLI_PATH) + " " + arguments + " 2>" + errFile;
    CliResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.out.append(buffer, n);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const Bytes err = ReadFile(errFile);
    result.err.assign(err.begin(), err.end());
    return result;
}

}  // namespace zentaro::test
