// replay, record and simulate: the receive path, headless recording and the
// card simulator from the command line.
#include "cli/cli_commands.h"
#include "cli/json_writer.h"
#include "core/comm/comm_serial_port.h"
#include "core/comm/network_port.h"
#include "core/comm/port_diagnosis.h"
#include "core/format/ole_date.h"
#include "core/base/main_thread_dispatcher.h"
#include "core/engine/monitoring.h"
#include "core/record/monitoring_log.h"
#include "core/record/buffered_file_stream.h"
#include "core/record/record_file_errors.h"
#include "core/record/record_file_path.h"
#include "core/session/recording_session.h"
#include "core/engine/recording_settings.h"
#include "core/sim/capture_file.h"
#include "core/sim/card_simulator.h"
#include "core/sim/pty_streamer.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <thread>

namespace zentaro::cli {

namespace {

// Thrown for wrong command-line input; each Run function catches it at its outermost level and
// returns ExitUsage with the message.
class EUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Options as "--name value" pairs, "--name" flags and positional arguments.
struct TArguments {
    // Option name to its text; Parse overwrites the entry, so the last of repeated options wins.
    std::map<std::string, std::string> Values;
    // Only tested for presence, so a repeated flag changes nothing.
    std::vector<std::string> Flags;
    std::vector<std::string> Positional;

    // True when the option was given, even with an empty value.
    bool Has(const std::string& name) const { return Values.count(name) != 0; }
    bool Flag(const std::string& name) const
    {
        return std::find(Flags.begin(), Flags.end(), name) != Flags.end();
    }

    // Returns the fallback unchecked when the option is absent. A given text must parse completely
    // as a finite number not below minimum: "2.5" gives 2.5, while "5s" fails because from_chars
    // stops at 's', and "inf" fails the finiteness test.
    double Number(const std::string& name, double fallback, double minimum) const
    {
        auto it = Values.find(name);
        if (it == Values.end())
            return fallback;
        double value = 0;
        const std::string& text = it->second;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
        if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(value) ||
            value < minimum)
            throw EUsage("neplatná hodnota " + name + " " + text);
        return value;
    }

    // Built on Number, so the minimum is already checked; a value must also be whole and at most
    // 1e9, which keeps the cast to int in range. For example, "--floors 3.5" is refused here.
    int Integer(const std::string& name, int fallback, int minimum) const
    {
        const double value = Number(name, fallback, minimum);
        if (value != std::floor(value) || value > 1e9)
            throw EUsage("neplatná hodnota " + name + " " + Values.at(name));
        return static_cast<int>(value);
    }

    // Returns the raw text without checks: an absent option gives the fallback, an option given as
    // "" gives "".
    std::string Text(const std::string& name, const std::string& fallback) const
    {
        auto it = Values.find(name);
        return it == Values.end() ? fallback : it->second;
    }
};

// Sorts arguments by the caller's lists of value options and flags. Any argument longer than one
// character that starts with '-' must be in one of them, while "-" alone is positional.
TArguments Parse(const std::vector<std::string>& args, const std::vector<std::string>& valueOptions,
                 const std::vector<std::string>& flagOptions)
{
    TArguments parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() > 1 && arg[0] == '-') {
            if (std::find(flagOptions.begin(), flagOptions.end(), arg) != flagOptions.end()) {
                parsed.Flags.push_back(arg);
                continue;
            }
            if (std::find(valueOptions.begin(), valueOptions.end(), arg) == valueOptions.end())
                throw EUsage("neznámý přepínač " + arg);
            if (i + 1 >= args.size())
                throw EUsage("přepínač " + arg + " potřebuje hodnotu");
            // A value option takes the next argument even if it starts with '-', so "--start -5"
            // gives -5.
            parsed.Values[arg] = args[++i];
        } else {
            parsed.Positional.push_back(arg);
        }
    }
    return parsed;
}

