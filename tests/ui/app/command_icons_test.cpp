// The pictures of the commands: every command a tool bar shows has one that
// renders at the tool bar sizes and on high-density screens, start is green
// and stop red whatever the icon theme, and no two commands look alike. The
// commands are gathered from the windows as the program builds them.
#include "ui/icons/command_icons.h"

#include "core/base/main_thread_dispatcher.h"
#include "core/card/signal_catalogue.h"
#include "core/engine/monitoring.h"
#include "core/settings/memory_key_value_store.h"
#include "ui/app/main_window.h"
#include "ui/app/qsettings_store.h"
#include "ui/app/tool_windows.h"
#include "ui/chart/signal_history_form.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <QToolBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace zentaro {
namespace {

// Commands the tool bars must show; the windows may add more.
const char* const kNamedCommands[] = {
    "AFileNew", "AFileOpen", "AFileSave", "AAcquireStart", "AAcquireStop", "AGeneralSettings", "ASerialPortSettings",
    "AMonZoomIn", "AMonZoomOut", "AMonCursorAdd", "AMonCursorDel", "AMonShowEvents", "AMonAutoMove",
    "AMonShowCurrentTime", "AMonShowPulses", "AMonStart", "AMonSetting", "AMonSkipToEnd", "AMonPlay",
};

// Converts the action's object name so it can be compared with the std::string names in
// kNamedCommands and passed to CommandIcon; an action without an object name gives the empty
// string, which EveryToolBarCommandIsGathered rejects.
std::string NameOf(const QAction* action) { return action->objectName().toStdString(); }

// Every command with a picture: those on the main window's and the chart's
// tool bars, every view command of the tool windows and every command of the
// chart (its context menu and shortcuts show the same pictures).
std::vector<std::string> CommandNames()
{
    // The dispatcher and engine exist only so that a TMainWindow can be built; they are declared
    // before the inner block, so they outlive the window.
    TMainThreadDispatcher dispatcher;
    TMonitoring engine{dispatcher};
    TMemoryKeyValueStore store;
    // The std::set drops duplicates and keeps the names sorted, so each command is returned once
    // in lexical order, however many bars or menus show it.
    std::set<std::string> names(std::begin(kNamedCommands), std::end(kNamedCommands));
    {
        // The window lives only inside this block, so it is destroyed before the engine and
        // dispatcher it was built on.
        TMainWindow window(engine, store, TAccessCodes{});
        const QList<QToolBar*> toolBars = window.findChildren<QToolBar*>();
        // EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
        // returning void, and this one returns the names.
        EXPECT_GE(toolBars.size(), 5) << "the four main tool bars and the chart's";
        for (const QToolBar* toolBar : toolBars)
            for (const QAction* action : toolBar->actions())
                if (!action->isSeparator())
                    names.insert(NameOf(action));
        // The chart is looked up among the window's children; the null guard below keeps the
        // function going if it is absent, and the EXPECT records the failure.
        const auto* chart = window.findChild<TSignalHistoryForm*>();
        EXPECT_NE(chart, nullptr);
        if (chart != nullptr)
            for (const QAction* action : chart->actions())
                names.insert(NameOf(action));
    }
    // kToolWindows is a static table, so its view commands are added without needing the window
    // that has already been destroyed.
    for (const TToolWindowInfo& info : kToolWindows)
        names.insert(info.Command.Name);
    return {names.begin(), names.end()};
}

const std::vector<std::string>& Commands()
{
    // A function-local static: the window is built once, on the first call, and every test that
    // walks the commands shares the list.
    static const std::vector<std::string> names = CommandNames();
    return names;
}

// The share of a picture's pixels that are not transparent.
double CoveredShare(const QImage& image)
{
    // Converting to ARGB32 first lets qAlpha read every pixel the same way, whatever the source
    // pixmap's format.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int covered = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            covered += qAlpha(argb.pixel(x, y)) > 0 ? 1 : 0;
    // An empty image gives 0 rather than dividing by zero.
    return argb.width() * argb.height() == 0 ? 0.0 : double(covered) / (argb.width() * argb.height());
}

enum class THue { Red, Green, Blue };

// The share of the clearly opaque pixels whose colour is clearly the hue.
double HueShare(const QImage& image, THue hue)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    int matching = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb p = argb.pixel(x, y);
            // Pixels under half opacity are skipped and left out of the denominator, so faint
            // anti-aliased edges do not dilute the share.
            if (qAlpha(p) < 128)
                continue;
            ++opaque;
            const int r = qRed(p), g = qGreen(p), b = qBlue(p);
            switch (hue) {
            // Red and blue must each beat both other channels by 60, green only by 40; the theme's
            // square (0x10, 0x30, 0xe0) = (16, 48, 224) is Blue, because 224 > 16 + 60 and 224 >
            // 48 + 60.
            case THue::Red: matching += r > g + 60 && r > b + 60 ? 1 : 0; break;
            case THue::Green: matching += g > r + 40 && g > b + 40 ? 1 : 0; break;
            case THue::Blue: matching += b > r + 60 && b > g + 60 ? 1 : 0; break;
            }
        }
    // No opaque pixel at all gives 0, which fails every "greater than" check.
    return opaque == 0 ? 0.0 : double(matching) / opaque;
}

