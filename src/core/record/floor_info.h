#pragma once

#include <cstdint>

namespace zentaro {

// Statistics of one station, kept by the monitoring engine.
// Thread: the thread that owns the record.
struct TFloorInfo {
    std::int32_t Station = 0;
    std::int32_t EventCount = 0;
    std::int32_t CrossCount = 0;
    std::int32_t StopCount = 0;
    std::int32_t ChoiceCabin = 0;
    std::int32_t ChoiceExternalUp = 0;
    std::int32_t ChoiceExternalDown = 0;
    std::int32_t FrameChanged = 0;
    // The engine counts every frame on station 0: only the sum is meaningful.
    std::int32_t FrameCaptured = 0;

    std::int32_t ChoiceCombined() const { return ChoiceCabin + ChoiceExternalUp + ChoiceExternalDown; }
    // The frame counters survive: they describe the link, not the lift.
    void Clear()
    {
        EventCount = CrossCount = StopCount = 0;
        ChoiceCabin = ChoiceExternalUp = ChoiceExternalDown = 0;
    }
};

}  // namespace zentaro
