// zentaro-soak: hours of simulated card traffic at full speed through the
// receive path, the engine and continuous saving in one record mode, with
// line faults switched on. After every append the file must hold exactly the
// record's settled part; at the end the figures per simulated hour must show
// no growing cost per append or per frame and, in the windowed modes, a steady
// amount kept per hour. Exit status 0 when every check held, 1 when one
// failed, 2 for bad arguments.
//
// Thread: the main thread only; a full check runs in a forked child.
#include "core/base/main_thread_dispatcher.h"
#include "core/comm/comm_serial_port.h"
#include "core/engine/monitoring.h"
#include "core/record/monitoring_log.h"
#include "core/session/recording_session.h"
#include "core/sim/card_simulator.h"
#include "core/sim/sim_random.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace zentaro {
namespace {

// The record's start time. It is passed to every TMonitoringLog made here, and the simulated clock
// counts from it.
constexpr TDateTime Start = 45658.0;
constexpr double MsPerHour = 3600.0 * 1000.0;
// A save every simulated minute. The session receives this as SavePeriod in seconds (60).
constexpr double AppendPeriodMs = 60.0 * 1000.0;
constexpr double MiB = 1024.0 * 1024.0;

// The record file format as this harness reads it on its own, so that the
// per-append check does not lean on the reader it is checking.
constexpr std::size_t HeaderFixedSize = 24;  // up to and including the firmware length
// Eight 4-byte counters per floor, as CheckHeader reads them.
constexpr std::size_t FloorBlockSize = 32 * FloorCount;
// First byte of each body record. A sample takes 10 or 30 bytes, an event 14 and a ride 9.
constexpr std::uint8_t TagSample = 0, TagEvent = 1, TagRide = 2;

// Thrown by every failed check. main prints it and exits with status 1.
class ESoakFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using TClock = std::chrono::steady_clock;

double Seconds(TClock::duration d) { return std::chrono::duration<double>(d).count(); }

// Resident pages are the second field of /proc/self/statm, multiplied by the page size. If the
// file cannot be opened or parsed, the result is 0.
double ResidentMiB()
{
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / MiB;
}

// On Linux ru_maxrss is in kilobytes, hence the factor 1024 before converting to MiB.
double PeakMiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0 / MiB;
}

// Little-endian 32-bit read. The top byte is widened to unsigned before its shift by 24, so values
// of 128 and above do not go through a signed int shift.
std::uint32_t Get32(const std::uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Joins two little-endian halves into 64 bits and reinterprets them as TDateTime. bit_cast
// compiles only if TDateTime is 8 bytes wide.
TDateTime GetDate(const std::uint8_t* p)
{
    return std::bit_cast<TDateTime>(Get32(p) | (static_cast<std::uint64_t>(Get32(p + 4)) << 32));
}

// Throws if fewer than size bytes come back, for example when offset plus size lies past the end
// of the file.
std::vector<std::uint8_t> ReadRange(const std::string& path, std::uint64_t offset, std::uint64_t size)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::vector<std::uint8_t> bytes(size);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    if (static_cast<std::uint64_t>(in.gcount()) != size)
        throw ESoakFailure("cannot read " + std::to_string(size) + " bytes at " + std::to_string(offset));
    return bytes;
}

// How many samples, events and rides a file holds, each a prefix of the record's list.
struct TExtent {
    // Count of samples from the start of the record's sample list.
    int Samples = 0;
    // Count of events from the start of the record's event list.
    std::size_t Events = 0;
    // Count of rides from the start of the record's ride history.
    std::size_t Rides = 0;
};

// What no later time cut can remove or renumber: the samples before the
// unsettled tail, the events on them and the rides that started and ended on them.
TExtent SettledPart(const TMonitoringLog& log)
{
    // Starts from the settled sample count. Events are taken while their TimeIndex is below it,
    // and rides while they have ended and both of their indexes are below it. Each loop stops at
    // the first miss, so the result is a prefix of each list. Example with 100 settled samples: a
    // ride from 90 to 99 counts, but a ride from 90 to 100, or one still running (EndIndex -1),
    // stops the count.
    TExtent part;
    part.Samples = log.SettledSampleCount();
    while (part.Events < log.Events().size() && log.Events()[part.Events]->TimeIndex < part.Samples)
        ++part.Events;
    while (part.Rides < log.RideHistory().size()) {
        const TDeviceRide& ride = *log.RideHistory()[part.Rides];
        if (ride.EndIndex == -1 || ride.EndIndex >= part.Samples || ride.StartIndex >= part.Samples)
            break;
        ++part.Rides;
    }
    return part;
}

// Takes the record's own marks of how far its last save reached.
TExtent SavedPart(const TMonitoringLog& log)
{
    return {log.LastSaveTimeSampleIndex(), static_cast<std::size_t>(log.LastSaveEventIndex()),
            static_cast<std::size_t>(log.LastSaveRideIndex())};
}

// Writes the eight counters as one space-separated line. This text is used both to compare floors
// and to show them in messages.
std::string FloorText(const TFloorInfo& f)
{
    char text[160];
    std::snprintf(text, sizeof text, "%d %d %d %d %d %d %d %d", f.EventCount, f.CrossCount, f.StopCount,
                  f.ChoiceCabin, f.ChoiceExternalUp, f.ChoiceExternalDown, f.FrameChanged, f.FrameCaptured);
    return text;
}

