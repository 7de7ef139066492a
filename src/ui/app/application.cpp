#include "ui/app/application.h"

namespace zentaro {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    CallReportingErrors([&] { handled = QApplication::notify(receiver, event); }, OnError);
    return handled;
}

}  // namespace zentaro
