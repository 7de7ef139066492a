// The VCD export read back by readers nobody here wrote: gtkwave's vcd2fst
// converts the export to FST (and must accept it), fst2vcd writes the FST out
// again as canonical VCD, and that text is parsed here and compared with the
// record the export came from; gtkwave itself, run headless, opens the export
// and reports the values it shows.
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
#include <charconv>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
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

// The variables of the export by full name, with their widths.
const std::map<std::string, int> ExpectedVariables = {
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

// The simulated record exported with the built-in catalogue, and the samples
// to look at: spread over the record, either side of the break, and the
// samples that carry events and the ones after them.
struct VcdReader : ::testing::Test {
    TempDir Dir;
    TMonitoringLog Log{Start};
    TCardOneStateList Signals;
    TErrorCodeList Codes;
    std::string Vcd;
    std::vector<std::int64_t> Times;      // of each sample
    std::set<int> Chosen;
    std::map<std::int64_t, int> EventAt;  // time -> the kind of the last event at it

    void SetUp() override
    {
        SimulatedRecord(Log);
        const TTimeSampleList& samples = Log.TimeSamples();
        ASSERT_GT(samples.Count(), 1000);
        ASSERT_FALSE(Log.Events().empty());
        ASSERT_FALSE(Log.RideHistory().empty());
        InitCustomStateView(Signals);
        Codes.InitErrorCodes();
        Vcd = Dir.File("zaznam.vcd");
        ASSERT_TRUE(ExportRecord({Log, Signals, Codes}, Vcd, {TExportFormat::Vcd, false}));

        Times = SampleTimes(samples);
        for (int k = 0; k < 10; ++k)
            Chosen.insert(static_cast<int>(static_cast<std::int64_t>(samples.Count() - 1) * k / 9));
        int afterBreak = -1;
        for (int i = 1; i < samples.Count() && afterBreak < 0; ++i)
            if (Times[static_cast<std::size_t>(i)] - Times[static_cast<std::size_t>(i - 1)] > 3000)
                afterBreak = i;
        ASSERT_GT(afterBreak, 0) << "no time gap in the record";
        Chosen.insert(afterBreak);
        Chosen.insert(afterBreak - 1);
        for (const auto& event : Log.Events()) {
            EventAt[Times[static_cast<std::size_t>(event->TimeIndex)]] = event->Error;
            Chosen.insert(event->TimeIndex);
            if (event->TimeIndex + 1 < samples.Count())
                Chosen.insert(event->TimeIndex + 1);
        }
    }

    // The switched-on signals, the machine state (switched off) and the events.
    std::size_t VariableCount() const
    {
        std::size_t enabled = 0;
        for (const auto& signal : Signals)
            enabled += signal->Enable ? 1 : 0;
        return enabled + 2;
    }

    // Compares what a reader gives for a variable at a time (by its full
    // name, ~0 for no value) with the record at each chosen sample up to the
    // time until.
    void ExpectTheRecordsValues(const std::function<std::uint64_t(const std::string&, std::int64_t)>& valueAt,
                                std::int64_t until) const
    {
        const TTimeSampleList& samples = Log.TimeSamples();
        std::set<std::uint64_t> stationsSeen, machineSeen;
        for (int i : Chosen) {
            // The values at a time are the last sample's of that time.
            int last = i;
            const std::int64_t t = Times[static_cast<std::size_t>(i)];
            if (t > until)
                continue;
            while (last + 1 < samples.Count() && Times[static_cast<std::size_t>(last + 1)] == t)
                ++last;
            const TCardState& state = *samples[last].CardState();
            SCOPED_TRACE("sample " + std::to_string(i) + " at " + std::to_string(t) + " ms");
            const std::uint64_t station = valueAt("zentaro.Poloha.Stanice", t);
            const std::uint64_t machine = valueAt("zentaro.Ostatni.Stav_automatu", t);
            EXPECT_EQ(station, state.Position.Floor);
            EXPECT_EQ(valueAt("zentaro.Bezpecnostni_obvody.Bezpecnostni_obvod", t), state.SafetyCircuit.Main ? 1u : 0u);
            EXPECT_EQ(machine, state.MachineState);
            EXPECT_EQ(valueAt("zentaro.Ostatni.Komunikacni_chybovy_kod", t), state.ErrorNumber);
            const auto kind = EventAt.find(t);
            EXPECT_EQ(valueAt("zentaro.udalosti.udalost", t),
                      kind == EventAt.end() ? 0u : static_cast<std::uint64_t>(kind->second));
            // Every other switched-on signal too, by its caption's name.
            for (const auto& signal : Signals) {
                if (!signal->Enable)
                    continue;
                const std::string name = std::string("zentaro.") +
                                         VcdIdentifier(VcdGroupCaption(signal->StateGroup)) + "." +
                                         VcdIdentifier(signal->Caption);
                EXPECT_EQ(valueAt(name, t), state.GetStates(signal->StateGroup, signal->StateIndex)) << name;
            }
            stationsSeen.insert(station);
            machineSeen.insert(machine);
        }
        // The checks saw the lift at work, not one standing state.
        EXPECT_GT(stationsSeen.size(), 1u);
        EXPECT_GT(machineSeen.size(), 1u);
    }
};

TEST_F(VcdReader, GtkwaveReadsTheExportBack)
{
    const std::string fst = Dir.File("zaznam.fst");
    const TRun convert = RunProgram({"vcd2fst", Vcd, fst}, Dir);
    ASSERT_TRUE(convert.Started) << "vcd2fst (gtkwave) is missing: run scripts/install-deps";
    ASSERT_EQ(convert.Status, 0) << convert.Out << convert.Err;
    const TRun back = RunProgram({"fst2vcd", fst}, Dir);
    ASSERT_TRUE(back.Started) << "fst2vcd (gtkwave) is missing: run scripts/install-deps";
    ASSERT_EQ(back.Status, 0) << back.Err;

    const TDump dump = ParseVcd(back.Out);
    EXPECT_EQ(dump.Timescale, "1ms");
    // Every variable came through, with its width.
    for (const auto& [name, width] : ExpectedVariables) {
        const auto found = dump.Waves.find(name);
        ASSERT_NE(found, dump.Waves.end()) << name;
        EXPECT_EQ(found->second.Width, width) << name;
    }
    EXPECT_EQ(dump.Waves.size(), VariableCount());

    ExpectTheRecordsValues([&dump](const std::string& name, std::int64_t t) {
        const auto wave = dump.Waves.find(name);
        return wave == dump.Waves.end() ? ~std::uint64_t{0} : wave->second.At(t);
    }, Times.back());
    // The last change is at the record's end at the latest.
    EXPECT_LE(dump.Waves.at("zentaro.Poloha.Stanice").Changes.back().first, Times.back());
}

// What gtkwave shows of a dump: the width of each variable and the values
// read at markers.
struct TShown {
    std::map<std::string, int> Widths;  // by full name, without gtkwave's "[7:0]"
    std::map<std::pair<std::string, std::int64_t>, std::uint64_t> Values;
    std::set<std::int64_t> Markers;  // the times a marker was placed at as asked
    std::size_t Displayed = 0;
    std::int64_t End = -1;  // the dump's last time
};

// Reads what the script of the test below wrote: "shown n" and "end t", then
// per time "marker asked placed" and per variable "value name[range] hex".
// Any other line (a Tcl error) fails the test.
TShown ParseShown(const std::string& text)
{
    TShown shown;
    std::istringstream lines(text);
    std::string line;
    std::int64_t time = -1;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string tag;
        in >> tag;
        if (tag == "shown") {
            in >> shown.Displayed;
        } else if (tag == "end") {
            in >> shown.End;
        } else if (tag == "marker") {
            std::int64_t placed = -1;
            in >> time >> placed;
            EXPECT_EQ(placed, time) << "gtkwave put the marker elsewhere";
            if (placed == time)
                shown.Markers.insert(time);
        } else if (tag == "value") {
            std::string name, value;
            in >> name >> value;
            int width = 1;
            if (const auto bracket = name.find('['); bracket != std::string::npos) {
                width = std::stoi(name.substr(bracket + 1)) + 1;  // "[7:0]"
                name.erase(bracket);
            }
            shown.Widths[name] = width;
            std::uint64_t number = ~std::uint64_t{0};
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number, 16);
            if (error != std::errc() || end != value.data() + value.size())
                number = ~std::uint64_t{0};
            shown.Values[{name, time}] = number;
        } else {
            ADD_FAILURE() << "gtkwave script: " << line;
        }
    }
    return shown;
}