// Shared by replay and record, which add their own options to this list.
const std::vector<std::string> RecordModeOptions{"--mode", "--before-event", "--after-event", "--before-change",
                                                  "--after-change"};

// Each of the four windows is read with its setting's default and minimum through Integer, then
// checked against the setting's maximum; the mode name must be all, event or change.
void ApplyRecordMode(const TArguments& a, TMonitoring& engine)
{
    const std::string mode = a.Text("--mode", "all");
    if (mode == "all")
        engine.RecordMode = rmAll;
    else if (mode == "event")
        engine.RecordMode = rmPartsEvent;
    else if (mode == "change")
        engine.RecordMode = rmPartsChange;
    else
        throw EUsage("neznámý režim záznamu " + mode);
    auto window = [&a](const TRecordingSetting& setting) {
        const std::string option(setting.Option);
        const int value = a.Integer(option, setting.Default, setting.Minimum);
        if (value > setting.Maximum)
            throw EUsage("neplatná hodnota " + option + " " + a.Text(option, "") + " (nejvýše " +
                         std::to_string(setting.Maximum) + ")");
        return value;
    };
    engine.RecordTimeBeforeEvent = window(RecordTimeBeforeEventSetting);
    engine.RecordTimeAfterEvent = window(RecordTimeAfterEventSetting);
    engine.RecordTimeBeforeChange = window(RecordTimeBeforeChangeSetting);
    engine.RecordTimeAfterChange = window(RecordTimeAfterChangeSetting);
}

// The local time for messages, "2026-12-13 08:05:09".
std::string Clock()
{
    // Decodes Now() into parts; 32 bytes hold the 19 characters and the terminator.
    const TDateTimeParts t = DecodeDateTime(Now());
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.Year, t.Month, t.Day, t.Hour, t.Minute,
                  t.Second);
    return text;
}

// failedSaves below zero: not counted by the command.
// The record's figures are the last file's; files lists every file written
// when a split closed some on the way.
void PrintSummary(TMonitoring& engine, const TMonitoringLog& log, int failedSaves = -1,
                  const std::vector<std::string>* closedFiles = nullptr)
{
    // Frame and CRC counts come from CommMonitoringFrame, the byte count from CommPort, and the
    // rest from the given record, all as one JSON object on one line.
    TJsonWriter json(std::cout);
    json.BeginObject()
        .Key("receivedFrames").Value(engine.CommMonitoringFrame->ReceivedFrameCount)
        .Key("crcErrors").Value(engine.CommMonitoringFrame->CRCErrorCount)
        .Key("rxBytes").Value(engine.CommPort->RxCount)
        .Key("samples").Value(log.TimeSamples().Count())
        .Key("events").Value(static_cast<std::int64_t>(log.Events().size()))
        .Key("rides").Value(static_cast<std::int64_t>(log.RideHistory().size()));
    if (failedSaves >= 0)
        json.Key("failedSaves").Value(failedSaves);
    // Printed only when a split closed at least one file: the closed ones in order, then the
    // record's current file last.
    if (closedFiles != nullptr && !closedFiles->empty()) {
        json.Key("files").BeginArray();
        for (const std::string& file : *closedFiles)
            json.Value(file);
        json.Value(log.FileName);
        json.EndArray();
    }
    json.EndObject();
    std::cout << "\n";
}

// Prints the command's error to standard error and returns the given status, so callers can return
// it directly.
int Fail(const char* command, const std::string& message, int status)
{
    std::cerr << "zentaro-cli " << command << ": " << message << "\n";
    return status;
}

// Shorter periods would spend the run saving; the clocks behind them are
// not that fine anyway.
constexpr double MinAppendPeriod = 0.001;

// Without --split the default-constructed TSplit applies; a value that ParseSplit rejects throws
// EUsage quoting it.
TSplit SplitOption(const TArguments& a)
{
    if (!a.Has("--split"))
        return {};
    const std::optional<TSplit> parsed = ParseSplit(a.Text("--split", ""));
    if (!parsed)
        throw EUsage("--split potřebuje daily, none nebo velikost souboru, např. 100M (nejméně 4k), ne " +
                     a.Text("--split", ""));
    return *parsed;
}

