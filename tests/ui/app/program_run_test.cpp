// The built zentaro program (ZENTARO_PROGRAM_PATH) run the way a script runs
// it: without a display, with --quit-after and a settings folder of its own.
// Whatever goes wrong on the way, it ends on its own and says why on
// standard error; a run that has to be killed fails the test.
#ifdef ZENTARO_PROGRAM_PATH

#include "core/record/monitoring_log.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

struct TProgramRun {
    bool Killed = false;
    int Status = -1;  // exit status; -1 when it did not exit by itself
    std::string Out;
    std::string Err;
};

std::string ReadText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

// Runs the program with home as its home and settings folder, output in files
// there, and kills it when it is still running after limit.
TProgramRun RunProgram(const QString& home, const std::vector<std::string>& arguments,
                       std::chrono::seconds limit = std::chrono::seconds(60))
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

    const QString outFile = home + QStringLiteral("/stdout.txt");
    const QString errFile = home + QStringLiteral("/stderr.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.toUtf8().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.toUtf8().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, argvPointers.data(), envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    TProgramRun run;
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(spawned);
        return run;
    }

    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            run.Killed = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!run.Killed && WIFEXITED(status))
        run.Status = WEXITSTATUS(status);
    run.Out = ReadText(outFile);
    run.Err = ReadText(errFile);
    return run;
}

bool HasLine(const std::string& text, const std::string& line)
{
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

class ProgramUnattendedRun : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Temp.isValid()); }

    // A fresh home whose settings name the folder of new records and, when
    // given, the recent record.
    QString Home(const QString& name, const QString& dataDirectory, const QString& recent = {})
    {
        const QString home = Temp.filePath(name);
        EXPECT_TRUE(QDir().mkpath(home + QStringLiteral("/.config/Korvel")));
        QSettings settings(home + QStringLiteral("/.config/Korvel/Zentaro.conf"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("DataDirectory"), dataDirectory);
        if (!recent.isEmpty())
            settings.setValue(QStringLiteral("LastOpenedFiles/File0"), recent);
        settings.sync();
        EXPECT_EQ(settings.status(), QSettings::NoError);
        return home;
    }

    QString File(const QString& name, const QByteArray& bytes)
    {
        QFile file(Temp.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    QTemporaryDir Temp;
};

// A record that cannot be read stops nothing: the run goes on with a new
// record and ends when asked, like any other.
TEST_F(ProgramUnattendedRun, RecordThatCannotBeOpenedIsReportedAndTheRunEndsOnTime)
{
    const QString damaged = File(QStringLiteral("damaged.mon"), QByteArray("\x04\x01\x01", 3));
    const QString empty = File(QStringLiteral("empty.mon"), QByteArray());
    const QString folder = Temp.filePath(QStringLiteral("folder.mon"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString missing = Temp.filePath(QStringLiteral("gone/missing.mon"));
    const std::string loadFailure = "zentaro: V úloze \"Načtení záznamu\" došlo k výjimce: ";
    const std::string integrity = loadFailure + "Chyba integrity souboru.";

    struct TCase {
        const char* Name;
        QString Argument;
        QString Recent;
        std::string Message;
    };
    const TCase cases[] = {
        {"damaged record given", damaged, {}, integrity},
        {"empty record given", empty, {}, loadFailure + "Nepodporovaná verze souboru."},
        {"damaged recent record", {}, damaged, integrity},
        {"missing recent record", {}, missing, "zentaro: Soubor \"" + missing.toStdString() + "\" nebyl nalezen"},
        {"recent record is a folder", {}, folder, "zentaro: Soubor \"" + folder.toStdString() + "\" nebyl nalezen"},
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString data = Temp.filePath(QStringLiteral("data%1").arg(++n));
        const QString home = Home(QStringLiteral("home%1").arg(n), data, c.Recent);
        std::vector<std::string> arguments = {"--quit-after", "2"};
        if (!c.Argument.isEmpty())
            arguments.push_back(c.Argument.toStdString());

        const TProgramRun run = RunProgram(home, arguments);
        EXPECT_FALSE(run.Killed) << "the run did not end on its own\n" << run.Err;
        EXPECT_EQ(run.Status, 0) << run.Err;
        EXPECT_TRUE(HasLine(run.Err, c.Message)) << run.Err;
        // It ended the normal way: the new record was closed.
        EXPECT_EQ(run.Out.rfind("Záznam: " + data.toStdString() + "/", 0), 0u) << run.Out;
    }
}

// The record that the simulator fills cannot be written (its folder would be
// below a plain file): asked to quit, the program reports the failure and
// ends all the same, with a status that tells it did not end cleanly.
TEST_F(ProgramUnattendedRun, RecordThatCannotBeSavedAtTheEndStillEndsTheRun)
{
    File(QStringLiteral("blocker"), QByteArray("not a folder"));
    const QString data = Temp.filePath(QStringLiteral("blocker/data"));
    const QString home = Home(QStringLiteral("home"), data);

    const TProgramRun run = RunProgram(home, {"--simulator", "--quit-after", "2"});
    EXPECT_FALSE(run.Killed) << "the run did not end on its own\n" << run.Err;
    EXPECT_EQ(run.Status, 1) << run.Err;
    EXPECT_NE(run.Err.find("zentaro: Složku \"" + data.toStdString() + "\" nelze vytvořit"), std::string::npos)
        << run.Err;
    EXPECT_TRUE(HasLine(run.Err, "zentaro: záznam nebyl uložen, program přesto končí")) << run.Err;
}

// Under a file size limit the final save fails like on a full disk: the run
// ends with status 1 and the record keeps its last good content, instead of
// SIGXFSZ ending the program in the middle of a write.
TEST_F(ProgramUnattendedRun, AFileSizeLimitFailsTheSaveInsteadOfEndingTheProgram)
{
    const QString data = Temp.filePath(QStringLiteral("data"));
    const QString home = Home(QStringLiteral("home"), data);
    // The limit is inherited by the program; this process writes nothing
    // while it holds. One kilobyte takes the empty record, not the recording.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const TProgramRun run = RunProgram(home, {"--simulator", "--quit-after", "4"});
    ::setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_FALSE(run.Killed) << "the run did not end on its own\n" << run.Err;
    EXPECT_EQ(run.Status, 1) << run.Err;
    const QStringList records = QDir(data).entryList({QStringLiteral("*.mon")}, QDir::Files);
    ASSERT_EQ(records.size(), 1) << records.join(QLatin1Char(' ')).toStdString();
    zentaro::TMonitoringLog saved;
    EXPECT_TRUE(saved.LoadFromFile(QDir(data).filePath(records.first()).toStdString()));
}

// A time the quit timer cannot hold would never end the run: refused at once,
// like any other bad value.
TEST_F(ProgramUnattendedRun, QuitAfterTimesTheTimerCannotHoldAreRefused)
{
    const QString home = Home(QStringLiteral("home"), Temp.filePath(QStringLiteral("data")));
    for (const char* value : {"nan", "inf", "-inf", "1e10", "2147484", "-1", "soon"}) {
        SCOPED_TRACE(value);
        const TProgramRun run = RunProgram(home, {"--quit-after", value}, std::chrono::seconds(20));
        EXPECT_FALSE(run.Killed) << "the run did not end on its own";
        EXPECT_EQ(run.Status, 2) << run.Err;
        EXPECT_TRUE(HasLine(run.Err, std::string("zentaro: neplatná hodnota --quit-after ") + value +
                                         " (povoleno 0 až 2147483 s)"))
            << run.Err;
    }
}

}  // namespace

#endif
