#pragma once

#include <cstdint>
#include <functional>

namespace zentaro {

// What changed in a record, so that a view adjusts its positions and
// selections by index arithmetic instead of rebuilding. The engine announces
// a frame's sample before the events, the ride and the station statistics
// that refer to it, so a view never meets an index without its sample.
enum class TRecordChangeKind {
    // Samples First .. First + Count - 1 were added at the end.
    SamplesAppended,
    // Sample First was removed (a time cut). Every sample after it moved down
    // by one, and so did every event, ride and cursor index above First.
    SampleRemoved,
    // An event was inserted at position First of Events; the events from
    // First on moved up by one position.
    EventInserted,
    // The ride at position First of RideHistory started or ended.
    RideStarted,
    RideEnded,
    FirmwareChanged,
    ParametersChanged,
    // The station statistics of stations First .. First + Count - 1 counted
    // something (the frame counters, which move with every frame, are not
    // announced).
    FloorInfoChanged,
    // Samples, events and rides are gone.
    Cleared,
    // The content was replaced by a file's (completely, partly after a
    // failure, or not at all after a cancel).
    Loaded,
};

struct TRecordChange {
    TRecordChangeKind Kind = TRecordChangeKind::Cleared;
    std::int32_t First = 0;
    std::int32_t Count = 0;

    friend bool operator==(const TRecordChange&, const TRecordChange&) = default;
};

using TRecordObserver = std::function<void(const TRecordChange& change)>;

}  // namespace zentaro