// The last check catches a tool bar action without an object name, since NameOf turns it into the
// empty string.
TEST(CommandIcons, EveryToolBarCommandIsGathered)
{
    const std::vector<std::string>& names = Commands();
    for (const char* name : kNamedCommands)
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name << " is on no tool bar";
    for (const TToolWindowInfo& info : kToolWindows)
        EXPECT_NE(std::find(names.begin(), names.end(), info.Command.Name), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), std::string()), names.end()) << "a tool bar command has no name";
}

TEST(CommandIcons, EveryCommandRendersAtToolBarSizesAndOnDenseScreens)
{
    for (const std::string& name : Commands()) {
        // SCOPED_TRACE adds the command name to every failure reported inside the loop, so a
        // failure says which icon broke.
        SCOPED_TRACE(name);
        const QIcon icon = CommandIcon(name);
        // ASSERT ends the whole test at the first command without a picture, because the size
        // checks would only repeat the failure.
        ASSERT_FALSE(icon.isNull());
        for (const int size : {16, 24, 32}) {
            SCOPED_TRACE(size);
            const QPixmap plain = icon.pixmap(QSize(size, size));
            EXPECT_EQ(plain.size(), QSize(size, size));
            EXPECT_GT(CoveredShare(plain.toImage()), 0.1);

            // The requested size is in logical pixels, so 24 at ratio 2.0 must give a 48×48 pixmap
            // that still carries the ratio.
            const QPixmap dense = icon.pixmap(QSize(size, size), 2.0);
            EXPECT_EQ(dense.size(), QSize(2 * size, 2 * size));
            EXPECT_DOUBLE_EQ(dense.devicePixelRatio(), 2.0);
            EXPECT_GT(CoveredShare(dense.toImage()), 0.1);
        }
    }
}

TEST(CommandIcons, UnknownNamesHaveNoPicture)
{
    // Lookup is exact: letter case, a trailing space and the empty name all give a null icon, as
    // do names that are not commands.
    for (const char* name : {"", "ANoSuchCommand", "afilenew", "AFileNew ", "AMonPlaySpeed4", "AViewCommTest"})
        EXPECT_TRUE(CommandIcon(name).isNull()) << '"' << name << '"';
}

TEST(CommandIcons, NoTwoCommandsShareAPicture)
{
    std::vector<std::pair<std::string, QImage>> seen;
    // The program's own icon is added first, so no command may look like it either.
    seen.emplace_back("the program", ApplicationIcon().pixmap(QSize(24, 24)).toImage());
    for (const std::string& name : Commands()) {
        // Every picture is compared at 24×24 against all those seen before it, n(n−1)/2
        // comparisons for n commands; QImage equality compares pixels, so icons that differ only
        // at other sizes would still pass.
        const QImage image = CommandIcon(name).pixmap(QSize(24, 24)).toImage();
        for (const auto& [other, picture] : seen)
            EXPECT_NE(image, picture) << name << " looks like " << other;
        seen.emplace_back(name, image);
    }
}

