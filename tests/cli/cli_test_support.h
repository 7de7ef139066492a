#pragma once

// Runs the built zentaro-cli (ZENTARO_CLI_PATH) the way a user would.

#include "../core/base/process_test_support.h"
#include "../core/record/record_test_support.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <map>
#include <regex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace zentaro::test {

struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a shell command line; its standard error goes through errFile.
inline CliResult RunShell(const std::string& command, const std::string& errFile)
{
    CliResult result;
    FILE* pipe = ::popen((command + " 2>" + errFile).c_str(), "r");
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

// Arguments are passed through the shell: paths without spaces or quotes.
inline CliResult RunCli(const TempDir& dir, const std::string& arguments)
{
    return RunShell(std::string(ZENTARO_CLI_PATH) + " " + arguments, dir.File("stderr.txt"));
}

// zentaro-cli running in the background, its output in files of dir; to be
// signalled and waited for. Killed when still running at destruction.
class TCliProcess {
public:
    TCliProcess(const TempDir& dir, const std::string& name, const std::vector<std::string>& arguments)
        : FOut(dir.File(name + ".out")), FErr(dir.File(name + ".err"))
    {
        std::vector<std::string> argv{ZENTARO_CLI_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        Spawn(argv, nullptr);
    }
    // Any program (argv[0] a path), with these variables set over the
    // inherited environment.
    TCliProcess(const TempDir& dir, const std::string& name, const std::vector<std::string>& argv,
                const std::map<std::string, std::string>& variables)
        : FOut(dir.File(name + ".out")), FErr(dir.File(name + ".err"))
    {
        std::vector<std::string> environment;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            if (variables.count(entry.substr(0, entry.find('='))) == 0)
                environment.push_back(entry);
        }
        for (const auto& [variable, value] : variables)
            environment.push_back(variable + "=" + value);
        std::vector<char*> envp;
        for (std::string& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        Spawn(argv, envp.data());
    }
    ~TCliProcess()
    {
        if (FPid > 0) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, nullptr, 0);
        }
    }
    TCliProcess(const TCliProcess&) = delete;
    TCliProcess& operator=(const TCliProcess&) = delete;

    bool Started() const { return FPid > 0; }
    void Signal(int signal) const { ::kill(FPid, signal); }
    std::string Out() const { return Text(FOut); }
    // Waits up to limit for the end; status is -1 when the process was
    // killed by a signal or had to be killed after limit.
    CliResult Wait(std::chrono::seconds limit = std::chrono::seconds(60))
    {
        CliResult result;
        if (FPid <= 0)
            return result;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (FPid > 0 && ::waitpid(FPid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(FPid, SIGKILL);
                ::waitpid(FPid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        FPid = -1;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = Text(FOut);
        result.err = Text(FErr);
        return result;
    }

    std::string Err() const { return Text(FErr); }

private:
    // envp nullptr: this process's environment.
    void Spawn(std::vector<std::string> argv, char** envp) { FPid = SpawnProcess(std::move(argv), envp, FOut, FErr); }

    static std::string Text(const std::string& path)
    {
        const Bytes bytes = ReadFile(path);
        return std::string(bytes.begin(), bytes.end());
    }

    std::string FOut;
    std::string FErr;
    pid_t FPid = -1;
};

// Polls condition until it holds or limit passes.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return true;
}

// A number field of the JSON a command printed; -1 when it is not there.
inline long JsonField(const std::string& json, const std::string& name)
{
    std::smatch m;
    if (!std::regex_search(json, m, std::regex("\"" + name + "\": (-?[0-9]+)")))
        return -1;
    return std::stol(m[1]);
}

// The card simulator on a pseudo-terminal, as a program.
class TPtySimulator {
public:
    TPtySimulator(const TempDir& dir, int seed)
        : FProcess(dir, "simulator", {"simulate", "--pty", "--seed", std::to_string(seed)})
    {
        WaitUntil([this] {
            const std::string out = FProcess.Out();
            if (out.find('\n') == std::string::npos)
                return false;
            Device = out.substr(0, out.find('\n'));
            return true;
        });
    }
    ~TPtySimulator()
    {
        FProcess.Signal(SIGTERM);
        FProcess.Wait();
    }
    TPtySimulator(const TPtySimulator&) = delete;
    TPtySimulator& operator=(const TPtySimulator&) = delete;
    std::string Device;  // empty when the simulator did not start

private:
    TCliProcess FProcess;
};

}  // namespace zentaro::test
