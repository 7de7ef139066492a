// zentaro-cli against unlucky and hostile use: existing records, files that
// vanish or cannot grow, inputs and outputs that are not plain files, a
// second recorder, signals and a full stdout.
#include "cli_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zentaro {
namespace {

namespace fs = std::filesystem;
using test::CliResult;
using test::JsonField;
using test::TCliProcess;
using test::TPtySimulator;
using test::WaitUntil;
using test::TempDir;

CliResult Cli(const TempDir& dir, const std::string& arguments) { return test::RunCli(dir, arguments); }

// A shell command line; "CLI" stands for the program.
CliResult Shell(const TempDir& dir, std::string command)
{
    // Every occurrence of CLI is replaced by the program's path.
    for (std::size_t at = command.find("CLI"); at != std::string::npos; at = command.find("CLI", at))
        command.replace(at, 3, ZENTARO_CLI_PATH);
    // The parentheses run the command in a subshell, so a ulimit or a redirection stays inside it.
    // stderr is collected in shell-stderr.txt.
    return test::RunShell("(" + command + ")", dir.File("shell-stderr.txt"));
}

void WriteText(const std::string& path, const std::string& text)
{
    test::WriteFile(path, test::Bytes(text.begin(), text.end()));
}

// Samples the record in a file holds, -1 when it does not load.
long SamplesIn(const TempDir& dir, const std::string& file)
{
    const CliResult info = Cli(dir, "info " + file);
    // Relies on info printing sampleCount in its JSON when the load succeeds.
    return info.status == 0 ? JsonField(info.out, "sampleCount") : -1;
}


// A valid record with a few samples, made by replaying a short capture.
std::string MakeRecord(const TempDir& dir, const std::string& name)
{
    const std::string capture = dir.File(name + ".txt");
    // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function that returns
    // a value.
    EXPECT_EQ(Cli(dir, "simulate --seed 2 --seconds 20 --capture " + capture).status, 0);
    EXPECT_EQ(Cli(dir, "replay " + capture + " " + dir.File(name)).status, 0);
    return dir.File(name);
}

// ---------------------------------------------------------------- an existing record

TEST(CliHardening, RecordNeverReplacesAnExistingRecordUnlessAsked)
{
    TempDir dir;
    const std::string precious = MakeRecord(dir, "precious.mon");
    const test::Bytes original = test::ReadFile(precious);
    ASSERT_GT(SamplesIn(dir, precious), 0);

    // Each pair holds options and the stderr text they must give. With no option the existing file
    // is refused. With --overwrite or --continue the port is checked, and /dev/null is not a
    // terminal. The two options together are refused.
    const std::pair<std::string, std::string> cases[] = {
        {"--port /dev/null", "soubor " + precious + " už existuje"},
        {"--port /dev/null --overwrite", "nevede k sériovému portu (není to terminál)"},
        {"--port /dev/null --continue", "nevede k sériovému portu (není to terminál)"},
        {"--port /dev/zentaro-no-such-port --overwrite", "Zařízení /dev/zentaro-no-such-port neexistuje."},
        {"--port /dev/null --overwrite --continue", "nelze použít zároveň"},
    };
    for (const auto& [options, message] : cases) {
        const CliResult r = Cli(dir, "record " + options + " --seconds 1 " + precious);
        EXPECT_EQ(r.status, 2) << options;
        EXPECT_NE(r.err.find(message), std::string::npos) << options << ": " << r.err;
        // Whatever the refusal, the existing record stays byte for byte as it was.
        EXPECT_EQ(test::ReadFile(precious), original) << options;
    }
    // A new record is not even created for a port that cannot be used.
    EXPECT_EQ(Cli(dir, "record --port /dev/null --seconds 1 " + dir.File("new.mon")).status, 2);
    EXPECT_FALSE(fs::exists(dir.File("new.mon")));
}

TEST(CliHardening, ContinueRecordsOnIntoTheExistingRecordAndOverwriteStartsAnew)
{
    TempDir dir;
    TPtySimulator simulator(dir, 6);
    ASSERT_FALSE(simulator.Device.empty()) << "the simulator printed no device";
    const std::string output = dir.File("live.mon");
    // Shared arguments: record 3 seconds and save every second.
    const std::string record = "record --port " + simulator.Device + " --seconds 3 --append-every 1 ";

    const CliResult first = Cli(dir, record + output);
    ASSERT_EQ(first.status, 0) << first.err;
    const long firstSamples = JsonField(first.out, "samples");
    ASSERT_GT(firstSamples, 5);

    const CliResult continued = Cli(dir, record + "--continue " + output);
    ASSERT_EQ(continued.status, 0) << continued.err;
    // More than 5 samples beyond the first run show that the run was added to the existing record.
    EXPECT_GT(JsonField(continued.out, "samples"), firstSamples + 5) << continued.out;
    EXPECT_EQ(SamplesIn(dir, output), JsonField(continued.out, "samples"));

    const CliResult overwritten = Cli(dir, record + "--overwrite " + output);
    ASSERT_EQ(overwritten.status, 0) << overwritten.err;
    // --overwrite started a new record, so it holds fewer samples than the continued one.
    EXPECT_LT(JsonField(overwritten.out, "samples"), JsonField(continued.out, "samples"));
    EXPECT_EQ(SamplesIn(dir, output), JsonField(overwritten.out, "samples"));

    // --continue on a name that is still free starts the record.
    const CliResult fresh = Cli(dir, record + "--continue " + dir.File("fresh.mon"));
    ASSERT_EQ(fresh.status, 0) << fresh.err;
    EXPECT_EQ(SamplesIn(dir, dir.File("fresh.mon")), JsonField(fresh.out, "samples"));

    // A record that does not load is never recorded into.
    WriteText(dir.File("broken.mon"), "not a record");
    const CliResult broken = Cli(dir, record + "--continue " + dir.File("broken.mon"));
    EXPECT_EQ(broken.status, 1) << broken.err;
    EXPECT_NE(broken.err.find("Nepodporovaná verze souboru."), std::string::npos) << broken.err;
    EXPECT_EQ(test::ReadFile(dir.File("broken.mon")).size(), 12u);
}

// ---------------------------------------------------------------- the record's file vanishes or cannot grow

TEST(CliHardening, ARecordFileDeletedWhileRecordingIsWrittenAnewAndReported)
{
    TempDir dir;
    TPtySimulator simulator(dir, 6);
    ASSERT_FALSE(simulator.Device.empty()) << "the simulator printed no device";
    const std::string output = dir.File("live.mon");
    TCliProcess recorder(dir, "recorder",
                         {"record", "--port", simulator.Device, "--seconds", "5", "--append-every", "1", output});
    // Waits for the first save, then 1.5 s more, so that the file is removed in the middle of the
    // recording.
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(output); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(fs::remove(output));
    const CliResult r = recorder.Wait();

    ASSERT_EQ(r.status, 0) << r.err;
    // The message carries a date and time and says that the whole record was saved again.
    EXPECT_TRUE(std::regex_search(r.err, std::regex("record: [0-9-]+ [0-9:]+ Soubor záznamu " + output +
                                                    " zmizel, záznam byl uložen znovu celý")))
        << r.err;
    // Writing the vanished file anew is not counted as a failed save.
    EXPECT_EQ(JsonField(r.out, "failedSaves"), 0) << r.out;
    EXPECT_GT(JsonField(r.out, "samples"), 20) << r.out;
    EXPECT_EQ(SamplesIn(dir, output), JsonField(r.out, "samples"));
}

// Past `ulimit -f` a write fails with EFBIG like on a full disk: the file is
// put back to its last good end and the failure reported, never cut inside a
// record by SIGXFSZ.
TEST(CliHardening, AFileSizeLimitFailsTheSaveWithoutDamagingTheFile)
{
    TempDir dir;
    const std::string capture = dir.File("c.txt");
    // A 600-second capture has enough data to run past the 8 KiB limit.
    ASSERT_EQ(Cli(dir, "simulate --seed 5 --seconds 600 --capture " + capture).status, 0);
    // sh counts the limit in blocks of 512 bytes: 8 KiB, room for the empty
    // record and a few appends.
    const CliResult replay =
        Shell(dir, "ulimit -f 16; exec CLI replay --append-every 1 " + capture + " " + dir.File("replay.mon"));
    // The replay exits with 1 and reports strerror(EFBIG). What was saved before the limit still
    // loads with samples.
    EXPECT_EQ(replay.status, 1) << replay.err;
    EXPECT_NE(replay.err.find(std::strerror(EFBIG)), std::string::npos) << replay.err;
    EXPECT_GT(SamplesIn(dir, dir.File("replay.mon")), 0);

    TPtySimulator simulator(dir, 6);
    ASSERT_FALSE(simulator.Device.empty()) << "the simulator printed no device";
    const std::string output = dir.File("record.mon");
    // One kilobyte: the empty record fits, the recording soon does not. The
    // limit holds for a file behind stderr too, so the messages go down the
    // pipe with the summary.
    const CliResult record = Shell(dir, "ulimit -f 2; exec CLI record --port " + simulator.Device +
                                            " --seconds 6 --append-every 1 " + output + " 2>&1");
    // stderr was merged into stdout, so the summary and the messages are both read from out.
    EXPECT_EQ(record.status, 1) << record.out;
    EXPECT_NE(record.out.find("záznam nelze uložit do " + output), std::string::npos) << record.out;
    EXPECT_NE(record.out.find(std::strerror(EFBIG)), std::string::npos) << record.out;
    EXPECT_NE(record.out.find("není úplný"), std::string::npos) << record.out;
    // With saves every second, at least two of them fail.
    EXPECT_GE(JsonField(record.out, "failedSaves"), 2) << record.out;
    // A value of 0 or more means the file still loads; SamplesIn gives -1 when it does not.
    EXPECT_GE(SamplesIn(dir, output), 0);
}

// ---------------------------------------------------------------- replay timing

TEST(CliHardening, ReplayRefusesAppendPeriodsItCannotKeep)
{
    TempDir dir;
    WriteText(dir.File("c.txt"), "0 FF\n");
    // Periods that are zero, negative, below 0.001, not a number, infinite or overflowing are
    // refused with status 2, and no output is created. 0.001 is the smallest period that is
    // accepted.
    for (const char* period : {"0", "-1", "0.0009", "1e-300", "nan", "inf", "-inf", "1e400"}) {
        const CliResult r = Cli(dir, std::string("replay --append-every ") + period + " " + dir.File("c.txt") + " " +
                                         dir.File("out.mon"));
        EXPECT_EQ(r.status, 2) << period;
        EXPECT_NE(r.err, "") << period;
        EXPECT_FALSE(fs::exists(dir.File("out.mon"))) << period;
    }
    EXPECT_EQ(Cli(dir, "replay --append-every 0.001 " + dir.File("c.txt") + " " + dir.File("out.mon")).status, 0);
}

// A gap of three thousand years between frames, saved every second: one
// append per crossing that brings data, the empty periods skipped. The
// timeout turns a spinning replay into a failure instead of a hang.
TEST(CliHardening, ReplayOverAHugeGapSavesOncePerCrossingThatHasData)
{
    TempDir dir;
    // The same frame is used four times: two close together, then two more after the long gap.
    const std::string frame = " FF FF 5A A5 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
    WriteText(dir.File("gap.txt"), "0" + frame + "\n1500" + frame + "\n100000000000000" + frame + "\n" +
                                       "100000000002500" + frame + "\n");
    // --final also writes the whole record in one piece, for comparison with the record built by
    // appends.
    const CliResult r = Shell(dir, "timeout 60 CLI replay --append-every 1 --final " + dir.File("whole.mon") + " " +
                                       dir.File("gap.txt") + " " + dir.File("out.mon"));
    ASSERT_EQ(r.status, 0) << r.err;
    // One sample per frame.
    EXPECT_EQ(JsonField(r.out, "samples"), 4) << r.out;
    const CliResult appended = Cli(dir, "info --samples " + dir.File("out.mon"));
    const CliResult whole = Cli(dir, "info --samples " + dir.File("whole.mon"));
    ASSERT_EQ(appended.status, 0) << appended.err;
    // The record built by appends must list the same samples as the one written whole.
    EXPECT_EQ(appended.out, whole.out);
}

// ---------------------------------------------------------------- inputs

TEST(CliHardening, InputsThatAreNotFilesAreRefusedWithoutOpeningThem)
{
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0644), 0);
    fs::create_directories(dir.Path() / "folder");
    const std::pair<std::string, const char*> inputs[] = {
        {dir.File("pipe"), "pojmenovaná roura"},
        {dir.File("folder"), "složka"},
        {"/dev/null", "zařízení"},
    };
    for (const auto& [input, kind] : inputs) {
        // Each kind of non-file input is tried with each command; info takes no output argument.
        for (const std::string command : {"info ", "convert ", "replay "}) {
            const std::string output = command == "info " ? "" : " " + dir.File("out.mon");
            // A reader blocked on the pipe is ended by the timeout and fails.
            const CliResult r = Shell(dir, "timeout 20 CLI " + command + input + output);
            EXPECT_EQ(r.status, 2) << command << input;
            EXPECT_NE(r.err.find("Soubor \"" + input + "\" nelze použít: není to obyčejný soubor, ale " + kind),
                      std::string::npos)
                << command << input << ": " << r.err;
            EXPECT_EQ(r.out, "") << command << input;
            // A refused input must not leave an output behind.
            EXPECT_FALSE(fs::exists(dir.File("out.mon"))) << command << input;
        }
    }
}

