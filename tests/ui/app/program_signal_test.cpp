// A logout or a shutdown sends SIGHUP or SIGTERM: the program closes as the
// user would close it, and what it recorded since the last continuous save
// reaches the record file.
#ifdef ZENTARO_PROGRAM_PATH

#include "core/record/monitoring_log.h"
#include "core/session/recording_session.h"
#include "program_test_support.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace zentaro::test {
namespace {

TEST(ProgramSignal, TermAndHangUpCloseTheProgramWithTheFinalSave)
{
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        QTemporaryDir temp;
        ASSERT_TRUE(temp.isValid());
        const QString data = temp.filePath(QStringLiteral("data"));
        const QString home = temp.filePath(QStringLiteral("home"));
        WriteRecordingHome(home, data);
        // No continuous save comes before the signal: only the final save
        // can bring the samples into the file.
        WriteHome(home, {{QStringLiteral("ContinuousSavePeriod"), 3600}});
        TProgramProcess program(home, {"--simulator"});
        ASSERT_TRUE(program.Started());
        auto records = [&data] { return QDir(data).entryList({QStringLiteral("*.mon")}, QDir::Files); };
        ASSERT_TRUE(WaitFor([&] { return records().size() == 1; }, std::chrono::seconds(30))) << program.Err();
        const std::string path = QDir(data).filePath(records().first()).toStdString();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        program.Signal(signal);
        int status = -1;
        ASSERT_TRUE(program.Wait(std::chrono::seconds(30), status)) << program.Err();
        EXPECT_EQ(status, 0) << program.Err();
        TMonitoringLog log;
        ASSERT_TRUE(log.LoadFromFile(path));
        EXPECT_GT(log.TimeSamples().Count(), 10);
        // Ended by the system while recording: the next start goes on in it.
        EXPECT_TRUE(TRecordingSession::WasRecordingWhenEnded(path));
    }
}

}  // namespace
}  // namespace zentaro::test

#endif
