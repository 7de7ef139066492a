#pragma once

// The built zentaro program (ZENTARO_PROGRAM_PATH) started the way a script
// starts it: without a display, with a home and settings folder of its own,
// its output in files there.

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace zentaro::test {

inline std::string ReadText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

// Polls condition every 50 ms until it holds or limit passes.
inline bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (; !condition(); std::this_thread::sleep_for(std::chrono::milliseconds(50)))
        if (std::chrono::steady_clock::now() > deadline)
            return false;
    return true;
}

// A fresh home at path whose settings file holds values (in [General]).
inline void WriteHome(const QString& home, const std::map<QString, QVariant>& values)
{
    EXPECT_TRUE(QDir().mkpath(home + QStringLiteral("/.config/Korvel")));
    QSettings settings(home + QStringLiteral("/.config/Korvel/Zentaro.conf"), QSettings::IniFormat);
    for (const auto& [key, value] : values)
        settings.setValue(key, value);
    settings.sync();
    EXPECT_EQ(settings.status(), QSettings::NoError);
}

// A home whose program starts recording at once, saves continuously every
// second into data and keeps every state frame as a sample, so that a record
// can be counted frame by frame.
inline void WriteRecordingHome(const QString& home, const QString& data)
{
    WriteHome(home, {{QStringLiteral("DataDirectory"), data},
                     {QStringLiteral("ContinuousSaveMode"), 1},
                     {QStringLiteral("ContinuousSavePeriod"), 1},
                     {QStringLiteral("AutostartRecording"), 1},
                     {QStringLiteral("ReopenLastOpenedFile"), 1},
                     {QStringLiteral("RecordMode"), 0}});
}

// The program running with home as its home; stdout.txt and stderr.txt there.
// Killed when still running at destruction.
class TProgramProcess {
public:
    TProgramProcess(const QString& home, const std::vector<std::string>& arguments)
        : FOutFile(home + QStringLiteral("/stdout.txt")), FErrFile(home + QStringLiteral("/stderr.txt"))
    {
        std::vector<std::string> environment;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            if (name != "HOME" && name != "XDG_CONFIG_HOME" && name != "QT_QPA_PLATFORM" && name != "DISPLAY" &&
                name != "WAYLAND_DISPLAY")
                environment.push_back(entry);
        }
        environment.push_back("HOME=" + home.toStdString());
        environment.push_back("XDG_CONFIG_HOME=" + home.toStdString() + "/.config");
        environment.push_back("QT_QPA_PLATFORM=offscreen");

        std::vector<std::string> argv = {ZENTARO_PROGRAM_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> argvPointers;
        for (std::string& a : argv)
            argvPointers.push_back(a.data());
        argvPointers.push_back(nullptr);
        std::vector<char*> envPointers;
        for (std::string& e : environment)
            envPointers.push_back(e.data());
        envPointers.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, FOutFile.toUtf8().constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, FErrFile.toUtf8().constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        const int spawned =
            posix_spawn(&FPid, argv[0].c_str(), &actions, nullptr, argvPointers.data(), envPointers.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(spawned);
            FPid = -1;
        }
    }
    ~TProgramProcess()
    {
        if (FPid > 0) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, nullptr, 0);
        }
    }
    TProgramProcess(const TProgramProcess&) = delete;
    TProgramProcess& operator=(const TProgramProcess&) = delete;

    bool Started() const { return FPid > 0; }
    void Signal(int signal)
    {
        if (FPid > 0)
            ::kill(FPid, signal);
    }
    void Kill()
    {
        if (FPid <= 0)
            return;
        ::kill(FPid, SIGKILL);
        ::waitpid(FPid, nullptr, 0);
        FPid = -1;
    }
    // Waits up to limit; false when the program had to be killed. status is
    // the exit status, -1 when it did not exit by itself.
    bool Wait(std::chrono::seconds limit, int& status)
    {
        status = -1;
        if (FPid <= 0)
            return false;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int raw = 0;
        while (::waitpid(FPid, &raw, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                Kill();
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        FPid = -1;
        if (WIFEXITED(raw))
            status = WEXITSTATUS(raw);
        return true;
    }
    std::string Out() const { return ReadText(FOutFile); }
    std::string Err() const { return ReadText(FErrFile); }

private:
    QString FOutFile;
    QString FErrFile;
    pid_t FPid = -1;
};

struct TProgramRun {
    bool Killed = false;
    int Status = -1;  // exit status; -1 when it did not exit by itself
    std::string Out;
    std::string Err;
};

// Runs the program with home as its home and settings folder, output in files
// there, and kills it when it is still running after limit.
inline TProgramRun RunProgram(const QString& home, const std::vector<std::string>& arguments,
                              std::chrono::seconds limit = std::chrono::seconds(60))
{
    TProgramProcess process(home, arguments);
    TProgramRun run;
    if (!process.Started())
        return run;
    run.Killed = !process.Wait(limit, run.Status);
    run.Out = process.Out();
    run.Err = process.Err();
    return run;
}

}  // namespace zentaro::test
