// replay, record and simulate: the receive path, headless recording and the
// card simulator from the command line.
#include "cli/cli_commands.h"
#include "cli/json_writer.h"
#include "core/comm/comm_serial_port.h"
#include "core/format/ole_date.h"
#include "core/base/main_thread_dispatcher.h"
#include "core/engine/monitoring.h"
#include "core/record/monitoring_log.h"
#include "core/record/buffered_file_stream.h"
#include "core/record/record_file_errors.h"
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
#include <thread>

namespace zentaro::cli {

namespace {

class EUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Options as "--name value" pairs, "--name" flags and positional arguments.
struct TArguments {
    std::map<std::string, std::string> Values;
    std::vector<std::string> Flags;
    std::vector<std::string> Positional;

    bool Has(const std::string& name) const { return Values.count(name) != 0; }
    bool Flag(const std::string& name) const
    {
        return std::find(Flags.begin(), Flags.end(), name) != Flags.end();
    }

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

    int Integer(const std::string& name, int fallback, int minimum) const
    {
        const double value = Number(name, fallback, minimum);
        if (value != std::floor(value) || value > 1e9)
            throw EUsage("neplatná hodnota " + name + " " + Values.at(name));
        return static_cast<int>(value);
    }

    std::string Text(const std::string& name, const std::string& fallback) const
    {
        auto it = Values.find(name);
        return it == Values.end() ? fallback : it->second;
    }
};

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
            parsed.Values[arg] = args[++i];
        } else {
            parsed.Positional.push_back(arg);
        }
    }
    return parsed;
}

const std::vector<std::string> RecordModeOptions{"--mode", "--before-event", "--after-event", "--before-change",
                                                  "--after-change"};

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
    engine.RecordTimeBeforeEvent = a.Integer("--before-event", 10, 0);
    engine.RecordTimeAfterEvent = a.Integer("--after-event", 5, 0);
    engine.RecordTimeBeforeChange = a.Integer("--before-change", 5, 0);
    engine.RecordTimeAfterChange = a.Integer("--after-change", 5, 0);
}

// The local time for messages, "2026-12-13 08:05:09".
std::string Clock()
{
    const TDateTimeParts t = DecodeDateTime(Now());
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.Year, t.Month, t.Day, t.Hour, t.Minute,
                  t.Second);
    return text;
}

// failedSaves below zero: not counted by the command.
void PrintSummary(TMonitoring& engine, const TMonitoringLog& log, int failedSaves = -1)
{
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
    json.EndObject();
    std::cout << "\n";
}

int Fail(const char* command, const std::string& message, int status)
{
    std::cerr << "zentaro-cli " << command << ": " << message << "\n";
    return status;
}

void Save(TMonitoringLog& log, const std::string& file) { log.SaveToFile(file); }

std::atomic<bool> StopRequested{false};

extern "C" void OnStopSignal(int) { StopRequested.store(true); }

}  // namespace

