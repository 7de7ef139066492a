// The recording service: the command line of dist/zentaro-record@.service,
// expanded the way systemd expands it and run by /bin/sh, against the card
// simulator; and record --wait, which that line relies on.
#include "../core/comm/serial/ser2net_peer.h"
#include "cli_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zentaro {
namespace {

using test::TempDir;
using namespace std::chrono_literals;

const std::string UnitFile = std::string(ZENTARO_TEST_DATA_DIR) + "/../../dist/zentaro-record@.service";
const std::string NetworkUnitFile = std::string(ZENTARO_TEST_DATA_DIR) + "/../../dist/zentaro-record-net@.service";

std::size_t Occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// systemd's instance escaping (systemd-escape without --path).
std::string EscapeInstance(const std::string& name)
{
    std::string escaped;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '/') {
            escaped += '-';
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == ':' || c == '_' || (c == '.' && i > 0)) {
            escaped += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
            escaped += hex;
        }
    }
    return escaped;
}

// What the service runs for one instance: the words of ExecStart and the
// environment of Environment=, expanded as systemd expands them. A specifier
// or variable reference this does not know fails the test rather than
// running something other than what systemd would.
struct TServiceCommand {
    std::vector<std::string> Argv;
    std::map<std::string, std::string> Environment;
};

std::string ExpandWord(const std::string& word, const std::string& instance)
{
    std::string out;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char c = word[i];
        const char next = i + 1 < word.size() ? word[i + 1] : '\0';
        if (c == '%') {
            ++i;
            if (next == '%')
                out += '%';
            else if (next == 'I')
                out += instance;
            else if (next == 'i')
                out += EscapeInstance(instance);
            else
                ADD_FAILURE() << "specifier %" << next << " is not expanded here: " << word;
        } else if (c == '$') {
            ++i;
            if (next == '$')
                out += '$';
            else
                ADD_FAILURE() << "systemd would substitute a variable here: " << word;
        } else {
            out += c;
        }
    }
    return out;
}

// systemd's word splitting: blanks separate, quotes group, a backslash
// outside single quotes takes the next character as it is.
std::vector<std::string> SplitWords(const std::string& line)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = '\0';
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote != '\0' && c == quote) {
            quote = '\0';
        } else if (quote == '\0' && (c == '\'' || c == '"')) {
            quote = c;
            inWord = true;
        } else if (c == '\\' && quote != '\'' && i + 1 < line.size()) {
            word += line[++i];
            inWord = true;
        } else if (quote == '\0' && (c == ' ' || c == '\t')) {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    EXPECT_EQ(quote, '\0') << "unbalanced quote: " << line;
    if (inWord)
        words.push_back(word);
    return words;
}

TServiceCommand ServiceCommand(const std::string& unitFile, const std::string& instance)
{
    TServiceCommand command;
    std::ifstream unit(unitFile);
    EXPECT_TRUE(unit) << unitFile;
    std::string line;
    int execStarts = 0;
    while (std::getline(unit, line)) {
        if (line.rfind("ExecStart=", 0) == 0) {
            ++execStarts;
            for (const std::string& word : SplitWords(line.substr(std::strlen("ExecStart="))))
                command.Argv.push_back(ExpandWord(word, instance));
        } else if (line.rfind("Environment=", 0) == 0) {
            const std::string assignment = ExpandWord(line.substr(std::strlen("Environment=")), instance);
            const auto equals = assignment.find('=');
            EXPECT_NE(equals, std::string::npos) << line;
            command.Environment[assignment.substr(0, equals)] = assignment.substr(equals + 1);
        }
    }
    EXPECT_EQ(execStarts, 1);
    return command;
}

// The service's command line running as a process, signalled like systemd
// signals it and waited for. Killed when still running at destruction.
class TServiceProcess {
public:
    // variables: as the unit's environment files would set them.
    TServiceProcess(const TempDir& dir, const std::string& instance, const std::string& recordDir,
                    const std::string& options = "", const std::string& unitFile = UnitFile,
                    const std::map<std::string, std::string>& variables = {})
        : TServiceProcess(dir, Command(unitFile, instance, recordDir, options, variables))
    {
    }

    bool Started() const { return FProcess.Started(); }
    void Stop() const { FProcess.Signal(SIGTERM); }
    std::string Err() const { return FProcess.Err(); }
    // status is -1 when the process died of a signal or had to be killed.
    test::CliResult Wait(std::chrono::seconds limit = 150s) { return FProcess.Wait(limit); }

private:
    TServiceProcess(const TempDir& dir, const TServiceCommand& command)
        : FProcess(dir, "service", command.Argv, command.Environment)
    {
    }