TEST(CliHardening, AnEmptyCaptureGivesAnEmptyRecordAndSaysSo)
{
    TempDir dir;
    // Three captures without data: an empty file, a comment with a blank line, and timestamps with
    // no bytes.
    for (const char* text : {"", "# nothing was received\n\n", "0\n250\n"}) {
        WriteText(dir.File("empty.txt"), text);
        const CliResult r = Cli(dir, "replay " + dir.File("empty.txt") + " " + dir.File("out.mon"));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(JsonField(r.out, "samples"), 0) << r.out;
        EXPECT_NE(r.err.find("záznam komunikace " + dir.File("empty.txt") + " neobsahuje žádná data"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(SamplesIn(dir, dir.File("out.mon")), 0);
    }
    WriteText(dir.File("data.txt"), "0 FF\n");
    // A capture with data gives no such warning.
    EXPECT_EQ(Cli(dir, "replay " + dir.File("data.txt") + " " + dir.File("out.mon")).err, "");
}

// ---------------------------------------------------------------- outputs

TEST(CliHardening, OutputsThroughLinksReachTheFileTheyNameAndTheLinksStay)
{
    TempDir dir;
    const std::string record = MakeRecord(dir, "a.mon");
    fs::create_directories(dir.Path() / "data");
    // The relative target is resolved from the link's folder; the other link uses an absolute
    // path.
    fs::create_symlink("data/converted.mon", dir.Path() / "converted-link.mon");
    fs::create_symlink(dir.File("data/replayed.mon"), dir.Path() / "replayed-link.mon");

    ASSERT_EQ(Cli(dir, "convert " + record + " " + dir.File("converted-link.mon")).status, 0);
    ASSERT_EQ(Cli(dir, "replay --append-every 2 " + dir.File("a.mon.txt") + " " + dir.File("replayed-link.mon"))
                  .status,
              0);
    for (const char* link : {"converted-link.mon", "replayed-link.mon"}) {
        EXPECT_TRUE(fs::is_symlink(dir.Path() / link)) << link;
        // The output reached through each link holds as many samples as the source record.
        EXPECT_EQ(SamplesIn(dir, dir.File(link)), SamplesIn(dir, record)) << link;
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.Path() / "data"))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // The data folder holds only the two targets, with no temporary files left over.
    EXPECT_EQ(names, (std::vector<std::string>{"converted.mon", "replayed.mon"}));
}

TEST(CliHardening, OutputsThatAreNotFilesAreRefusedAndLeftAsTheyWere)
{
    TempDir dir;
    const std::string record = MakeRecord(dir, "a.mon");
    const std::string capture = dir.File("a.mon.txt");
    ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0644), 0);
    fs::create_directories(dir.Path() / "folder");
    // A link to /dev/null, so the device check has to follow links.
    fs::create_symlink("/dev/null", dir.Path() / "null-link");
    const std::pair<std::string, const char*> outputs[] = {
        {dir.File("pipe"), "pojmenovaná roura"},
        {dir.File("folder"), "složka"},
        {dir.File("null-link"), "zařízení"},
    };
    for (const auto& [output, kind] : outputs) {
        const std::string commands[] = {"convert " + record, "replay " + capture, "replay --append-every 1 " + capture,
                                        "replay --final " + output + " " + capture, "record --port /dev/null"};
        for (const std::string& command : commands) {
            const std::string last = command.find("--final") != std::string::npos ? dir.File("out.mon") : output;
            const CliResult r = Shell(dir, "timeout 20 CLI " + command + " " + last);
            EXPECT_EQ(r.status, 2) << command << " " << output;
            EXPECT_NE(r.err.find("není to obyčejný soubor, ale " + std::string(kind)), std::string::npos)
                << command << " " << output << ": " << r.err;
        }
    }
    // Each refused output keeps its kind, and the folder stays empty.
    EXPECT_TRUE(fs::is_fifo(dir.File("pipe")));
    EXPECT_TRUE(fs::is_directory(dir.File("folder")));
    EXPECT_TRUE(fs::is_empty(dir.File("folder")));
    EXPECT_TRUE(fs::is_symlink(dir.File("null-link")));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_FALSE(fs::exists(dir.File("out.mon")));
}

