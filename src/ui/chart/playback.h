#pragma once

#include "core/record/time_sample.h"

#include <cstdint>

namespace zentaro {

// Replays a record at its own pace: the sample shown moves on as the wall
// clock runs, times a speed. A pause between two samples longer than
// LongestPause (a stretch cut out of the record, a reception break) is
// replayed as LongestPause, so a replay never waits for minutes on nothing.
// Thread: the main thread.
class TPlayback {
public:
    static constexpr double LongestPause = 1.0;  // seconds of the record

    // Starts at sample index, at wall time now (seconds).
    void Start(std::int32_t index, double now);
    // The sample to show at wall time now; never beyond the last sample.
    std::int32_t Advance(const TTimeSampleList& samples, double now, double speed);
    std::int32_t Index() const { return FIndex; }
    bool AtEnd(const TTimeSampleList& samples) const { return FIndex >= samples.Count() - 1; }

private:
    std::int32_t FIndex = 0;
    double FWall = 0.0;    // wall time of the last advance
    double FBudget = 0.0;  // record seconds owed to the replay
};

}  // namespace zentaro