    static TServiceCommand Command(const std::string& unitFile, const std::string& instance,
                                   const std::string& recordDir, const std::string& options,
                                   const std::map<std::string, std::string>& variables)
    {
        TServiceCommand command = ServiceCommand(unitFile, instance);
        for (const auto& [name, value] : variables)
            command.Environment[name] = value;
        // As a drop-in would set them; zentaro-cli found where the service's
        // PATH would have the installed one.
        command.Environment["ZENTARO_RECORD_DIR"] = recordDir;
        if (!options.empty())
            command.Environment["ZENTARO_RECORD_OPTIONS"] = options;
        const std::string cliDir = std::filesystem::path(ZENTARO_CLI_PATH).parent_path().string();
        const char* path = std::getenv("PATH");
        command.Environment["PATH"] = cliDir + ":" + (path != nullptr ? path : "/usr/bin:/bin");
        if (command.Argv.empty())
            command.Argv.push_back("/nonexistent");
        return command;
    }

    test::TCliProcess FProcess;
};

// The records in folder; the hidden lock file that claims a record's name
// while its recorder waits or records is no record.
std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind('.', 0) != 0)
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// <device file name>_YYYY-MM-DD_HH-MM-SS.mon
bool IsDatedRecord(const std::string& name, const std::string& device)
{
    const std::string base = std::filesystem::path(device).filename().string();
    return name.rfind(base + "_", 0) == 0 &&
           std::regex_match(name.substr(base.size()),
                            std::regex("_[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}\\.mon"));
}

long RecordedSamples(const TempDir& dir, const std::string& file)
{
    const test::CliResult info = test::RunCli(dir, "info " + file);
    EXPECT_EQ(info.status, 0) << info.err;
    return test::JsonField(info.out, "sampleCount");
}

// A throwaway folder with an empty records folder in it, as the service's
// state directory is.
class CliService : public ::testing::Test {
protected:
    CliService() { std::filesystem::create_directory(records); }
    TempDir dir;
    const std::string records = dir.File("records");
};

TEST_F(CliService, UnitRecordsIntoANewDatedFileAndStopsWithTheRecordSaved)
{
    test::TPtySimulator simulator(dir, 3);
    ASSERT_FALSE(simulator.Device.empty());
    ASSERT_EQ(simulator.Device.rfind("/dev/", 0), 0u) << simulator.Device;
    // zentaro-record@pts-3 for /dev/pts/3.
    const std::string instance = simulator.Device.substr(5);

    auto runOnce = [&](std::chrono::milliseconds recording) {
        const std::size_t before = Names(records).size();
        TServiceProcess service(dir, instance, records);
        EXPECT_TRUE(service.Started());
        EXPECT_TRUE(test::WaitUntil([&] { return Names(records).size() > before; })) << service.Err();
        std::this_thread::sleep_for(recording);
        service.Stop();
        return service.Wait();
    };

    const test::CliResult first = runOnce(3000ms);
    ASSERT_EQ(first.status, 0) << first.err;
    std::vector<std::string> names = Names(records);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(IsDatedRecord(names[0], simulator.Device)) << names[0];
    const std::string firstFile = records + "/" + names[0];
    const long samples = test::JsonField(first.out, "samples");
    EXPECT_GT(samples, 0) << first.out;
    EXPECT_EQ(RecordedSamples(dir, firstFile), samples) << "the final save wrote everything";

    // A restart, as Restart= makes one, starts a file of its own.
    const test::Bytes firstBytes = test::ReadFile(firstFile);
    const test::CliResult second = runOnce(1500ms);
    ASSERT_EQ(second.status, 0) << second.err;
    names = Names(records);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(IsDatedRecord(names[0], simulator.Device) && IsDatedRecord(names[1], simulator.Device));
    EXPECT_EQ(test::ReadFile(firstFile), firstBytes) << "the earlier record is left alone";
    EXPECT_GT(RecordedSamples(dir, records + "/" + names[1]), 0);
}

// The device appears at a path that /dev/%I reaches without touching /dev,
// as a by-id link appears when the adapter is plugged in.
std::string InstanceFor(const std::string& path)
{
    return std::filesystem::path(path).lexically_relative("/dev").string();
}

