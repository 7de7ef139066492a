// replay, record and simulate, run as the program.
#include "cli_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace zentaro {
namespace {

using test::TempDir;

using CliRun = test::CliResult;

// Each test below goes through this wrapper, so a changed way of running the program only has to
// be made in one place.
CliRun Cli(const TempDir& dir, const std::string& arguments) { return test::RunCli(dir, arguments); }

void WriteText(const std::string& path, const std::string& text)
{
    // The text is written byte for byte, so the capture files hold exactly the characters of the
    // literals, with their newlines.
    test::WriteFile(path, test::Bytes(text.begin(), text.end()));
}

TEST(CliReplay, FeedsTheCaptureThroughTheReceivePath)
{
    // Each data line is a capture time in milliseconds and then hex bytes; '#' lines and blank
    // lines are skipped. A frame here is 25 bytes, so the three frames give rxBytes 75: the first,
    // the second split as 16 + 9, and the last one, whose final byte fails the check and is
    // counted as a CRC error.
    TempDir dir;
    // Two state frames, the second split over two blocks, a broken frame and
    // 100 ms of silence between frames.
    WriteText(dir.File("cap.txt"),
              "# two frames\n"
              "\n"
              "0 FF FF 5A A5 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
              "100 ff ff 5a a5 02 00 00 00 00 00 00 00 00 00 00 00\n"
              "100.5 00 00 00 00 00 00 00 00 01\n"
              "1600 FF FF 5A A5 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 77\n"
              "1700\n");
    const CliRun r = Cli(dir, "replay --start 45000.5 " + dir.File("cap.txt") + " " + dir.File("out.mon"));
    ASSERT_EQ(r.status, 0) << r.err;
    // Only the two intact frames become samples; the broken one adds to crcErrors and to rxBytes
    // but not to receivedFrames.
    EXPECT_EQ(r.out, "{\"receivedFrames\": 2, \"crcErrors\": 1, \"rxBytes\": 75, \"samples\": 2, \"events\": 0, "
                     "\"rides\": 0}\n");
    const CliRun info = Cli(dir, "info --samples " + dir.File("out.mon"));
    ASSERT_EQ(info.status, 0) << info.err;
    // Sample times are the start plus the capture time of the block that
    // completed the frame: 45000.5 + 100.5 ms.
    EXPECT_NE(info.out.find("{\"time\": 45000.5, \"change\": true"), std::string::npos) << info.out;
    // Times are in days, so 100.5 ms is 100.5 / 86400000 = 0.0000011632 of a day, and 45000.5 plus
    // that gives this value.
    EXPECT_NE(info.out.find("{\"time\": 45000.50000116319, \"change\": true"), std::string::npos) << info.out;
}

TEST(CliReplay, RejectsMalformedCapturesWithTheLineNumber)
{
    TempDir dir;
    const std::pair<const char*, const char*> cases[] = {
        {"0 FF\n5 GG\n", "řádek 2"},
        {"0 FF\n-1 FF\n", "řádek 2"},
        {"10 FF\n5 FF\n", "řádek 2"},
        {"# ok\nx FF\n", "řádek 2"},
        {"0 FFF\n", "řádek 1"},
        {"0 FF\n100000000000000000000 FF\n", "řádek 2"},  // a date past the year 9999
    };
    // Every refusal must exit with 2, name the bad line, and leave no output file behind, so a
    // malformed capture never yields a partial record.
    for (const auto& [text, where] : cases) {
        WriteText(dir.File("bad.txt"), text);
        const CliRun r = Cli(dir, "replay " + dir.File("bad.txt") + " " + dir.File("never.mon"));
        EXPECT_EQ(r.status, 2) << text;
        EXPECT_NE(r.err.find(where), std::string::npos) << text << " -> " << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir.File("never.mon"))) << text;
    }
    // The date range counts from --start: a day after 9999-12-31 is refused
    // although it would be a valid time after the default start.
    WriteText(dir.File("late.txt"), "0 FF\n86400000 FF\n");
    // 86400000 ms is exactly one day, so only the later start pushes the second line out of range.
    // The same capture replayed with the default start passes.
    const CliRun late = Cli(dir, "replay --start 2958465 " + dir.File("late.txt") + " " + dir.File("never.mon"));
    EXPECT_EQ(late.status, 2) << late.err;
    EXPECT_NE(late.err.find("řádek 2"), std::string::npos) << late.err;
    EXPECT_EQ(Cli(dir, "replay " + dir.File("late.txt") + " " + dir.File("fine.mon")).status, 0);
    // The remaining calls are refused for an unknown mode, a capture file that does not exist, and
    // a missing output path.
    EXPECT_EQ(Cli(dir, "replay --mode sometimes " + dir.File("bad.txt") + " x.mon").status, 2);
    EXPECT_EQ(Cli(dir, "replay " + dir.File("missing.txt") + " x.mon").status, 2);
    EXPECT_EQ(Cli(dir, "replay onlyone").status, 2);
}