TEST(CliHardening, AnOutputThatIsTheInputIsRefused)
{
    TempDir dir;
    const std::string record = MakeRecord(dir, "a.mon");
    const std::string capture = dir.File("a.mon.txt");
    // A hard link is the same file under another name, so comparing names would not catch it.
    fs::create_hard_link(capture, dir.Path() / "hard.txt");
    fs::create_symlink(record, dir.Path() / "soft.mon");
    const test::Bytes captureBytes = test::ReadFile(capture);
    const test::Bytes recordBytes = test::ReadFile(record);
    const std::string cases[] = {
        "replay " + capture + " " + capture,
        "replay " + capture + " " + dir.File("hard.txt"),
        "replay --append-every 1 " + capture + " " + capture,
        "replay --final " + capture + " " + capture + " " + dir.File("out.mon"),
        "convert " + record + " " + record,
        "convert " + record + " " + dir.File("soft.mon"),
    };
    for (const std::string& arguments : cases) {
        const CliResult r = Cli(dir, arguments);
        EXPECT_EQ(r.status, 2) << arguments;
        // Each case, whether through a hard link, a symlink or the same path, exits with 2 and
        // reports that the output is the input.
        EXPECT_NE(r.err.find("je týž soubor jako"), std::string::npos) << arguments << ": " << r.err;
    }
    EXPECT_EQ(test::ReadFile(capture), captureBytes);
    EXPECT_EQ(test::ReadFile(record), recordBytes);
    EXPECT_FALSE(fs::exists(dir.File("out.mon")));
}

