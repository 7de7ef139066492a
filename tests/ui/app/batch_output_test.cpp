// The files the program writes in a batch run (--export-chart, --screenshot,
// --simulator-report) follow the rules of every save: never over the record
// the run reads, never into a pipe, a device or a folder, never over a
// protected or hard-linked file; a refused or failed output ends the run
// with status 2 and a message naming it, and leaves the file as it was.
#ifdef ZENTARO_PROGRAM_PATH

#include "core/card/card_state.h"
#include "core/record/monitoring_log.h"
#include "program_test_support.h"
#include "ui/chart/chart_export.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace zentaro::test {
namespace {

namespace fs = std::filesystem;

// A refused output is refused at once: the run's limit only keeps one that
// waits on a pipe from holding the tests.
std::string Bytes(const std::string& path)
{
    // Returns the whole file, or a marker text when the file cannot be opened, so that
    // before-and-after comparisons still run.
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("(unreadable)");
}

// Sorted entry names of a folder; comparing them before and after a run shows that no file was
// added, removed or left behind.
std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each test gets a fresh temporary folder, removed with the fixture, and a home written by
// WriteHome whose DataDirectory points into that folder.
class BatchOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Temp.isValid());
        Home = Temp.filePath(QStringLiteral("home"));
        WriteHome(Home, {{QStringLiteral("DataDirectory"), Temp.filePath(QStringLiteral("data"))}});
    }

    // A folder of its own with a small record in it.
    std::string Folder(const std::string& name)
    {
        const std::string folder = Temp.filePath(QString::fromStdString(name)).toStdString();
        fs::create_directories(folder);
        TMonitoringLog log;
        TCardState state;
        // 300 changes 0.1 s apart (0.1/86400 of a day), with the floor stepping every 50 changes,
        // so floors 0 to 5 over 30 s.
        for (int i = 0; i < 300; ++i) {
            state.Position.Floor = static_cast<TFloor>(i / 50);
            log.AppendChange(46000.0 + i * 0.1 / 86400.0, state);
        }
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(log.SaveToFile(folder + "/record.mon"));
        return folder;
    }

    QTemporaryDir Temp;
    QString Home;
};

// One batch option under test: its name for traces, the expected message prefix, and a builder
// that puts the output and record paths into its arguments.
struct TOption {
    const char* Name;
    const char* Message;  // what the program says before the reason
    std::function<std::vector<std::string>(const std::string& output, const std::string& record)> Arguments;
};

// Later tests refer to entries by index: Options[0] is the 400x300 chart export, and Options[1] is
// the screenshot.
const TOption Options[] = {
    {"--export-chart", "zentaro: obrázek nelze uložit: ",
     [](const std::string& output, const std::string& record) {
         return std::vector<std::string>{"--export-chart", output, "--first", "0", "--zoom", "1", "--size", "400x300",
                                         record};
     }},
    {"--screenshot", "zentaro: snímek okna nelze uložit: ",
     [](const std::string& output, const std::string& record) {
         return std::vector<std::string>{"--quit-after", "1", "--screenshot", output, record};
     }},
    {"--simulator-report", "zentaro: zprávu simulátoru nelze uložit: ",
     [](const std::string& output, const std::string& record) {
         return std::vector<std::string>{"--simulator", "--simulator-report", output, "--quit-after", "1", record};
     }},
};