TEST(CliReplay, ContinuousSavingLoadsBackAsTheFinalRecordInEveryMode)
{
    TempDir dir;
    // The CRC errors and dropped bytes make the receive path recover from damaged input during the
    // 900 s, so the comparison below also covers recordings with gaps.
    const CliRun sim =
        Cli(dir, "simulate --seed 4 --crc-errors 0.01 --drop-bytes 0.0005 --seconds 900 --capture " + dir.File("c.txt"));
    ASSERT_EQ(sim.status, 0) << sim.err;
    for (const char* mode : {"all", "event", "change"}) {
        SCOPED_TRACE(mode);
        const CliRun r = Cli(dir, std::string("replay --mode ") + mode +
                                   " --before-event 20 --after-event 10 --before-change 8 --after-change 4"
                                   " --append-every 7 --final " +
                                   dir.File("final.mon") + " " + dir.File("c.txt") + " " + dir.File("out.mon"));
        // The run must have seen rides, events and CRC errors; otherwise the comparison of the two
        // files would not cover them.
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_GT(test::JsonField(r.out, "rides"), 5);
        EXPECT_GT(test::JsonField(r.out, "events"), 0);
        EXPECT_GT(test::JsonField(r.out, "crcErrors"), 0);
        const CliRun appended = Cli(dir, "info --samples " + dir.File("out.mon"));
        const CliRun whole = Cli(dir, "info --samples " + dir.File("final.mon"));
        ASSERT_EQ(appended.status, 0) << appended.err;
        ASSERT_EQ(whole.status, 0) << whole.err;
        // The final save writes a ride still running at the end too.
        EXPECT_EQ(appended.out, whole.out);
    }
}

// A capture replayed across midnight with a daily split: the part before
// midnight and the part from it hold between them exactly the samples the
// same replay puts in one file.
TEST(CliReplay, ADailySplitCutsAtMidnightAndLosesNoSample)
{
    TempDir dir;
    const CliRun sim = Cli(dir, "simulate --seed 6 --seconds 600 --capture " + dir.File("c.txt"));
    ASSERT_EQ(sim.status, 0) << sim.err;
    // 45000 + 0.9975 is 23:56:24: midnight comes after 216 s.
    const std::string common = "replay --start 45000.9975 --append-every 5 " + dir.File("c.txt") + " ";
    const CliRun whole = Cli(dir, common + dir.File("whole.mon"));
    ASSERT_EQ(whole.status, 0) << whole.err;
    const CliRun split = Cli(dir, common + "--split daily " + dir.File("lift.mon"));
    ASSERT_EQ(split.status, 0) << split.err;
    // The second file takes its name from the first, with the midnight time stamp appended.
    const std::string next = dir.File("lift_2023-03-16_00-00-00.mon");
    EXPECT_NE(split.out.find("\"files\": [\"" + dir.File("lift.mon") + "\", \"" + next + "\"]"), std::string::npos)
        << split.out;
    EXPECT_NE(split.err.find("uzavřen o půlnoci"), std::string::npos) << split.err;

    // Collects the time text of each sample in file order. `{"time": ` is 9 characters, and a
    // match counts only when the text after its comma is `, "change":`.
    auto times = [&](const std::string& file) {
        const CliRun info = Cli(dir, "info --samples " + file);
        EXPECT_EQ(info.status, 0) << info.err;
        // Samples only: {"time": T, "change": ...}; events and rides have times too.
        std::vector<std::string> found;
        for (std::size_t at = info.out.find("{\"time\": "); at != std::string::npos;
             at = info.out.find("{\"time\": ", at + 1)) {
            const std::size_t comma = info.out.find(',', at);
            if (info.out.compare(comma, 11, ", \"change\":") == 0)
                found.push_back(info.out.substr(at + 9, comma - at - 9));
        }
        return found;
    };
    const std::vector<std::string> before = times(dir.File("lift.mon"));
    const std::vector<std::string> after = times(next);
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(after.empty());
    // 45001.0 is the midnight after the start, so each sample falls on the side of the cut that
    // holds its own time.
    EXPECT_LT(std::stod(before.back()), 45001.0);
    EXPECT_GE(std::stod(after.front()), 45001.0);
    std::vector<std::string> joined = before;
    joined.insert(joined.end(), after.begin(), after.end());
    // Joined in order, the halves must equal the single file exactly, so no sample is dropped,
    // repeated or reordered at the cut.
    EXPECT_EQ(joined, times(dir.File("whole.mon")));

    // A daily split together with --final is refused, and so is a daily split given without the
    // --start and --append-every of the common arguments.
    EXPECT_EQ(Cli(dir, common + "--split daily --final " + dir.File("f.mon") + " " + dir.File("x.mon")).status, 2);
    EXPECT_EQ(Cli(dir, "replay --split daily " + dir.File("c.txt") + " " + dir.File("y.mon")).status, 2);
}

