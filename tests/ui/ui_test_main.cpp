// Entry point of the widget tests: an offscreen QApplication whose settings
// live in a folder that is thrown away afterwards.
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    const QByteArray path = home.path().toUtf8();
    setenv("HOME", path.constData(), 1);
    setenv("XDG_CONFIG_HOME", (path + "/.config").constData(), 1);
#ifdef ZENTARO_TEST_QPA_PLATFORM
    setenv("QT_QPA_PLATFORM", ZENTARO_TEST_QPA_PLATFORM, 1);
#else
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
#endif

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Korvel"));
    QApplication::setApplicationName(QStringLiteral("Zentaro"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
