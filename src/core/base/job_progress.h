#pragma once

#include <atomic>

namespace zentaro {

// What a long record operation (loading, saving) sees of the job that runs it:
// it reports how far it got and polls whether the user asked to cancel.
// Thread: SetProgress and GetTerminate are called by the job (worker or main
// thread); Stop and GetProgress by the main thread. Both values are atomics.
class TJobProgress {
public:
    virtual ~TJobProgress() = default;

    // Value 0..1. The runner overrides this to move its progress bar; it must
    // stay cheap because jobs call it often.
    virtual void SetProgress(double value) { FProgress.store(value, std::memory_order_relaxed); }
    double GetProgress() const { return FProgress.load(std::memory_order_relaxed); }

    bool GetTerminate() const { return FTerminate.load(std::memory_order_acquire); }
    // Asks the running job to stop at its next poll.
    void Stop() { FTerminate.store(true, std::memory_order_release); }
    void ResetTerminate() { FTerminate.store(false, std::memory_order_release); }

protected:
    std::atomic<double> FProgress{0.0};
    std::atomic<bool> FTerminate{false};
};

}  // namespace zentaro
