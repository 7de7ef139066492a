// The built zentaro program (ZENTARO_PROGRAM_PATH) run the way a script runs
// it: without a display, with --quit-after and a settings folder of its own.
// Whatever goes wrong on the way, it ends on its own and says why on
// standard error; a run that has to be killed fails the test.
#ifdef ZENTARO_PROGRAM_PATH

#include "core/record/monitoring_log.h"
#include "program_test_support.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using zentaro::test::RunProgram;
using zentaro::test::TProgramRun;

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
