// Runs that end on their own (--quit-after) have nobody to close a box: the
// error box writes to a log instead, the main window's warnings go to the
// reporter it is given, and a quit waits for a box that is open instead of
// being lost in its event loop. Every test also closes any box that opens,
// so that a box where none belongs fails the test instead of hanging it.
#include "../ui_test_support.h"
#include "ui/app/application.h"
#include "ui/app/error_box.h"
#include "ui/app/main_window.h"

#include "core/base/main_thread_dispatcher.h"
#include "core/engine/monitoring.h"
#include "core/record/monitoring_log.h"
#include "core/settings/last_opened_list.h"
#include "core/settings/memory_key_value_store.h"
#include "core/settings/registry_ex.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace zentaro {
namespace {

const std::string K = "\\Software\\Korvel\\Zentaro";

using test::S;
using test::WaitFor;

void ProcessEventsFor(int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

struct TSeenBox {
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
};

// Closes every message box that shows, also inside a modal loop, and keeps
// what it said.
class TBoxCloser {
public:
    TBoxCloser()
    {
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (box == nullptr || !box->isVisible())
                    continue;
                Seen.push_back({box->text(), box->icon()});
                box->done(QMessageBox::Ok);
            }
        });
        FTimer.start();
    }
    std::vector<TSeenBox> Seen;

private:
    QTimer FTimer;
};

// ---------------------------------------------------------------- error box

TEST(UnattendedErrorBox, MessagesGoToTheLogAtOnceAndNoBoxOpens)
{
    TBoxCloser boxes;
    std::ostringstream log;
    TErrorBox errors;
    errors.SetUnattended(&log);
    EXPECT_TRUE(errors.Unattended());

    errors.Show(QStringLiteral("V úloze \"Načtení záznamu\" došlo k výjimce: Chyba integrity souboru."));
    errors.Show(QStringLiteral("Soubor \"/data/a.mon\" nebyl nalezen"), TMessageKind::Warning);
    // A repeat is written again: nothing is held back for a box that never opens.
    errors.Show(QStringLiteral("V úloze \"Načtení záznamu\" došlo k výjimce: Chyba integrity souboru."));

    EXPECT_EQ(log.str(), "zentaro: V úloze \"Načtení záznamu\" došlo k výjimce: Chyba integrity souboru.\n"
                         "zentaro: Soubor \"/data/a.mon\" nebyl nalezen\n"
                         "zentaro: V úloze \"Načtení záznamu\" došlo k výjimce: Chyba integrity souboru.\n");
    ProcessEventsFor(50);
    EXPECT_TRUE(boxes.Seen.empty());
}

TEST(UnattendedErrorBox, AttendedAgainEachKindShowsItsBox)
{
    const std::pair<TMessageKind, QMessageBox::Icon> cases[] = {
        {TMessageKind::Error, QMessageBox::Critical},
        {TMessageKind::Warning, QMessageBox::Warning},
    };
    std::ostringstream log;
    TErrorBox errors;
    errors.SetUnattended(&log);
    errors.SetUnattended(nullptr);
    EXPECT_FALSE(errors.Unattended());
    for (const auto& [kind, icon] : cases) {
        TBoxCloser boxes;
        errors.Show(QStringLiteral("Soubor \"/data/a.mon\" nebyl nalezen"), kind);
        ASSERT_EQ(boxes.Seen.size(), 1u);
        EXPECT_EQ(boxes.Seen[0].Text, QStringLiteral("Soubor \"/data/a.mon\" nebyl nalezen"));
        EXPECT_EQ(boxes.Seen[0].Icon, icon);
    }
    EXPECT_EQ(log.str(), "");
}

// ---------------------------------------------------------------- quit

// The quit of an unattended run comes from a timer, which also fires inside
// the event loop of a box that is open.
TEST(UnattendedQuit, WaitsUntilTheOpenBoxIsClosed)
{
    QWidget window;
    window.show();
    int calls = 0;
    bool boxOpenAtCall = false;
    bool calledWhileOpen = false;
    QMessageBox box(QMessageBox::Information, QStringLiteral("Zentaro"), QStringLiteral("Otázka"), QMessageBox::Ok);
    QTimer::singleShot(0, &window, [&] {
        CallWhenFree(window, [&] {
            ++calls;
            boxOpenAtCall = QApplication::activeModalWidget() != nullptr;
        });
        // Long enough for several looks while the box stays open.
        QTimer::singleShot(400, &box, [&] {
            calledWhileOpen = calls > 0;
            box.done(QMessageBox::Ok);
        });
    });
    box.exec();

    EXPECT_FALSE(calledWhileOpen);
    ASSERT_TRUE(WaitFor([&] { return calls > 0; }));
    EXPECT_FALSE(boxOpenAtCall);
    ProcessEventsFor(300);
    EXPECT_EQ(calls, 1);
}

// A running job disables the window; a free window is called at once.
TEST(UnattendedQuit, WaitsWhileTheWindowIsDisabledAndNotOtherwise)
{
    QWidget window;
    window.show();
    int calls = 0;
    CallWhenFree(window, [&] { ++calls; });
    EXPECT_EQ(calls, 1);

    window.setEnabled(false);
    CallWhenFree(window, [&] { ++calls; });
    ProcessEventsFor(300);
    EXPECT_EQ(calls, 1);
    window.setEnabled(true);
    EXPECT_TRUE(WaitFor([&] { return calls == 2; }));
}

// ---------------------------------------------------------------- main window

