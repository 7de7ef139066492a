#include "core/base/main_thread_dispatcher.h"

#include <utility>

namespace zentaro {

TMainThreadDispatcher::TMainThreadDispatcher() : FMainThread(std::this_thread::get_id()) {}

TMainThreadDispatcher::~TMainThreadDispatcher()
{
    // Owners stop their workers before the dispatcher goes; release anyone
    // left anyway rather than leave a thread blocked on a dead object.
    std::lock_guard lock(FMutex);
    for (auto& pending : FQueue)
        pending->Cancelled = true;
    FQueue.clear();
    FWorkerWake.notify_all();
}

bool TMainThreadDispatcher::Call(std::function<void()> call, const std::atomic<bool>* abandon)
{
    if (IsMainThread()) {
        call();
        return true;
    }
    auto pending = std::make_shared<TPendingCall>();
    pending->Call = std::move(call);
    std::function<void()> wakeUp;
    {
        std::lock_guard lock(FMutex);
        FQueue.push_back(pending);
        wakeUp = FWakeUp;
    }
    FMainWake.notify_all();
    if (wakeUp)
        wakeUp();

    std::unique_lock lock(FMutex);
    FWorkerWake.wait(lock, [&] {
        return pending->Done || pending->Cancelled || (abandon != nullptr && abandon->load());
    });
    if (pending->Done)
        return true;
    if (!pending->Started)
        pending->Cancelled = true;
    return false;
}

void TMainThreadDispatcher::SetWakeUp(std::function<void()> wakeUp)
{
    std::lock_guard lock(FMutex);
    FWakeUp = std::move(wakeUp);
}

std::shared_ptr<TMainThreadDispatcher::TPendingCall> TMainThreadDispatcher::TakeNext()
{
    std::lock_guard lock(FMutex);
    while (!FQueue.empty()) {
        auto pending = std::move(FQueue.front());
        FQueue.pop_front();
        if (pending->Cancelled)
            continue;
        pending->Started = true;
        return pending;
    }
    return nullptr;
}

std::size_t TMainThreadDispatcher::ProcessPendingCalls()
{
    // Only the calls queued before we started: a worker that posts again at
    // once must not keep the main thread here forever.
    std::size_t limit;
    {
        std::lock_guard lock(FMutex);
        limit = FQueue.size();
    }
    std::size_t ran = 0;
    std::exception_ptr failure;
    for (std::size_t i = 0; i < limit; ++i) {
        auto pending = TakeNext();
        if (!pending)
            break;
        try {
            pending->Call();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
        {
            std::lock_guard lock(FMutex);
            pending->Done = true;
            // The worker may have gone (abandoned); the function it posted
            // dies with the last reference, here or there.
            pending->Call = nullptr;
        }
        FWorkerWake.notify_all();
        ++ran;
    }
    if (failure)
        std::rethrow_exception(failure);
    return ran;
}

std::size_t TMainThreadDispatcher::WaitAndProcess(std::chrono::milliseconds timeout)
{
    {
        std::unique_lock lock(FMutex);
        const std::uint64_t seen = FWakeCount;
        FMainWake.wait_for(lock, timeout, [&] { return !FQueue.empty() || FWakeCount != seen; });
    }
    return ProcessPendingCalls();
}

void TMainThreadDispatcher::WakeWaiters()
{
    {
        std::lock_guard lock(FMutex);
        ++FWakeCount;
    }
    FMainWake.notify_all();
    FWorkerWake.notify_all();
}

bool TMainThreadDispatcher::HasPendingCalls() const
{
    std::lock_guard lock(FMutex);
    for (const auto& pending : FQueue)
        if (!pending->Cancelled)
            return true;
    return false;
}

}  // namespace zentaro