// One file, one lift: a second recorder, whatever it is told, leaves the
// file to the first; a busy port is named as such.
TEST(CliHardening, ASecondRecorderOnTheSameFileIsRefused)
{
    TempDir dir;
    TPtySimulator simulator(dir, 6);
    ASSERT_FALSE(simulator.Device.empty()) << "the simulator printed no device";
    const std::string output = dir.File("live.mon");
    // A link to the output shows that the claim is held on the file itself, not on its name.
    fs::create_symlink(output, dir.Path() / "link.mon");
    const std::string other = MakeRecord(dir, "other.mon");
    const test::Bytes otherBytes = test::ReadFile(other);
    TCliProcess first(dir, "first",
                      {"record", "--port", simulator.Device, "--seconds", "6", "--append-every", "1", output});
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(output); }));

    // The port /dev/null would itself be refused as not a terminal. The expected message therefore
    // shows that the claim on the file is checked before the port.
    for (const std::string& options : {"--continue " + output, "--overwrite " + output, "--overwrite " +
                                       dir.File("link.mon")}) {
        const CliResult second = Cli(dir, "record --port /dev/null --seconds 1 " + options);
        EXPECT_EQ(second.status, 2) << options;
        EXPECT_NE(second.err.find("právě nahrává jiný program"), std::string::npos) << options << ": "
                                                                                     << second.err;
    }
    // A port already in use is refused before the untouched record other.mon is written.
    const CliResult busy = Cli(dir, "record --port " + simulator.Device + " --seconds 1 --overwrite " + other);
    EXPECT_EQ(busy.status, 2);
    EXPECT_NE(busy.err.find("právě používá jiný program"), std::string::npos) << busy.err;
    EXPECT_EQ(test::ReadFile(other), otherBytes);

    const CliResult r = first.Wait();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(SamplesIn(dir, output), JsonField(r.out, "samples"));
    // Once the first recorder is done, the file is free again.
    const CliResult after = Cli(dir, "record --port /dev/null --seconds 1 --continue " + output);
    // Once the first recorder has finished, the refusal is about the port, so the claim on the
    // file has been released.
    EXPECT_NE(after.err.find("není to terminál"), std::string::npos) << after.err;
}

