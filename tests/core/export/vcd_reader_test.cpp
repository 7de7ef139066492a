// The VCD export read back by a reader nobody here wrote: gtkwave's vcd2fst
// converts the export to FST (and must accept it), fst2vcd writes the FST out
// again as canonical VCD, and that text is parsed here and compared with the
// record the export came from.
#include "core/base/main_thread_dispatcher.h"
#include "core/card/error_codes.h"
#include "core/card/signal_catalogue.h"
#include "core/comm/comm_serial_port.h"
#include "core/engine/monitoring.h"
#include "core/export/record_export.h"
#include "core/export/vcd_export.h"
#include "core/record/monitoring_log.h"
#include "core/sim/card_simulator.h"

#include "../record/record_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace zentaro {
namespace {

using test::TempDir;

const TDateTime Start = EncodeDateTime({2026, 12, 13, 10, 0, 0, 0});
constexpr double SimulatedMs = 600000.0;
// The line is cut for a while: the record jumps in time there.
constexpr double BreakFromMs = 60000.0;
constexpr double BreakToMs = 63500.0;

std::string ReadText(const std::string& path)
{
    const test::Bytes bytes = test::ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

struct TRun {
    bool Started = false;  // false: the program is not there
    int Status = -1;       // the exit status, -1 for a signal
    std::string Out;
    std::string Err;
};

// Runs a program found on PATH with the given arguments (no shell), its
// standard output and error going to files in dir.
TRun RunProgram(const std::vector<std::string>& argv, const TempDir& dir)
{
    TRun run;
    const std::string out = dir.File(argv[0] + ".out");
    const std::string err = dir.File(argv[0] + ".err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return run;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // 127: the child could not execute the program.
    run.Started = run.Status != 127;
    run.Out = ReadText(out);
    run.Err = ReadText(err);
    return run;
}

// What a VCD text holds: each variable by its full name, with its width and
// its value changes in time order.
struct TWave {
    int Width = 0;
    std::vector<std::pair<std::int64_t, std::uint64_t>> Changes;  // time, value (x as ~0)

    // The value at time: the last change at or before it.
    std::uint64_t At(std::int64_t time) const
    {
        std::uint64_t value = ~std::uint64_t{0};
        for (const auto& [t, v] : Changes) {
            if (t > time)
                break;
            value = v;
        }
        return value;
    }
};

struct TDump {
    std::string Timescale;
    std::map<std::string, TWave> Waves;  // "zentaro.Poloha.Stanice"
};

std::uint64_t ParseBits(const std::string& bits)
{
    std::uint64_t value = 0;
    for (char c : bits) {
        if (c != '0' && c != '1')
            return ~std::uint64_t{0};
        value = value * 2 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

// A small reader of the VCD text fst2vcd writes: scopes, variables,
// "#time" lines and scalar and vector value changes.
TDump ParseVcd(const std::string& text)
{
    TDump dump;
    std::map<std::string, std::vector<std::string>> names;  // identifier code -> full names
    std::vector<std::string> scopes;
    std::istringstream in(text);
    std::string token;
    std::int64_t time = 0;
    bool definitions = true;
    auto skipToEnd = [&in](std::vector<std::string>* words) {
        std::string word;
        while (in >> word && word != "$end")
            if (words != nullptr)
                words->push_back(word);
    };
    while (in >> token) {
        if (definitions) {
            if (token == "$scope") {
                std::vector<std::string> words;
                skipToEnd(&words);
                scopes.push_back(words.size() >= 2 ? words[1] : "?");
            } else if (token == "$upscope") {
                skipToEnd(nullptr);
                if (!scopes.empty())
                    scopes.pop_back();
            } else if (token == "$var") {
                std::vector<std::string> words;  // type width code name [range]
                skipToEnd(&words);
                if (words.size() < 4)
                    continue;
                std::string full;
                for (const std::string& s : scopes)
                    full += s + ".";
                full += words[3];
                dump.Waves[full].Width = std::stoi(words[1]);
                names[words[2]].push_back(full);
            } else if (token == "$timescale") {
                std::vector<std::string> words;
                skipToEnd(&words);
                for (const std::string& w : words)
                    dump.Timescale += w;
            } else if (token == "$enddefinitions") {
                skipToEnd(nullptr);
                definitions = false;
            } else if (token[0] == '$') {
                skipToEnd(nullptr);
            }
            continue;
        }
        if (token == "$dumpvars" || token == "$end" || token == "$dumpall" || token == "$dumpon" ||
            token == "$dumpoff")
            continue;
        if (token == "$comment") {
            skipToEnd(nullptr);
            continue;
        }
        std::string code;
        std::uint64_t value = 0;
        if (token[0] == '#') {
            time = std::stoll(token.substr(1));
            continue;
        }
        if (token[0] == 'b' || token[0] == 'B') {
            value = ParseBits(token.substr(1));
            in >> code;
        } else {
            value = token[0] == '0' ? 0 : token[0] == '1' ? 1 : ~std::uint64_t{0};
            code = token.substr(1);
        }
        for (const std::string& name : names[code])
            dump.Waves[name].Changes.emplace_back(time, value);
    }
    return dump;
}

// A record from the simulated card as the program makes it: every frame
// kept, rides and events detected, the line cut once for 3.5 s.
void SimulatedRecord(TMonitoringLog& log)
{
    TMainThreadDispatcher dispatcher;
    TMonitoring engine(dispatcher);
    double nowMs = 0.0;
    engine.Clock = [&nowMs] { return Start + nowMs / MSecsPerDay; };
    engine.RecordMode = rmAll;
    engine.SetCurrentLog(&log);
    TSimulatorOptions options;
    options.Floors = 6;
    options.Seed = 3;
    TCardSimulator simulator(options);
    for (const TTimedBlock& block : simulator.BlocksUntil(SimulatedMs)) {
        if (block.TimeMs >= BreakFromMs && block.TimeMs < BreakToMs)
            continue;
        nowMs = block.TimeMs;
        engine.CommPort->DeliverReceived(block.Bytes.data(), block.Bytes.size());
    }
    engine.SetCurrentLog(nullptr);
}

// The millisecond of a sample as the export counts it, worked out here on
// its own: from the first sample, never going back.
std::vector<std::int64_t> SampleTimes(const TTimeSampleList& samples)
{
    std::vector<std::int64_t> times;
    std::int64_t latest = 0;
    for (int i = 0; i < samples.Count(); ++i) {
        const auto ms = static_cast<std::int64_t>(std::llround((samples[i].Time - samples[0].Time) * MSecsPerDay));
        latest = std::max(latest, ms);
        times.push_back(latest);
    }
    return times;
}

TEST(VcdReader, GtkwaveReadsTheExportBack)
{
    TempDir dir;
    TMonitoringLog log(Start);
    SimulatedRecord(log);
    const TTimeSampleList& samples = log.TimeSamples();
    ASSERT_GT(samples.Count(), 1000);
    ASSERT_FALSE(log.Events().empty());
    ASSERT_FALSE(log.RideHistory().empty());

    TCardOneStateList signals;
    InitCustomStateView(signals);
    TErrorCodeList codes;
    codes.InitErrorCodes();
    const std::string vcd = dir.File("zaznam.vcd");
    const std::string fst = dir.File("zaznam.fst");
    ASSERT_TRUE(ExportRecord({log, signals, codes}, vcd, {TExportFormat::Vcd, false}));

    const TRun convert = RunProgram({"vcd2fst", vcd, fst}, dir);
    ASSERT_TRUE(convert.Started) << "vcd2fst (gtkwave) is missing: run scripts/install-deps";
    ASSERT_EQ(convert.Status, 0) << convert.Out << convert.Err;
    const TRun back = RunProgram({"fst2vcd", fst}, dir);
    ASSERT_TRUE(back.Started) << "fst2vcd (gtkwave) is missing: run scripts/install-deps";
    ASSERT_EQ(back.Status, 0) << back.Err;

    const TDump dump = ParseVcd(back.Out);
    EXPECT_EQ(dump.Timescale, "1ms");
    // Every variable came through, with its width.
    const std::map<std::string, int> expectedVariables = {
        {"zentaro.Poloha.Stanice", 5},
        {"zentaro.Poloha.Cilova_stanice", 5},
        {"zentaro.Bezpecnostni_obvody.Bezpecnostni_obvod", 1},
        {"zentaro.Bezpecnostni_obvody.Sachetni_uzavery", 1},
        {"zentaro.Bezpecnostni_obvody.Dverni_doteky", 1},
        {"zentaro.Releove_vystupy.Dolu", 1},
        {"zentaro.Ostatni.Stav_automatu", 8},
        {"zentaro.Ostatni.Komunikacni_chybovy_kod", 8},
        {"zentaro.Kabinove_volby.Kabinove_volby_23", 1},
        {"zentaro.udalosti.udalost", 8},
    };
    for (const auto& [name, width] : expectedVariables) {
        const auto found = dump.Waves.find(name);
        ASSERT_NE(found, dump.Waves.end()) << name;
        EXPECT_EQ(found->second.Width, width) << name;
    }
    std::size_t enabled = 0;
    for (const auto& signal : signals)
        enabled += signal->Enable ? 1 : 0;
    // The switched-on signals, the machine state (switched off) and the events.
    EXPECT_EQ(dump.Waves.size(), enabled + 2);

    // The samples to look at: spread over the record, the first after the
    // break, and the samples that carry events.
    const std::vector<std::int64_t> times = SampleTimes(samples);
    std::set<int> chosen;
    for (int k = 0; k < 10; ++k)
        chosen.insert(static_cast<int>(static_cast<std::int64_t>(samples.Count() - 1) * k / 9));
    int afterBreak = -1;
    for (int i = 1; i < samples.Count() && afterBreak < 0; ++i)
        if (times[static_cast<std::size_t>(i)] - times[static_cast<std::size_t>(i - 1)] > 3000)
            afterBreak = i;
    ASSERT_GT(afterBreak, 0) << "no time gap in the record";
    chosen.insert(afterBreak);
    chosen.insert(afterBreak - 1);
    std::map<std::int64_t, int> eventAt;  // time -> the kind of the last event at it
    for (const auto& event : log.Events()) {
        eventAt[times[static_cast<std::size_t>(event->TimeIndex)]] = event->Error;
        chosen.insert(event->TimeIndex);
        if (event->TimeIndex + 1 < samples.Count())
            chosen.insert(event->TimeIndex + 1);
    }

    const TWave& station = dump.Waves.at("zentaro.Poloha.Stanice");
    const TWave& safety = dump.Waves.at("zentaro.Bezpecnostni_obvody.Bezpecnostni_obvod");
    const TWave& machine = dump.Waves.at("zentaro.Ostatni.Stav_automatu");
    const TWave& error = dump.Waves.at("zentaro.Ostatni.Komunikacni_chybovy_kod");
    const TWave& event = dump.Waves.at("zentaro.udalosti.udalost");
    std::set<std::uint64_t> stationsSeen, machineSeen;
    for (int i : chosen) {
        // The values at a time are the last sample's of that time.
        int last = i;
        const std::int64_t t = times[static_cast<std::size_t>(i)];
        while (last + 1 < samples.Count() && times[static_cast<std::size_t>(last + 1)] == t)
            ++last;
        const TCardState& state = *samples[last].CardState();
        SCOPED_TRACE("sample " + std::to_string(i) + " at " + std::to_string(t) + " ms");
        EXPECT_EQ(station.At(t), state.Position.Floor);
        EXPECT_EQ(safety.At(t), state.SafetyCircuit.Main ? 1u : 0u);
        EXPECT_EQ(machine.At(t), state.MachineState);
        EXPECT_EQ(error.At(t), state.ErrorNumber);
        const auto kind = eventAt.find(t);
        EXPECT_EQ(event.At(t), kind == eventAt.end() ? 0u : static_cast<std::uint64_t>(kind->second));
        // Every other switched-on signal too, by its caption's name.
        for (const auto& signal : signals) {
            if (!signal->Enable)
                continue;
            const std::string name = std::string("zentaro.") + VcdIdentifier(VcdGroupCaption(signal->StateGroup)) +
                                     "." + VcdIdentifier(signal->Caption);
            const auto wave = dump.Waves.find(name);
            ASSERT_NE(wave, dump.Waves.end()) << name;
            EXPECT_EQ(wave->second.At(t), state.GetStates(signal->StateGroup, signal->StateIndex)) << name;
        }
        stationsSeen.insert(station.At(t));
        machineSeen.insert(machine.At(t));
    }
    // The checks saw the lift at work, not one standing state.
    EXPECT_GT(stationsSeen.size(), 1u);
    EXPECT_GT(machineSeen.size(), 1u);
    // The last change is at the record's end at the latest.
    EXPECT_LE(station.Changes.back().first, times.back());
}

}  // namespace
}  // namespace zentaro