// What main() builds, with settings that keep the window away from real
// devices and the user's folders, and its warnings collected.
class UnattendedMainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Temp.isValid());
        Dispatcher.SetWakeUp([this] {
            QMetaObject::invokeMethod(
                &FWakeContext, [this] { Dispatcher.ProcessPendingCalls(); }, Qt::QueuedConnection);
        });
        Quiet();
    }
    void TearDown() override
    {
        Window.reset();
        Engine.SetEnabled(false);
        Dispatcher.SetWakeUp({});
    }

    // Fresh settings without a recent record.
    void Quiet()
    {
        Store = TMemoryKeyValueStore();
        Write(K, [this](TRegistryEx& r) {
            r.WriteBool("AutostartRecording", false);
            r.WriteString("DataDirectory", Path("data"));
        });
        Write(K + "\\CommPort", [this](TRegistryEx& r) { r.WriteString("PortName", Path("no-such-port")); });
    }
    std::string Path(const char* name) const { return S(Temp.filePath(QString::fromUtf8(name))); }
    void Write(const std::string& key, const std::function<void(TRegistryEx&)>& write)
    {
        TRegistryEx reg(Store);
        reg.OpenKey(key, true);
        write(reg);
    }
    void PresetRecent(const std::string& path)
    {
        TLastOpenedList list;
        list.AddItem(path);
        list.SaveToRegistry(Store, K);
    }

    TMainWindow& Create()
    {
        Window = std::make_unique<TMainWindow>(Engine, Store, TAccessCodes{});
        Window->OnWarning = [this](const QString& message) { Reported << message; };
        return *Window;
    }

    QTemporaryDir Temp;
    TMemoryKeyValueStore Store;
    TMainThreadDispatcher Dispatcher;
    TMonitoring Engine{Dispatcher};
    std::unique_ptr<TMainWindow> Window;
    QStringList Reported;

private:
    QObject FWakeContext;
};

TEST_F(UnattendedMainWindow, RecordThatIsNoFileIsReportedWithoutABoxAtStartUpAndLater)
{
    struct TCase {
        const char* Name;
        bool AtStartUp;  // as the recent record, else opened later
        const char* Record;
        bool Folder;
    };
    const TCase cases[] = {
        {"missing recent record", true, "gone/missing.mon", false},
        {"recent record is a folder", true, "folder.mon", true},
        {"missing record opened", false, "gone/missing.mon", false},
        {"folder opened as a record", false, "folder.mon", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Quiet();
        const std::string record = Path(c.Record);
        if (c.Folder) {
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(record)));
        }
        if (c.AtStartUp)
            PresetRecent(record);
        Reported.clear();
        TBoxCloser boxes;

        TMainWindow& window = Create();
        window.Initialize({});
        if (!c.AtStartUp) {
            const TMonitoringLog* before = window.CurrentLog();
            EXPECT_FALSE(window.Open(QString::fromStdString(record)));
            EXPECT_EQ(window.CurrentLog(), before);
        }

        EXPECT_EQ(S(Reported.join(QLatin1Char('|'))), "Soubor \"" + record + "\" nebyl nalezen");
        ProcessEventsFor(30);
        EXPECT_TRUE(boxes.Seen.empty());
        // The start-up went on with a new record.
        ASSERT_NE(window.CurrentLog(), nullptr);
        EXPECT_EQ(QFileInfo(QString::fromStdString(window.CurrentLog()->FileName)).absolutePath(),
                  QDir(QString::fromStdString(Path("data"))).absolutePath());
        Window.reset();
    }
}

TEST_F(UnattendedMainWindow, HelpWithoutItsManualSaysWhereTheManualShouldBe)
{
    // The test program has no manual installed next to it.
    const QString manual = QCoreApplication::applicationDirPath() + QStringLiteral("/help/index.html");
    ASSERT_FALSE(QFileInfo::exists(manual));
    TBoxCloser boxes;
    TMainWindow& window = Create();
    window.Initialize({});

    window.Action(QStringLiteral("AHelp"))->trigger();
    EXPECT_EQ(Reported, QStringList{QStringLiteral("Soubor nápovědy \"%1\" nebyl nalezen").arg(manual)});
    ProcessEventsFor(30);
    EXPECT_TRUE(boxes.Seen.empty());
}

TEST_F(UnattendedMainWindow, HomePageThatCannotBeOpenedIsReportedWithItsAddress)
{
    Write(K, [](TRegistryEx& r) { r.WriteString("Homepage", "https://zentaro.invalid/podpora"); });
    TBoxCloser boxes;
    TMainWindow& window = Create();
    window.Initialize({});

    // Any object with a slot taking the address can open it; the browser
    // keeps what it was given.
    {
        QTextBrowser browser;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "setSource");
        window.Action(QStringLiteral("AHomePage"))->trigger();
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        EXPECT_EQ(browser.source(), QUrl(QStringLiteral("https://zentaro.invalid/podpora")));
        EXPECT_TRUE(Reported.isEmpty()) << S(Reported.join(QLatin1Char('|')));
    }

    // Only the display-less platforms are sure to open nothing.
    const QString platform = QGuiApplication::platformName();
    if (platform != QStringLiteral("offscreen") && platform != QStringLiteral("minimal"))
        GTEST_SKIP() << "platform " << S(platform) << " may open a browser";
    window.Action(QStringLiteral("AHomePage"))->trigger();
    EXPECT_EQ(S(Reported.join(QLatin1Char('|'))),
              "Internetové stránky \"https://zentaro.invalid/podpora\" se nepodařilo otevřít v prohlížeči");
    ProcessEventsFor(30);
    EXPECT_TRUE(boxes.Seen.empty());
}

}  // namespace
}  // namespace zentaro
