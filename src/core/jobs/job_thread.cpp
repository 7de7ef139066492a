/*
 * Runs a job routine on a std::thread: Execute turns any exception into text, then sets FFinished
 * and wakes WaitFor under the mutex. The destructor joins, since the thread's lambda captures
 * this.
 */
#include "core/jobs/job_thread.h"

#include <exception>
#include <stdexcept>
#include <utility>

namespace zentaro {

std::string JobExceptionText(const std::string& title, const std::string& message)
{
    return "V úloze \"" + title + "\" došlo k výjimce: " + message;
}

TJobThread::TJobThread(TMethod method, std::string title, int index)
    : FMethod(std::move(method)), FTitle(std::move(title)), FIndex(index)
{
}

TJobThread::~TJobThread() { Join(); }

void TJobThread::Start()
{
    // Move-assigning over a joinable std::thread terminates the program, so a second Start is
    // refused.
    if (FThread.joinable())
        throw std::logic_error("Úloha již běží.");
    FThread = std::thread([this] { Execute(); });
}

bool TJobThread::Finished() const
{
    std::lock_guard lock(FMutex);
    return FFinished;
}

bool TJobThread::WaitFor(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(FMutex);
    // The predicate covers spurious wakeups and a routine that finished before the wait began.
    return FDone.wait_for(lock, timeout, [this] { return FFinished; });
}

void TJobThread::Join()
{
    if (FThread.joinable())
        FThread.join();
}

void TJobThread::Execute()
{
    std::string failure;
    try {
        if (FMethod)
            FMethod(this);
    } catch (const std::exception& e) {
        failure = JobExceptionText(FTitle, e.what());
    } catch (...) {
        failure = JobExceptionText(FTitle, "Neznámá výjimka.");
    }
    std::lock_guard lock(FMutex);
    FExceptionText = std::move(failure);
    FFinished = true;
    FDone.notify_all();
}

}  // namespace zentaro
