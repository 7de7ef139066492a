#include "ui/app/application.h"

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

}  // namespace zentaro
