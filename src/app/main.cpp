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
#include "ui/chart/chart_export.h"

#include <QCommandLineParser>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

namespace {

// The card simulator on a pseudo-terminal, streaming from Start until stopped
// or destroyed.
class TSimulatorRun {
public:
    explicit TSimulatorRun(std::uint64_t seed) : FSession(Options(seed)) {}
    ~TSimulatorRun() { Stop(); }
    void Start() { FThread = std::thread([this] { Run(); }); }
    std::string DevicePath() const { return FSession.SlavePath(); }

    // Ends the stream on a whole period; the counters are then final.
    void Stop()
    {
        FStop.store(true);
        if (FThread.joinable())
            FThread.join();
    }
    // Bytes on the line that the port has not taken yet.
    std::int64_t UnreadBytes() const { return FSession.UnreadBytes(); }

    // What the simulator sent, as JSON; after Stop.
    QByteArray Report() const
    {
        const zentaro::TSimulatorCounters& c = FSession.Counters();
        const QJsonObject report{
            {QStringLiteral("stateFrames"), qint64(c.StateFrames)},
            {QStringLiteral("firmwareFrames"), qint64(c.FirmwareFrames)},
            {QStringLiteral("parameterFrames"), qint64(c.ParameterFrames)},
            {QStringLiteral("groupControlFrames"), qint64(c.GroupControlFrames)},
            {QStringLiteral("corruptedFrames"), qint64(c.CorruptedFrames)},
            {QStringLiteral("droppedBytes"), qint64(c.DroppedBytes)},
            {QStringLiteral("lostBytes"), qint64(FSession.LostBytes())},
            {QStringLiteral("ridesStarted"), qint64(c.RidesStarted)},
            {QStringLiteral("ridesEnded"), qint64(c.RidesEnded)},
            {QStringLiteral("cardErrorsShown"), qint64(c.CardErrorsShown)},
            {QStringLiteral("safetyCircuitBreaks"), qint64(c.SafetyCircuitBreaks)},
            {QStringLiteral("phaseLosses"), qint64(c.PhaseLosses)},
            {QStringLiteral("warmResets"), qint64(c.WarmResets)},
        };
        return QJsonDocument(report).toJson();
    }

private:
    static zentaro::TSimulatorOptions Options(std::uint64_t seed)
    {
        zentaro::TSimulatorOptions options;
        options.Seed = seed;
        return options;
    }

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

// --export-chart OUT.png --first P --zoom Z --size WxH [--signal-text-width N] RECORD.mon
int RunChartExport(const QCommandLineParser& parser)
{
    const auto fail = [](const QString& message, int status) {
        std::cerr << "zentaro: " << message.toStdString() << "\n";
        return status;
    };
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1)
        return fail(QStringLiteral("--export-chart potřebuje právě jeden soubor záznamu"), 2);
    zentaro::TChartExportOptions options;
    bool ok = true;
    const auto number = [&parser, &ok](const QString& name, auto& target, auto convert) {
        if (!parser.isSet(name))
            return;
        bool converted = false;
        target = convert(parser.value(name), &converted);
        ok = ok && converted;
    };
    number(QStringLiteral("first"), options.First, [](const QString& v, bool* c) { return v.toInt(c); });
    number(QStringLiteral("zoom"), options.Zoom, [](const QString& v, bool* c) { return v.toFloat(c); });
    number(QStringLiteral("signal-text-width"), options.SignalTextWidth,
           [](const QString& v, bool* c) { return v.toInt(c); });
    if (parser.isSet(QStringLiteral("size"))) {
        const QStringList size = parser.value(QStringLiteral("size")).split(QLatin1Char('x'));
        bool widthOk = false, heightOk = false;
        if (size.size() == 2) {
            options.Width = size[0].toInt(&widthOk);
            options.Height = size[1].toInt(&heightOk);
        }
        ok = ok && widthOk && heightOk;
    }
    if (!ok || !parser.isSet(QStringLiteral("first")) || !parser.isSet(QStringLiteral("zoom")) ||
        !parser.isSet(QStringLiteral("size")))
        return fail(QStringLiteral("--export-chart potřebuje --first P --zoom Z --size ŠxV s číselnými hodnotami"), 2);
    QString error;
    const int status =
        zentaro::ExportChart(positional.first(), parser.value(QStringLiteral("export-chart")), options, error);
    if (status != 0)
        return fail(error, status);
    return 0;
}

// Refuses before the run what could not take one of its outputs, so that a
// long run does not end in a failed write.
bool OutputUsable(const QString& what, const QString& output, const QString& record)
{
    const QString reason = zentaro::CheckOutputFile(output, {record});
    if (reason.isEmpty())
        return true;
    std::cerr << "zentaro: " << what.toStdString() << " nelze uložit: " << reason.toStdString() << "\n";
    return false;
}

int StopPipe[2] = {-1, -1};

extern "C" void OnStopSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(StopPipe[1], &byte, 1);
    errno = saved;
}