TEST_F(BatchOutput, OutputsThatMustNotBeWrittenAreRefusedAndLeftAsTheyWere)
{
    // One kind of output that must be refused: a label for traces, a builder that creates it
    // beside record.mon, and the expected reason, where %R stands for the record path.
    struct TCase {
        const char* What;
        // Makes the output in folder beside record.mon; returns its name.
        std::function<std::string(const std::string& folder)> Make;
        // The reason after the quoted output.
        std::string Reason;
    };
    const TCase cases[] = {
        {"the record the run reads", [](const std::string& f) { return f + "/record.mon"; },
         " je týž soubor jako záznam \"%R\"."},
        {"a named pipe",
         [](const std::string& f) {
             EXPECT_EQ(::mkfifo((f + "/out").c_str(), 0644), 0);
             return f + "/out";
         },
         " nelze použít: není to obyčejný soubor, ale pojmenovaná roura."},
        {"a folder",
         [](const std::string& f) {
             fs::create_directory(f + "/out");
             return f + "/out";
         },
         " nelze použít: není to obyčejný soubor, ale složka."},
        {"a device", [](const std::string&) { return std::string("/dev/null"); },
         " nelze použít: není to obyčejný soubor, ale zařízení."},
        {"a read-only file",
         [](const std::string& f) {
             QFile file(QString::fromStdString(f + "/out"));
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("old picture");
             file.close();
             // 0444 makes the file read-only for everyone; its old text must survive the refused
             // run.
             EXPECT_EQ(::chmod((f + "/out").c_str(), 0444), 0);
             return f + "/out";
         },
         " je chráněn proti zápisu; nelze jej přepsat."},
        {"a file with two hard links",
         [](const std::string& f) {
             QFile file(QString::fromStdString(f + "/out"));
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("old picture");
             file.close();
             // The second name shares the file, so it has two hard links.
             fs::create_hard_link(f + "/out", f + "/second");
             return f + "/out";
         },
         " má více pevných odkazů; uložení by je rozdělilo."},
    };
    // Numbers the case folders across every option and case pair, so each of the 18 runs starts
    // with a fresh record.
    int n = 0;
    for (const TOption& option : Options) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(option.Name) + ", " + c.What);
            const std::string folder = Folder("case" + std::to_string(++n));
            const std::string record = folder + "/record.mon";
            const std::string output = c.Make(folder);
            const std::string recordBefore = Bytes(record);
            // symlink_status does not follow links; only a regular file is read before and after
            // the run, since opening a pipe for reading would wait for a writer.
            const bool plain = fs::is_regular_file(fs::symlink_status(output));
            const std::string outputBefore = plain ? Bytes(output) : std::string();
            const std::vector<std::string> entries = Entries(folder);

            // The 30 s limit only stops a run that hangs, for example on the pipe; Killed reports
            // that it was stopped.
            const TProgramRun run = RunProgram(Home, option.Arguments(output, record), std::chrono::seconds(30));
            ASSERT_FALSE(run.Killed) << "the run did not end on its own";
            EXPECT_EQ(run.Status, 2) << run.Err;
            std::string reason = c.Reason;
            // In the record case, %R becomes the record path, so the message names the same file
            // twice.
            if (const std::size_t at = reason.find("%R"); at != std::string::npos)
                reason.replace(at, 2, record);
            // The expected line is the option's prefix, then the quoted output, then the reason,
            // and it must end with a newline in the error output.
            const std::string message = option.Message + ("Soubor \"" + output + "\"") + reason;
            EXPECT_NE(run.Err.find(message + "\n"), std::string::npos) << run.Err;
            // The record must be unchanged by every refusal, including the one aimed at the record
            // itself.
            EXPECT_EQ(Bytes(record), recordBefore);
            if (plain) {
                EXPECT_EQ(Bytes(output), outputBefore);
            }
            // An unchanged listing means no temporary or partial file was left beside the output.
            EXPECT_EQ(Entries(folder), entries);
        }
    }
    // The runs must not have replaced /dev/null; it must still be a character device.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// A write that fails at the end (here a full disk: the file size limit is
// inherited by the program) is reported like a refusal, and the old picture
// stays.
TEST_F(BatchOutput, AChartThatCannotBeWrittenKeepsTheOldFile)
{
    const std::string folder = Folder("full");
    const std::string output = folder + "/chart.png";
    {
        QFile file(QString::fromStdString(output));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old picture");
    }
    const std::vector<std::string> entries = Entries(folder);
    // RLIMIT_FSIZE is lowered to 2048 bytes in this process only for the run, so the child
    // inherits it; the old limit is restored straight after.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 2048;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const TProgramRun run = RunProgram(Home, Options[0].Arguments(output, folder + "/record.mon"));
    ::setrlimit(RLIMIT_FSIZE, &old);

    ASSERT_FALSE(run.Killed);
    EXPECT_EQ(run.Status, 2) << run.Err;
    // Only the start of the message is fixed; the text after it describes the failed write.
    EXPECT_NE(run.Err.find("zentaro: obrázek nelze uložit: Chyba zápisu do souboru \"" + output + "\": "),
              std::string::npos)
        << run.Err;
    EXPECT_EQ(Bytes(output), "old picture");
    EXPECT_EQ(Entries(folder), entries);
}

