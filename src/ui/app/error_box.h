#pragma once

#include <QString>

#include <deque>
#include <exception>
#include <functional>
#include <iosfwd>

class QMessageBox;
class QWidget;

namespace zentaro {

// Receives the message of a failure that reached the top of a command.
using TErrorReporter = std::function<void(const QString& message)>;

// What a message box says about its message: a failure, or a warning about
// something the user asked for that could not be done.
enum class TMessageKind { Error, Warning };

// The program's standard error box: a critical message box titled "Zentaro"
// with the failure's own text. Thread: the main thread.
void ShowErrorBox(const QString& message, QWidget* parent = nullptr);

// The text of a caught exception, for the error box.
QString ExceptionMessage(const std::exception_ptr& failure);

// Runs call and hands any exception that escapes it to report (the error
// box when report is empty) instead of letting it unwind further. Returns
// whether call completed. Thread: the main thread.
bool CallReportingErrors(const std::function<void()>& call, const TErrorReporter& report = {});

// Failures waiting to be shown one at a time. A failure that repeats one
// already waiting or shown is counted with it instead of queued again, so a
// timer that fails on every tick cannot stack boxes.
// Thread: the main thread.
class TErrorQueue {
public:
    // Returns true when the queue was empty: the caller opens a box.
    bool Add(const QString& message, TMessageKind kind = TMessageKind::Error);
    bool Empty() const { return FEntries.empty(); }
    // The text of the failure at the front, with its repeats.
    QString FrontText() const;
    TMessageKind FrontKind() const { return FEntries.front().Kind; }
    void PopFront() { FEntries.pop_front(); }

private:
    struct TEntry {
        QString Message;
        TMessageKind Kind = TMessageKind::Error;
        int Repeats = 0;
    };
    std::deque<TEntry> FEntries;
};

// The error box that shows one failure at a time: failures reported while a
// box is open wait for it to close, and a repeat of the open one updates its
// count.
//
// An unattended run has nobody to close a box, and a box would stop it for
// good. Unattended, every message is written at once to the log given (the
// program passes standard error) as "zentaro: " and its text, and nothing
// waits. Thread: the main thread.
class TErrorBox {
public:
    explicit TErrorBox(QWidget* parent = nullptr) : FParent(parent) {}
    void Show(const QString& message, TMessageKind kind = TMessageKind::Error);

    // nullptr shows boxes again.
    void SetUnattended(std::ostream* log) { FLog = log; }
    bool Unattended() const { return FLog != nullptr; }

private:
    QWidget* FParent;
    std::ostream* FLog = nullptr;
    TErrorQueue FQueue;
    QMessageBox* FOpen = nullptr;
};

}  // namespace zentaro