// Because it compares text, exactly the eight counters in FloorText take part.
bool SameFloor(const TFloorInfo& a, const TFloorInfo& b) { return FloorText(a) == FloorText(b); }

// Compares the file's content with what the record has saved. A full check
// loads the whole file through the record's own reader; a tail check decodes
// only the bytes the last append added, plus the header, so that checking
// after every append of a multi-hour record stays linear in what was written.
class TFileChecker {
public:
    // Starts with nothing verified. The header carries no tag, so a FullCheck must run before the
    // first TailCheck to move FCheckedSize past it.
    explicit TFileChecker(std::string path) : FPath(std::move(path)) {}

    // Counted per file. Run adds the counts of closed files' checkers to its own totals.
    int FullChecks = 0;
    int TailChecks = 0;

    // Loads the file into a fresh record in a forked child, which sees the
    // record in memory as it is now without a second copy counting in this
    // process's peak memory.
    void FullCheck(const TMonitoringLog& log, const std::string& where)
    {
        // Flushed so the child does not inherit pending stdout output.
        ++FullChecks;
        std::fflush(stdout);
        const pid_t child = ::fork();
        if (child < 0)
            throw ESoakFailure(where + ": fork failed");
        // In the child: exit status 0 means the loaded file matched. _exit leaves without running
        // destructors or exit handlers in this copy of the process.
        if (child == 0) {
            int status = 1;
            try {
                status = CompareLoaded(log, where) ? 0 : 1;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s: loading the file failed: %s\n", where.c_str(), e.what());
            }
            std::fflush(stderr);
            ::_exit(status);
        }
        int status = 0;
        // A crash, a signal or a non-zero status in the child all count as a mismatch.
        if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw ESoakFailure(where + ": the file does not load back as the record's saved part");
        // After a match, the saved extent and the file size become the baseline that the next
        // TailCheck starts from.
        FInFile = SavedPart(log);
        FCheckedSize = std::filesystem::file_size(FPath);
    }

    // Checks the header against the record, then decodes only the bytes past FCheckedSize. Each
    // decoded record must be the next one of its kind after those already verified.
    void TailCheck(const TMonitoringLog& log, const std::string& where)
    {
        ++TailChecks;
        CheckHeader(log, where);
        const std::uint64_t size = std::filesystem::file_size(FPath);
        // Appends only add bytes, so a smaller file means something was lost.
        if (size < FCheckedSize)
            throw ESoakFailure(where + ": the file shrank from " + std::to_string(FCheckedSize) + " to " +
                               std::to_string(size) + " bytes on an append");
        const std::vector<std::uint8_t> tail = ReadRange(FPath, FCheckedSize, size - FCheckedSize);
        auto fail = [&](std::size_t at, const std::string& what) {
            throw ESoakFailure(where + ": at byte " + std::to_string(FCheckedSize + at) + ": " + what);
        };
        std::size_t p = 0;
        while (p < tail.size()) {
            const std::uint8_t* r = tail.data() + p;
            const std::size_t left = tail.size() - p;
            // A sample is tag, 8-byte time at offset 1, and a change flag at offset 9. When the
            // flag is set, the card state follows from offset 10 and the sample takes 30 bytes
            // instead of 10.
            if (r[0] == TagSample && left >= 10) {
                const bool payload = r[9] != 0;
                if (payload && left < 30)
                    fail(p, "cut sample record");
                // Advanced before the comparison, so each sample is matched with the next index in
                // order.
                const int i = FInFile.Samples++;
                if (i >= log.TimeSamples().Count())
                    fail(p, "sample " + std::to_string(i) + " beyond the record");
                const TTimeSample& m = log.TimeSamples()[i];
                if (GetDate(r + 1) != m.Time || payload != m.Change())
                    fail(p, "sample " + std::to_string(i) + " differs in time or change flag");
                if (payload) {
                    const TFrameData frame = m.CardState()->GetAsFrame();
                    if (std::memcmp(r + 10, frame.data(), frame.size()) != 0)
                        fail(p, "sample " + std::to_string(i) + " differs in state");
                }
                p += payload ? 30 : 10;
            } else if (r[0] == TagEvent && left >= 14) {
                const std::size_t e = FInFile.Events++;
                if (e >= log.Events().size())
                    fail(p, "event " + std::to_string(e) + " beyond the record");
                const TDeviceEvent& m = *log.Events()[e];
                if (GetDate(r + 1) != m.Time || static_cast<std::int32_t>(Get32(r + 9)) != m.TimeIndex ||
                    r[13] != static_cast<std::uint8_t>(m.Error))
                    fail(p, "event " + std::to_string(e) + " differs");
                p += 14;
            } else if (r[0] == TagRide && left >= 9) {
                const std::size_t k = FInFile.Rides++;
                if (k >= log.RideHistory().size())
                    fail(p, "ride " + std::to_string(k) + " beyond the record");
                const TDeviceRide& m = *log.RideHistory()[k];
                if (static_cast<std::int32_t>(Get32(r + 1)) != m.StartIndex ||
                    static_cast<std::int32_t>(Get32(r + 5)) != m.EndIndex)
                    fail(p, "ride " + std::to_string(k) + " differs");
                p += 9;
            } else {
                fail(p, "unknown or cut record, tag " + std::to_string(r[0]));
            }
        }
        // Everything in the file so far must equal what the record claims it has saved, no more
        // and no less.
        const TExtent saved = SavedPart(log);
        if (std::tie(FInFile.Samples, FInFile.Events, FInFile.Rides) !=
            std::tie(saved.Samples, saved.Events, saved.Rides))
            throw ESoakFailure(where + ": the file holds " + Text(FInFile) + ", the record says " + Text(saved) +
                               " were saved");
        // The verified bytes now reach the end of the file.
        FCheckedSize = size;
    }

