#pragma once

#include "core/format/ole_date.h"
#include "core/card/error_codes.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zentaro {

class TMonitoringLog;

// One detected event, tied to the sample index at which it occurred.
// Thread: the thread that owns the record.
class TDeviceEvent {
public:
    TMonitoringLog* Parent = nullptr;  // not owned
    TDateTime Time = 0.0;
    std::int32_t TimeIndex = 0;
    TLiftDeviceError Error = msNone;

    // Caption of Error from the record's error code table; empty when the
    // record has none.
    std::string GetErrorMessage() const;
};

// Orders events by sample index.
struct TEventComparer {
    static int Compare(const TDeviceEvent& a, const TDeviceEvent& b)
    {
        return a.TimeIndex < b.TimeIndex ? -1 : (a.TimeIndex > b.TimeIndex ? 1 : 0);
    }
    bool operator()(const std::unique_ptr<TDeviceEvent>& a, const std::unique_ptr<TDeviceEvent>& b) const
    {
        return Compare(*a, *b) < 0;
    }
};

}  // namespace zentaro