// A theme that has every standard name a start, stop or file command could
// ask for, each a plain blue square.
class TBlueTheme {
public:
    // The previous search paths and theme name are saved before anything changes, so the
    // destructor can put Qt's theme back for the tests that follow.
    TBlueTheme() : FOldPaths(QIcon::themeSearchPaths()), FOldName(QIcon::themeName())
    {
        // FRoot is a member declared before the two saved values, so it is constructed first and
        // its temporary folder exists here.
        const QString folder = FRoot.filePath(QStringLiteral("blue/32x32/actions"));
        EXPECT_TRUE(QDir().mkpath(folder));
        QFile index(FRoot.filePath(QStringLiteral("blue/index.theme")));
        EXPECT_TRUE(index.open(QIODevice::WriteOnly));
        // A minimal icon theme index: one fixed 32-pixel directory of action icons, which is all
        // the lookup needs.
        index.write("[Icon Theme]\nName=Blue\nDirectories=32x32/actions\n\n"
                    "[32x32/actions]\nSize=32\nContext=Actions\nType=Fixed\n");
        index.close();
        QImage square(32, 32, QImage::Format_ARGB32);
        square.fill(QColor(0x10, 0x30, 0xe0));
        // Each square is saved under a standard icon name, so any theme lookup by these names
        // finds solid blue.
        for (const char* name : {"document-new", "document-open", "document-save", "media-playback-start",
                                 "media-playback-stop", "media-record", "process-stop", "system-run"})
            EXPECT_TRUE(square.save(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png")));
        QIcon::setThemeSearchPaths({FRoot.path()});
        QIcon::setThemeName(QStringLiteral("blue"));
    }
    // The name and paths are restored in the reverse order of setting them; FRoot's temporary
    // folder is removed after this body runs.
    ~TBlueTheme()
    {
        QIcon::setThemeName(FOldName);
        QIcon::setThemeSearchPaths(FOldPaths);
    }
    // One instance owns the temporary folder and the single restore of the global theme, so
    // copying is refused.
    TBlueTheme(const TBlueTheme&) = delete;
    TBlueTheme& operator=(const TBlueTheme&) = delete;

private:
    QTemporaryDir FRoot;
    QStringList FOldPaths;
    QString FOldName;
};

TEST(CommandIcons, StartIsGreenAndStopIsRedWhateverTheTheme)
{
    struct Case {
        const char* Name;
        THue Hue;
    };
    const Case cases[] = {{"AAcquireStart", THue::Green}, {"AAcquireStop", THue::Red}};
    // The same checks run twice, first with Qt's default theme and then with the blue theme, so
    // icons taken from the theme would fail the second run.
    auto check = [&cases] {
        for (const Case& c : cases)
            for (const int size : {16, 24, 32}) {
                const QImage image = CommandIcon(c.Name).pixmap(QSize(size, size)).toImage();
                // At least 60% of the opaque pixels must show the expected hue, and under 5% each
                // of the other two.
                EXPECT_GT(HueShare(image, c.Hue), 0.6) << c.Name << " at " << size;
                for (const THue other : {THue::Red, THue::Green, THue::Blue}) {
                    if (other != c.Hue) {
                        EXPECT_LT(HueShare(image, other), 0.05) << c.Name << " at " << size;
                    }
                }
            }
    };
    check();
    // The blue theme stays active until the end of the test, when its destructor restores the
    // previous one.
    TBlueTheme theme;
    // The theme is really in use: the file commands follow it.
    EXPECT_GT(HueShare(CommandIcon("AFileNew").pixmap(QSize(24, 24)).toImage(), THue::Blue), 0.9);
    check();
}

TEST(CommandIcons, TheChartShowsThePicturesOfItsCommands)
{
    // The catalogue is declared before the chart and destroyed after it, because the lambda hands
    // the chart a pointer to it.
    TCardOneStateList catalogue;
    TSignalHistoryForm chart([&catalogue] { return &catalogue; });
    const QList<QAction*> actions = chart.actions();
    ASSERT_FALSE(actions.isEmpty());
    for (const QAction* action : actions) {
        SCOPED_TRACE(NameOf(action));
        ASSERT_FALSE(action->icon().isNull());
        // Compares, at 16 pixels, the action's own icon with CommandIcon for its name, so the
        // chart has to use the shared pictures rather than its own.
        EXPECT_EQ(action->icon().pixmap(QSize(16, 16)).toImage(),
                  CommandIcon(NameOf(action)).pixmap(QSize(16, 16)).toImage());
    }
}

TEST(ApplicationIcon, RendersAtLauncherSizes)
{
    const QIcon icon = ApplicationIcon();
    ASSERT_FALSE(icon.isNull());
    // Launcher sizes go up to 256, and more than half of each picture must be drawn, a stricter
    // share than for command icons.
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QPixmap pixmap = icon.pixmap(QSize(size, size));
        EXPECT_EQ(pixmap.size(), QSize(size, size));
        EXPECT_GT(CoveredShare(pixmap.toImage()), 0.5) << size;
    }
}

}  // namespace
}  // namespace zentaro