// gtkwave itself opens the export, headless, the way a user opens it: a
// single byte above 0x7F anywhere in the header makes it refuse the whole
// file, which the converters above let through. Its Tcl interface puts every
// variable on display, sets the marker at each chosen time and reads each
// trace's value there.
TEST_F(VcdReader, GtkwaveShowsTheRecordsValues)
{
    // gtkwave puts no marker past the dump's last time line; the samples
    // after it changed nothing.
    const std::string text = ReadText(Vcd);
    const std::int64_t lastTime = std::stoll(text.substr(text.rfind("\n#") + 2));
    ASSERT_GT(lastTime, BreakToMs);
    std::set<std::int64_t> times;
    for (int i : Chosen)
        if (Times[static_cast<std::size_t>(i)] <= lastTime)
            times.insert(Times[static_cast<std::size_t>(i)]);
    std::string timeList;
    for (std::int64_t t : times)
        timeList += " " + std::to_string(t);
    const std::string results = Dir.File("shown.txt");
    const std::string script = Dir.File("read.tcl");
    {
        // A script error leaves gtkwave waiting in its window: every error is
        // caught, written out and followed by the quit.
        std::ofstream out(script);
        out << "set out [open {" << results << "} w]\n"
            << R"(if {[catch {
    set names {}
    for {set i 0} {$i < [gtkwave::getNumFacs]} {incr i} {
        lappend names [gtkwave::getFacName $i]
    }
    puts $out "shown [gtkwave::addSignalsFromList $names]"
    puts $out "end [gtkwave::getMaxTime]"
    foreach t {)" << timeList << R"(} {
        gtkwave::setMarker $t
        puts $out "marker $t [gtkwave::getMarker]"
        foreach name $names {
            puts $out "value $name [gtkwave::getTraceValueAtMarkerFromName $name]"
        }
    }
} message]} {
    puts $out "error: $message"
}
close $out
gtkwave::/File/Quit
)";
    }

    // The whole group goes at the time limit: xvfb-run, its X server and gtkwave.
    const TRun run = RunProgram({"timeout", "-k", "10", "60", "xvfb-run", "-a", "gtkwave", "-S", script, Vcd}, Dir);
    ASSERT_TRUE(run.Started) << "timeout, xvfb-run or gtkwave is missing: run scripts/install-deps\n" << run.Err;
    ASSERT_NE(run.Status, 124) << "gtkwave did not finish within 60 s\n" << run.Out << run.Err;
    ASSERT_EQ(run.Status, 0) << "gtkwave did not open the export\n" << run.Out << run.Err;

    const TShown shown = ParseShown(ReadText(results));
    EXPECT_EQ(shown.Widths.size(), VariableCount());
    EXPECT_EQ(shown.Displayed, VariableCount());
    for (const auto& [name, width] : ExpectedVariables) {
        const auto found = shown.Widths.find(name);
        ASSERT_NE(found, shown.Widths.end()) << name;
        EXPECT_EQ(found->second, width) << name;
    }
    EXPECT_EQ(shown.End, lastTime);
    EXPECT_EQ(shown.Markers, times);
    ExpectTheRecordsValues([&shown](const std::string& name, std::int64_t t) {
        const auto value = shown.Values.find({name, t});
        return value == shown.Values.end() ? ~std::uint64_t{0} : value->second;
    }, lastTime);
}

}  // namespace
}  // namespace zentaro
