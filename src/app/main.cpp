// The zentaro program: the application object owns the dispatcher, the engine,
// the settings and the main window, and hands references to those that need them.
#include "core/base/main_thread_dispatcher.h"
#include "core/engine/monitoring.h"
#include "core/record/monitoring_log.h"
#include "core/sim/pty_streamer.h"
#include "ui/app/application.h"
#include "ui/app/error_box.h"
#include "ui/app/main_window.h"
#include "ui/app/qsettings_store.h"

#include <QCommandLineParser>
#include <QTimer>

#include <atomic>
#include <iostream>
#include <memory>
#include <thread>

namespace {

// The card simulator on a pseudo-terminal, streaming until destroyed.
class TSimulatorRun {
public:
    TSimulatorRun() : FSession(zentaro::TSimulatorOptions{}), FThread([this] { Run(); }) {}
    ~TSimulatorRun()
    {
        FStop.store(true);
        FThread.join();
    }
    std::string DevicePath() const { return FSession.SlavePath(); }

private:
    void Run()
    {
        try {
            FSession.Run(FStop);
        } catch (const std::exception& e) {
            std::cerr << "zentaro: simulátor skončil: " << e.what() << "\n";
        }
    }
    zentaro::TSimulatorPtySession FSession;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

}  // namespace

int main(int argc, char* argv[])
{
    zentaro::TApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Korvel"));
    QApplication::setApplicationName(QStringLiteral("Zentaro"));
    QApplication::setApplicationDisplayName(QStringLiteral("Zentaro"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Monitorování řídicích karet výtahů M310 a M320."));
    parser.addHelpOption();
    const QCommandLineOption simulator(QStringLiteral("simulator"),
                                       QStringLiteral("Spustí simulátor karty na pseudoterminálu a použije jej jako "
                                                      "port pro tento běh (uložené nastavení portu se nemění)."));
    const QCommandLineOption quitAfter(QStringLiteral("quit-after"),
                                       QStringLiteral("Po zadaném počtu sekund program ukončí, jako by uživatel na "
                                                      "otázku uložení odpověděl Ano."),
                                       QStringLiteral("sekundy"));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Těsně před ukončením uloží snímek hlavního okna (PNG)."),
                                        QStringLiteral("soubor"));
    parser.addOption(simulator);
    parser.addOption(quitAfter);
    parser.addOption(screenshot);
    parser.addPositionalArgument(QStringLiteral("záznam"), QStringLiteral("Soubor záznamu (.mon) k otevření."));
    parser.process(app);

    double quitSeconds = -1;
    if (parser.isSet(quitAfter)) {
        bool ok = false;
        quitSeconds = parser.value(quitAfter).toDouble(&ok);
        if (!ok || quitSeconds < 0) {
            std::cerr << "zentaro: neplatná hodnota --quit-after\n";
            return 2;
        }
    }

    zentaro::TMainThreadDispatcher dispatcher;
    // Port notifications wait in the dispatcher until the event loop runs them.
    dispatcher.SetWakeUp([&dispatcher, &app] {
        QMetaObject::invokeMethod(&app, [&dispatcher] { dispatcher.ProcessPendingCalls(); }, Qt::QueuedConnection);
    });
    zentaro::TMonitoring engine(dispatcher);
    zentaro::TQSettingsStore settings;

    std::unique_ptr<TSimulatorRun> simulatorRun;
    if (parser.isSet(simulator)) {
        try {
            simulatorRun = std::make_unique<TSimulatorRun>();
        } catch (const std::exception& e) {
            std::cerr << "zentaro: simulátor nelze spustit: " << e.what() << "\n";
            return 1;
        }
    }

    int status = 0;
    {
        zentaro::TMainWindow window(engine, settings, zentaro::ReadExpectedAccessCodes());
        if (simulatorRun)
            window.SetPortOverride(simulatorRun->DevicePath());
        window.show();
        const QStringList positional = parser.positionalArguments();
        zentaro::CallReportingErrors([&] { window.Initialize(positional.isEmpty() ? QString() : positional.first()); },
                                     [&app](const QString& message) { app.ReportError(message); });

        const QString screenshotFile = parser.value(screenshot);
        std::string recordFile;
        auto quit = [&window, &recordFile, screenshotFile] {
            if (!screenshotFile.isEmpty()) {
                if (window.grab().save(screenshotFile))
                    std::cout << "Snímek okna: " << screenshotFile.toStdString() << std::endl;
                else
                    std::cerr << "zentaro: snímek nelze uložit do " << screenshotFile.toStdString() << "\n";
            }
            if (window.CurrentLog() != nullptr)
                recordFile = window.CurrentLog()->FileName;
            window.SetAnswerYes(true);
            window.close();
        };
        if (quitSeconds >= 0)
            QTimer::singleShot(static_cast<int>(quitSeconds * 1000), &window, quit);
        else if (!screenshotFile.isEmpty())
            QObject::connect(&app, &QApplication::aboutToQuit, &window, [&window, screenshotFile] {
                window.grab().save(screenshotFile);
            });
        status = QApplication::exec();
        if (!recordFile.empty() && window.CurrentLog() == nullptr)
            std::cout << "Záznam: " << recordFile << std::endl;
    }
    return status;
}