    static std::string Text(const TExtent& e)
    {
        return std::to_string(e.Samples) + " samples, " + std::to_string(e.Events) + " events, " +
               std::to_string(e.Rides) + " rides";
    }

private:
    // Header layout as read here: identification at byte 0, version at byte 4, parameters from
    // byte 5, firmware length at byte 23, firmware text from byte 24. The floor block starts at
    // FileFloorInfoPosition, so the read covers that position plus FloorBlockSize.
    void CheckHeader(const TMonitoringLog& log, const std::string& where)
    {
        const auto position = static_cast<std::size_t>(log.FileFloorInfoPosition);
        const std::vector<std::uint8_t> h = ReadRange(FPath, 0, position + FloorBlockSize);
        // The firmware length is clipped to the space before the floor block. Position is then
        // checked to equal 24 plus the length.
        const std::string firmware(reinterpret_cast<const char*>(h.data()) + HeaderFixedSize,
                                   std::min<std::size_t>(h[HeaderFixedSize - 1], position - HeaderFixedSize));
        if (h[0] != LogFileIdentification || h[4] != LogFileVersion)
            throw ESoakFailure(where + ": wrong identification or version in the header");
        if (!std::equal(log.Parameters().begin(), log.Parameters().end(), h.begin() + 5) ||
            position != HeaderFixedSize + h[HeaderFixedSize - 1] || firmware != log.Firmware())
            throw ESoakFailure(where + ": the header's parameters or firmware differ from the record's");
        for (int s = 0; s < FloorCount; ++s) {
            TFloorInfo f;
            const std::uint8_t* in = h.data() + position + 32 * static_cast<std::size_t>(s);
            // Pointers in the file's field order, so the loop fills each counter from consecutive
            // 4-byte words.
            std::int32_t* fields[8] = {&f.EventCount,      &f.CrossCount,         &f.StopCount,
                                       &f.ChoiceCabin,     &f.ChoiceExternalUp,   &f.ChoiceExternalDown,
                                       &f.FrameChanged,    &f.FrameCaptured};
            for (int k = 0; k < 8; ++k)
                *fields[k] = static_cast<std::int32_t>(Get32(in + 4 * k));
            const TFloorInfo& m = log.FloorInfo[static_cast<std::size_t>(s)];
            if (!SameFloor(f, m))
                throw ESoakFailure(where + ": station " + std::to_string(s) + " statistics in the file " +
                                   FloorText(f) + ", in the record " + FloorText(m));
        }
    }

    // In the child: reports the first difference on stderr.
    bool CompareLoaded(const TMonitoringLog& log, const std::string& where) const
    {
        // Loads through the same reader the program uses, so this checks that the file is readable
        // as well as its content.
        TMonitoringLog loaded(Start);
        if (!loaded.LoadFromFile(FPath))
            return false;
        const TExtent saved = SavedPart(log);
        auto differ = [&](const std::string& what) {
            std::fprintf(stderr, "%s: %s\n", where.c_str(), what.c_str());
            return false;
        };
        if (loaded.TimeSamples().Count() != saved.Samples || loaded.Events().size() != saved.Events ||
            loaded.RideHistory().size() != saved.Rides)
            return differ("the file holds " +
                          Text({loaded.TimeSamples().Count(), loaded.Events().size(), loaded.RideHistory().size()}) +
                          ", the record saved " + Text(saved));
        for (int i = 0; i < saved.Samples; ++i) {
            const TTimeSample& m = log.TimeSamples()[i];
            const TTimeSample& f = loaded.TimeSamples()[i];
            if (f.Time != m.Time || f.Change() != m.Change())
                return differ("sample " + std::to_string(i) + " differs in time or change flag");
            if (m.Change() && f.CardState()->GetAsFrame() != m.CardState()->GetAsFrame())
                return differ("sample " + std::to_string(i) + " differs in state");
            // An unchanged sample must share its state with the sample before it, not hold a copy
            // of its own.
            if (!m.Change() && !f.SharesStateWith(loaded.TimeSamples()[i - 1]))
                return differ("unchanged sample " + std::to_string(i) + " has a state of its own");
        }
        for (std::size_t e = 0; e < saved.Events; ++e) {
            const TDeviceEvent& m = *log.Events()[e];
            const TDeviceEvent& f = *loaded.Events()[e];
            if (f.Time != m.Time || f.TimeIndex != m.TimeIndex || f.Error != m.Error)
                return differ("event " + std::to_string(e) + " differs");
        }
        for (std::size_t r = 0; r < saved.Rides; ++r)
            if (loaded.RideHistory()[r]->StartIndex != log.RideHistory()[r]->StartIndex ||
                loaded.RideHistory()[r]->EndIndex != log.RideHistory()[r]->EndIndex)
                return differ("ride " + std::to_string(r) + " differs");
        for (int s = 0; s < FloorCount; ++s)
            if (!SameFloor(loaded.FloorInfo[static_cast<std::size_t>(s)], log.FloorInfo[static_cast<std::size_t>(s)]))
                return differ("station " + std::to_string(s) + " statistics differ");
        if (loaded.Parameters() != log.Parameters() || loaded.Firmware() != log.Firmware())
            return differ("parameters or firmware differ");
        return true;
    }