// Number with minimum 0 rejects negative values; anything below MinAppendPeriod, including an
// explicit 0, is refused here.
double AppendPeriod(const TArguments& a, double fallback)
{
    const double period = a.Number("--append-every", fallback, 0);
    if (period < MinAppendPeriod)
        throw EUsage("--append-every musí být alespoň 0.001 s");
    return period;
}

// A process-wide flag set by OnStopSignal and read by the wait and recording loops and by the
// simulator's run; each run that installs the handler resets it first.
std::atomic<bool> StopRequested{false};

// Only stores the flag; all other work is done by the loops that poll it.
extern "C" void OnStopSignal(int) { StopRequested.store(true); }

// A closed terminal or a dropped connection (SIGHUP) ends a run the way
// Ctrl+C does: what was recorded is saved first.
void CatchStopSignals(void (*handler)(int))
{
    // Installs one handler for all three signals; passing SIG_DFL restores the default actions.
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, handler);
}

}  // namespace

namespace {

// What a session tells, on standard error with the time; a save is quiet.
void ReportSessionEvent(const char* command, const TSessionEvent& event, double appendEvery)
{
    // Errors and other events are timestamped on standard error; Saved events print nothing.
    switch (event.Kind) {
    case TSessionEventKind::Saved:
        return;
    case TSessionEventKind::SaveFailed:
        std::cerr << "zentaro-cli " << command << ": " << Clock() << " záznam nelze uložit do " << event.File << ": "
                  << event.Message << "\n";
        // A positive period means the next continuous save tries again, which this line announces;
        // replay without --append-every passes 0 and gets no such line.
        if (appendEvery > 0)
            std::cerr << "zentaro-cli " << command << ": nový pokus za " << appendEvery << " s\n";
        return;
    default:
        std::cerr << "zentaro-cli " << command << ": " << Clock() << " " << event.Message << "\n";
        return;
    }
}

}  // namespace