int RunReplay(const std::vector<std::string>& args)
{
    try {
        std::vector<std::string> values = RecordModeOptions;
        values.insert(values.end(), {"--start", "--append-every", "--final"});
        const TArguments a = Parse(args, values, {});
        if (a.Positional.size() != 2)
            throw EUsage("použití: zentaro-cli replay [přepínače] ZÁZNAM_KOMUNIKACE VÝSTUP");
        const double start = a.Number("--start", 45658.0, -1e6);
        // 0: the record is written once, after the last block.
        const double appendEvery = a.Has("--append-every") ? a.Number("--append-every", 0, 0) : 0.0;
        if (a.Has("--append-every") && appendEvery <= 0)
            throw EUsage("--append-every musí být kladné");
        const std::string output = a.Positional[1];

        std::vector<TTimedBlock> blocks;
        try {
            blocks = ReadCaptureFile(a.Positional[0]);
        } catch (const ECaptureError& e) {
            return Fail("replay", e.what(), ExitUsage);
        }

        TMainThreadDispatcher dispatcher;
        TMonitoring engine(dispatcher);
        ApplyRecordMode(a, engine);
        double clockMs = 0;
        engine.Clock = [&clockMs, start] { return start + clockMs / 86400000.0; };
        TMonitoringLog log(start);
        log.FileName = output;
        engine.SetCurrentLog(&log);
        engine.SetEnabled(true, false);

        try {
            double nextAppendMs = 0;
            if (appendEvery > 0) {
                Save(log, output);
                nextAppendMs = appendEvery * 1000;
            }
            for (const TTimedBlock& block : blocks) {
                clockMs = block.TimeMs;
                if (appendEvery > 0 && block.TimeMs >= nextAppendMs) {
                    log.AppendToFile(output);
                    // Once per crossing, however many periods the gap spans.
                    while (nextAppendMs <= block.TimeMs)
                        nextAppendMs += appendEvery * 1000;
                }
                engine.CommPort->DeliverReceived(block.Bytes.data(), block.Bytes.size());
            }
            if (appendEvery > 0)
                log.AppendToFile(output, TAppendScope::Everything);
            else
                Save(log, output);
            if (a.Has("--final"))
                Save(log, a.Text("--final", ""));
        } catch (const EFOpenError& e) {
            return Fail("replay", e.what(), ExitUsage);
        } catch (const std::exception& e) {
            return Fail("replay", e.what(), ExitFailed);
        }
        PrintSummary(engine, log);
        return ExitOk;
    } catch (const EUsage& e) {
        return Fail("replay", e.what(), ExitUsage);
    }
}

int RunRecord(const std::vector<std::string>& args)
{
    try {
        std::vector<std::string> values = RecordModeOptions;
        values.insert(values.end(), {"--port", "--baud", "--data-bits", "--parity", "--stop-bits", "--flow",
                                     "--append-every", "--seconds"});
        const TArguments a = Parse(args, values, {});
        if (a.Positional.size() != 1 || !a.Has("--port"))
            throw EUsage("použití: zentaro-cli record [přepínače] --port ZAŘÍZENÍ VÝSTUP");
        const std::string output = a.Positional[0];
        const double appendEvery = a.Number("--append-every", 60, 0);
        if (appendEvery <= 0)
            throw EUsage("--append-every musí být kladné");
        // Below zero: until SIGINT or SIGTERM.
        const double seconds = a.Has("--seconds") ? a.Number("--seconds", 0, 0) : -1.0;

        TMainThreadDispatcher dispatcher;
        TMonitoring engine(dispatcher);
        ApplyRecordMode(a, engine);
        TCommSerialPort& port = *engine.CommPort;
        port.SetPortName(a.Text("--port", ""));
        const auto baud = static_cast<std::uint32_t>(a.Integer("--baud", 9600, 1));
        if (std::find(std::begin(BaudRateSpeeds), std::end(BaudRateSpeeds), baud) == std::end(BaudRateSpeeds))
            throw EUsage("nepodporovaná rychlost " + std::to_string(baud));
        port.SetBaud(baud);
        const int dataBits = a.Integer("--data-bits", 8, 5);
        if (dataBits > 8)
            throw EUsage("neplatný počet datových bitů");
        port.SetDatabits(dataBits);
        const std::map<std::string, TParity> parities{
            {"none", paNone}, {"odd", paOdd}, {"even", paEven}, {"mark", paMark}, {"space", paSpace}};
        const std::map<std::string, TStopbits> stops{{"1", sb1_0}, {"1.5", sb1_5}, {"2", sb2_0}};
        const std::map<std::string, TFlowControl> flows{
            {"none", fcNone}, {"software", fcSoftware}, {"hardware", fcHardware}};
        auto pick = [](const auto& table, const std::string& text, const char* what) {
            auto it = table.find(text);
            if (it == table.end())
                throw EUsage(std::string("neplatná hodnota ") + what + " " + text);
            return it->second;
        };
        port.SetParity(pick(parities, a.Text("--parity", "none"), "--parity"));
        port.SetStopbits(pick(stops, a.Text("--stop-bits", "1"), "--stop-bits"));
        port.SetFlowControl(pick(flows, a.Text("--flow", "none"), "--flow"));

        TMonitoringLog log;
        log.FileName = output;
        engine.SetCurrentLog(&log);
        try {
            Save(log, output);
        } catch (const EFOpenError& e) {
            return Fail("record", e.what(), ExitUsage);
        }
        engine.SetEnabled(true);
        if (!port.Open())
            return Fail("record", "port " + a.Text("--port", "") + " nelze otevřít", ExitUsage);

        StopRequested.store(false);
        std::signal(SIGINT, OnStopSignal);
        std::signal(SIGTERM, OnStopSignal);
        // A failed append costs nothing but time: recording goes on, the
        // record keeps what was not written, and the next period tries again.
        int failedSaves = 0;
        auto append = [&](TAppendScope scope) {
            try {
                log.AppendToFile(output, scope);
                return true;
            } catch (const std::exception& e) {
                ++failedSaves;
                std::cerr << "zentaro-cli record: " << Clock() << " záznam nelze uložit do " << output << ": "
                          << e.what() << "\n";
                return false;
            }
        };
        const auto begin = std::chrono::steady_clock::now();
        auto nextAppend = begin + std::chrono::duration<double>(appendEvery);
        while (!StopRequested.load()) {
            const auto now = std::chrono::steady_clock::now();
            if (seconds >= 0 && now - begin >= std::chrono::duration<double>(seconds))
                break;
            if (now >= nextAppend) {
                if (!append(TAppendScope::Settled))
                    std::cerr << "zentaro-cli record: nový pokus za " << appendEvery << " s\n";
                nextAppend += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(appendEvery));
            }
            try {
                dispatcher.WaitAndProcess(std::chrono::milliseconds(50));
            } catch (const std::exception& e) {
                engine.SetEnabled(false);
                return Fail("record", e.what(), ExitFailed);
            }
        }
        engine.SetEnabled(false);
        // The final save writes the unsettled tail and a running ride too.
        const bool saved = append(TAppendScope::Everything);
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        PrintSummary(engine, log, failedSaves);
        if (!saved)
            return Fail("record", "záznam v souboru " + output + " není úplný", ExitFailed);
        return ExitOk;
    } catch (const EUsage& e) {
        return Fail("record", e.what(), ExitUsage);
    }
}