// ---------------------------------------------------------------- signals, stdout, help

TEST(CliHardening, HangupStopsARecordingLikeTerminate)
{
    TempDir dir;
    TPtySimulator simulator(dir, 6);
    ASSERT_FALSE(simulator.Device.empty()) << "the simulator printed no device";
    const std::string output = dir.File("live.mon");
    // No --seconds, so only the signal ends the run. Saving every 60 seconds means the samples
    // checked below reach the file through the stop.
    TCliProcess recorder(dir, "recorder", {"record", "--port", simulator.Device, "--append-every", "60", output});
    ASSERT_TRUE(recorder.Started());
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(output); }));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    recorder.Signal(SIGHUP);
    const CliResult r = recorder.Wait(std::chrono::seconds(30));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_GT(JsonField(r.out, "samples"), 5) << r.out;
    EXPECT_EQ(SamplesIn(dir, output), JsonField(r.out, "samples"));
}

TEST(CliHardening, AFailedWriteToStandardOutputIsReported)
{
    TempDir dir;
    const std::string record = MakeRecord(dir, "a.mon");
    for (const std::string& arguments :
         {"info " + record, "info --samples " + record, "replay " + dir.File("a.mon.txt") + " " + dir.File("b.mon")}) {
        // Writes to /dev/full fail with ENOSPC; each command must report this and exit with 1.
        const CliResult r = Shell(dir, "CLI " + arguments + " > /dev/full");
        EXPECT_EQ(r.status, 1) << arguments;
        EXPECT_NE(r.err.find("výstup nelze zapsat: " + std::string(std::strerror(ENOSPC))), std::string::npos)
            << arguments << ": " << r.err;
    }
}

