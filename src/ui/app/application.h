#pragma once

#include "ui/app/error_box.h"

#include <QApplication>

namespace zentaro {

// The program's application object. Qt passes no exception through its event
// dispatch, so every failure that escapes a slot or an event handler is
// caught here and shown in the error box; the program goes on.
// Thread: the main thread.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows a failure in the program's error box, one box at a time.
    void ReportError(const QString& message);

    // Where escaped failures go; the error box when empty.
    TErrorReporter OnError;

private:
    TErrorBox FErrorBox;
};

}  // namespace zentaro
