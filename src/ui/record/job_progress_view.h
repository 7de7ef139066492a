#pragma once

#include "core/base/job_progress.h"
#include "core/jobs/job_thread.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

class QLabel;
class QListWidget;
class QProgressBar;
class QTimer;

namespace zentaro {

// Row images of the job list.
enum class TJobRowState { jrDone = 0, jrRunning = 1, jrWaiting = 2 };

// Runs the queued long record operations one after another, on a worker
// thread or directly, while every other window is disabled, and shows their
// progress. Jobs report through the TJobProgress side (SetProgress,
// GetTerminate); the close button asks them to stop.
//
// Keep it without a parent: a child would be disabled with its parent.
// Thread: the main thread, except SetProgress, GetTerminate and TermSleep,
// which the running job calls from wherever it runs.
class TJobProgressView : public QDialog, public TJobProgress {
    Q_OBJECT
public:
    explicit TJobProgressView(QWidget* parent = nullptr);
    ~TJobProgressView() override;

    // Queues a job; jobs are added before Start.
    void AddJob(const std::string& title, TMethod method, bool direct);
    // Runs the queue and empties it. A failing threaded job throws
    // std::runtime_error with the job's title and message; a failing direct
    // job's exception passes through as it is. The remaining jobs are skipped
    // after a failure or a cancel.
    void Start();
    bool Running() const { return FRunning; }

    void SetProgress(double value) override;
    void TermSleep(int delayMs) const;

    // What the window shows, for the owner's checks and the tests.
    int Position() const { return FPosition.load(std::memory_order_relaxed); }
    int JobCount() const { return static_cast<int>(FJobs.size()); }
    TJobRowState RowState(int row) const;
    QString RemainingTimeText() const;
    QProgressBar* ProgressBar() const { return FProgressBar; }
    bool HasAnimation() const;

    // Escape goes the same way as the close button.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct TJob {
        TMethod Method;
        bool Direct = false;
    };

    void RunJob(int index);
    void SetRowState(int row, TJobRowState state);
    void DisableOtherWindows();
    void Finish();
    void UpdateDisplay();
    void TimerTick();
    void LoadAnimation();

    std::vector<TJob> FJobs;
    std::vector<QPointer<QWidget>> FWindowList;
    std::chrono::steady_clock::time_point FStartTime;
    std::atomic<int> FPosition{0};
    const std::thread::id FMainThread;
    bool FRunning = false;

    QListWidget* FList = nullptr;
    QLabel* FRemainingTime = nullptr;
    QProgressBar* FProgressBar = nullptr;
    QLabel* FAnimation = nullptr;
    QTimer* FTimer = nullptr;
};

}  // namespace zentaro
