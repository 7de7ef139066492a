#pragma once

#include "core/record/monitoring_log.h"
#include "core/session/record_lock.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zentaro {

class TMonitoring;

// Another recorder holds the record's lock.
class ERecordBusy : public std::runtime_error {
public:
    explicit ERecordBusy(const std::string& file)
        : std::runtime_error("Záznam " + file + " právě nahrává jiný program")
    {
    }
};

enum class TSessionEventKind {
    Saved,          // an append or a save of the record's file succeeded
    SaveFailed,     // it failed; the record keeps what was not written, the next period tries again
    DeviceLost,     // the device vanished while recording; the record goes on
    DeviceBack,     // the vanished device is open again
    FileRecreated,  // the record's file had vanished and was written anew, whole
    FileReplaced,   // the file was changed by someone else; the record went on in a new file
    // Recording goes on in a new record and file: the card's firmware or
    // parameters changed, or the split closed the file (at midnight or at a size).
    NewRecord,
};

// When a long recording closes its file and goes on in the next one.
struct TSplit {
    bool Daily = false;        // at local midnight
    // Once a continuous save leaves the file at this size or above; 0: never.
    std::int64_t Bytes = 0;
    bool Any() const { return Daily || Bytes > 0; }
};

// The smallest size a file is split at: below it a recording would make
// files faster than anyone could look at them.
inline constexpr std::int64_t MinSplitBytes = 4096;

// "daily", "none", or a size in bytes with an optional k, M or G (binary
// multiples): "100M". Empty for anything else or a size below MinSplitBytes.
std::optional<TSplit> ParseSplit(const std::string& text);

struct TSessionEvent {
    TSessionEventKind Kind;
    // The record file concerned: the new one for FileReplaced and NewRecord.
    std::string File;
    // A Czech sentence for the status bar or standard error; empty for Saved.
    std::string Message;
    // What a Saved append did.
    TAppendResult Result = TAppendResult::Appended;
};

// One recording of one card into one record file, driven alike by the
// program's window, zentaro-cli and the soak harness: it owns the record and
// the claim on its file, saves continuously and tells what went wrong,
// decides what happens when the file vanishes or is changed by someone else,
// looks for a vanished device and resets the receiver when it is back, starts
// a new record when another card (other firmware or parameters) turns up, and
// makes the final save.
//
// It owns no timers: Poll(now) does what is due and returns when it wants to
// be called next. Times are the caller's steady clock, so that a replay can
// drive it with the capture's time.
//
// Thread: the main thread (the engine's).
class TRecordingSession {
public:
    using TClock = std::chrono::steady_clock;
    using TTime = TClock::time_point;

    explicit TRecordingSession(TMonitoring& engine);
    TRecordingSession(const TRecordingSession&) = delete;
    TRecordingSession& operator=(const TRecordingSession&) = delete;
    // Stops recording without a save and releases the claim.
    ~TRecordingSession();

    // Every status change; see TSessionEventKind.
    std::function<void(const TSessionEvent&)> OnStatus;
    // Seconds between continuous saves; 0 or less: the final save only.
    double SavePeriod = 60;
    // Off: no continuous save and no final save (the user saves).
    bool ContinuousSave = true;
    // Closing the file now and then, each one named by its start time in the
    // first one's folder, keeps the memory of a recording of months flat.
    TSplit Split;
    // How often a vanished device is looked for.
    std::chrono::milliseconds ProbePeriod{1000};
    // How often a network port that is connecting is looked at.
    static constexpr std::chrono::milliseconds ConnectCheckPeriod{100};

    TMonitoringLog* Record() const { return FRecord.get(); }
    // Makes log the record (nullptr: none) and the engine's current record.
    // Not while recording (std::logic_error). The claim on the former file
    // is released.
    void SetRecord(std::unique_ptr<TMonitoringLog> log);
    std::unique_ptr<TMonitoringLog> TakeRecord();

