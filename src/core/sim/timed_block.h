#pragma once

#include <cstdint>
#include <vector>

namespace zentaro {

// One block of bytes as the serial port hands it over, at TimeMs milliseconds
// after the start of a stream (simulated or captured).
struct TTimedBlock {
    double TimeMs = 0.0;
    std::vector<std::uint8_t> Bytes;
    bool operator==(const TTimedBlock&) const = default;
};

}  // namespace zentaro