    // Path of the file being checked.
    std::string FPath;
    // Bytes already verified. TailCheck decodes only what lies beyond them.
    std::uint64_t FCheckedSize = 0;
    // Samples, events and rides verified in the file so far.
    TExtent FInFile;
};

// Figures of one simulated hour.
struct THour {
    // Wall time spent inside DeliverReceived during this simulated hour.
    double DeliverSeconds = 0;
    // Frames received during the hour, from the engine's receive counter.
    std::int64_t Frames = 0;
    // Wall time of each save made in the hour, in milliseconds.
    std::vector<double> AppendMs;
    // Samples at the hour's end, counting those in files closed by splits.
    int SamplesAtEnd = 0;
    // Largest count of samples not yet settled seen after any delivery in the hour.
    int LongestUnsettledTail = 0;
    // Resident memory when the hour was closed.
    double ResidentAtEndMiB = 0;
};

struct TSettings {
    // Record mode given with --mode.
    TRecordMode Mode = rmAll;
    // Simulated hours to run; --hours.
    int Hours = 72;
    // Folder the record file is written to.
    std::string Folder;
    // Seed for the card simulator and for the line breaks.
    std::uint64_t Seed = 1;
    // Appends between two full checks; each append gets a tail check.
    int FullCheckEvery = 60;
    // Seconds kept before and after an event or a change; below zero: the engine's defaults.
    int Before = -1;
    // Applied to both the event and the change windows, like Before.
    int After = -1;
    // Closes the file at every simulated midnight and goes on in the next.
    bool SplitDaily = false;
};

// Any mode other than rmAll or rmPartsEvent prints as "change".
const char* ModeName(TRecordMode mode)
{
    return mode == rmAll ? "all" : mode == rmPartsEvent ? "event" : "change";
}

// Means over the first and last quarter of the run, as computed by Trend.
struct TTrend {
    double First = 0;
    double Last = 0;
};

class TSoak {
public:
    explicit TSoak(const TSettings& settings) : FSettings(settings) {}