TEST_F(CliService, UnitWaitsForADeviceThatIsNotThereYet)
{
    const std::string link = dir.File("by-id-card");

    TServiceProcess service(dir, InstanceFor(link), records);
    ASSERT_TRUE(service.Started());
    std::this_thread::sleep_for(2500ms);
    EXPECT_TRUE(Names(records).empty()) << "nothing is made before the device is there";

    test::TPtySimulator simulator(dir, 3);
    ASSERT_FALSE(simulator.Device.empty());
    ASSERT_EQ(::symlink(simulator.Device.c_str(), link.c_str()), 0);
    ASSERT_TRUE(test::WaitUntil([&] { return !Names(records).empty(); })) << service.Err();
    std::this_thread::sleep_for(2000ms);
    service.Stop();
    const test::CliResult r = service.Wait();

    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Occurrences(r.err, "neexistuje"), 1u) << "said once, then tried quietly: " << r.err;
    EXPECT_NE(r.err.find(" připojen"), std::string::npos) << r.err;
    const std::vector<std::string> names = Names(records);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(IsDatedRecord(names[0], link)) << names[0];
    EXPECT_GT(test::JsonField(r.out, "samples"), 0) << r.out;
    EXPECT_EQ(RecordedSamples(dir, records + "/" + names[0]), test::JsonField(r.out, "samples"));
}

TEST_F(CliService, StopWhileWaitingEndsCleanlyWithoutAFile)
{

    TServiceProcess service(dir, InstanceFor(dir.File("never-plugged")), records);
    ASSERT_TRUE(service.Started());
    std::this_thread::sleep_for(2500ms);
    service.Stop();
    const test::CliResult r = service.Wait(20s);

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Names(records).empty());
    EXPECT_EQ(Occurrences(r.err, "neexistuje"), 1u) << r.err;
    EXPECT_NE(r.err.find("nic nebylo zaznamenáno"), std::string::npos) << r.err;
    EXPECT_EQ(test::JsonField(r.out, "samples"), 0) << r.out;
}

TEST_F(CliService, OptionsFromTheEnvironmentReachTheRecorder)
{
    test::TPtySimulator simulator(dir, 3);
    ASSERT_FALSE(simulator.Device.empty());

    TServiceProcess service(dir, simulator.Device.substr(5), records, "--append-every 1 --baud 12345");
    const test::CliResult r = service.Wait(20s);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("nepodporovaná rychlost 12345"), std::string::npos) << r.err;
    EXPECT_TRUE(Names(records).empty());
}

// A card behind a serial port server: the instance names the card, its
// configuration file the server's address.
TEST_F(CliService, NetworkUnitRecordsFromAPortServer)
{
    test::TPtySimulator simulator(dir, 5);
    ASSERT_FALSE(simulator.Device.empty());
    test::TSer2net server(dir.Path().string(), {{true, "serialdev," + simulator.Device + ",9600n81,local"}});
    TServiceProcess service(dir, "lift7", records, "--append-every 1", NetworkUnitFile,
                            {{"ZENTARO_PORT", server.Address(0)}});
    ASSERT_TRUE(service.Started());
    ASSERT_TRUE(test::WaitUntil([&] {
        const auto names = Names(records);
        return names.size() == 1 && RecordedSamples(dir, records + "/" + names[0]) > 5;
    })) << service.Err();
    service.Stop();
    const test::CliResult r = service.Wait();
    EXPECT_EQ(r.status, 0) << r.err;
    const auto names = Names(records);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(IsDatedRecord(names[0], "lift7")) << names[0];
    EXPECT_EQ(RecordedSamples(dir, records + "/" + names[0]), test::JsonField(r.out, "samples"));

    // Without an address the unit fails at once and leaves nothing behind.
    TServiceProcess unset(dir, "lift8", records, "", NetworkUnitFile, {{"ZENTARO_PORT", ""}});
    const test::CliResult failed = unset.Wait(20s);
    EXPECT_EQ(failed.status, 2) << failed.err;
    EXPECT_EQ(Names(records).size(), 1u);
}

// --wait waits only for a device that is missing: what would not change by
// itself is refused at once, as without it.
TEST_F(CliService, WaitStillRefusesWhatIsNotAPort)
{
    const std::string plainFile = dir.File("plain.txt");
    std::ofstream(plainFile) << "x";
    std::filesystem::create_directory(dir.File("folder"));
    for (const std::string& port : {plainFile, dir.File("folder"), std::string("/dev/null")}) {
        SCOPED_TRACE(port);
        const std::string output = dir.File("out.mon");
        test::TCliProcess record(dir, "record", {"record", "--wait", "--port", port, output});
        const test::CliResult r = record.Wait(std::chrono::seconds(15));
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(r.err.find("Čekám"), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(output));
    }
}

}  // namespace
}  // namespace zentaro
