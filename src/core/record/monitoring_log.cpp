/*
 * Holds one lift recording and keeps its cross-references consistent as it changes. Each mutating
 * operation updates samples, events or rides, adjusts the saved-position counters and the rewrite
 * flag that incremental saving relies on, and then calls Notify, so observers hear of the change
 * while the operation is still running. RemoveSample shifts indexes: events, rides and cursors
 * above the removed sample move down with it. ChangesCount keeps a running tally under the
 * samples' lock, so repeated statistics scan only the new samples.
 */
#include "core/record/monitoring_log.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace zentaro {

std::string TDeviceEvent::GetErrorMessage() const
{
    // Without a parent record no table is passed on, so the caption lookup has no table to read.
    return zentaro::GetErrorMessage(Parent == nullptr ? nullptr : Parent->ErrorCodes, Error);
}

TMonitoringLog::TMonitoringLog() : TMonitoringLog(Now()) {}

TMonitoringLog::TMonitoringLog(TDateTime createdAt)
{
    // Station numbers are set once here; ClearContent keeps them because TFloorInfo::Clear leaves
    // Station alone.
    for (int station = 0; station < FloorCount; ++station)
        FloorInfo[static_cast<std::size_t>(station)].Station = station;

    FileName = RecordFileNameFor(createdAt);
    // ClearContent rather than Clear, so nothing is announced; no observer can be subscribed yet.
    ClearContent();
}

std::string RecordFileNameFor(TDateTime createdAt)
{
    const TDateTimeParts t = DecodeDateTime(createdAt);
    // 64 bytes hold the 23-character name with room to spare, and snprintf truncates instead of
    // overrunning the buffer.
    char name[64];
    std::snprintf(name, sizeof name, "%04d-%02d-%02d_%02d-%02d-%02d.mon", t.Year, t.Month, t.Day, t.Hour, t.Minute,
                  t.Second);
    return name;
}

TMonitoringLog::~TMonitoringLog() = default;

int TMonitoringLog::Subscribe(TRecordObserver observer)
{
    // Ids start at 1 and only grow, so one record never hands out the same id twice.
    const int id = FNextObserverId++;
    FObservers.push_back({id, std::move(observer)});
    return id;
}

void TMonitoringLog::Unsubscribe(int id)
{
    for (auto it = FObservers.begin(); it != FObservers.end(); ++it) {
        if (it->Id != id)
            continue;
        // Erasing here during a notification would shift the entries that Notify's loop is walking
        // by index; nulling keeps the positions, and Notify skips the empty slot.
        if (FNotifying > 0)
            it->Observer = nullptr;  // removed once the notification is over
        else
            FObservers.erase(it);
        return;
    }
}

void TMonitoringLog::Notify(TRecordChangeKind kind, std::int32_t first, std::int32_t count)
{
    if (FObservers.empty())
        return;
    const TRecordChange change{kind, first, count};
    // A counter rather than a flag, so a notification nested inside an observer still leaves the
    // removal to the outermost one.
    ++FNotifying;
    try {
        // By index: an observer may subscribe another one meanwhile.
        for (std::size_t i = 0; i < FObservers.size(); ++i)
            if (FObservers[i].Observer)
                FObservers[i].Observer(change);
    } catch (...) {
        // On an exception the count is restored, but nulled entries stay until a later
        // notification completes.
        --FNotifying;
        throw;
    }
    if (--FNotifying == 0)
        std::erase_if(FObservers, [](const TObserverEntry& entry) { return !entry.Observer; });
}

void TMonitoringLog::ClearContent()
{
    {
        // Only the samples and the change tally share the lock, since ChangesCount reads exactly
        // those.
        std::lock_guard lock(FTimeSamplesLock);
        FTimeSamples.Clear();
        FChangesCount = 0;
        FLastChangesCountTimeIndex = 0;
    }
    FEvents.clear();
    FRideHistory.clear();
    for (TFloorInfo& info : FloorInfo)
        info.Clear();
    FLastSaveTimeSampleIndex = 0;
    FLastSaveEventIndex = 0;
}