// Feeds a capture file's timed byte blocks through the engine's receive path into a record, using
// the capture's times as the clock, then prints a JSON summary. The capture and every output are
// checked before the capture is read; the session then claims the output, starts, is polled once
// per block and stopped. Option errors anywhere surface as EUsage, caught at the end.
int RunReplay(const std::vector<std::string>& args)
{
    try {
        std::vector<std::string> values = RecordModeOptions;
        values.insert(values.end(), {"--start", "--append-every", "--final", "--split"});
        const TArguments a = Parse(args, values, {});
        if (a.Positional.size() != 2)
            throw EUsage("použití: zentaro-cli replay [přepínače] ZÁZNAM_KOMUNIKACE VÝSTUP");
        // The start is an OLE date in days, at least -1e6; DefaultCaptureStart when absent.
        const double start = a.Number("--start", DefaultCaptureStart, -1e6);
        // 0: the record is written once, after the last block.
        const double appendEvery = a.Has("--append-every") ? AppendPeriod(a, 0) : 0.0;
        const std::string capture = a.Positional[0];
        const std::string output = a.Positional[1];
        // The parts of a split are written as the replay goes, as a recording writes them.
        const TSplit split = SplitOption(a);
        // A split is refused without a positive --append-every, and together with --final.
        if (split.Any() && (appendEvery <= 0 || a.Has("--final")))
            throw EUsage("--split potřebuje --append-every a nejde spojit s --final");

        // A named pipe would block the reader for ever: what is not a plain
        // file is refused before it is opened.
        if (const std::string reason = NotAFileReason(capture); !reason.empty())
            return Fail("replay", reason, ExitUsage);
        // The main output and any --final file are both checked: neither may be the capture
        // itself, and each must resolve to a target that can be written.
        std::vector<std::string> outputs{output};
        if (a.Has("--final"))
            outputs.push_back(a.Text("--final", ""));
        for (const std::string& name : outputs) {
            if (SameFile(capture, name))
                return Fail("replay", "výstup " + name + " je týž soubor jako záznam komunikace " + capture,
                            ExitUsage);
            try {
                // Refuses a folder, a pipe or a device before any work.
                ResolveWriteTarget(name);
            } catch (const EFOpenError& e) {
                return Fail("replay", e.what(), ExitUsage);
            }
        }

        std::vector<TTimedBlock> blocks;
        try {
            // The blocks' times come out in milliseconds from the capture's start; a malformed
            // capture is a usage error.
            blocks = ReadCaptureFile(capture, {.Start = start});
        } catch (const ECaptureError& e) {
            return Fail("replay", e.what(), ExitUsage);
        }
        // all_of is also true for a capture with no blocks at all, which gets the same warning and
        // still produces an empty record.
        if (std::all_of(blocks.begin(), blocks.end(), [](const TTimedBlock& b) { return b.Bytes.empty(); }))
            std::cerr << "zentaro-cli replay: záznam komunikace " << capture
                      << " neobsahuje žádná data, výsledný záznam je prázdný\n";

        TMainThreadDispatcher dispatcher;
        TMonitoring engine(dispatcher);
        ApplyRecordMode(a, engine);
        double clockMs = 0;
        // The engine's clock is start plus the current block's time in days: start 45658 with a
        // block at 43200000 ms reads 45658.5.
        engine.Clock = [&clockMs, start] { return start + clockMs / 86400000.0; };
        TRecordingSession session(engine);
        session.SavePeriod = appendEvery;
        session.ContinuousSave = appendEvery > 0;
        session.Split = split;
        session.OnStatus = [appendEvery](const TSessionEvent& e) { ReportSessionEvent("replay", e, appendEvery); };
        // The record starts at the same date as the clock and is named after the output before any
        // save.
        auto created = std::make_unique<TMonitoringLog>(start);
        created->FileName = output;
        session.SetRecord(std::move(created));

        // The capture's time drives the saves as the clock drives a recording.
        const TRecordingSession::TTime zero{};
        // Maps capture milliseconds to the session's time points from a zero epoch, so at(1500) is
        // zero plus 1.5 s and Poll sees capture time, not wall time.
        auto at = [zero](double ms) {
            return zero + std::chrono::duration_cast<TRecordingSession::TClock::duration>(
                              std::chrono::duration<double, std::milli>(ms));
        };
        try {
            // The output is claimed before anything is written; a claim held elsewhere is a usage
            // error.
            if (!session.Claim())
                return Fail("replay", ERecordBusy(output).what(), ExitUsage);
            // With continuous saving the file is created up front and may replace an existing
            // output; without it the only write is the single save after the loop.
            if (appendEvery > 0)
                session.CreateFile(true);
            session.Start(at(0), false);
            for (const TTimedBlock& block : blocks) {
                // The clock moves before Poll and before delivery, so both the session's saves and
                // whatever the engine reads from Clock see this block's time.
                clockMs = block.TimeMs;
                session.Poll(at(block.TimeMs));
                engine.CommPort->DeliverReceived(block.Bytes.data(), block.Bytes.size());
            }
            if (appendEvery <= 0)
                session.Record()->SaveToFile(output);
            // Stop returning false means the last save did not succeed; LastFailure gives its
            // reason.
            if (!session.Stop())
                return Fail("replay", "záznam v souboru " + session.Record()->FileName + " není úplný: " +
                                          session.LastFailure(),
                            ExitFailed);
            // The --final copy is written only after a successful Stop, from the same record.
            if (a.Has("--final"))
                session.Record()->SaveToFile(a.Text("--final", ""));
        } catch (const EFOpenError& e) {
            // EFOpenError anywhere in the run is a usage error, any other exception a failure.
            return Fail("replay", e.what(), ExitUsage);
        } catch (const std::exception& e) {
            return Fail("replay", e.what(), ExitFailed);
        }
        // Replay passes -1, so no failedSaves member is printed.
        PrintSummary(engine, *session.Record(), -1, &session.ClosedFiles());
        return ExitOk;
    } catch (const EUsage& e) {
        return Fail("replay", e.what(), ExitUsage);
    }
}

