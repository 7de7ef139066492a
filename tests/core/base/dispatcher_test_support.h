#pragma once

#include "core/base/main_thread_dispatcher.h"

#include <chrono>
#include <functional>

namespace zentaro::test {

// Generous: the machine running the tests may be busy. Waits end as soon as
// their condition holds, so this costs nothing when things work.
inline constexpr auto Patience = std::chrono::seconds(20);

// Runs the main thread's side of the dispatcher until done() holds.
inline bool PumpUntil(TMainThreadDispatcher& dispatcher, const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        dispatcher.WaitAndProcess(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace zentaro::test