void TMonitoringLog::Clear()
{
    ClearContent();
    Notify(TRecordChangeKind::Cleared);
}

void TMonitoringLog::AppendSample(TTimeSample sample)
{
    FTimeSamples.Add(std::move(sample));
    Notify(TRecordChangeKind::SamplesAppended, FTimeSamples.Count() - 1, 1);
}

void TMonitoringLog::AppendChange(TDateTime time, const TCardState& state)
{
    FTimeSamples.AddChange(time, state);
    Notify(TRecordChangeKind::SamplesAppended, FTimeSamples.Count() - 1, 1);
}

void TMonitoringLog::AppendUnchanged(TDateTime time)
{
    FTimeSamples.AddUnchanged(time);
    Notify(TRecordChangeKind::SamplesAppended, FTimeSamples.Count() - 1, 1);
}

void TMonitoringLog::RemoveSample(std::int32_t index)
{
    FTimeSamples.Delete(index);
    // The file already holds the removed sample, so adding to it can no longer bring it up to date
    // and it must be rewritten.
    if (index < FLastSaveTimeSampleIndex) {
        --FLastSaveTimeSampleIndex;
        FFileRewriteNeeded = true;
    }
    // The change tally has scanned every sample below this boundary; moving it down keeps the next
    // scan from skipping or repeating a sample.
    if (index < FLastChangesCountTimeIndex)
        --FLastChangesCountTimeIndex;
    // Events are sorted and rides follow each other, so only the tails past
    // the removed sample need renumbering; long records keep many of both.
    for (auto it = FEvents.rbegin(); it != FEvents.rend() && (*it)->TimeIndex > index; ++it)
        (*it)->TimeIndex -= 1;
    // Rides are walked from the newest back, and the walk stops at the first ride that ended at or
    // before index; a running ride (EndIndex -1) never stops it. Example: removing sample 10 from
    // rides 2..8 and 12..-1 turns the second into 11..-1 and leaves the first.
    for (auto it = FRideHistory.rbegin(); it != FRideHistory.rend(); ++it) {
        TDeviceRide& ride = **it;
        if (ride.EndIndex != -1 && ride.EndIndex <= index)
            break;
        if (ride.StartIndex > index)
            ride.StartIndex -= 1;
        if (ride.EndIndex > index)
            ride.EndIndex -= 1;
    }
    // Cursors are not kept sorted, so each one is checked.
    for (auto& cursor : Cursors)
        if (cursor->TimeIndex > index)
            cursor->TimeIndex -= 1;
    Notify(TRecordChangeKind::SampleRemoved, index, 1);
}

TDeviceEvent& TMonitoringLog::AddEvent(TLiftDeviceError errorCode, std::int32_t stateIndex, TDateTime time)
{
    auto event = std::make_unique<TDeviceEvent>();
    event->Parent = this;
    event->Time = time;
    event->Error = errorCode;
    event->TimeIndex = stateIndex;
    // Events almost always arrive at the newest index: search from the end.
    auto position = FEvents.end();
    // Example: with indexes 2, 4, 4, 7, a new event at 4 stops before 7 and goes in at position 3,
    // after the existing 4s.
    while (position != FEvents.begin() && (*(position - 1))->TimeIndex > stateIndex)
        --position;
    const auto at = static_cast<std::int32_t>(position - FEvents.begin());
    TDeviceEvent& added = **FEvents.insert(position, std::move(event));
    // An insert among the events the file already holds cannot be added at its end, so the whole
    // file must be rewritten.
    if (at < FLastSaveEventIndex)
        FFileRewriteNeeded = true;
    if (errorCode != msTimeCut)
        LastErrorEventIndex = stateIndex;
    Notify(TRecordChangeKind::EventInserted, at, 1);
    return added;
}

