// zentaro-cli find: files and folders searched in order, the exit statuses,
// and a damaged file searched as far as it loads.
#include "cli_test_support.h"

#include "core/record/monitoring_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace zentaro {
namespace {

namespace fs = std::filesystem;
using test::CliResult;
using test::TempDir;

// Thirty samples a second apart from 2025-01-01 00:00:00; Rychle is on at
// samples 2-4, 10-15 and 25-26, the station is a tenth of the sample number.
void WriteRecord(const std::string& path)
{
    // Times are counted in days, so adding i/86400.0 moves each sample i seconds on.
    TMonitoringLog log(45658.0);
    for (int i = 0; i < 30; ++i) {
        TCardState state;
        // Rychle is on at samples 2-4, 10-15 and 25-26.
        state.ReleOutputs.Fast = (i >= 2 && i <= 4) || (i >= 10 && i <= 15) || (i >= 25 && i <= 26);
        // Integer division gives station 0 for samples 0-9, station 1 for 10-19 and station 2 for
        // 20-29.
        state.Position.Floor = static_cast<TFloor>(i / 10);
        log.AppendChange(45658.0 + i / 86400.0, state);
    }
    log.SaveToFile(path);
}

std::string Lines(const std::string& file)
{
    // Each line runs from the first sample with Rychle on to the first sample after it goes off.
    // For example, samples 10-15 give 10 to 16, a length of 6.000, at station 1.
    return file + ",2025-01-01T00:00:02.000,2025-01-01T00:00:05.000,3.000,0\n" +
           file + ",2025-01-01T00:00:10.000,2025-01-01T00:00:16.000,6.000,1\n" +
           file + ",2025-01-01T00:00:25.000,2025-01-01T00:00:27.000,2.000,2\n";
}

class CliFind : public ::testing::Test {
protected:
    // Four identical records are written out of name order, so the test checks the sort and not
    // the creation order. notes.txt is a non-record file that the search must skip.
    void SetUp() override
    {
        fs::create_directories(Dir.File("lift/week2"));
        WriteRecord(Dir.File("lift/b.mon"));
        WriteRecord(Dir.File("lift/week2/a.mon"));
        WriteRecord(Dir.File("lift/a.mon"));
        WriteRecord(Dir.File("other.mon"));
        test::WriteFile(Dir.File("lift/notes.txt"), {'x'});
    }

    CliResult Find(const std::string& arguments) { return test::RunCli(Dir, "find " + arguments); }

    TempDir Dir;
};

TEST_F(CliFind, FoldersAreSearchedInPathOrderAfterTheFilesGivenBefore)
{
    const CliResult result = Find("Rychle " + Dir.File("other.mon") + " " + Dir.File("lift"));
    EXPECT_EQ(result.status, 0) << result.err;
    // The file named first comes first. The folder's records follow in path order, with lift/a.mon
    // and lift/b.mon before lift/week2/a.mon.
    EXPECT_EQ(result.out, Lines(Dir.File("other.mon")) + Lines(Dir.File("lift/a.mon")) + Lines(Dir.File("lift/b.mon")) +
                              Lines(Dir.File("lift/week2/a.mon")));
    EXPECT_EQ(result.err, "");
}

TEST_F(CliFind, ExitStatusSaysWhetherAnythingWasFound)
{
    // Only the 6-second interval is longer than 3 s, so there is a match. Nothing is longer than 6
    // s, which gives status 1 and no output.
    EXPECT_EQ(Find("'Rychle for > 3 s' " + Dir.File("other.mon")).status, 0);
    const CliResult none = Find("'Rychle for > 6 s' " + Dir.File("other.mon"));
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");

    // A broken expression gives status 2, and the message names the position where a value was
    // expected.
    const CliResult bad = Find("'Rychle = ' " + Dir.File("other.mon"));
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_NE(bad.err.find("Na pozici 10 očekáváno číslo nebo název signálu"), std::string::npos) << bad.err;
}

TEST_F(CliFind, AnUnreadableFileIsReportedAndTheOthersStillSearched)
{
    // A missing file turns the status to 2, but the file after it is still searched and printed.
    const CliResult result = Find("Rychle " + Dir.File("missing.mon") + " " + Dir.File("other.mon"));
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, Lines(Dir.File("other.mon")));
    EXPECT_NE(result.err.find("missing.mon"), std::string::npos) << result.err;
}

TEST_F(CliFind, ADamagedFileIsSearchedAsFarAsItLoads)
{
    // Cut off inside the samples: the first ride loads, the last does not.
    const std::string damaged = Dir.File("lift/week2/a.mon");
    const test::Bytes whole = test::ReadFile(damaged);
    int loaded = 0;
    // Cuts the file one byte at a time from the end until a load fails after 6 to 24 samples. A
    // load that succeeds resets loaded to 0, so shortening goes on.
    for (std::size_t size = whole.size() - 1; size > 0 && (loaded <= 5 || loaded >= 25); --size) {
        test::WriteFile(damaged, test::Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)));
        TMonitoringLog probe;
        try {
            probe.LoadFromFile(damaged);
            loaded = 0;
        } catch (const std::exception&) {
            // After an exception the probe still holds the samples it loaded before the damage.
            loaded = probe.TimeSamples().Count();
        }
    }
    ASSERT_GT(loaded, 5);
    ASSERT_LT(loaded, 25);
    const CliResult result = Find("Rychle " + Dir.File("lift"));
    EXPECT_EQ(result.status, 2);
    const std::string full = Lines(Dir.File("lift/a.mon")) + Lines(Dir.File("lift/b.mon"));
    // The two whole records come first, in full.
    ASSERT_EQ(result.out.substr(0, full.size()), full);
    const std::string part = result.out.substr(full.size());
    // The damaged file must still report its first interval (samples 2-5). Its last interval, at
    // sample 25, lies past the cut and must be absent.
    EXPECT_EQ(part.rfind(damaged + ",2025-01-01T00:00:02.000,2025-01-01T00:00:05.000,3.000,0\n", 0), 0u) << part;
    EXPECT_EQ(part.find("00:00:25.000"), std::string::npos) << part;
    EXPECT_NE(result.err.find(damaged + ": "), std::string::npos) << result.err;
}

TEST_F(CliFind, JsonLinesCarryTheSameMatches)
{
    const CliResult result = Find("--json 'Rychle and Stanice = 1' " + Dir.File("other.mon"));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "{\"file\": \"" + Dir.File("other.mon") +
                              "\", \"start\": \"2025-01-01T00:00:10.000\", \"end\": \"2025-01-01T00:00:16.000\", "
                              "\"duration\": 6, \"station\": 1, \"first\": 10, \"last\": 15}\n");
}

}  // namespace
}  // namespace zentaro