TEST(CliHardening, HelpOfEachSubcommandGoesToStandardOutput)
{
    TempDir dir;
    for (const char* command : {"info", "convert", "replay", "record", "simulate"}) {
        // Help still wins when another option comes before it.
        for (const char* option : {" --help", " -h", " --samples --help"}) {
            const CliResult r = Cli(dir, std::string(command) + option);
            EXPECT_EQ(r.status, 0) << command << option;
            EXPECT_EQ(r.out.rfind(std::string("použití: zentaro-cli ") + command + " ", 0), 0u)
                << command << option << ": " << r.out;
            // More than two lines of help.
            EXPECT_GT(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
            EXPECT_EQ(r.err, "") << command << option;
        }
    }
    const CliResult record = Cli(dir, "record --help");
    for (const char* option : {"--overwrite", "--continue", "--append-every", "SIGHUP"})
        EXPECT_NE(record.out.find(option), std::string::npos) << option;
    const CliResult all = Cli(dir, "--help");
    EXPECT_EQ(all.status, 0);
    EXPECT_NE(all.out.find("zentaro-cli simulate"), std::string::npos) << all.out;
    // No subcommand at all is a usage error.
    EXPECT_EQ(Cli(dir, "").status, 2);
}


// ---------------------------------------------------------------- the claim on OUT

// A recorder waiting for its device holds OUT from the start: a second one is
// refused at once, and a file that appears meanwhile is never replaced.
TEST(CliHardening, AWaitingRecorderHoldsItsOutputAndNeverReplacesAFileThatAppears)
{
    TempDir dir;
    TPtySimulator simulator(dir, 7);
    ASSERT_FALSE(simulator.Device.empty()) << "the simulator printed no device";
    // The device does not exist yet; it later appears as a link to the simulator's device.
    const std::string device = dir.File("ttyUSB-later");
    const std::string output = dir.File("waited.mon");
    TCliProcess first(dir, "first", {"record", "--wait", "--port", device, "--append-every", "1", output});
    // The recorder is waiting once "Čekám" appears in its stderr.
    ASSERT_TRUE(WaitUntil([&] { return first.Err().find("Čekám") != std::string::npos; })) << first.Err();

    const CliResult second = Cli(dir, "record --wait --port " + device + " " + output);
    EXPECT_EQ(second.status, 2) << second.err;
    // A second recorder is refused while the first one is still waiting.
    EXPECT_NE(second.err.find("Záznam " + output + " právě nahrává jiný program"), std::string::npos) << second.err;

    // Someone puts a record under the name, then the device comes.
    const std::string other = MakeRecord(dir, "other.mon");
    // A record is placed under the output name while the first recorder waits.
    fs::copy_file(other, output);
    const test::Bytes appeared = test::ReadFile(output);
    fs::create_symlink(simulator.Device, device);
    const CliResult r = first.Wait();
    // When the device arrives, the recorder exits with 2 and leaves the file that appeared
    // untouched.
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("se objevil během čekání na port a zůstal beze změny"), std::string::npos) << r.err;
    EXPECT_EQ(test::ReadFile(output), appeared);
}