// SIGTERM and SIGHUP wake the event loop through a pipe; its read end.
int StopSignalPipe()
{
    if (StopPipe[0] < 0 && ::pipe2(StopPipe, O_NONBLOCK | O_CLOEXEC) != 0)
        return -1;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    return StopPipe[0];
}

bool HasOption(int argc, char* argv[], const char* name)
{
    const std::string option = std::string("--") + name;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == option || argument.rfind(option + "=", 0) == 0)
            return true;
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[])
{
    // Past a file size limit a write then fails with EFBIG and the save that
    // made it keeps the old file, instead of the signal ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // A picture made without a window needs no display.
    const bool exporting = HasOption(argc, argv, "export-chart");
    if (exporting)
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    zentaro::TApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Korvel"));
    QApplication::setApplicationName(QStringLiteral("Zentaro"));
    // No display name: Qt would append it to every window title, and the
    // captions are the program's own.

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
    const QCommandLineOption simulatorReport(
        QStringLiteral("simulator-report"),
        QStringLiteral("S volbou --simulator: při ukončení zapíše do souboru (JSON), co simulátor odeslal "
                       "(rámce, jízdy, poruchy a chyby karty)."),
        QStringLiteral("soubor"));
    const QCommandLineOption simulatorSeed(
        QStringLiteral("simulator-seed"),
        QStringLiteral("S volbou --simulator: semínko náhody simulátoru (výchozí 1), jiné semínko je jiný provoz."),
        QStringLiteral("N"));
    parser.addOption(simulator);
    parser.addOption(simulatorReport);
    parser.addOption(simulatorSeed);
    parser.addOption(quitAfter);
    parser.addOption(screenshot);
    parser.addOption({QStringLiteral("export-chart"),
                      QStringLiteral("Uloží obrázek průběhů signálů záznamu (PNG) a skončí; s volbami --first, "
                                     "--zoom, --size a --signal-text-width."),
                      QStringLiteral("soubor")});
    parser.addOption({QStringLiteral("first"), QStringLiteral("První zobrazený vzorek obrázku."),
                      QStringLiteral("P")});
    parser.addOption({QStringLiteral("zoom"), QStringLiteral("Body obrazu na vzorek (2^-14 až 80)."),
                      QStringLiteral("Z")});
    parser.addOption({QStringLiteral("size"), QStringLiteral("Rozměr obrázku v bodech."), QStringLiteral("ŠxV")});
    parser.addOption({QStringLiteral("signal-text-width"), QStringLiteral("Šířka sloupce názvů signálů (170)."),
                      QStringLiteral("N")});
    parser.addPositionalArgument(QStringLiteral("záznam"), QStringLiteral("Soubor záznamu (.mon) k otevření."));
    if (exporting) {
        if (!parser.parse(QCoreApplication::arguments())) {
            std::cerr << "zentaro: " << parser.errorText().toStdString() << "\n";
            return 2;
        }
        return RunChartExport(parser);
    }
    parser.process(app);

    double quitSeconds = -1;
    if (parser.isSet(quitAfter)) {
        bool ok = false;
        quitSeconds = parser.value(quitAfter).toDouble(&ok);
        // The timer counts whole milliseconds in an int; nan, inf and
        // anything beyond that would never end the run.
        if (!ok || !std::isfinite(quitSeconds) || quitSeconds < 0 || quitSeconds * 1000 > INT_MAX) {
            std::cerr << "zentaro: neplatná hodnota --quit-after " << parser.value(quitAfter).toStdString()
                      << " (povoleno 0 až " << INT_MAX / 1000 << " s)\n";
            return 2;
        }
    }
    // A run that ends on its own has nobody to close a box: messages go to
    // standard error and nothing waits for them.
    app.SetUnattended(quitSeconds >= 0);

    const QString openedRecord = parser.positionalArguments().value(0);
    const QString screenshotFile = parser.value(screenshot);
    const QString reportFile = parser.isSet(simulator) ? parser.value(simulatorReport) : QString();
    if ((!screenshotFile.isEmpty() && !OutputUsable(QStringLiteral("snímek okna"), screenshotFile, openedRecord)) ||
        (!reportFile.isEmpty() && !OutputUsable(QStringLiteral("zprávu simulátoru"), reportFile, openedRecord)))
        return 2;

    zentaro::TMainThreadDispatcher dispatcher;
    // Port notifications wait in the dispatcher until the event loop runs them.
    dispatcher.SetWakeUp([&dispatcher, &app] {
        QMetaObject::invokeMethod(&app, [&dispatcher] { dispatcher.ProcessPendingCalls(); }, Qt::QueuedConnection);
    });
    zentaro::TMonitoring engine(dispatcher);
    zentaro::TQSettingsStore settings;

    std::uint64_t seed = 1;
    if (parser.isSet(simulatorSeed)) {
        bool ok = false;
        seed = parser.value(simulatorSeed).toULongLong(&ok);
        if (!ok) {
            std::cerr << "zentaro: --simulator-seed čeká celé číslo od 0, ne \""
                      << parser.value(simulatorSeed).toStdString() << "\"\n";
            return 2;
        }
    }
    std::unique_ptr<TSimulatorRun> simulatorRun;
    if (parser.isSet(simulator)) {
        try {
            simulatorRun = std::make_unique<TSimulatorRun>(seed);
        } catch (const std::exception& e) {
            std::cerr << "zentaro: simulátor nelze spustit: " << e.what() << "\n";
            return 1;
        }
    }

    int status = 0;
    bool outputFailed = false;
    std::string recordFile;
    {
        zentaro::TMainWindow window(engine, settings, zentaro::ReadExpectedAccessCodes());
        if (simulatorRun)
            window.SetPortOverride(simulatorRun->DevicePath());
        window.OnWarning = [&app](const QString& message) { app.ReportWarning(message); };
        // A logout or a shutdown (SIGHUP, SIGTERM) closes the program as the
        // user would, with the final save; the handler only wakes the loop.
        const int stopPipe = StopSignalPipe();
        QSocketNotifier stopNotifier(stopPipe, QSocketNotifier::Read);
        QObject::connect(&stopNotifier, &QSocketNotifier::activated, &window, [&window, stopPipe] {
            char drained[16];
            while (::read(stopPipe, drained, sizeof drained) > 0) {
            }
            zentaro::CallWhenFree(window, [&window] {
                window.SetAnswerYes(true);
                if (!window.close())
                    QApplication::exit(1);
            });
        });
        window.show();
        zentaro::CallReportingErrors([&] { window.Initialize(openedRecord); },
                                     [&app](const QString& message) { app.ReportError(message); });
        // Streaming begins once the window listens: the record then starts
        // with the simulator's first frame.
        if (simulatorRun)
            simulatorRun->Start();
        // A damaged settings file was set aside while the settings loaded: say so once.
        if (const std::optional<QString> notice = settings.TakeDamageNotice())
            app.ReportWarning(*notice);

        // Never over the record that is open, nor over the one named to open.
        auto saveScreenshot = [&window, &outputFailed, screenshotFile, openedRecord] {
            const QString current =
                window.CurrentLog() != nullptr ? QString::fromStdString(window.CurrentLog()->FileName) : QString();
            const QString reason =
                zentaro::WriteOutputFile(screenshotFile, zentaro::EncodePng(window.grab().toImage()),
                                         {openedRecord, current});
            if (reason.isEmpty()) {
                std::cout << "Snímek okna: " << screenshotFile.toStdString() << std::endl;
            } else {
                std::cerr << "zentaro: snímek okna nelze uložit: " << reason.toStdString() << std::endl;
                outputFailed = true;
            }
        };
        auto finish = [&window, &recordFile, screenshotFile, saveScreenshot] {
            if (!screenshotFile.isEmpty())
                saveScreenshot();
            if (window.CurrentLog() != nullptr)
                recordFile = window.CurrentLog()->FileName;
            window.SetAnswerYes(true);
            if (!window.close()) {
                // The record could not be saved (the failure is on standard
                // error) and nobody is there to decide: waiting would never end.
                std::cerr << "zentaro: záznam nebyl uložen, program přesto končí" << std::endl;
                QApplication::exit(1);
            }
        };
        // The simulator stops first and the port takes what is still on the
        // line, so that the record ends with the last frame sent; a port that
        // reads nothing delays the end by two seconds at most.
        auto quit = [&window, &simulatorRun, finish] {
            if (!simulatorRun) {
                finish();
                return;
            }
            simulatorRun->Stop();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            auto* drain = new QTimer(&window);
            QObject::connect(drain, &QTimer::timeout, &window, [&window, &simulatorRun, finish, deadline, drain] {
                if (simulatorRun->UnreadBytes() > 0 && std::chrono::steady_clock::now() < deadline)
                    return;
                drain->stop();
                drain->deleteLater();
                // The frames read reach the engine through the event loop.
                QTimer::singleShot(100, &window, [&window, finish] { zentaro::CallWhenFree(window, finish); });
            });
            drain->start(20);
        };
        if (quitSeconds >= 0)
            QTimer::singleShot(static_cast<int>(quitSeconds * 1000), &window,
                               [&window, quit] { zentaro::CallWhenFree(window, quit); });
        else if (!screenshotFile.isEmpty())
            QObject::connect(&app, &QApplication::aboutToQuit, &window, saveScreenshot);
        status = QApplication::exec();
        if (!recordFile.empty() && window.CurrentLog() == nullptr)
            std::cout << "Záznam: " << recordFile << std::endl;
    }
    if (simulatorRun && !reportFile.isEmpty()) {
        simulatorRun->Stop();
        const QString reason = zentaro::WriteOutputFile(reportFile, simulatorRun->Report(),
                                                        {openedRecord, QString::fromStdString(recordFile)});
        if (!reason.isEmpty()) {
            std::cerr << "zentaro: zprávu simulátoru nelze uložit: " << reason.toStdString() << "\n";
            outputFailed = true;
        }
    }
    // An output that could not be written fails the run as a refused one does.
    return outputFailed ? 2 : status;
}