    // Records through a TRecordingSession while feeding simulated blocks, checks every save as it
    // is reported, then stops the session and checks the final file. Returns 0 or 1 from the
    // summary checks; failures during the run throw.
    int Run()
    {
        // The file is named soak-MODE.mon inside the folder. It is removed first so the session
        // starts a new one.
        const std::string file = (std::filesystem::path(FSettings.Folder) /
                                  (std::string("soak-") + ModeName(FSettings.Mode) + ".mon")).string();
        std::filesystem::remove(file);
        auto checker = std::make_unique<TFileChecker>(file);

        TMainThreadDispatcher dispatcher;
        TMonitoring engine(dispatcher);
        engine.RecordMode = FSettings.Mode;
        // One value sets both the event and the change windows.
        if (FSettings.Before >= 0)
            engine.RecordTimeBeforeEvent = engine.RecordTimeBeforeChange = FSettings.Before;
        if (FSettings.After >= 0)
            engine.RecordTimeAfterEvent = engine.RecordTimeAfterChange = FSettings.After;
        // Kept for the summary line, showing the windows actually in effect, defaults included.
        FWindows = std::to_string(engine.RecordTimeBeforeEvent) + "/" + std::to_string(engine.RecordTimeAfterEvent) +
                   " s around events, " + std::to_string(engine.RecordTimeBeforeChange) + "/" +
                   std::to_string(engine.RecordTimeAfterChange) + " s around changes";
        double clockMs = 0;
        // The engine's clock follows simulated time in days since Start. For example, 12 h, which
        // is 43200000 ms, gives Start + 0.5.
        engine.Clock = [&clockMs] { return Start + clockMs / 86400000.0; };
        // Saved as the program and zentaro-cli save: through a recording session.
        TRecordingSession session(engine);
        session.SavePeriod = AppendPeriodMs / 1000.0;
        session.Split.Daily = FSettings.SplitDaily;
        auto created = std::make_unique<TMonitoringLog>(Start);
        created->FileName = file;
        session.SetRecord(std::move(created));
        TMonitoringLog* log = session.Record();
        // Claim fails while another process records to the same file.
        if (!session.Claim())
            throw ESoakFailure(file + " is being recorded by another process");
        session.CreateFile(true);
        session.Start(TRecordingSession::TTime{}, false);
        // Sets the checker's baseline past the header before any tail check.
        checker->FullCheck(*log, "empty file");
        // Every state frame the engine took, each a sample in the all mode.
        std::int64_t stateFrames = 0;
        // Counts only mfA5 frames. In the all mode each of them becomes a sample, which the final
        // checks compare against.
        engine.SetOnDataFrame([&stateFrames](TMonitoringFrame frame) { stateFrames += frame == mfA5 ? 1 : 0; });
        // A split's files, each checked whole when the next one takes over.
        std::vector<std::string> files{file};
        // Set after a split so the first save into the new file gets a full check.
        bool freshFile = false;

        TSimulatorOptions options;
        options.Seed = FSettings.Seed;
        // Fault rates passed to the simulator, which counts the frames it spoils and the bytes it
        // drops.
        options.CrcErrorRate = 0.002;
        options.DropByteRate = 0.0005;
        TCardSimulator simulator(options);
        // A vanished line: every 5 to 20 minutes nothing arrives for 2 to 60 s.
        TSimRandom line(FSettings.Seed * 7919 + 13);
        // First break starts 300 to 1200 s into the run and lasts 2 to 60 s.
        double breakStartMs = line.Range(300, 1200) * 1000.0;
        double breakEndMs = breakStartMs + line.Range(2, 60) * 1000.0;
        bool inBreak = false;

        const double endMs = FSettings.Hours * MsPerHour;
        int hour = 0;
        // One entry per simulated hour, filled as hours close and as saves are reported.
        FHours.assign(static_cast<std::size_t>(FSettings.Hours), THour{});
        std::int64_t framesBefore = 0;
        const auto wallStart = TClock::now();

        // Every save the session makes is timed and checked; anything else it
        // tells (a vanished or changed file, a failure) fails the run.
        TAppendScope scope = TAppendScope::Settled;
        // Reset before each Poll, so a reported save is timed from the start of that Poll.
        auto saveBegin = TClock::now();
        session.OnStatus = [&](const TSessionEvent& event) {
            const std::string where = "append " + std::to_string(FAppends + 1) + " at " +
                                      std::to_string(clockMs / 60000.0) + " min";
            // On a daily split, log still points at the former record. It gets a full check and
            // must be completely written before log, the checker and the file list move to the new
            // record.
            if (event.Kind == TSessionEventKind::NewRecord && FSettings.SplitDaily) {
                // The former record is still there: its file must hold all of it.
                checker->FullCheck(*log, where + ", closing " + log->FileName);
                const TExtent saved = SavedPart(*log);
                if (saved.Samples != log->TimeSamples().Count() || log->Modified)
                    throw ESoakFailure(where + ": the split left part of " + log->FileName + " unwritten");
                FClosedSamples += log->TimeSamples().Count();
                log = session.Record();
                files.push_back(event.File);
                FFullChecks += checker->FullChecks;
                FTailChecks += checker->TailChecks;
                checker = std::make_unique<TFileChecker>(event.File);
                freshFile = true;
                ++FSplits;
                return;
            }
            // Every other session event ends the run.
            if (event.Kind != TSessionEventKind::Saved)
                throw ESoakFailure(where + ": " + event.Message);
            const TAppendResult result = event.Result;
            const double seconds = Seconds(TClock::now() - saveBegin);
            // Clamped because the final save runs with hour already set to the last index.
            THour& h = FHours[static_cast<std::size_t>(std::min(hour, FSettings.Hours - 1))];
            h.AppendMs.push_back(seconds * 1000);
            FLongestAppendMs = std::max(FLongestAppendMs, seconds * 1000);
            ++FAppends;
            // Only Appended and Rewritten are accepted; a rewrite is counted and then checked in
            // full.
            if (result == TAppendResult::Rewritten)
                ++FRewrites;
            else if (result != TAppendResult::Appended)
                throw ESoakFailure(where + ": unexpected append result " + std::to_string(static_cast<int>(result)));
            if (scope == TAppendScope::Settled) {
                const TExtent settled = SettledPart(*log);
                const TExtent saved = SavedPart(*log);
                // A split's own save writes everything, running ride and all.
                const TExtent whole{log->TimeSamples().Count(), log->Events().size(), log->RideHistory().size()};
                // A split's own save writes the whole record, running ride included, so it is
                // exempt from the settled check when everything is saved and nothing is left
                // modified.
                const bool splitting = FSettings.SplitDaily && !log->Modified &&
                                       std::tie(saved.Samples, saved.Events, saved.Rides) ==
                                           std::tie(whole.Samples, whole.Events, whole.Rides);
                if (!splitting && std::tie(saved.Samples, saved.Events, saved.Rides) !=
                                      std::tie(settled.Samples, settled.Events, settled.Rides))
                    throw ESoakFailure(where + ": saved " + TFileChecker::Text(saved) + ", settled " +
                                       TFileChecker::Text(settled));
            }
            // Full check on a rewrite, on the first save into a new file and on every
            // FullCheckEvery-th append; with 60 that is appends 60, 120 and so on. Every other
            // append gets a tail check.
            if (result == TAppendResult::Rewritten || freshFile || FAppends % FSettings.FullCheckEvery == 0)
                checker->FullCheck(*log, where);
            else
                checker->TailCheck(*log, where);
            freshFile = false;
        };
        // Turns simulated milliseconds into a session time point counted from the clock's epoch.
        auto at = [](double ms) {
            return TRecordingSession::TTime{} + std::chrono::duration_cast<TRecordingSession::TClock::duration>(
                                                    std::chrono::duration<double, std::milli>(ms));
        };

        for (;;) {
            const TTimedBlock block = simulator.NextBlock();
            // The first block at or past the end time ends the feeding loop.
            if (block.TimeMs >= endMs)
                break;
            clockMs = block.TimeMs;
            const int blockHour = static_cast<int>(block.TimeMs / MsPerHour);
            // Closes every hour boundary passed since the last block, including hours that had no
            // blocks.
            while (hour < blockHour) {
                CloseHour(hour, *log, engine.CommMonitoringFrame->ReceivedFrameCount - framesBefore);
                framesBefore = engine.CommMonitoringFrame->ReceivedFrameCount;
                ++hour;
            }
            saveBegin = TClock::now();
            // Polled before the break test, so saves continue at their period while the line is
            // down.
            session.Poll(at(block.TimeMs));
            // A while, not an if, because one gap between blocks may pass over a whole break.
            while (block.TimeMs >= breakEndMs) {
                breakStartMs = breakEndMs + line.Range(300, 1200) * 1000.0;
                breakEndMs = breakStartMs + line.Range(2, 60) * 1000.0;
            }
            // Blocks inside a break are dropped and never reach the engine.
            if (block.TimeMs >= breakStartMs) {
                inBreak = true;
                ++FBlocksLost;
                continue;
            }
            // Counted once the line is back: a break the run ends in is no gap in the record.
            if (inBreak)
                ++FBreaks;
            inBreak = false;
            const auto begin = TClock::now();
            // Only the engine's handling is timed, not the simulator or the checks.
            engine.CommPort->DeliverReceived(block.Bytes.data(), block.Bytes.size());
            THour& h = FHours[static_cast<std::size_t>(hour)];
            h.DeliverSeconds += Seconds(TClock::now() - begin);
            // Samples present minus samples settled, for the trend check on the unsettled tail.
            h.LongestUnsettledTail =
                std::max(h.LongestUnsettledTail, log->TimeSamples().Count() - log->SettledSampleCount());
        }
        // Closes the hours after the last delivered block, up to the end of the run.
        while (hour < FSettings.Hours) {
            CloseHour(hour, *log, engine.CommMonitoringFrame->ReceivedFrameCount - framesBefore);
            framesBefore = engine.CommMonitoringFrame->ReceivedFrameCount;
            ++hour;
        }
        // The final save is counted in the last hour.
        hour = FSettings.Hours - 1;
        scope = TAppendScope::Everything;
        saveBegin = TClock::now();
        // Stop makes the final save, which reaches the OnStatus handler with scope set to
        // Everything.
        if (!session.Stop())
            throw ESoakFailure("the final save failed: " + session.LastFailure());
        checker->FullCheck(*log, "final save");
        const TExtent saved = SavedPart(*log);
        // After the final save, every sample, event and ride must be in the file and the record
        // must not be marked modified.
        if (saved.Samples != log->TimeSamples().Count() || saved.Events != log->Events().size() ||
            saved.Rides != log->RideHistory().size() || log->Modified)
            throw ESoakFailure("the final save left part of the record unwritten");
        const double wall = Seconds(TClock::now() - wallStart);

        // The recording's own peak, before the files are loaded to be counted.
        const double peak = PeakMiB();
        // What the files hold, each loaded as the program loads it.
        std::int64_t samples = 0, changes = 0;
        std::size_t events = 0, rides = 0;
        int receiveBreaks = 0, timeCuts = 0, otherEvents = 0;
        // Each file, split parts included, is loaded again to total what was actually stored.
        for (const std::string& part : files) {
            TMonitoringLog loaded(Start);
            try {
                loaded.LoadFromFile(part);
            } catch (const std::exception& e) {
                throw ESoakFailure(part + " does not load: " + e.what());
            }
            samples += loaded.TimeSamples().Count();
            changes += loaded.ChangesCount();
            events += loaded.Events().size();
            rides += loaded.RideHistory().size();
            for (const auto& event : loaded.Events()) {
                if (event->Error == msDataFrameReceiveBreak)
                    ++receiveBreaks;
                else if (event->Error == msTimeCut)
                    ++timeCuts;
                else
                    ++otherEvents;
            }
        }
        // The simulator's own counts of frames sent, spoiled and bytes dropped, for the line
        // summary.
        const TSimulatorCounters& sim = simulator.Counters();
        std::uintmax_t bytes = 0;
        for (const std::string& part : files)
            bytes += std::filesystem::file_size(part);
        std::printf("mode %s (%s%s): %d h simulated in %.1f s wall, peak RSS %.1f MiB, %zu file(s) %.1f MiB\n",
                    ModeName(FSettings.Mode), FWindows.c_str(), FSettings.SplitDaily ? ", split daily" : "",
                    FSettings.Hours, wall, peak, files.size(), static_cast<double>(bytes) / MiB);
        std::printf("  record: %lld samples (%lld changes), %zu events (%d receive breaks, %d time cuts, %d other), "
                    "%zu rides\n",
                    static_cast<long long>(samples), static_cast<long long>(changes), events, receiveBreaks, timeCuts,
                    otherEvents, rides);
        std::printf("  line: %lld frames sent, %d received, %d CRC errors, %lld frames spoiled, %lld bytes dropped, "
                    "%d breaks (%lld blocks lost)\n",
                    static_cast<long long>(sim.Frames()), engine.CommMonitoringFrame->ReceivedFrameCount,
                    engine.CommMonitoringFrame->CRCErrorCount, static_cast<long long>(sim.CorruptedFrames),
                    static_cast<long long>(sim.DroppedBytes), FBreaks, static_cast<long long>(FBlocksLost));
        std::printf("  saving: %d appends, %d whole-file rewrites, longest append %.2f ms, %d full checks, "
                    "%d tail checks\n",
                    FAppends, FRewrites, FLongestAppendMs, FFullChecks + checker->FullChecks,
                    FTailChecks + checker->TailChecks);

        bool ok = true;
        auto check = [&ok](bool good, const std::string& text) {
            std::printf("  %s %s\n", good ? "ok    " : "FAILED", text.c_str());
            ok = ok && good;
        };
        // The first append may rewrite the file; any later rewrite fails the run.
        check(FRewrites <= 1, "whole-file rewrites: " + std::to_string(FRewrites) +
                                  " (only the first append may rewrite: it takes in the configuration blocks)");
        // Each counted break must show up in the files as exactly one receive-break event.
        check(receiveBreaks == FBreaks, "receive-break events " + std::to_string(receiveBreaks) +
                                            " for " + std::to_string(FBreaks) + " line breaks");
        // In the all mode every state frame must have become a stored sample.
        if (FSettings.Mode == rmAll)
            check(samples == stateFrames, "the files hold " + std::to_string(samples) + " samples for " +
                                              std::to_string(stateFrames) + " state frames received");
        // Expects one split per midnight passed before the end. 72 h gives 3 - 1 = 2 splits, since
        // the third midnight is the end itself; 50 h gives 2.
        if (FSettings.SplitDaily)
            check(FSplits == FSettings.Hours / 24 - (FSettings.Hours % 24 == 0 ? 1 : 0),
                  std::to_string(FSplits) + " daily splits in " + std::to_string(FSettings.Hours) + " h");
        CheckTrends(check);
        return ok ? 0 : 1;
    }

private:
    // SamplesAtEnd adds the samples of closed split files, so it keeps growing across splits.
    void CloseHour(int hour, const TMonitoringLog& log, std::int64_t frames)
    {
        THour& h = FHours[static_cast<std::size_t>(hour)];
        h.Frames = frames;
        h.SamplesAtEnd = static_cast<int>(FClosedSamples + log.TimeSamples().Count());
        h.ResidentAtEndMiB = ResidentMiB();
    }

