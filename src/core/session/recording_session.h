#pragma once

#include "core/record/monitoring_log.h"
#include "core/session/record_lock.h"

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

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
    NewRecord,      // the card's firmware or parameters changed; recording goes on in a new record
};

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

    // A free name for a new record in folder, from the current local time:
    // "2026-12-13_10-56-20.mon", then "_2", "_3" in the same second.
    static std::string NewRecordName(const std::string& folder);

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
    void StartNewRecord();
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
};

}  // namespace zentaro
