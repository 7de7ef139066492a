#pragma once

#include "core/format/ole_date.h"
#include "core/card/card_state.h"
#include "core/card/error_codes.h"
#include "core/record/device_event.h"
#include "core/record/device_ride.h"
#include "core/record/floor_info.h"
#include "core/base/job_progress.h"
#include "core/record/time_cursor.h"
#include "core/record/time_sample.h"

#include <array>
#include <cstdint>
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

// Everything known about one recording of one lift: samples, events, rides,
// station statistics, the card's raw configuration blocks and the user's time
// cursors, plus the counters behind cheap statistics and incremental saving.
//
// Thread: the main thread, where the engine fills it and the views read it.
// A loader job may fill it on the job thread; meanwhile the main thread only
// calls ChangesCount, and both take TimeSamplesLock.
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

    std::string Firmware;  // raw bytes as received, at most 255
    TCardParameters Parameters{};
    bool ParametersModified = true;
    std::array<TFloorInfo, FloorCount> FloorInfo;
    std::uint8_t Identification = 0;
    std::uint8_t MajorVersion = 0;
    std::uint8_t MinorVersion = 0;
    TTimeSampleList TimeSamples;
    std::mutex TimeSamplesLock;
    std::vector<std::unique_ptr<TDeviceEvent>> Events;  // sorted by TimeIndex
    std::vector<std::unique_ptr<TDeviceRide>> RideHistory;
    bool RideHistoryModified = true;
    bool Modified = false;
    std::string FileName;
    std::int32_t LastErrorEventIndex = 0;
    std::vector<std::unique_ptr<TTimeCursor>> Cursors;  // never stored in files
    std::int32_t FileFloorInfoPosition = 0;

    // Empties samples, events and rides and the station statistics except the
    // frame counters; resets the change cache and the saved sample and event
    // positions. Firmware, parameters, versions, cursors and Modified stay.
    void Clear();

    // Inserts an event after every event with the same or a smaller index, so
    // the order stays deterministic. Every kind but msTimeCut moves
    // LastErrorEventIndex. Returns the new event.
    TDeviceEvent& AddEvent(TLiftDeviceError errorCode, std::int32_t stateIndex);

    // Removes a sample the way a time cut must: the run it started keeps its
    // state (see TTimeSampleList::Delete). Removing a sample already written to
    // the file makes the next append rewrite the file.
    // Events are not renumbered; the engine does that.
    void DeleteTimeSample(std::int32_t index);

    static bool CompareFrame(const TFrameData& frame1, const TFrameData& frame2) { return frame1 == frame2; }

    // Samples with Change, counted incrementally under TimeSamplesLock.
    std::int32_t ChangesCount();
    // Expected file size: 20 bytes a change and 9 a sample.
    std::int64_t SizeEstimation();

    // Writes the whole record as a version 5 file. Returns false when the job
    // was cancelled; the file then stays as it was. On failure or cancellation
    // an existing file is untouched and Modified and the saved positions keep
    // their values.
    bool SaveToFile(const std::string& fileName, TJobProgress* job = nullptr);
    // Replaces the content by the file's. Throws EWrongFileVersion or
    // EFileIntegrityError (keeping what was read before the fault), or
    // EFileStreamError when the file cannot be opened. Returns false when the
    // job was cancelled; the record is then cleared.
    bool LoadFromFile(const std::string& fileName, TJobProgress* job = nullptr);
    // Adds what is new since the last save, load or append to the end of the
    // file and rewrites its station statistics. A ride is added once it has
    // ended. When the file cannot be brought up to date by adding (a sample it
    // holds was removed, the firmware or parameter block changed, a ride it
    // holds as running has ended), the whole file is rewritten the safe way
    // SaveToFile writes it. Does nothing when the file is gone or the record
    // was never tied to a file. On failure the file is cut back to its old
    // length and the saved positions stay.
    void AppendToFile(const std::string& fileName);

    std::int32_t LastSaveTimeSampleIndex() const { return FLastSaveTimeSampleIndex; }
    std::int32_t LastSaveEventIndex() const { return FLastSaveEventIndex; }
    std::int32_t LastSaveRideIndex() const { return FLastSaveRideIndex; }

private:
    void MarkEventsStored(bool stored);
    // What the file holds beyond samples, events and rides, so that an append
    // can tell when it cannot express a change and must rewrite the file.
    void RememberFileState();
    bool FileRewriteNeeded() const;

    std::int32_t FChangesCount = 0;
    std::int32_t FLastChangesCountTimeIndex = 0;
    std::int32_t FLastSaveTimeSampleIndex = 0;
    std::int32_t FLastSaveEventIndex = 0;
    std::int32_t FLastSaveRideIndex = 0;

    bool FFileRewriteNeeded = false;  // a sample already in the file was removed
    std::string FFileFirmware;
    TCardParameters FFileParameters{};
    bool FFileHasRunningRide = false;  // the file's last ride had not ended yet
};

}  // namespace zentaro