TEST(CliReplay, IsDeterministic)
{
    TempDir dir;
    ASSERT_EQ(Cli(dir, "simulate --seed 9 --seconds 60 --capture " + dir.File("c.txt")).status, 0);
    ASSERT_EQ(Cli(dir, "replay --mode change " + dir.File("c.txt") + " " + dir.File("a.mon")).status, 0);
    ASSERT_EQ(Cli(dir, "replay --mode change " + dir.File("c.txt") + " " + dir.File("b.mon")).status, 0);
    // Comparing the raw bytes makes any difference in the saved file fail, even one that info
    // would not show.
    EXPECT_EQ(test::ReadFile(dir.File("a.mon")), test::ReadFile(dir.File("b.mon")));
}

TEST(CliSimulate, RejectsBadOptions)
{
    TempDir dir;
    // Each of these is refused with status 2: no output chosen, both outputs, a capture without
    // --seconds, one floor, a CRC rate of 2, a negative seed, and an unknown option.
    for (const char* args : {"simulate", "simulate --pty --capture x --seconds 1", "simulate --capture x",
                             "simulate --floors 1 --capture x --seconds 1", "simulate --crc-errors 2 --pty",
                             "simulate --seed -3 --pty", "simulate --frobnicate --pty"})
        EXPECT_EQ(Cli(dir, args).status, 2) << args;
}

