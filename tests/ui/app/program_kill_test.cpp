// The program recording from its simulator with continuous saving, killed with
// SIGKILL at random moments and started again, as a site loses power: the
// record file always loads, keeps what it held before each kill, and the next
// run goes on recording into it.
#ifdef ZENTARO_PROGRAM_PATH

#include "core/record/monitoring_log.h"
#include "program_test_support.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <random>

namespace zentaro::test {
namespace {

// The record files in folder.
QStringList Records(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.mon")}, QDir::Files);
}

// The samples of the record at path, or -1 when it does not load.
int LoadedSamples(const QString& path)
{
    TMonitoringLog log;
    try {
        if (!log.LoadFromFile(path.toStdString()))
            return -1;
    } catch (const std::exception& e) {
        ADD_FAILURE() << path.toStdString() << ": " << e.what();
        return -1;
    }
    return log.TimeSamples().Count();
}

TEST(ProgramKill, TheRecordSurvivesEveryKillAndTheNextRunRecordsIntoIt)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString data = temp.filePath(QStringLiteral("data"));
    const QString home = temp.filePath(QStringLiteral("home"));
    WriteRecordingHome(home, data);

    const unsigned seed = std::random_device{}();
    std::cout << "seed " << seed << "\n";
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);

    QString record;
    int held = 0;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<std::string> arguments = {"--simulator"};
        // The run before was killed before it could note its record as the
        // last opened one: it is named, as a user would open it again.
        if (!record.isEmpty())
            arguments.push_back(record.toStdString());
        TProgramProcess program(home, arguments);
        ASSERT_TRUE(program.Started());
        // Running once the record file is there.
        ASSERT_TRUE(WaitFor([&] { return Records(data).size() == 1; }, std::chrono::seconds(30))) << program.Err();
        const QString path = QDir(data).filePath(Records(data).first());
        if (record.isEmpty())
            record = path;
        ASSERT_EQ(path, record) << "a second record was started";

        const int ms = std::uniform_int_distribution<int>(1500, 4000)(random);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        const int before = LoadedSamples(record);
        ASSERT_GE(before, held) << "samples saved before were lost while recording";
        program.Kill();

        const int after = LoadedSamples(record);
        ASSERT_GE(after, 0) << "the record does not load after a kill " << ms << " ms in";
        EXPECT_GE(after, before) << "samples saved before the kill were lost";
        std::cout << "round " << round << ": killed after " << ms << " ms, " << before << " samples read before, "
                  << after << " after\n";
        held = after;
    }
    // Continuous saving every second over several seconds of 10 frames each.
    EXPECT_GT(held, 20);
}

}  // namespace
}  // namespace zentaro::test

#endif
