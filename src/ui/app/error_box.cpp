/*
 * CallReportingErrors runs a call and turns any exception that escapes it into text with
 * ExceptionMessage. It passes that text to a reporter, or to a plain critical box when there is
 * none. TErrorBox::Show writes to the log when the run is unattended. Otherwise it queues the
 * message, and only the call that found the queue empty runs the loop of modal boxes. Messages
 * that arrive from inside an open box's event loop either join the queue or raise the repeat
 * count.
 */
#include "ui/app/error_box.h"

#include <QMessageBox>

#include <ostream>

namespace zentaro {

void ShowErrorBox(const QString& message, QWidget* parent)
{
    QMessageBox::critical(parent, QStringLiteral("Zentaro"), message);
}

QString ExceptionMessage(const std::exception_ptr& failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    // An exception not derived from std::exception, or a null failure, gets the generic text.
    return QStringLiteral("Neznámá chyba.");
}

bool CallReportingErrors(const std::function<void()>& call, const TErrorReporter& report)
{
    try {
        call();
        return true;
    } catch (...) {
        const QString message = ExceptionMessage(std::current_exception());
        if (report)
            report(message);
        else
            ShowErrorBox(message);
    }
    return false;
}

bool TErrorQueue::Add(const QString& message, TMessageKind kind)
{
    for (TEntry& entry : FEntries) {
        // Matching is on the text only, so a warning with an error's text is counted with the
        // error and keeps the error's kind.
        if (entry.Message == message) {
            ++entry.Repeats;
            return false;
        }
    }
    FEntries.push_back({message, kind, 0});
    // True only for the sole entry, meaning no box loop is running yet.
    return FEntries.size() == 1;
}

QString TErrorQueue::FrontText() const
{
    const TEntry& front = FEntries.front();
    if (front.Repeats == 0)
        return front.Message;
    // For example, three identical failures give Repeats 2, and the box adds the note with 2.
    return front.Message + QStringLiteral("\n\nStejná chyba nastala ještě %1×.").arg(front.Repeats);
}

void TErrorBox::Show(const QString& message, TMessageKind kind)
{
    if (FLog != nullptr) {
        *FLog << "zentaro: " << message.toStdString() << std::endl;
        return;
    }
    if (!FQueue.Add(message, kind)) {
        // A box is open: this call comes from inside its event loop.
        if (FOpen != nullptr)
            FOpen->setText(FQueue.FrontText());
        return;
    }
    while (!FQueue.Empty()) {
        const QMessageBox::Icon icon =
            FQueue.FrontKind() == TMessageKind::Warning ? QMessageBox::Warning : QMessageBox::Critical;
        QMessageBox box(icon, QStringLiteral("Zentaro"), FQueue.FrontText(), QMessageBox::Ok, FParent);
        FOpen = &box;
        box.exec();
        FOpen = nullptr;
        // The entry is popped only after its box closes, so repeats that arrive while it is shown
        // still match it and are counted.
        FQueue.PopFront();
    }
}

}  // namespace zentaro
