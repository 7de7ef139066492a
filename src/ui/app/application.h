#pragma once

#include "ui/app/error_box.h"

#include <QApplication>

#include <functional>
#include <vector>

class QTranslator;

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
    // Shows a warning (a file not found, a page that cannot be opened) the
    // same way, in a warning box.
    void ReportWarning(const QString& message);

    // Unattended runs (--quit-after) write every message to standard error
    // instead of showing it, so that nothing waits for a user.
    void SetUnattended(bool value);
    bool Unattended() const { return FErrorBox.Unattended(); }

    // Where escaped failures go; the error box when empty.
    TErrorReporter OnError;

private:
    TErrorBox FErrorBox;
};

// Loads Qt's own Czech texts (file and message dialogs, standard buttons,
// context menus), whatever the system locale: the whole interface is Czech.
// The translators belong to app; an empty result when none could be found.
std::vector<QTranslator*> InstallCzechQtTranslations(QCoreApplication& app);

// Dialogs of the program get no maximise or minimise button, whoever creates
// them (file dialogs and message boxes included). The filter belongs to app.
QObject* InstallDialogDecorations(QCoreApplication& app);

// Runs call once window takes commands again: no modal window or menu is open
// and no job has disabled it. An unattended run's quit goes this way, so that
// a quit coming while a box is open waits for the box instead of being lost
// inside the box's event loop. Thread: the main thread.
void CallWhenFree(QWidget& window, std::function<void()> call);

}  // namespace zentaro