    // Claims the record's file for recording (see TRecordLock). False when
    // another recorder holds it. Throws EFOpenError when it cannot be locked.
    bool Claim();
    bool Claimed() const { return FLock.Held(); }
    // True when another recorder holds path's lock (this session's own claim
    // does not count).
    bool RecordedElsewhere(const std::string& path) const;
    // True when path was being recorded when its recorder last ended without
    // a stop (an exit while recording, a crash, a power cut).
    static bool WasRecordingWhenEnded(const std::string& path);

    // Writes the record's file whole for the first time. With replace false
    // an existing file is kept and EFileExists thrown.
    void CreateFile(bool replace);

    // Claims the file (ERecordBusy when another recorder holds it), ties the
    // record to the engine and enables it; the port is opened unless openPort
    // is false (the caller opened it, or a replay feeds the engine itself).
    void Start(TTime now, bool openPort = true);
    enum class TStop {
        Final,       // the user's stop: the final save, the claim released
        Pause,       // a save or export needs the record: no save, the claim stays
        ProgramEnd,  // the final save; the claim goes, the mark that recording was on stays
    };
    // Disables the engine (closing the port); returns false when the final
    // save failed (told through OnStatus too).
    bool Stop(TStop how = TStop::Final);
    bool Recording() const { return FRecording; }

    // Saves when due and looks for a vanished device; returns when it wants
    // to be called next (TTime::max(): only when something happens).
    TTime Poll(TTime now);
    // The next continuous save one period from now (the period changed).
    void RestartSavePeriod(TTime now);
    // One continuous save now, within scope, with every decision a vanished,
    // replaced or never written file needs. Returns whether the record is
    // saved as far as scope reaches; failures are told, never thrown.
    bool SaveNow(TAppendScope scope);

    bool DeviceLost() const { return FDeviceLost; }
    int FailedSaves() const { return FFailedSaves; }
    // The last save failure, empty once a save succeeded.
    const std::string& LastFailure() const { return FLastFailure; }

    // The files this session closed and went on from, oldest first.
    const std::vector<std::string>& ClosedFiles() const { return FClosedFiles; }

    // A free name for a new record in folder, from the current local time:
    // "2026-12-13_10-56-20.mon", then "_2", "_3" in the same second; or
    // from the local time at.
    static std::string NewRecordName(const std::string& folder);
    static std::string NewRecordName(const std::string& folder, TDateTime at);
    // A free name for the part of a split recording that starts at: the
    // first part's name with the start time in place of its own
    // ("ttyUSB0_2026-12-13_10-56-20.mon" goes on in
    // "ttyUSB0_2026-12-14_00-00-00.mon"), or after it ("lift.mon":
    // "lift_2026-12-14_00-00-00.mon"), so that parts of one recording stay
    // together and apart from another's in the same folder.
    static std::string SplitPartName(const std::string& first, TDateTime at);

private:
    void Tell(TSessionEventKind kind, std::string file = {}, std::string message = {},
              TAppendResult result = TAppendResult::Appended);
    void OnDeviceLost();
    void ProbeDevice(TTime now);
    // The file is not the record's any more: the record goes on in a sibling.
    void MoveToSibling(TAppendScope scope, const std::string& why);
    // Counts a save that failed, keeps why and tells it.
    void SaveFailed(const std::string& file, const std::string& why);
    void CardBlock(const std::string* firmware, const TCardParameters* parameters);
    void SplitIfDue(TDateTime time);
    // Saves the record whole and goes on in a new one named name; with carryOn
    // it is the next part of the same recording (the same card), else another
    // card's.
    void StartNewRecord(bool carryOn, const std::string& why, TDateTime at, const std::string& name);
    void SetNextSave(TTime now);

    TMonitoring& FEngine;
    std::unique_ptr<TMonitoringLog> FRecord;
    TRecordLock FLock;
    bool FRecording = false;
    bool FDeviceLost = false;
    TTime FNextSave{};
    TTime FNextProbe{};
    TTime FLastPoll{};
    int FFailedSaves = 0;
    std::string FLastFailure;
    std::vector<std::string> FClosedFiles;
    std::string FFirstFile;  // the record's file when recording started
    // A split waits for a save that succeeds: its own failed.
    bool FSplitHeld = false;
    // The last continuous save left the file at the split size or above.
    bool FSizeReached = false;
};

}  // namespace zentaro