TDeviceRide& TMonitoringLog::StartRide(std::int32_t startIndex)
{
    auto ride = std::make_unique<TDeviceRide>();
    ride->StartIndex = startIndex;
    ride->Index = static_cast<std::int32_t>(FRideHistory.size());
    TDeviceRide& added = *FRideHistory.emplace_back(std::move(ride));
    RideHistoryModified = true;
    Notify(TRecordChangeKind::RideStarted, added.Index, 1);
    return added;
}

void TMonitoringLog::EndRide(std::int32_t endIndex)
{
    if (FRideHistory.empty())
        return;
    const auto last = static_cast<std::int32_t>(FRideHistory.size() - 1);
    TDeviceRide& ride = *FRideHistory.back();
    // A rewrite is needed only for a ride the file already holds, and only when its end actually
    // changes.
    if (last < FLastSaveRideIndex && ride.EndIndex != endIndex)
        FFileRewriteNeeded = true;  // the file holds it as it was
    ride.EndIndex = endIndex;
    ride.Index = last;
    RideHistoryModified = true;
    Notify(TRecordChangeKind::RideEnded, last, 1);
}

void TMonitoringLog::AnnounceFloorInfo(std::int32_t first, std::int32_t count)
{
    Notify(TRecordChangeKind::FloorInfoChanged, first, count);
}

void TMonitoringLog::SetFirmware(std::string firmware)
{
    FFirmware = std::move(firmware);
    Notify(TRecordChangeKind::FirmwareChanged);
}

void TMonitoringLog::SetParameters(const TCardParameters& parameters)
{
    FParameters = parameters;
    ParametersModified = true;
    Notify(TRecordChangeKind::ParametersChanged);
}

std::int32_t TMonitoringLog::ChangesCount()
{
    std::lock_guard lock(FTimeSamplesLock);
    const int count = FTimeSamples.Count();
    // An empty list leaves the scan position where it is.
    if (count > 0) {
        // Example: with 100 samples already scanned and 105 now present, only samples 100 to 104
        // are examined.
        for (int i = FLastChangesCountTimeIndex; i < count; ++i)
            if (FTimeSamples[i].Change())
                ++FChangesCount;
        FLastChangesCountTimeIndex = count;
    }
    return FChangesCount;
}

std::int64_t TMonitoringLog::SizeEstimation()
{
    // Example: 10 changes among 1000 samples give 20 * 10 + 9 * 1000 = 9200 bytes; the int64 casts
    // keep the products from overflowing.
    return 20 * static_cast<std::int64_t>(ChangesCount()) + 9 * static_cast<std::int64_t>(FTimeSamples.Count());
}

void TMonitoringLog::DetachFromFile()
{
    // With the saved positions and the file identity zeroed, nothing counts as written, and
    // Modified marks the record as unsaved.
    FileFloorInfoPosition = 0;
    FLastSaveTimeSampleIndex = 0;
    FLastSaveEventIndex = 0;
    FLastSaveRideIndex = 0;
    FFileRewriteNeeded = false;
    FFileDevice = 0;
    FFileInode = 0;
    FFileSize = 0;
    FFileTail.clear();
    Modified = true;
}

std::string RecoveredFileName(const std::string& path, const std::function<bool(const std::string&)>& taken)
{
    const std::filesystem::path original(path);
    // The stem keeps the directory, so every candidate lies beside the original: "/d/x.mon" first
    // gives "/d/x (obnoveno).mon".
    const std::string stem = (original.parent_path() / original.stem()).string();
    const std::string extension = original.extension().string();
    // The loop ends only when taken reports a name free, calling taken once for each candidate.
    for (int n = 1;; ++n) {
        std::string name = stem + " (obnoveno";
        if (n > 1)
            name.append(" ").append(std::to_string(n));
        name.append(")").append(extension);
        if (!taken(name))
            return name;
    }
}

std::int32_t TMonitoringLog::SettledSampleCount() const
{
    // FUnsettledFrom starts at the int32 maximum, so without SetUnsettledFrom the result is the
    // whole sample count. Example: unsettled from 50 with 30 samples gives 30, and a negative
    // index gives 0.
    return std::clamp(FUnsettledFrom, 0, FTimeSamples.Count());
}

}  // namespace zentaro
