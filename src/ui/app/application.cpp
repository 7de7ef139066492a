/*
 * The application object sends every dispatched event through CallReportingErrors, so an exception
 * escaping a handler reaches ReportError, which hands it to OnError when that is set and to the
 * error box otherwise. The constructor installs the Czech Qt catalogues and the dialog event
 * filter before any window exists, then sets the program icon. The filter adjusts the window hints
 * of each top-level dialog as it is shown. CallWhenFree checks the window again every 100 ms until
 * the window is enabled and no modal or popup widget is active.
 */
#include "ui/app/application.h"

#include "ui/icons/command_icons.h"

#include <QDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>
#include <QWidget>
#include <QWindow>

#include <iostream>

namespace zentaro {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    InstallCzechQtTranslations(*this);
    InstallDialogDecorations(*this);
    setWindowIcon(ApplicationIcon());
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    // handled stays false when the handler throws, so the event counts as unhandled and the
    // program goes on.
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

std::vector<QTranslator*> InstallCzechQtTranslations(QCoreApplication& app)
{
    std::vector<QTranslator*> installed;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QLocale czech(QLocale::Czech, QLocale::CzechRepublic);
    // Only qtbase is loaded; a translator that fails to load or install is deleted at once, so the
    // result holds only installed ones.
    for (const QString& catalogue : {QStringLiteral("qtbase")}) {
        auto* translator = new QTranslator(&app);
        if (translator->load(czech, catalogue, QStringLiteral("_"), folder) && QCoreApplication::installTranslator(translator))
            installed.push_back(translator);
        else
            delete translator;
    }
    return installed;
}

namespace {

class TDialogDecorations : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A window gets its show event before it is mapped, so the window
        // manager never sees the buttons.
        if (event->type() == QEvent::Show) {
            auto* dialog = qobject_cast<QDialog*>(watched);
            if (dialog != nullptr && dialog->isWindow()) {
                Qt::WindowFlags flags = dialog->windowFlags();
                // A dialog that already sets CustomizeWindowHint keeps its own hints. Otherwise
                // title, system menu and close are added first, because CustomizeWindowHint alone
                // switches off the default decorations and the frame would have no buttons.
                if (!flags.testFlag(Qt::CustomizeWindowHint))
                    flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
                flags |= Qt::CustomizeWindowHint;
                flags &= ~(Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
                // A dialog shown again with its hints already set is left untouched.
                if (flags != dialog->windowFlags()) {
                    // Only the hints change: no re-creation of a window being shown.
                    dialog->overrideWindowFlags(flags);
                    if (QWindow* window = dialog->windowHandle())
                        window->setFlags(flags);
                }
            }
        }
        // The filter never consumes the event, so the show goes on as usual.
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

QObject* InstallDialogDecorations(QCoreApplication& app)
{
    auto* filter = new TDialogDecorations(&app);
    app.installEventFilter(filter);
    return filter;
}

void CallWhenFree(QWidget& window, std::function<void()> call)
{
    // A disabled window, an active modal widget or an open popup each count as busy.
    const bool busy = !window.isEnabled() || QApplication::activeModalWidget() != nullptr ||
                      QApplication::activePopupWidget() != nullptr;
    // The retry timer has window as its context, so Qt drops the pending call if the window is
    // destroyed first. call is moved into each retry, never copied.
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
