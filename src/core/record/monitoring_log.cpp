#include "core/record/monitoring_log.h"

#include <algorithm>
#include <cstdio>

namespace zentaro {

std::string TDeviceEvent::GetErrorMessage() const
{
    return zentaro::GetErrorMessage(Parent == nullptr ? nullptr : Parent->ErrorCodes, Error);
}

TMonitoringLog::TMonitoringLog() : TMonitoringLog(Now()) {}

TMonitoringLog::TMonitoringLog(TDateTime createdAt)
{
    for (int station = 0; station < FloorCount; ++station)
        FloorInfo[static_cast<std::size_t>(station)].Station = station;

    const TDateTimeParts t = DecodeDateTime(createdAt);
    char name[64];
    std::snprintf(name, sizeof name, "%04d-%02d-%02d_%02d-%02d-%02d.mon", t.Year, t.Month, t.Day, t.Hour, t.Minute,
                  t.Second);
    FileName = name;

    Clear();
}

TMonitoringLog::~TMonitoringLog() = default;

void TMonitoringLog::Clear()
{
    TimeSamples.Clear();
    Events.clear();
    RideHistory.clear();
    for (TFloorInfo& info : FloorInfo)
        info.Clear();
    FChangesCount = 0;
    FLastChangesCountTimeIndex = 0;
    FLastSaveTimeSampleIndex = 0;
    FLastSaveEventIndex = 0;
}

TDeviceEvent& TMonitoringLog::AddEvent(TLiftDeviceError errorCode, std::int32_t stateIndex)
{
    auto event = std::make_unique<TDeviceEvent>();
    event->Parent = this;
    event->Time = Now();
    event->Error = errorCode;
    event->TimeIndex = stateIndex;
    // Events almost always arrive at the newest index: search from the end.
    auto position = Events.end();
    while (position != Events.begin() && (*(position - 1))->TimeIndex > stateIndex)
        --position;
    TDeviceEvent& added = **Events.insert(position, std::move(event));
    if (errorCode != msTimeCut)
        LastErrorEventIndex = stateIndex;
    return added;
}

void TMonitoringLog::DeleteTimeSample(std::int32_t index)
{
    TimeSamples.Delete(index);
    if (index < FLastSaveTimeSampleIndex) {
        --FLastSaveTimeSampleIndex;
        FFileRewriteNeeded = true;
    }
    if (index < FLastChangesCountTimeIndex)
        --FLastChangesCountTimeIndex;
}

std::int32_t TMonitoringLog::ChangesCount()
{
    std::lock_guard lock(TimeSamplesLock);
    const int count = TimeSamples.Count();
    if (count > 0) {
        for (int i = FLastChangesCountTimeIndex; i < count; ++i)
            if (TimeSamples[i].Change())
                ++FChangesCount;
        FLastChangesCountTimeIndex = count;
    }
    return FChangesCount;
}

std::int64_t TMonitoringLog::SizeEstimation()
{
    return 20 * static_cast<std::int64_t>(ChangesCount()) + 9 * static_cast<std::int64_t>(TimeSamples.Count());
}

void TMonitoringLog::MarkEventsStored(bool stored)
{
    for (auto& event : Events)
        event->Stored = stored;
}

}  // namespace zentaro