// The card simulator as a program on a pseudo-terminal; stopped with SIGTERM
// when the object goes.
class TSimulatorProcess {
public:
    explicit TSimulatorProcess(const TempDir& dir)
    {
        const std::string out = dir.File("sim.txt");
        // The child sends its stdout to sim.txt and runs the simulator there. If exec fails it
        // ends with 127, and no device line appears.
        FPid = ::fork();
        if (FPid == 0) {
            FILE* redirected = std::freopen(out.c_str(), "w", stdout);
            (void)redirected;
            ::execl(ZENTARO_CLI_PATH, ZENTARO_CLI_PATH, "simulate", "--pty", "--seed", "6", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Polls sim.txt every 25 ms for up to 200 tries, about 5 s, and takes the first complete
        // line as the device path. If fork failed, FPid is -1 and nothing is waited for.
        for (int i = 0; i < 200 && Device.empty() && FPid > 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            const test::Bytes text = test::ReadFile(out);
            const std::string s(text.begin(), text.end());
            if (s.find('\n') != std::string::npos)
                Device = s.substr(0, s.find('\n'));
        }
    }
    // Stops a simulator the test did not stop itself, so no child outlives the test.
    ~TSimulatorProcess()
    {
        if (FPid > 0)
            Stop();
    }
    // True when the simulator ended as it should on SIGTERM.
    bool Stop()
    {
        ::kill(FPid, SIGTERM);
        // waitpid reaps the child before FPid is cleared. Setting FPid to -1 keeps the destructor
        // from signalling a pid that may be reused.
        int status = 0;
        ::waitpid(FPid, &status, 0);
        FPid = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    // A copy would signal and wait for the same child twice.
    TSimulatorProcess(const TSimulatorProcess&) = delete;
    TSimulatorProcess& operator=(const TSimulatorProcess&) = delete;

    std::string Device;  // empty when the simulator did not start

private:
    pid_t FPid = -1;
};

// The simulator on a pseudo-terminal and a headless recording on its device.
TEST(CliRecord, RecordsTheSimulatorOverARealLine)
{
    TempDir dir;
    TSimulatorProcess simulator(dir);
    const std::string device = simulator.Device;
    ASSERT_FALSE(device.empty()) << "the simulator printed no device";
    // The recording runs 10 s, so with --append-every 3 it saves several times before its final
    // save.
    const CliRun r = Cli(dir, "record --port " + device + " --seconds 10 --append-every 3 " + dir.File("live.mon"));
    // Stopped only after the recording has ended, so the line stays open for all 10 s.
    EXPECT_TRUE(simulator.Stop());

    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_GT(test::JsonField(r.out, "receivedFrames"), 50) << r.out;
    EXPECT_GE(test::JsonField(r.out, "rides"), 1) << r.out;
    EXPECT_GE(test::JsonField(r.out, "events"), 1) << r.out;
    const CliRun info = Cli(dir, "info " + dir.File("live.mon"));
    ASSERT_EQ(info.status, 0) << info.err;
    // The saved file must hold exactly as many samples as the run reports, so the last save wrote
    // everything.
    EXPECT_EQ(test::JsonField(info.out, "sampleCount"), test::JsonField(r.out, "samples"));
    EXPECT_NE(info.out.find("\"startIndex\""), std::string::npos);

    // A port that cannot be opened is a startup error (status 2), not a failed save.
    EXPECT_EQ(Cli(dir, "record --port /dev/zentaro-no-such-port --seconds 1 " + dir.File("x.mon")).status, 2);
}

// A split that is neither daily nor a size of at least 4k is refused before
// anything is opened or made.
TEST(CliRecord, RefusesASplitItCannotKeep)
{
    TempDir dir;
    // 1k is below the 4k minimum, weekly is no split, 10Q has an unknown unit, and 0 is no size.
    for (const char* split : {"1k", "weekly", "10Q", "0"}) {
        const CliRun r = Cli(dir, std::string("record --port /dev/zentaro-no-such-port --split ") + split + " " +
                                      dir.File("x.mon"));
        EXPECT_EQ(r.status, 2) << split;
        EXPECT_NE(r.err.find("--split potřebuje daily, none nebo velikost"), std::string::npos) << r.err;
        // Refused before anything is made, so no record file appears.
        EXPECT_FALSE(std::filesystem::exists(dir.File("x.mon")));
    }
}

// Appends that fail while the record's file and folder are read-only cost
// nothing: recording goes on, each failure is reported, and once the file is
// writable again everything recorded reaches it.
TEST(CliRecord, KeepsRecordingThroughFailedAppendsAndSavesEverythingInTheEnd)
{
    TempDir dir;
    TSimulatorProcess simulator(dir);
    ASSERT_FALSE(simulator.Device.empty()) << "the simulator printed no device";
    const std::string folder = (dir.Path() / "records").string();
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    const std::string output = folder + "/live.mon";
    test::TWithoutFileAccessOverride::DropForChildren();

    CliRun r;
    // The recording runs on its own thread, so the test can change permissions while it goes on.
    std::thread recorder([&] {
        r = Cli(dir, "record --port " + simulator.Device + " --seconds 7 --append-every 1 " + output);
    });
    // Waits up to 5 s for the first save, then lets 1.5 s of normal appends pass before taking
    // write access away.
    for (int i = 0; i < 200 && !std::filesystem::exists(output); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ::chmod(output.c_str(), 0444);
    ::chmod(folder.c_str(), 0555);
    // Three seconds read-only with appends every second make at least two appends fail. Access
    // comes back before the 7 s recording ends, so the final save can succeed.
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    ::chmod(folder.c_str(), 0755);
    ::chmod(output.c_str(), 0644);
    recorder.join();
    EXPECT_TRUE(simulator.Stop());

    ASSERT_EQ(r.status, 0) << r.err;
    // At least two failed appends are expected, and each is reported on stderr with the output
    // path.
    EXPECT_GE(test::JsonField(r.out, "failedSaves"), 2) << r.out;
    EXPECT_NE(r.err.find("záznam nelze uložit do " + output), std::string::npos) << r.err;
    const CliRun info = Cli(dir, "info " + output);
    ASSERT_EQ(info.status, 0) << info.err;
    // Once the file is writable again, the final save holds every sample the run counted,
    // including those from the failed appends.
    EXPECT_EQ(test::JsonField(info.out, "sampleCount"), test::JsonField(r.out, "samples"));
    EXPECT_GT(test::JsonField(r.out, "samples"), 30);
}

// A final save that cannot be written is the one failure that counts.
TEST(CliRecord, ExitsOneWhenTheFinalSaveFails)
{
    TempDir dir;
    TSimulatorProcess simulator(dir);
    ASSERT_FALSE(simulator.Device.empty()) << "the simulator printed no device";
    const std::string output = dir.File("live.mon");
    test::TWithoutFileAccessOverride::DropForChildren();

    CliRun r;
    // With --append-every 60 and only 3 s of recording, no periodic append happens after the first
    // file appears. The final save is the only later write.
    std::thread recorder(
        [&] { r = Cli(dir, "record --port " + simulator.Device + " --seconds 3 --append-every 60 " + output); });
    for (int i = 0; i < 200 && !std::filesystem::exists(output); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ::chmod(output.c_str(), 0444);
    recorder.join();
    ::chmod(output.c_str(), 0644);

    // Exit status 1 separates a failed final save from the usage errors, which exit with 2.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("není úplný"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace zentaro