    // Means over the first and the last quarter of the run, hour 0 left out:
    // it starts from an empty record and holds the one rewrite.
    template <class TValue>
    TTrend Trend(TValue value) const
    {
        // Width is a quarter of the hours after hour 0, at least 1. With 72 h the width is 17:
        // First averages hours 1 to 17 and Last hours 55 to 71.
        const int hours = FSettings.Hours;
        const int width = std::max(1, (hours - 1) / 4);
        TTrend trend;
        for (int k = 0; k < width; ++k) {
            trend.First += value(1 + k);
            trend.Last += value(hours - width + k);
        }
        trend.First /= width;
        trend.Last /= width;
        return trend;
    }

    template <class TCheck>
    void CheckTrends(TCheck& check) const
    {
        // Below 5 hours a quarter would hold fewer than one hour, so no trends are judged.
        if (FSettings.Hours < 5) {
            std::printf("  (fewer than 5 hours: no trend checks)\n");
            return;
        }
        auto at = [this](int h) -> const THour& { return FHours[static_cast<std::size_t>(h)]; };
        char text[200];
        // The median per hour: an append waits for the disk, which others share.
        const TTrend append = Trend([&](int h) {
            std::vector<double> ms = at(h).AppendMs;
            if (ms.empty())
                return 0.0;
            std::nth_element(ms.begin(), ms.begin() + static_cast<std::ptrdiff_t>(ms.size() / 2), ms.end());
            return ms[ms.size() / 2];
        });
        std::snprintf(text, sizeof text,
                      "median append %.3f ms in the first quarter, %.3f ms in the last (limit 2x + 1 ms)", append.First,
                      append.Last);
        check(append.Last <= 2 * append.First + 1.0, text);
        const TTrend frame = Trend([&](int h) {
            // At least one frame is assumed, so an hour where none arrived divides by 1 rather
            // than 0.
            return at(h).DeliverSeconds * 1e6 / static_cast<double>(std::max<std::int64_t>(1, at(h).Frames));
        });
        std::snprintf(text, sizeof text,
                      "mean frame handling %.3f us in the first quarter, %.3f us in the last (limit 2x + 0.5 us)",
                      frame.First, frame.Last);
        check(frame.Last <= 2 * frame.First + 0.5, text);
        // Samples added in hour h. The trend starts at hour 1, so h - 1 is never below 0.
        const TTrend kept = Trend([&](int h) { return static_cast<double>(at(h).SamplesAtEnd - at(h - 1).SamplesAtEnd); });
        std::snprintf(text, sizeof text, "samples kept per hour %.0f in the first quarter, %.0f in the last "
                      "(limit 1.5x + 600)", kept.First, kept.Last);
        check(kept.Last <= 1.5 * kept.First + 600, text);
        const TTrend growth = Trend([&](int h) { return at(h).ResidentAtEndMiB - at(h - 1).ResidentAtEndMiB; });
        std::snprintf(text, sizeof text, "RSS growth per hour %.2f MiB in the first quarter, %.2f MiB in the last "
                      "(limit 2x + 2 MiB)", growth.First, growth.Last);
        check(growth.Last <= 2 * growth.First + 2.0, text);
        if (FSettings.Mode != rmAll) {
            // Only the windowed modes keep an unsettled tail that should stay bounded.
            const TTrend tail = Trend([&](int h) { return static_cast<double>(at(h).LongestUnsettledTail); });
            std::snprintf(text, sizeof text, "longest unsettled tail %.0f samples in the first quarter, %.0f in the "
                          "last (limit 2x + 600)", tail.First, tail.Last);
            check(tail.Last <= 2 * tail.First + 600, text);
        }
        // Needs at least 15 days so the first week (days 1 to 7, day 0 skipped) and the last week
        // are whole weeks.
        if (FSettings.SplitDaily && FSettings.Hours >= 15 * 24) {
            // A week's mean of the RSS at the end of each day: day 0 warms up.
            auto week = [&](int firstDay) {
                double sum = 0;
                for (int d = firstDay; d < firstDay + 7; ++d)
                    sum += at(24 * (d + 1) - 1).ResidentAtEndMiB;
                return sum / 7;
            };
            const double first = week(1);
            // With 360 h, the last week is days 8 to 14.
            const double lastWeek = week(FSettings.Hours / 24 - 7);
            std::snprintf(text, sizeof text, "RSS at the ends of days %.1f MiB in the first week, %.1f MiB in the last "
                          "(limit +10 %%)", first, lastWeek);
            check(lastWeek <= 1.10 * first, text);
        }
        // Printed for information only; these figures are not checked.
        const int last = FSettings.Hours - 1;
        std::snprintf(text, sizeof text, "RSS %.1f MiB after hour 1, %.1f MiB at the end; %d samples kept",
                      at(1).ResidentAtEndMiB, at(last).ResidentAtEndMiB, at(last).SamplesAtEnd);
        std::printf("  %s\n", text);
    }

