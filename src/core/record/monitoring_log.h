#pragma once

#include "core/base/job_progress.h"
#include "core/format/ole_date.h"
#include "core/card/card_state.h"
#include "core/card/error_codes.h"
#include "core/record/device_event.h"
#include "core/record/device_ride.h"
#include "core/record/floor_info.h"
#include "core/record/record_change.h"
#include "core/record/time_cursor.h"
#include "core/record/time_sample.h"

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zentaro {

// Version bytes this program writes into the record files it saves.
inline constexpr std::uint8_t LogFileIdentification = 4;
inline constexpr std::uint8_t LogFileVersion = 5;
inline constexpr std::uint8_t ProgramIdentification = 1;
inline constexpr std::uint8_t ProgramMajorVersion = 1;
inline constexpr std::uint8_t ProgramMinorVersion = 14;

inline constexpr std::size_t ParametersSize = 18;
using TCardParameters = std::array<std::uint8_t, ParametersSize>;

// How much of the record an append writes.
enum class TAppendScope {
    // What no later time cut can remove or renumber (see SetUnsettledFrom).
    Settled,
    // Everything, the unsettled tail and a running ride included: the final
    // save when acquisition stops.
    Everything,
};

// What an append did.
enum class TAppendResult {
    Appended,     // new records (possibly none) and the statistics were written
    Rewritten,    // the file could not express the change and was written anew
    // Nothing was written: the name leads to no file any more.
    Vanished,
    // Nothing was written: the name leads to a file that is not the one last
    // written (another file, or the same one cut, grown or overwritten by
    // someone else).
    Foreign,
    NotTied,      // the record was never saved to or loaded from a file
};

// The name of a record made at createdAt: "2012-07-25_08-05-09.mon".
std::string RecordFileNameFor(TDateTime createdAt);

// A free name beside path for what could be read from it: " (obnoveno)" before
// the extension, numbered from 2 when taken ("x (obnoveno 2).mon").
std::string RecoveredFileName(const std::string& path, const std::function<bool(const std::string&)>& taken);

// Everything known about one recording of one lift: samples, events, rides,
// station statistics, the card's raw configuration blocks and the user's time
// cursors, plus the counters behind cheap statistics and incremental saving.
//
// The record keeps its own indexes consistent: samples, events and rides are
// changed only through its operations, which renumber what refers to a removed
// sample and announce every change to the observers.
//
// Thread: the thread that owns it. A record being loaded belongs to the loader
// job alone; once published, it belongs to the main thread, where the engine
// fills it and the views read it. Observers run on the owning thread, inside
// the operation that made the change.
class TMonitoringLog {
public:
    // The file name comes from the current local time.
    TMonitoringLog();
    // The file name comes from createdAt ("2012-07-25_08-05-09.mon").
    explicit TMonitoringLog(TDateTime createdAt);
    TMonitoringLog(const TMonitoringLog&) = delete;
    TMonitoringLog& operator=(const TMonitoringLog&) = delete;
    ~TMonitoringLog();

    // The engine's error code table; set by whoever ties the record to an
    // engine, nullptr while there is none (event captions are then empty).
    const TErrorCodeList* ErrorCodes = nullptr;

    bool ParametersModified = true;
    // Counted by the engine, which announces what it counted through
    // AnnounceFloorInfo; only their sums and positions matter to the file.
    std::array<TFloorInfo, FloorCount> FloorInfo;
    std::uint8_t Identification = 0;
    std::uint8_t MajorVersion = 0;
    std::uint8_t MinorVersion = 0;
    bool RideHistoryModified = true;
    bool Modified = false;
    std::string FileName;
    std::int32_t LastErrorEventIndex = 0;
    // Never stored in files; the record renumbers them with the samples.
    std::vector<std::unique_ptr<TTimeCursor>> Cursors;
    std::int32_t FileFloorInfoPosition = 0;

    const TTimeSampleList& TimeSamples() const { return FTimeSamples; }
    // Sorted by TimeIndex.
    const std::vector<std::unique_ptr<TDeviceEvent>>& Events() const { return FEvents; }
    // In order of their start.
    const std::vector<std::unique_ptr<TDeviceRide>>& RideHistory() const { return FRideHistory; }
    // Raw bytes as received, at most 255.
    const std::string& Firmware() const { return FFirmware; }
    const TCardParameters& Parameters() const { return FParameters; }

    // Observers hear of every change made from now on; the id unsubscribes.
    int Subscribe(TRecordObserver observer);
    void Unsubscribe(int id);

    // Adds a sample at the end. A sample marked unchanged whose state is not
    // the last sample's becomes the owner of its state.
    void AppendSample(TTimeSample sample);
    // A change with a copy of state, or a sample sharing the last one's state
    // (std::logic_error without a sample to share).
    void AppendChange(TDateTime time, const TCardState& state);
    void AppendUnchanged(TDateTime time);
    // Removes a sample the way a time cut must: the run it started keeps its
    // state, and every event, ride and cursor index above it moves down by one.
    void RemoveSample(std::int32_t index);
    // Inserts an event after every event with the same or a smaller index, so
    // the order stays deterministic. Every kind but msTimeCut moves
    // LastErrorEventIndex. Returns the new event.
    TDeviceEvent& AddEvent(TLiftDeviceError errorCode, std::int32_t stateIndex, TDateTime time = Now());
    // A new ride starting at a sample.
    TDeviceRide& StartRide(std::int32_t startIndex);
    // The last ride ends at a sample; nothing happens without a ride.
    void EndRide(std::int32_t endIndex);
    // Tells the observers that the engine changed the counts of stations
    // first .. first + count - 1 in FloorInfo.
    void AnnounceFloorInfo(std::int32_t first, std::int32_t count);
    void SetFirmware(std::string firmware);
    // Also raises ParametersModified.
    void SetParameters(const TCardParameters& parameters);

    // Empties samples, events and rides and the station statistics except the
    // frame counters; resets the change cache and the saved sample and event
    // positions. Firmware, parameters, versions, cursors and Modified stay.
    void Clear();

    static bool CompareFrame(const TFrameData& frame1, const TFrameData& frame2) { return frame1 == frame2; }

    // Samples with Change, counted incrementally under the samples' lock.
    std::int32_t ChangesCount();
    // Expected file size: 20 bytes a change and 9 a sample.
    std::int64_t SizeEstimation();

    // Writes the whole record as a version 5 file, made durable before it
    // replaces the old one. Returns false when the job was cancelled; the file
    // then stays as it was. On failure or cancellation an existing file is
    // untouched and Modified and the saved positions keep their values.
    bool SaveToFile(const std::string& fileName, TJobProgress* job = nullptr);
    // Replaces the content by the file's. Throws EWrongFileVersion or
    // EFileIntegrityError (keeping what was read before the fault), or
    // EFOpenError when the file cannot be opened, or ERecordOutOfMemory when
    // the record does not fit in memory (the record is then cleared). Returns
    // false when the job was cancelled; the record is then cleared.
    bool LoadFromFile(const std::string& fileName, TJobProgress* job = nullptr);
    // Adds to the end of the file what is new since the last save, load or
    // append, within scope, and rewrites its station statistics; the file is
    // made durable before anything counts as saved. A ride is added once it
    // has ended (Everything adds a running one too). When the file cannot be
    // brought up to date by adding (a sample it holds was removed, an event
    // was inserted among the written ones, the firmware or parameter block
    // changed, a ride it holds as running has ended), the whole file is
    // rewritten the safe way SaveToFile writes it; so is a file of an older
    // format version. Before anything is written the file must be the one the
    // record last wrote or read, as it was left (the same inode, size and last
    // bytes); otherwise nothing is written and the result says why (Vanished,
    // Foreign): what to do then is the caller's decision. Modified stays set
    // while anything remains unwritten. On failure the file is cut back to its
    // old length and the saved positions stay.
    TAppendResult AppendToFile(const std::string& fileName, TAppendScope scope = TAppendScope::Settled);
    // Writes the whole file the safe way, holding what an append of scope
    // would have left in it; the record is tied to that file from then on.
    // With replace false an existing file under the name is never replaced:
    // EFileExists is thrown instead.
    void WriteWholeFile(const std::string& fileName, TAppendScope scope, bool replace = true);

    // Forgets the file the record was saved to or loaded from: the next
    // append finds it not tied to a file and the record counts as modified.
    // For a record that must never write to the file it came from.
    void DetachFromFile();

    // Samples from index on may still be removed or renumbered by whoever
    // fills the record (the engine's record modes); appends of the settled
    // part stop before them. Without a call, every sample is settled.
    void SetUnsettledFrom(std::int32_t index) { FUnsettledFrom = index; }
    // The leading samples no time cut can touch any more.
    std::int32_t SettledSampleCount() const;

    std::int32_t LastSaveTimeSampleIndex() const { return FLastSaveTimeSampleIndex; }
    std::int32_t LastSaveEventIndex() const { return FLastSaveEventIndex; }
    std::int32_t LastSaveRideIndex() const { return FLastSaveRideIndex; }

private:
    friend class TRecordReader;

    // How many samples, events and rides a file holds or is to hold, each a
    // prefix of its list.
    struct TExtent {
        std::int32_t Samples = 0;
        std::size_t Events = 0;
        std::size_t Rides = 0;
    };
    // What a write of scope covers, given what the file already holds.
    TExtent ExtentToWrite(TAppendScope scope, const TExtent& written) const;
    // Writes a whole file holding extent the safe way.
    bool WriteFile(const std::string& fileName, TJobProgress* job, const TExtent& extent, bool replace = true);
    void MarkWritten(const TExtent& extent);
    void Notify(TRecordChangeKind kind, std::int32_t first = 0, std::int32_t count = 0);
    void ClearContent();
    // What the file holds beyond samples, events and rides, so that an append
    // can tell when it cannot express a change and must rewrite the file.
    void RememberFileState();
    bool FileRewriteNeeded() const;
    // Which file the record was last written to or read from, and how it was
    // left, so that an append can tell when the name no longer leads to it.
    void RememberFileIdentity(int handle);
    bool IsRememberedFile(int handle) const;

    TTimeSampleList FTimeSamples;
    std::mutex FTimeSamplesLock;  // the loader's additions against ChangesCount
    std::vector<std::unique_ptr<TDeviceEvent>> FEvents;
    std::vector<std::unique_ptr<TDeviceRide>> FRideHistory;
    std::string FFirmware;
    TCardParameters FParameters{};

    struct TObserverEntry {
        int Id;
        TRecordObserver Observer;
    };
    std::vector<TObserverEntry> FObservers;
    int FNextObserverId = 1;
    int FNotifying = 0;  // observers unsubscribed meanwhile are removed afterwards

    std::int32_t FChangesCount = 0;
    std::int32_t FLastChangesCountTimeIndex = 0;
    std::int32_t FLastSaveTimeSampleIndex = 0;
    std::int32_t FLastSaveEventIndex = 0;
    std::int32_t FLastSaveRideIndex = 0;
    std::int32_t FUnsettledFrom = std::numeric_limits<std::int32_t>::max();

    // The file no longer matches the written prefix: a written sample was
    // removed, an event inserted among the written ones or a written running
    // ride ended.
    bool FFileRewriteNeeded = false;
    std::string FFileFirmware;
    TCardParameters FFileParameters{};
    // Device, inode, size and last bytes of the file; 0 when unknown.
    std::uint64_t FFileDevice = 0;
    std::uint64_t FFileInode = 0;
    std::int64_t FFileSize = 0;
    std::string FFileTail;
};

}  // namespace zentaro