// Records from a serial or network port into the output until --seconds pass or a stop signal
// arrives, then prints the JSON summary. The order matters: options and port settings first, then
// the claim and any load of an existing file, then the signal handlers, then opening the port
// (perhaps waiting for it), then creating the file, and only then the loop.
int RunRecord(const std::vector<std::string>& args)
{
    try {
        std::vector<std::string> values = RecordModeOptions;
        values.insert(values.end(), {"--port", "--baud", "--data-bits", "--parity", "--stop-bits", "--flow",
                                     "--append-every", "--seconds", "--split"});
        const TArguments a = Parse(args, values, {"--overwrite", "--continue", "--wait"});
        // Exactly one positional argument, the output, and a --port option; an empty output name
        // is refused here.
        if (a.Positional.size() != 1 || !a.Has("--port") || a.Positional[0].empty())
            throw EUsage("použití: zentaro-cli record [přepínače] --port ZAŘÍZENÍ VÝSTUP");
        // An empty name would fall back to the first serial port of the machine.
        if (a.Text("--port", "").empty())
            throw EUsage("--port potřebuje zařízení nebo adresu síťového portu");
        const std::string output = a.Positional[0];
        const bool overwrite = a.Flag("--overwrite");
        const bool continuing = a.Flag("--continue");
        if (overwrite && continuing)
            throw EUsage("--overwrite a --continue nelze použít zároveň");
        // AppendPeriod never returns less than 0.001, so a recording always saves continuously.
        const double appendEvery = AppendPeriod(a, ContinuousSavePeriodSetting.Default);
        // Below zero: until SIGINT, SIGTERM or SIGHUP.
        const double seconds = a.Has("--seconds") ? a.Number("--seconds", 0, 0) : -1.0;
        // Unlike replay, record accepts --split on its own, since the save period is always
        // positive.
        const TSplit split = SplitOption(a);

        TMainThreadDispatcher dispatcher;
        TMonitoring engine(dispatcher);
        ApplyRecordMode(a, engine);
        TCommSerialPort& port = *engine.CommPort;
        port.SetPortName(a.Text("--port", ""));
        // Integer ensures a whole number from 1 to 1e9, which must also be one of BaudRateSpeeds;
        // 9601 passes Integer but fails here.
        const auto baud = static_cast<std::uint32_t>(a.Integer("--baud", 9600, 1));
        if (std::find(std::begin(BaudRateSpeeds), std::end(BaudRateSpeeds), baud) == std::end(BaudRateSpeeds))
            throw EUsage("nepodporovaná rychlost " + std::to_string(baud));
        port.SetBaud(baud);
        // Data bits must lie from 5 to 8.
        const int dataBits = a.Integer("--data-bits", 8, 5);
        if (dataBits > 8)
            throw EUsage("neplatný počet datových bitů");
        port.SetDatabits(dataBits);
        // Option text to port setting; only these spellings are accepted.
        const std::map<std::string, TParity> parities{
            {"none", paNone}, {"odd", paOdd}, {"even", paEven}, {"mark", paMark}, {"space", paSpace}};
        const std::map<std::string, TStopbits> stops{{"1", sb1_0}, {"1.5", sb1_5}, {"2", sb2_0}};
        const std::map<std::string, TFlowControl> flows{
            {"none", fcNone}, {"software", fcSoftware}, {"hardware", fcHardware}};
        // Generic over the three tables: returns the mapped value or throws EUsage naming the
        // option and its text, so "--stop-bits 3" fails.
        auto pick = [](const auto& table, const std::string& text, const char* what) {
            auto it = table.find(text);
            if (it == table.end())
                throw EUsage(std::string("neplatná hodnota ") + what + " " + text);
            return it->second;
        };
        port.SetParity(pick(parities, a.Text("--parity", "none"), "--parity"));
        port.SetStopbits(pick(stops, a.Text("--stop-bits", "1"), "--stop-bits"));
        port.SetFlowControl(pick(flows, a.Text("--flow", "none"), "--flow"));

        TRecordingSession session(engine);
        session.SavePeriod = appendEvery;
        session.ContinuousSave = appendEvery > 0;
        session.Split = split;
        session.OnStatus = [appendEvery](const TSessionEvent& e) { ReportSessionEvent("record", e, appendEvery); };
        auto created = std::make_unique<TMonitoringLog>();
        created->FileName = output;
        session.SetRecord(std::move(created));

        // OUT is claimed from here on, file or not, so that no other recorder
        // can take it while this one waits for the port; its content is only
        // looked at until the port is open: a port that cannot be used must
        // never cost an existing record.
        struct stat existing {};
        // Existence is sampled once, before the claim and any wait; a file that appears later is
        // caught by CreateFile below.
        const bool exists = ::stat(output.c_str(), &existing) == 0;
        try {
            ResolveWriteTarget(output);  // refuses a folder, a pipe or a device
            // An existing output needs --overwrite or --continue; this is checked before Claim, so
            // a refused run claims nothing.
            if (exists && !overwrite && !continuing)
                return Fail("record",
                            "soubor " + output +
                                " už existuje; --overwrite jej nahradí novým záznamem, --continue do něj bude "
                                "zaznamenávat dál",
                            ExitUsage);
            if (!session.Claim())
                return Fail("record", ERecordBusy(output).what(), ExitUsage);
            // Continuing loads the existing file into the session's record after the claim; a
            // failed load ends the run with ExitFailed through the generic catch.
            if (exists && continuing)
                session.Record()->LoadFromFile(output);
        } catch (const EFOpenError& e) {
            return Fail("record", e.what(), ExitUsage);
        } catch (const std::exception& e) {
            return Fail("record", "záznam " + output + " nelze načíst: " + e.what(), ExitFailed);
        }

        // Caught from here on, so that a stop while waiting for the device
        // ends the run as cleanly as one while recording. A standard error
        // that nobody reads any more must not end the recording.
        StopRequested.store(false);
        CatchStopSignals(OnStopSignal);
        std::signal(SIGPIPE, SIG_IGN);
        // A network port opens at once and connects in the background: the
        // outcome of that is what counts here, without taking any frame off
        // the dispatcher before the record is ready.
        const bool network = IsNetworkPortName(port.DevicePath());
        auto settle = [&] {
            const auto deadline = std::chrono::steady_clock::now() +
                                  std::chrono::milliseconds(TNetworkDevice::ConnectTimeoutMs + 1000);
            // Only for a network port still connecting: polls every 20 ms until it connects,
            // fails, a stop arrives, or ConnectTimeoutMs plus one second pass. A device port skips
            // the loop.
            while (network && port.Open() && !port.Connected() && !port.ConnectFailed() && !StopRequested.load() &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // An unconnected network port is closed, so port.Open() below means a usable port for
            // both kinds.
            if (network && !port.Connected())
                port.SetOpen(false);
        };
        // A server that did not answer may come up, as a device may appear;
        // an address that is not one never will.
        auto diagnose = [&] {
            TPortDiagnosis problem = DiagnosePort(port.DevicePath());
            // A network port whose address diagnoses as fine but did not connect counts as
            // Missing, with the connection's own problem text, so --wait will wait for it.
            if (network && problem.Kind == TPortProblemKind::None)
                problem = {TPortProblemKind::Missing, port.ConnectionProblem()};
            return problem;
        };
        engine.SetEnabled(true);
        settle();
        if (!port.Open()) {
            TPortDiagnosis problem = diagnose();
            // Only a device that is not there (yet) is worth waiting for; a
            // wrong path or a missing permission would not change by itself.
            auto waitable = [](const TPortDiagnosis& d) {
                // Missing and NoHardware are the only kinds waited for.
                return d.Kind == TPortProblemKind::Missing || d.Kind == TPortProblemKind::NoHardware;
            };
            if (a.Flag("--wait") && waitable(problem)) {
                std::cerr << "zentaro-cli record: " << Clock() << " " << problem.Text
                          << " Čekám, až se zařízení objeví.\n";
                // A node udev has just created may not have its group yet.
                int triesSinceAppeared = 0;
                // Tries run on a fixed one-second grid from the first failure, while the 50 ms
                // sleeps let a stop be noticed well within that second.
                auto nextTry = std::chrono::steady_clock::now() + std::chrono::seconds(1);
                // The wait ends on a stop, on an open port, or after three tries in a row whose
                // diagnosis is not waitable, such as a node that appeared but stays without
                // permission; a waitable diagnosis resets the count.
                while (!StopRequested.load() && triesSinceAppeared < 3) {
                    if (std::chrono::steady_clock::now() < nextTry) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                        continue;
                    }
                    nextTry += std::chrono::seconds(1);
                    // Asks the port to open again, then lets a network port settle as on the first
                    // attempt.
                    port.SetOpen(true);
                    settle();
                    if (port.Open())
                        break;
                    problem = diagnose();
                    triesSinceAppeared = waitable(problem) ? 0 : triesSinceAppeared + 1;
                }
                if (port.Open()) {
                    std::cerr << "zentaro-cli record: " << Clock() << " port " << port.DevicePath() << " připojen\n";
                } else if (StopRequested.load()) {
                    // Nothing to save: the output is left as it was (not made at all).
                    session.Stop(TRecordingSession::TStop::Pause);
                    // Default signal actions are restored before the summary, whose counts are
                    // those of the empty record.
                    CatchStopSignals(SIG_DFL);
                    std::cerr << "zentaro-cli record: " << Clock() << " zastaveno při čekání na port "
                              << port.DevicePath() << "; nic nebylo zaznamenáno\n";
                    PrintSummary(engine, *session.Record());
                    return ExitOk;
                }
            }
            // Reached without --wait, with a problem that is not waitable, or after three
            // non-waitable tries; the diagnosis text is preferred to the generic message.
            if (!port.Open())
                return Fail("record",
                            problem.Text.empty() ? "port " + port.DevicePath() + " nelze otevřít" : problem.Text,
                            ExitUsage);
        }
        // A continued record already has its file; every other run creates the output only now
        // that the port is open.
        if (!(exists && continuing)) {
            try {
                // Never over a file that appeared while the port was awaited,
                // unless the user asked for it to be replaced.
                session.CreateFile(overwrite);
            } catch (const EFileExists&) {
                // Each of these failures disables the engine before returning.
                engine.SetEnabled(false);
                return Fail("record",
                            "soubor " + output +
                                " se objevil během čekání na port a zůstal beze změny; nic nebylo zaznamenáno",
                            ExitUsage);
            } catch (const EFOpenError& e) {
                engine.SetEnabled(false);
                return Fail("record", e.what(), ExitUsage);
            } catch (const std::exception& e) {
                engine.SetEnabled(false);
                return Fail("record", e.what(), ExitFailed);
            }
        }
        // Frames wait in the dispatcher until the loop below: none is lost
        // while the file is prepared.
        const auto begin = std::chrono::steady_clock::now();
        // begin is the reference for --seconds as well as the session's start, so time spent
        // waiting for the port does not count.
        session.Start(begin, false);
        while (!StopRequested.load()) {
            const auto now = std::chrono::steady_clock::now();
            // With seconds below zero only a stop ends the loop; --seconds 0 ends it on the first
            // pass, before any Poll.
            if (seconds >= 0 && now - begin >= std::chrono::duration<double>(seconds))
                break;
            session.Poll(now);
            try {
                // Processes queued frames for up to 50 ms, which bounds how late a stop, the
                // --seconds limit and the next Poll are seen.
                dispatcher.WaitAndProcess(std::chrono::milliseconds(50));
            } catch (const std::exception& e) {
                // A processing error pauses the session and restores the default signal actions
                // before failing with ExitFailed.
                session.Stop(TRecordingSession::TStop::Pause);
                CatchStopSignals(SIG_DFL);
                return Fail("record", e.what(), ExitFailed);
            }
        }
        // The final save writes the unsettled tail and a running ride too.
        const bool saved = session.Stop();
        // Handlers are restored only after Stop, so a signal during the final save cannot end the
        // process.
        CatchStopSignals(SIG_DFL);
        // The summary is printed even when the final save failed, with the count of failed saves
        // and any files closed by a split.
        PrintSummary(engine, *session.Record(), session.FailedSaves(), &session.ClosedFiles());
        if (!saved)
            return Fail("record", "záznam v souboru " + session.Record()->FileName + " není úplný", ExitFailed);
        return ExitOk;
    } catch (const EUsage& e) {
        return Fail("record", e.what(), ExitUsage);
    }
}

