#pragma once

#include "core/record/monitoring_log.h"
#include "core/record/record_change.h"

#include <utility>

namespace zentaro {

// A view's hold on the record it shows: follows one record's changes at a
// time and lets go of it when replaced or destroyed, so that no observer
// outlives its view.
// Thread: the thread that owns the record.
class TRecordSubscription {
public:
    TRecordSubscription() = default;
    TRecordSubscription(const TRecordSubscription&) = delete;
    TRecordSubscription& operator=(const TRecordSubscription&) = delete;
    ~TRecordSubscription() { Follow(nullptr, {}); }

    // Stops following the former record; observer hears of log's changes.
    void Follow(TMonitoringLog* log, TRecordObserver observer)
    {
        if (FLog != nullptr)
            FLog->Unsubscribe(std::exchange(FId, 0));
        FLog = log;
        if (FLog != nullptr)
            FId = FLog->Subscribe(std::move(observer));
    }
    TMonitoringLog* Record() const { return FLog; }

private:
    TMonitoringLog* FLog = nullptr;
    int FId = 0;
};

}  // namespace zentaro
