/*
 * Tests the dispatcher that runs calls on its main thread; here the test thread, which creates
 * each dispatcher, plays that thread. A worker's Call blocks until the main side runs the callable
 * through WaitAndProcess, ProcessPendingCalls or PumpUntil, while a Call made on the main thread
 * runs at once. The tests also cover the wake-up hook, a throwing call escaping the pump, and the
 * abandon flag that withdraws a queued call.
 */
#include "core/base/main_thread_dispatcher.h"
#include "dispatcher_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace zentaro {
namespace {

using test::PumpUntil;

// The worker sets returned only after Call comes back, and the atomic lets the pump's condition
// read it from the main thread. Matching thread ids show the callable ran inside the pump, not on
// the worker.
TEST(MainThreadDispatcher, WorkerWaitsUntilTheMainThreadHasRunTheCall)
{
    TMainThreadDispatcher dispatcher;
    std::thread::id ranOn;
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        dispatcher.Call([&] { ranOn = std::this_thread::get_id(); });
        returned = true;
    });
    // PumpUntil gives up after test::Patience, so a lost call fails the test instead of hanging
    // it.
    ASSERT_TRUE(PumpUntil(dispatcher, [&] { return returned.load(); }));
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(MainThreadDispatcher, QueuedCallDoesNotRunUntilPumped)
{
    TMainThreadDispatcher dispatcher;
    std::atomic<bool> ran{false};
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        dispatcher.Call([&] { ran = true; });
        returned = true;
    });
    // Once the call is queued the worker must still be blocked inside Call, so neither flag can be
    // set yet.
    while (!dispatcher.HasPendingCalls())
        std::this_thread::yield();
    EXPECT_FALSE(ran);
    EXPECT_FALSE(returned);
    // ProcessPendingCalls returns how many calls it ran. Only this releases the worker, which is
    // why the join comes after it.
    EXPECT_EQ(dispatcher.ProcessPendingCalls(), 1u);
    worker.join();
    EXPECT_TRUE(ran);
}

TEST(MainThreadDispatcher, CallFromTheMainThreadRunsAtOnce)
{
    TMainThreadDispatcher dispatcher;
    bool ran = false;
    // On the main thread Call runs the callable itself, returns true and queues nothing.
    EXPECT_TRUE(dispatcher.Call([&] { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_FALSE(dispatcher.HasPendingCalls());
}

TEST(MainThreadDispatcher, WakeUpIsCalledForEveryPostedCall)
{
    TMainThreadDispatcher dispatcher;
    std::atomic<int> wakes{0};
    dispatcher.SetWakeUp([&] { ++wakes; });
    std::thread worker([&] {
        dispatcher.Call([] {});
        dispatcher.Call([] {});
    });
    // Waiting on wakes alone could end while the second call is still queued, so the condition
    // also needs an empty queue.
    ASSERT_TRUE(PumpUntil(dispatcher, [&] { return wakes.load() == 2 && !dispatcher.HasPendingCalls(); }));
    worker.join();
}

TEST(MainThreadDispatcher, FailureReachesThePumpAndReleasesTheWorker)
{
    TMainThreadDispatcher dispatcher;
    bool secondRan = false;
    std::thread first([&] { dispatcher.Call([] { throw std::runtime_error("handler failed"); }); });
    std::thread second([&] { dispatcher.Call([&] { secondRan = true; }); });
    bool thrown = false;
    const auto deadline = std::chrono::steady_clock::now() + test::Patience;
    // The catch sits inside the loop, so one throw does not stop the pumping that the second call
    // still needs.
    while (std::chrono::steady_clock::now() < deadline && (!secondRan || !thrown)) {
        try {
            dispatcher.WaitAndProcess(std::chrono::milliseconds(5));
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "handler failed");
            thrown = true;
        }
    }
    // This join returns only if the worker whose call threw was released too.
    first.join();
    second.join();
    EXPECT_TRUE(thrown);
    EXPECT_TRUE(secondRan);
}

TEST(MainThreadDispatcher, AbandonedCallNeverRuns)
{
    TMainThreadDispatcher dispatcher;
    std::atomic<bool> abandon{false};
    bool ran = false;
    bool result = true;
    // The call is given the abandon flag; its result starts true, so the false checked below comes
    // from Call.
    std::thread worker([&] { result = dispatcher.Call([&] { ran = true; }, &abandon); });
    while (!dispatcher.HasPendingCalls())
        std::this_thread::yield();
    abandon = true;
    // Wakes the worker blocked in Call so that it sees the flag. It then returns false and takes
    // its entry out of the queue.
    dispatcher.WakeWaiters();
    worker.join();
    EXPECT_FALSE(result);
    EXPECT_FALSE(dispatcher.HasPendingCalls());
    // Nothing is left to run, so the callable never executes.
    EXPECT_EQ(dispatcher.ProcessPendingCalls(), 0u);
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace zentaro