// A picture of 32768 x 32768 points took 4.3 GB: sides above 16384 and more
// than 64 Mi points in all are refused before anything is drawn.
TEST_F(BatchOutput, ChartSizesThatWouldTakeTooMuchMemoryAreRefused)
{
    struct TCase {
        int Width;
        int Height;
        bool Usable;
    };
    // 64 Mi points is 67108864. 16384x4096 reaches it exactly, 16384x4097 passes it by 16384, and
    // 8193x8193 gives 67125249; a side above 16384 fails on its own.
    const TCase limits[] = {
        {16384, 4096, true}, {4096, 16384, true}, {16385, 1, false}, {1, 16385, false},
        {16384, 4097, false}, {8193, 8193, false}, {32768, 32768, false},
    };
    for (const TCase& c : limits) {
        SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height));
        // Checked without starting the program; an empty error text means the size is usable.
        const QString error = CheckChartExportOptions({0, 1.0f, c.Width, c.Height, 170});
        EXPECT_EQ(error.isEmpty(), c.Usable) << error.toStdString();
    }

    const std::string folder = Folder("size");
    const std::pair<std::string, std::string> runs[] = {
        {"16385x100", "zentaro: rozměr obrázku musí být 1 až 16384 bodů\n"},
        {"8193x8193", "zentaro: obrázek 8193x8193 má příliš mnoho bodů, nejvýše 67108864 (například 8192x8192)\n"},
    };
    // Through the command line, the same limits must end the run with status 2 before any picture
    // file is created.
    for (const auto& [size, message] : runs) {
        SCOPED_TRACE(size);
        const TProgramRun run = RunProgram(Home, {"--export-chart", folder + "/chart.png", "--first", "0", "--zoom", "1",
                                           "--size", size, folder + "/record.mon"});
        ASSERT_FALSE(run.Killed);
        EXPECT_EQ(run.Status, 2) << run.Err;
        EXPECT_NE(run.Err.find(message), std::string::npos) << run.Err;
        EXPECT_FALSE(fs::exists(folder + "/chart.png"));
    }
}

// What may be written still is: a chart over an older one, which keeps its
// permissions, and a screenshot, both pictures that load.
TEST_F(BatchOutput, UsableOutputsAreWrittenAsPictures)
{
    const std::string folder = Folder("written");
    const std::string record = folder + "/record.mon";
    const std::string recordBefore = Bytes(record);
    const std::string chart = folder + "/chart.png";
    {
        QFile file(QString::fromStdString(chart));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old picture");
    }
    // A non-default mode, so the test can see that the rewritten file keeps its permissions.
    ASSERT_EQ(::chmod(chart.c_str(), 0640), 0);
    const TProgramRun exported = RunProgram(Home, Options[0].Arguments(chart, record));
    ASSERT_FALSE(exported.Killed);
    EXPECT_EQ(exported.Status, 0) << exported.Err;
    // The image loads at 400x300 only if the old text was replaced by a real picture of the
    // requested size.
    const QImage picture(QString::fromStdString(chart));
    EXPECT_EQ(picture.size(), QSize(400, 300));
    struct stat info {};
    ASSERT_EQ(::stat(chart.c_str(), &info), 0);
    // Only the permission bits are compared, not the file type bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    const std::string shot = folder + "/window.png";
    const TProgramRun shown = RunProgram(Home, Options[1].Arguments(shot, record));
    ASSERT_FALSE(shown.Killed);
    EXPECT_EQ(shown.Status, 0) << shown.Err;
    // The screenshot run names the file it wrote on standard output.
    EXPECT_NE(shown.Out.find("Snímek okna: " + shot + "\n"), std::string::npos) << shown.Out;
    EXPECT_FALSE(QImage(QString::fromStdString(shot)).isNull());
    EXPECT_EQ(Bytes(record), recordBefore);
    // Exactly three entries, so neither run left a temporary file behind.
    EXPECT_EQ(Entries(folder), (std::vector<std::string>{"chart.png", "record.mon", "window.png"}));
}

}  // namespace
}  // namespace zentaro::test

#endif