    // Settings copied at construction.
    TSettings FSettings;
    // Text of the record windows in effect, for the summary.
    std::string FWindows;
    // Figures per simulated hour, indexed by hour.
    std::vector<THour> FHours;
    int FAppends = 0;
    int FRewrites = 0;
    double FLongestAppendMs = 0;
    // Breaks the line came back from; a break the run ends in is not counted.
    int FBreaks = 0;
    std::int64_t FBlocksLost = 0;
    std::int64_t FClosedSamples = 0;  // in the files a split closed
    int FSplits = 0;
    int FFullChecks = 0;  // by the checkers of closed files
    // Tail checks by the checkers of closed files, like FFullChecks.
    int FTailChecks = 0;
};

// Exit status 2 marks bad arguments.
int Usage()
{
    std::fprintf(stderr, "usage: zentaro-soak --mode all|event|change [--hours H] [--seed S] [--before S] "
                         "[--after S] [--split daily] [--full-check-every N] FOLDER\n");
    return 2;
}

}  // namespace
}  // namespace zentaro

// Parses the arguments, runs one soak and maps its outcome to exit status 0, 1 or 2. A number that
// std::stoi or std::stoull cannot parse also leads to the usage message.
int main(int argc, char** argv)
{
    using namespace zentaro;
    TSettings settings;
    bool modeGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option given as the last argument has no value. It falls through to the positional
        // branch, where its leading dash gives the usage message.
        const bool hasValue = i + 1 < argc;
        try {
            if (arg == "--mode" && hasValue) {
                const std::string mode = argv[++i];
                if (mode == "all")
                    settings.Mode = rmAll;
                else if (mode == "event")
                    settings.Mode = rmPartsEvent;
                else if (mode == "change")
                    settings.Mode = rmPartsChange;
                else
                    return Usage();
                modeGiven = true;
            } else if (arg == "--hours" && hasValue) {
                settings.Hours = std::stoi(argv[++i]);
            } else if (arg == "--seed" && hasValue) {
                settings.Seed = std::stoull(argv[++i]);
            } else if (arg == "--before" && hasValue) {
                settings.Before = std::stoi(argv[++i]);
            } else if (arg == "--after" && hasValue) {
                settings.After = std::stoi(argv[++i]);
            } else if (arg == "--split" && hasValue) {
                if (std::string(argv[++i]) != "daily")
                    return Usage();
                settings.SplitDaily = true;
            } else if (arg == "--full-check-every" && hasValue) {
                settings.FullCheckEvery = std::stoi(argv[++i]);
            } else if (arg.empty() || arg[0] == '-' || !settings.Folder.empty()) {
                return Usage();
            } else {
                settings.Folder = arg;
            }
        } catch (const std::exception&) {
            return Usage();
        }
    }
    // A mode and a folder are required, and the hour and check counts must be at least 1.
    if (!modeGiven || settings.Folder.empty() || settings.Hours < 1 || settings.FullCheckEvery < 1)
        return Usage();
    try {
        // Check failures arrive as ESoakFailure. Any other exception also fails the run with
        // status 1.
        return TSoak(settings).Run();
    } catch (const ESoakFailure& e) {
        std::printf("mode %s: FAILED %s\n", ModeName(settings.Mode), e.what());
        return 1;
    } catch (const std::exception& e) {
        std::printf("mode %s: FAILED with an exception: %s\n", ModeName(settings.Mode), e.what());
        return 1;
    }
}
