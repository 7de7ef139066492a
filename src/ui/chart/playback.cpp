#include "ui/chart/playback.h"

#include <algorithm>

namespace zentaro {

void TPlayback::Start(std::int32_t index, double now)
{
    FIndex = std::max(index, 0);
    FWall = now;
    FBudget = 0.0;
}

std::int32_t TPlayback::Advance(const TTimeSampleList& samples, double now, double speed)
{
    const int count = samples.Count();
    if (count == 0) {
        FIndex = 0;
        return FIndex;
    }
    FIndex = std::min(FIndex, count - 1);
    FBudget += std::max(now - FWall, 0.0) * speed;
    FWall = now;
    while (FIndex + 1 < count) {
        const double pause = (samples[FIndex + 1].Time - samples[FIndex].Time) * 86400.0;
        // A clock that stepped back counts as no pause.
        const double wait = std::clamp(pause, 0.0, LongestPause);
        // Times in days carry rounding of about a microsecond.
        if (wait > FBudget + 1e-6)
            break;
        FBudget -= wait;
        ++FIndex;
    }
    if (FIndex + 1 >= count)
        FBudget = 0.0;
    return FIndex;
}

}  // namespace zentaro