// Runs the card simulator either on a pseudo-terminal until a stop signal or into a capture file
// for a given number of seconds; exactly one of --pty and --capture must be given.
int RunSimulate(const std::vector<std::string>& args)
{
    try {
        const TArguments a =
            Parse(args, {"--floors", "--seed", "--crc-errors", "--drop-bytes", "--capture", "--seconds"}, {"--pty"});
        if (!a.Positional.empty())
            throw EUsage("neočekávaný argument " + a.Positional[0]);
        TSimulatorOptions options;
        // At least two stations; the seed and both rates are only checked here for being finite
        // and not negative.
        options.Floors = a.Integer("--floors", 8, 2);
        options.Seed = static_cast<std::uint64_t>(a.Number("--seed", 1, 0));
        options.CrcErrorRate = a.Number("--crc-errors", 0, 0);
        options.DropByteRate = a.Number("--drop-bytes", 0, 0);
        const bool pty = a.Flag("--pty");
        // Equal means both or neither were given, and either is refused.
        if (pty == a.Has("--capture"))
            throw EUsage("použití: zentaro-cli simulate [přepínače] (--pty | --capture SOUBOR --seconds S)");
        try {
            if (!pty) {
                // Thrown inside the inner try, this EUsage is not an invalid_argument, so it
                // reaches the outer handler.
                if (!a.Has("--seconds"))
                    throw EUsage("--capture potřebuje --seconds");
                RunSimulatorCapture(options, a.Text("--capture", ""), a.Number("--seconds", 0, 0));
                return ExitOk;
            }
            TSimulatorPtySession session(options);
            // std::endl flushes, so a program reading standard output learns the device path
            // before Run blocks.
            std::cout << session.SlavePath() << std::endl;
            // The flag is reset and the handlers are installed only after the session exists, so a
            // stop before this point keeps the default action.
            StopRequested.store(false);
            CatchStopSignals(OnStopSignal);
            std::signal(SIGPIPE, SIG_IGN);
            session.Run(StopRequested);
            return ExitOk;
        } catch (const std::invalid_argument& e) {
            // An invalid_argument from the simulator calls is rethrown as a usage error for the
            // outer catch.
            throw EUsage(e.what());
        } catch (const ECaptureError& e) {
            return Fail("simulate", e.what(), ExitUsage);
        }
    } catch (const EUsage& e) {
        return Fail("simulate", e.what(), ExitUsage);
    }
}

}  // namespace zentaro::cli
