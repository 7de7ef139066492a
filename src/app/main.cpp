#include "ui/app/main_window.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Korvel"));
    QApplication::setApplicationName(QStringLiteral("Zentaro"));

    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                  QStringLiteral("Uloží snímek hlavního okna do souboru a skončí."),
                                  QStringLiteral("soubor"));
    parser.addOption(screenshot);
    parser.addPositionalArgument(QStringLiteral("záznam"), QStringLiteral("Soubor záznamu (.mon) k otevření."));
    parser.process(app);

    zentaro::TMainWindow window;
    window.show();

    if (parser.isSet(screenshot)) {
        const QString file = parser.value(screenshot);
        QTimer::singleShot(500, &window, [&window, file]() {
            const bool saved = window.grab().save(file);
            QApplication::exit(saved ? 0 : 1);
        });
    }
    return QApplication::exec();
}
