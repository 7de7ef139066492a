#pragma once

#include "core/card/error_codes.h"

#include <cstdint>

namespace zentaro {

// A marker the user placed in the signal history.
// Thread: the main thread.
struct TTimeCursor {
    TColor Color = 0;  // 0x00BBGGRR
    std::int32_t TimeIndex = 0;
};

}  // namespace zentaro