// Standard error that nobody reads any more (the terminal or the pipe it
// went to is gone) must not end a recording.
TEST(CliHardening, ADeadStandardErrorDoesNotEndTheRecording)
{
    TempDir dir;
    TPtySimulator simulator(dir, 8);
    ASSERT_FALSE(simulator.Device.empty()) << "the simulator printed no device";
    const std::string output = dir.File("piped.mon");
    const std::string status = dir.File("status.txt");
    // The reader of the pipe ends at once; the recorder's first message
    // (the file deleted below, written anew) goes into a dead pipe.
    std::thread run([&] {
        // true exits at once, so the pipe that stderr goes to has no reader; stdout is discarded.
        // The recorder's exit status is written to a file, because the pipeline's status is that
        // of true.
        Shell(dir, "(CLI record --port " + simulator.Device + " --seconds 5 --append-every 1 " + output +
                       " 2>&1 >/dev/null; echo $? > " + status + ") | true");
    });
    const bool started = WaitUntil([&] { return fs::exists(output); });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // Removing the file makes the recorder write a message into the dead pipe.
    fs::remove(output);
    run.join();
    // Checked after the join, so the thread is always joined before an assertion can return.
    ASSERT_TRUE(started);
    std::string text;
    {
        const test::Bytes bytes = test::ReadFile(status);
        text.assign(bytes.begin(), bytes.end());
    }
    // Exit status 0 means the write into the dead pipe did not end the recording.
    EXPECT_EQ(text, "0\n");
    // More than 20 samples show that it went on recording after the failed message.
    EXPECT_GT(SamplesIn(dir, output), 20);
}

TEST(CliHardening, AnEmptyOutputNameIsAUsageError)
{
    TempDir dir;
    const CliResult r = Cli(dir, "record --port /dev/null ''");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("použití: zentaro-cli record"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace zentaro
