#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace zentaro {

// Synchronous calls from worker threads into the main thread.
//
// A worker posts a call and blocks until the main thread has run it, so the
// handlers never run concurrently with each other or with the rest of the main
// thread's work. The main thread runs the queued calls when the application
// pumps it (ProcessPendingCalls from the event loop after OnWakeUp, or
// WaitAndProcess in a loop of its own, as tests and the port's close do).
//
// A call that throws does not escape into the worker: the worker is released
// as if the call had returned and the failure is rethrown to whoever pumped,
// which is the main thread's top level.
//
// Thread: Call and WakeWaiters from any thread; everything else from the main
// thread, which is the thread that constructs the dispatcher.
class TMainThreadDispatcher {
public:
    TMainThreadDispatcher();
    TMainThreadDispatcher(const TMainThreadDispatcher&) = delete;
    TMainThreadDispatcher& operator=(const TMainThreadDispatcher&) = delete;
    ~TMainThreadDispatcher();

    bool IsMainThread() const { return std::this_thread::get_id() == FMainThread; }

    // Runs call in the main thread and returns when it has run (true). Called
    // from the main thread itself it runs at once. When abandon becomes true
    // while the worker waits (its owner is shutting down), the worker stops
    // waiting and false is returned: a call not yet started is then never run,
    // one already running finishes on its own. The call must therefore own
    // everything it uses apart from long-lived objects such as the port.
    bool Call(std::function<void()> call, const std::atomic<bool>* abandon = nullptr);

    // Set once, before any worker posts. Called from the posting worker each
    // time a call is queued; it must only arrange for the main thread to pump
    // soon (the application posts an event to the Qt event loop).
    void SetWakeUp(std::function<void()> wakeUp);

    // Runs every call queued so far; returns how many ran. The first failure
    // of the batch is rethrown after the batch, later ones are dropped.
    std::size_t ProcessPendingCalls();

    // Waits up to timeout for a call to be queued or for WakeWaiters, then runs
    // what is queued. Returns how many calls ran.
    std::size_t WaitAndProcess(std::chrono::milliseconds timeout);

    // Ends a WaitAndProcess early and makes every waiting worker look at its
    // abandon flag again. Call after setting such a flag or finishing a worker.
    void WakeWaiters();

    bool HasPendingCalls() const;

private:
    struct TPendingCall {
        std::function<void()> Call;
        bool Started = false;
        bool Done = false;
        bool Cancelled = false;
    };

    std::shared_ptr<TPendingCall> TakeNext();

    const std::thread::id FMainThread;
    mutable std::mutex FMutex;
    std::condition_variable FMainWake;    // the main thread waits for calls here
    std::condition_variable FWorkerWake;  // workers wait for completion here
    std::deque<std::shared_ptr<TPendingCall>> FQueue;
    std::uint64_t FWakeCount = 0;
    std::function<void()> FWakeUp;
};

}  // namespace zentaro
