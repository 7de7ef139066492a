#include "ui/app/application.h"

#include <QTimer>
#include <QWidget>

#include <iostream>

namespace zentaro {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    CallReportingErrors([&] { handled = QApplication::notify(receiver, event); },
                        [this](const QString& message) { ReportError(message); });
    return handled;
}

void TApplication::ReportError(const QString& message)
{
    if (OnError)
        OnError(message);
    else
        FErrorBox.Show(message);
}

void TApplication::ReportWarning(const QString& message) { FErrorBox.Show(message, TMessageKind::Warning); }

void TApplication::SetUnattended(bool value) { FErrorBox.SetUnattended(value ? &std::cerr : nullptr); }

void CallWhenFree(QWidget& window, std::function<void()> call)
{
    const bool busy = !window.isEnabled() || QApplication::activeModalWidget() != nullptr ||
                      QApplication::activePopupWidget() != nullptr;
    if (!busy) {
        call();
        return;
    }
    // Looked at again shortly: a modal window may be any widget, and none
    // tells when it goes.
    QTimer::singleShot(100, &window,
                       [&window, call = std::move(call)]() mutable { CallWhenFree(window, std::move(call)); });
}

}  // namespace zentaro
