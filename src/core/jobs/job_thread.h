#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace zentaro {

class TJobThread;

// A job's routine. It gets the worker that runs it, or nullptr when the job
// runs directly on the main thread.
using TMethod = std::function<void(TJobThread* thread)>;

// What the user reads when a job on the worker fails.
std::string JobExceptionText(const std::string& title, const std::string& message);

// Runs one job's routine on its own worker thread and keeps its failure as
// text, because an exception cannot cross to the thread that waits for it.
// Thread: created, started, waited for and destroyed by the main thread; the
// routine runs on the job worker.
class TJobThread {
public:
    TJobThread(TMethod method, std::string title, int index);
    TJobThread(const TJobThread&) = delete;
    TJobThread& operator=(const TJobThread&) = delete;
    // Waits for the routine: a worker must never outlive what it works on.
    ~TJobThread();

    void Start();
    // True once the routine has returned or failed.
    bool Finished() const;
    // Waits at most timeout; returns Finished().
    bool WaitFor(std::chrono::milliseconds timeout);
    void Join();

    // Empty, or the failure of the routine; read after Join.
    const std::string& ExceptionText() const { return FExceptionText; }
    const std::string& Title() const { return FTitle; }
    int Index() const { return FIndex; }

private:
    void Execute();

    TMethod FMethod;
    std::string FTitle;
    int FIndex;
    std::string FExceptionText;
    mutable std::mutex FMutex;
    std::condition_variable FDone;
    bool FFinished = false;
    std::thread FThread;
};

}  // namespace zentaro