int RunSimulate(const std::vector<std::string>& args)
{
    try {
        const TArguments a =
            Parse(args, {"--floors", "--seed", "--crc-errors", "--drop-bytes", "--capture", "--seconds"}, {"--pty"});
        if (!a.Positional.empty())
            throw EUsage("neočekávaný argument " + a.Positional[0]);
        TSimulatorOptions options;
        options.Floors = a.Integer("--floors", 8, 2);
        options.Seed = static_cast<std::uint64_t>(a.Number("--seed", 1, 0));
        options.CrcErrorRate = a.Number("--crc-errors", 0, 0);
        options.DropByteRate = a.Number("--drop-bytes", 0, 0);
        const bool pty = a.Flag("--pty");
        if (pty == a.Has("--capture"))
            throw EUsage("použití: zentaro-cli simulate [přepínače] (--pty | --capture SOUBOR --seconds S)");
        try {
            if (!pty) {
                if (!a.Has("--seconds"))
                    throw EUsage("--capture potřebuje --seconds");
                RunSimulatorCapture(options, a.Text("--capture", ""), a.Number("--seconds", 0, 0));
                return ExitOk;
            }
            TSimulatorPtySession session(options);
            std::cout << session.SlavePath() << std::endl;
            StopRequested.store(false);
            std::signal(SIGINT, OnStopSignal);
            std::signal(SIGTERM, OnStopSignal);
            std::signal(SIGPIPE, SIG_IGN);
            session.Run(StopRequested);
            return ExitOk;
        } catch (const std::invalid_argument& e) {
            throw EUsage(e.what());
        } catch (const ECaptureError& e) {
            return Fail("simulate", e.what(), ExitUsage);
        }
    } catch (const EUsage& e) {
        return Fail("simulate", e.what(), ExitUsage);
    }
}

}  // namespace zentaro::cli
