#pragma once

#include <cstdint>

namespace zentaro {

// One ride of the cabin. -1 marks an index not set yet (EndIndex: still running).
// Thread: the thread that owns the record.
struct TDeviceRide {
    std::int32_t Index = 0;
    std::int32_t StartIndex = -1;
    std::int32_t EndIndex = -1;
};

}  // namespace zentaro
