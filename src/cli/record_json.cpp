/*
 * Writes a loaded record as JSON members into an object the caller has already opened and will
 * close. The output holds the header numbers, the parameter and firmware bytes as hex, and one
 * eight-number array per floor. Counts, events and rides follow, and then, only when asked, every
 * time sample with its card state as hex.
 */
#include "cli/record_json.h"

namespace zentaro::cli {

void WriteRecordMembers(TJsonWriter& json, TMonitoringLog& log, bool withSamples)
{
    json.Key("identification").Value(static_cast<int>(log.Identification));
    json.Key("majorVersion").Value(static_cast<int>(log.MajorVersion));
    json.Key("minorVersion").Value(static_cast<int>(log.MinorVersion));
    json.Key("parameters").HexValue(log.Parameters().data(), log.Parameters().size());
    json.Key("firmware").HexValue(log.Firmware().data(), log.Firmware().size());

    json.Key("floorInfo").BeginArray();
    for (const TFloorInfo& f : log.FloorInfo) {
        json.BeginArray();
        // Each floor is a bare array in this fixed order, so readers index by position and new
        // counters belong at the end.
        for (const std::int32_t v : {f.EventCount, f.CrossCount, f.StopCount, f.ChoiceCabin, f.ChoiceExternalUp,
                                     f.ChoiceExternalDown, f.FrameChanged, f.FrameCaptured})
            json.Value(static_cast<int>(v));
        json.EndArray();
    }
    json.EndArray();

    // Written even without samples, so the size is known without the full dump.
    json.Key("sampleCount").Value(log.TimeSamples().Count());
    json.Key("changesCount").Value(static_cast<int>(log.ChangesCount()));

    json.Key("events").BeginArray();
    for (const auto& event : log.Events()) {
        json.BeginObject();
        json.Key("time").Value(event->Time);
        json.Key("timeIndex").Value(static_cast<int>(event->TimeIndex));
        json.Key("error").Value(static_cast<int>(event->Error));
        json.EndObject();
    }
    json.EndArray();

    json.Key("rides").BeginArray();
    for (const auto& ride : log.RideHistory()) {
        json.BeginObject();
        json.Key("startIndex").Value(static_cast<int>(ride->StartIndex));
        json.Key("endIndex").Value(static_cast<int>(ride->EndIndex));
        json.EndObject();
    }
    json.EndArray();

    if (withSamples) {
        json.Key("samples").BeginArray();
        for (int i = 0; i < log.TimeSamples().Count(); ++i) {
            const TTimeSample& sample = log.TimeSamples()[i];
            // The state is turned into a frame first, and its bytes are then written as hex.
            const TFrameData frame = sample.CardState()->GetAsFrame();
            json.BeginObject();
            json.Key("time").Value(sample.Time);
            json.Key("change").Value(sample.Change());
            json.Key("state").HexValue(frame.data(), frame.size());
            json.EndObject();
        }
        json.EndArray();
    }
}

}  // namespace zentaro::cli
