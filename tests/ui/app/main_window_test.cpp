// The main window as the program builds it: settings on first start and from
// the older key, the special modes and their access codes, the record life
// cycle (new, open, save, close), the caption and commands, the status bar and
// continuous saving. Record files are real files in a temporary folder; modal
// windows are answered by a watcher that runs inside their event loop.
#include "../ui_test_support.h"
#include "main_window_rig.h"
#include "ui/app/main_window.h"

#include "core/comm/comm_serial_port.h"
#include "core/base/main_thread_dispatcher.h"
#include "core/engine/monitoring.h"
#include "core/record/monitoring_log.h"
#include "core/settings/confirmations.h"
#include "core/settings/last_opened_list.h"
#include "core/settings/memory_key_value_store.h"
#include "core/settings/registry_ex.h"
#include "ui/app/qsettings_store.h"
#include "ui/chart/signal_history_form.h"
#include "ui/chart/signal_options_form.h"
#include "ui/model/graphic_model_form.h"
#include "ui/model/model_form_layout.h"
#include "core/settings/window_placement.h"
#include "ui/tables/event_list_form.h"
#include "ui/tables/floor_info_form.h"
#include "core/record/event_rows.h"
#include "ui/lists/list_view_sort.h"
#include "ui/tables/ride_history_form.h"
#include "ui/dialogs/comm_options_form.h"
#include "ui/dialogs/confirmation_form.h"
#include "ui/dialogs/options_form.h"
#include "ui/comm/comm_test_form.h"
#include "ui/comm/group_control_frame_list_form.h"
#include "ui/record/job_progress_view.h"
#include "core/sim/capture_file.h"
#include "core/sim/frame_builder.h"
#include "core/session/record_lock.h"
#include "core/session/recording_session.h"
#include "core/card/error_codes.h"
#include "../../core/comm/serial/pty_pair.h"
#include "../../core/comm/serial/ser2net_peer.h"

#include "../../core/record/record_test_support.h"
#include "ui/docking/dock_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QHeaderView>
#include <QTableView>
#include <QToolBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace zentaro {
namespace {

// K is the settings key the window reads and writes; OldK is the older key that
// OlderKeyIsCopiedOnceAndKept expects to be copied once.
const std::string K = "\\Software\\Korvel\\Zentaro";
const std::string OldK = "\\Software\\Dravent\\Zentaro";
// The codes the window is told to expect; tests store them as passwords to unlock supervisor and
// debug mode.
const TAccessCodes TestCodes{"Sup-7kQ-test", "Dbg-3xZ-test"};
// The view commands that are shown only while debug mode is on.
const char* const DebugViews[] = {"AViewGroupControlFrameList", "AViewA5FrameList", "AViewDebug"};

using test::Q;
using test::S;
using test::WaitFor;
using test::RunEventsFor;

// Looks at the visible top-level windows every few milliseconds, also inside
// the event loop of a modal dialog, and lets handle deal with them; handle
// returns whether it took the window.
class TModalWatcher {
public:
    explicit TModalWatcher(std::function<bool(QWidget*)> handle) : FHandle(std::move(handle))
    {
        // The 5 ms timer runs on the thread's event loop, so it also fires inside a modal dialog's
        // exec loop; it starts here and stops when the watcher is destroyed, so each watcher is
        // scoped to one call.
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            // Every visible top-level window is offered on each tick; a window that stays visible
            // after being handled would be offered, and counted, again.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && FHandle(w))
                    ++Handled;
        });
        FTimer.start();
    }
    int Handled = 0;

private:
    std::function<bool(QWidget*)> FHandle;
    QTimer FTimer;
};

// Closes every message box and keeps its text.
struct TMessageBoxCatcher {
    QStringList Texts;
    TModalWatcher Watcher{[this](QWidget* w) {
        // Only message boxes are taken; returning false lets the watcher skip every other window.
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box == nullptr)
            return false;
        Texts << box->text();
        // done() ends the box's modal loop so the call that showed it returns.
        box->done(QMessageBox::Ok);
        return true;
    }};
};

// A pseudo-terminal whose slave side serves as a port that really opens.
class TPty {
public:
    TPty()
    {
        // If opening or unlocking the master fails, SlavePath stays empty, which several tests
        // assert against.
        FMaster = posix_openpt(O_RDWR | O_NOCTTY);
        if (FMaster < 0 || grantpt(FMaster) != 0 || unlockpt(FMaster) != 0) {
            ADD_FAILURE() << "no pseudo-terminal";
            return;
        }
        // The slave side is the path handed to the window as its port; the master stays open so
        // the slave remains usable.
        SlavePath = ptsname(FMaster);
    }
    ~TPty()
    {
        if (FMaster >= 0)
            ::close(FMaster);
    }
    TPty(const TPty&) = delete;
    TPty& operator=(const TPty&) = delete;
    std::string SlavePath;

private:
    int FMaster = -1;
};

// The window with its close handler reachable, so that a close request can be
// checked without Qt's event dispatch in between.
class TTestMainWindow : public TMainWindow {
public:
    using TMainWindow::closeEvent;
    using TMainWindow::TMainWindow;
};

using TRig = test::TMainWindowRig<TTestMainWindow>;

std::string ReadFirmware(const std::string& path)
{
    // A fresh log loaded from disk; tests set the firmware text as a marker, so this shows whether
    // a save really reached the file.
    TMonitoringLog log;
    log.LoadFromFile(path);
    return log.Firmware();
}

// Every text value below key, for checks that something never got stored.
void CollectTexts(const TKeyValueStore& store, const std::string& key, std::vector<std::string>& out)
{
    // Only string values are collected; other value types are skipped.
    for (const std::string& name : store.ValueNames(key))
        if (const auto value = store.GetValue(key, name))
            if (const auto* text = std::get_if<std::string>(&*value))
                out.push_back(*text);
    for (const std::string& sub : store.SubKeyNames(key))
        CollectTexts(store, key.empty() ? sub : key + "\\" + sub, out);
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Temp.isValid()); }
    // The rig holds references to the store and paths in the temporary folder, so it is destroyed
    // first.
    void TearDown() override { Rig.reset(); }

    std::string Path(const QString& name) const { return S(Temp.filePath(name)); }
    // The folder of new records; every Quiet gets a fresh one, so that records
    // named after the same second never meet.
    std::string DataDir() const { return FDataDir; }

    void Write(TKeyValueStore& store, const std::string& key, const std::function<void(TRegistryEx&)>& write)
    {
        // The key is opened with creation allowed, so writing into a fresh store works.
        TRegistryEx reg(store);
        reg.OpenKey(key, true);
        write(reg);
    }
    void Write(const std::string& key, const std::function<void(TRegistryEx&)>& write) { Write(Store, key, write); }

    // Settings that keep a test away from real devices and the user's folders.
    void Quiet(TKeyValueStore& store)
    {
        // Each call takes the next folder, data1, data2 and so on; before any call DataDir is
        // "data".
        FDataDir = Path(QStringLiteral("data%1").arg(++FQuietCount));
        Write(store, K, [this](TRegistryEx& r) {
            r.WriteBool("AutostartRecording", false);
            r.WriteString("DataDirectory", DataDir());
        });
        // The port is a path in the temporary folder that does not exist, so no real device is
        // ever opened.
        Write(store, K + "\\CommPort", [this](TRegistryEx& r) { r.WriteString("PortName", Path("no-such-port")); });
    }
    void Quiet() { Quiet(Store); }

    // Answers the question "Uložení změn" without asking.
    void PresetSaveAnswer(int answer)
    {
        // Disabling the confirmation makes the window use DefaultAction instead of asking, so no
        // dialog opens.
        Write(K + "\\Confirmation\\0", [answer](TRegistryEx& r) {
            r.WriteInteger("Enabled", 0);
            r.WriteInteger("DefaultAction", answer);
        });
    }

    void PresetRecent(const std::vector<std::string>& paths)
    {
        TLastOpenedList list;
        // The list is filled from the back, so the first path given is the last one added.
        for (auto it = paths.rbegin(); it != paths.rend(); ++it)
            list.AddItem(*it);
        list.SaveToRegistry(Store, K);
    }

    std::string MakeRecordFile(const QString& name, const std::string& firmware)
    {
        const std::string path = Path(name);
        TMonitoringLog log;
        // A record that holds only its firmware text, the marker that ReadFirmware reads back.
        log.SetFirmware(firmware);
        EXPECT_TRUE(log.SaveToFile(path));
        return path;
    }

    // A record of samples sharing a few states, big enough that loading it
    // takes a while.
    std::string MakeBigRecordFile(const QString& name, int samples)
    {
        const std::string path = Path(name);
        TMonitoringLog log;
        log.SetFirmware("big");
        for (int i = 0; i < samples; ++i) {
            // One change every thousand samples, so 5000 samples give five changes; 1/86400 of a
            // day is one second per sample.
            if (i % 1000 == 0)
                log.AppendChange(45000.0 + i / 86400.0, test::State(test::Frame(i / 1000)));
            else
                log.AppendUnchanged(45000.0 + i / 86400.0);
        }
        EXPECT_TRUE(log.SaveToFile(path));
        return path;
    }

    // State frames as the port delivers them, each a change.
    void FeedStateFrames(int count)
    {
        for (int i = 0; i < count; ++i) {
            // The counter lasts for the whole test, so each frame differs from the one before it
            // and becomes a change in the record.
            const std::vector<std::uint8_t> bytes = BuildMonitoringFrame(FrameKindState, test::Frame(++FFramesFed));
            TMemoryStreamEx block;
            block.WriteBuffer(bytes.data(), bytes.size());
            // Sent through the engine's port pin as if the port had received the bytes.
            Engine().CommPort->Pin.Send(block);
        }
    }

    std::string MakeRawFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(Temp.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // fileName() is the absolute path in the temporary folder.
        return S(file.fileName());
    }

    TTestMainWindow& Create(TKeyValueStore& store, const TAccessCodes& codes = TestCodes)
    {
        // Replacing Rig destroys any earlier window; tests that loop reset Rig themselves before
        // the next Create.
        Rig = std::make_unique<TRig>(store, codes);
        return *Rig->Window;
    }
    TTestMainWindow& Start(const QString& fileToOpen = {})
    {
        TTestMainWindow& window = Create(Store);
        // Initialize reads the settings, chooses or makes the record and starts acquisition if the
        // settings ask for it.
        window.Initialize(fileToOpen);
        return window;
    }
    TMonitoring& Engine() { return Rig->Engine; }

    // The window's close request as the program sends it; saves the settings.
    void CloseWindow()
    {
        Rig->Window->SetAnswerYes(true);
        QCloseEvent event;
        // Calls the handler directly rather than through Qt's event dispatch, so the event's
        // accepted state can be read right after.
        Rig->Window->closeEvent(&event);
        EXPECT_TRUE(event.isAccepted());
    }

    // Action returns the window's command by object name; these helpers only read its state.
    bool Enabled(const char* action) { return Rig->Window->Action(QString::fromLatin1(action))->isEnabled(); }
    bool Visible(const char* action) { return Rig->Window->Action(QString::fromLatin1(action))->isVisible(); }

    QTemporaryDir Temp;
    TMemoryKeyValueStore Store;
    std::unique_ptr<TRig> Rig;

private:
    // Declared after Temp, so Temp already exists when Path is called here.
    std::string FDataDir = Path(QStringLiteral("data"));
    int FQuietCount = 0;
    int FFramesFed = 0;
};

// ---------------------------------------------------------------- settings

TEST_F(MainWindowTest, FirstStartWritesEveryDefault)
{
    // No Quiet: the store is empty, so every default gets written.
    TTestMainWindow& window = Create(Store);
    // The stored port stays as it is; this run uses a device that is not there.
    window.SetPortOverride(Path("no-such-port"));
    window.Initialize({});

    // The default data directory is a fixed Czech folder name under the user's documents location.
    const std::string documents = S(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    ASSERT_FALSE(documents.empty());
    const std::string dataDirectory = documents + "/Záznamy monitoringu";

    TRegistryEx reg(Store);
    ASSERT_TRUE(reg.OpenKey(K, false));
    const std::pair<const char*, bool> bools[] = {
        {"ReopenLastOpenedFile", true}, {"ContinuousSaveMode", true},   {"AutostartRecording", true},
        {"DontAskForNameOnSave", true}, {"MonitoringAutoMove", true},   {"MonitoringShowEvents", true},
        {"MonitoringShowCurrentTime", true}, {"MonitoringShowPulses", true}, {"SupervisorMode", true},
        {"DebugMode", true}};
    for (const auto& [name, value] : bools) {
        ASSERT_TRUE(reg.ValueExists(name)) << name;
        EXPECT_EQ(reg.ReadBool(name), value) << name;
    }
    const std::pair<const char*, std::int32_t> ints[] = {
        {"ContinuousSavePeriod", 60}, {"RecordTimeBeforeEvent", 10}, {"RecordTimeAfterEvent", 5},
        {"RecordTimeBeforeChange", 5}, {"RecordTimeAfterChange", 5}, {"RecordMode", 2}, {"SignalTextWidth", 170}};
    for (const auto& [name, value] : ints) {
        ASSERT_TRUE(reg.ValueExists(name)) << name;
        EXPECT_EQ(reg.ReadInteger(name), value) << name;
    }
    const std::pair<const char*, std::string> texts[] = {
        {"DataDirectory", dataDirectory}, {"SupervisorPassword", ""}, {"DebugPassword", ""}};
    for (const auto& [name, value] : texts) {
        ASSERT_TRUE(reg.ValueExists(name)) << name;
        EXPECT_EQ(reg.ReadString(name), value) << name;
    }
    // This value must not be written on first start.
    EXPECT_FALSE(reg.ValueExists("ActionManagerCustomize"));

    ASSERT_TRUE(reg.OpenKey(K + "\\CommPort", false));
    const std::pair<const char*, std::int32_t> port[] = {{"BaudRate", 6}, {"DataBits", 8},    {"Parity", 0},
                                                         {"StopBits", 0}, {"ComNumber", 1},   {"FlowControl", 0},
                                                         {"RTS", 0},      {"DTR", 1}};
    for (const auto& [name, value] : port) {
        ASSERT_TRUE(reg.ValueExists(name)) << name;
        EXPECT_EQ(reg.ReadInteger(name), value) << name;
    }
    ASSERT_TRUE(reg.ValueExists("PortName"));
    // The override applies only to this run; the stored port name stays empty.
    EXPECT_EQ(reg.ReadString("PortName"), "");

    ASSERT_TRUE(reg.OpenKey(K + "\\ToolBar", false));
    for (const char* name : {"File", "Record", "View", "Settings", "StatusBar"}) {
        ASSERT_TRUE(reg.ValueExists(name)) << name;
        EXPECT_TRUE(reg.ReadBool(name)) << name;
    }

    // The settings took effect: engine, timer, a new record saved at once
    // into the documents folder, acquisition started.
    EXPECT_EQ(Engine().RecordMode, rmPartsChange);
    EXPECT_EQ(Engine().RecordTimeBeforeEvent, 10);
    EXPECT_EQ(window.Settings().DataDirectory, dataDirectory);
    EXPECT_EQ(window.Session().SavePeriod, 60);
    ASSERT_NE(window.CurrentLog(), nullptr);
    // section(0, -2) drops the file name, leaving the record's folder.
    EXPECT_EQ(Q(window.CurrentLog()->FileName).section(QLatin1Char('/'), 0, -2), Q(dataDirectory));
    EXPECT_TRUE(QFileInfo::exists(Q(window.CurrentLog()->FileName)));
    EXPECT_TRUE(Engine().Enabled());

    // Neither special mode is available.
    EXPECT_FALSE(window.SupervisorAllowed());
    EXPECT_FALSE(window.DebugAllowed());
    EXPECT_FALSE(window.SupervisorEnabled());
    EXPECT_FALSE(window.DebugEnabled());
    for (const char* name : {"ASupervisor", "ADebug"}) {
        EXPECT_FALSE(Visible(name)) << name;
        EXPECT_FALSE(Enabled(name)) << name;
    }
    for (const char* name : DebugViews)
        EXPECT_FALSE(Visible(name)) << name;

    // Closing writes the modes as they are and leaves the override unsaved.
    CloseWindow();
    ASSERT_TRUE(reg.OpenKey(K, false));
    EXPECT_FALSE(reg.ReadBool("SupervisorMode"));
    EXPECT_FALSE(reg.ReadBool("DebugMode"));
    ASSERT_TRUE(reg.OpenKey(K + "\\CommPort", false));
    EXPECT_EQ(reg.ReadString("PortName"), "");
}

// Keeps, besides the values, the order in which each value was first written.
class TRecordingStore : public TMemoryKeyValueStore {
public:
    std::vector<std::pair<std::string, std::string>> FirstWrites;  // key, name
    // Only a key and name's first write is noted; later rewrites keep their first position.
    void SetValue(const std::string& key, const std::string& name, const TRegValue& value) override
    {
        const std::pair<std::string, std::string> entry(key, name);
        if (std::find(FirstWrites.begin(), FirstWrites.end(), entry) == FirstWrites.end())
            FirstWrites.push_back(entry);
        TMemoryKeyValueStore::SetValue(key, name, value);
    }
};

TEST_F(MainWindowTest, FirstStartWritesTheDefaultsInTheirOrder)
{
    TRecordingStore store;
    TTestMainWindow& window = Create(store);
    window.SetPortOverride(Path("no-such-port"));
    window.Initialize({});

    // FirstWrites holds resolved paths, so the three keys are resolved the same way before
    // comparing.
    const TRegistryEx paths(store);
    const std::pair<std::string, const char*> keys[] = {
        {paths.ResolvePath(K), ""}, {paths.ResolvePath(K + "\\CommPort"), "CommPort\\"},
        {paths.ResolvePath(K + "\\ToolBar"), "ToolBar\\"}};
    std::vector<std::string> written;
    // Writes under other keys are ignored; the kept ones are prefixed with their subkey for the
    // expected list.
    for (const auto& [key, name] : store.FirstWrites)
        for (const auto& [path, prefix] : keys)
            if (key == path)
                written.push_back(prefix + name);
    const std::vector<std::string> expected = {
        // The constructor reads the access codes before anything else.
        "SupervisorPassword", "DebugPassword",
        "ReopenLastOpenedFile", "ContinuousSaveMode", "ContinuousSavePeriod", "RecordTimeBeforeEvent",
        "RecordTimeAfterEvent", "RecordTimeBeforeChange", "RecordTimeAfterChange", "RecordMode",
        "AutostartRecording", "DontAskForNameOnSave", "DataDirectory", "MonitoringAutoMove", "MonitoringShowEvents",
        "SignalTextWidth", "MonitoringShowCurrentTime", "MonitoringShowPulses", "SupervisorMode", "DebugMode", "Homepage", "EmailContact",
        "CommPort\\BaudRate", "CommPort\\DataBits", "CommPort\\Parity", "CommPort\\StopBits", "CommPort\\ComNumber",
        "CommPort\\PortName", "CommPort\\FlowControl", "CommPort\\RTS", "CommPort\\DTR",
        "ToolBar\\File", "ToolBar\\Record", "ToolBar\\View", "ToolBar\\Settings", "ToolBar\\StatusBar"};
    EXPECT_EQ(written, expected);
    // The window holds a reference to this local store, so it is destroyed before the store goes
    // out of scope.
    Rig.reset();
}

TEST_F(MainWindowTest, OlderKeyIsCopiedOnceAndKept)
{
    // FileNameOf gives the settings file for an organisation and application; both files are
    // removed so the test starts with neither key.
    const QString newFile = TQSettingsStore::FileNameOf(QStringLiteral("Korvel"), QStringLiteral("Zentaro"));
    const QString oldFile = TQSettingsStore::FileNameOf(QStringLiteral("Dravent"), QStringLiteral("Zentaro"));
    QFile::remove(newFile);
    QFile::remove(oldFile);
    {
        TQSettingsStore old;
        Write(old, OldK, [this](TRegistryEx& r) {
            r.WriteBool("AutostartRecording", false);
            r.WriteString("DataDirectory", DataDir());
            r.WriteInteger("ContinuousSavePeriod", 7);
            r.WriteInteger("RecordMode", 0);
            r.WriteInteger("SignalTextWidth", 222);
            r.WriteBool("ContinuousSaveMode", false);
        });
        Write(old, OldK + "\\CommPort", [this](TRegistryEx& r) {
            r.WriteInteger("ComNumber", 4);
            r.WriteString("PortName", Path("no-such-port"));
        });
        // A subkey the program does not know; the copy takes it along too.
        Write(old, OldK + "\\Foreign", [](TRegistryEx& r) { r.WriteString("Unknown", "kept too"); });
        old.Sync();
    }
    ASSERT_TRUE(QFileInfo::exists(oldFile));
    ASSERT_FALSE(QFileInfo::exists(newFile));

    {
        TQSettingsStore store;
        TTestMainWindow& window = Create(store);
        window.Initialize({});
        EXPECT_EQ(window.Settings().ContinuousSavePeriod, 7);
        EXPECT_EQ(window.Session().SavePeriod, 7);
        EXPECT_EQ(window.Settings().SignalTextWidth, 222);
        EXPECT_EQ(window.Settings().DataDirectory, DataDir());
        // The stored 0 reads back as rmAll.
        EXPECT_EQ(Engine().RecordMode, rmAll);
        EXPECT_EQ(Engine().CommPort->ComNumber(), 4);
        EXPECT_FALSE(Engine().Enabled());

        TRegistryEx reg(store);
        ASSERT_TRUE(reg.OpenKey(K, false));
        EXPECT_EQ(reg.ReadInteger("ContinuousSavePeriod"), 7);
        ASSERT_TRUE(reg.OpenKey(K + "\\CommPort", false));
        EXPECT_EQ(reg.ReadInteger("ComNumber"), 4);
        ASSERT_TRUE(reg.OpenKey(K + "\\Foreign", false));
        EXPECT_EQ(reg.ReadString("Unknown"), "kept too");
        CloseWindow();
        // The window goes before its store, and Sync writes the copied key to the new file.
        Rig.reset();
        store.Sync();
    }
    ASSERT_TRUE(QFileInfo::exists(newFile));
    ASSERT_TRUE(QFileInfo::exists(oldFile));

    // The older key is still there; once the new key exists it is not read again.
    {
        TQSettingsStore old;
        TRegistryEx reg(old);
        ASSERT_TRUE(reg.OpenKey(OldK, false));
        EXPECT_EQ(reg.ReadInteger("ContinuousSavePeriod"), 7);
        // A change made to the old key after the copy; the next start must keep reading 7 from the
        // new key.
        reg.WriteInteger("ContinuousSavePeriod", 9);
        old.Sync();
    }
    {
        TQSettingsStore store;
        TTestMainWindow& window = Create(store);
        window.Initialize({});
        EXPECT_EQ(window.Settings().ContinuousSavePeriod, 7);
        Rig.reset();
    }
    // Both files removed so other tests start without them.
    QFile::remove(newFile);
    QFile::remove(oldFile);
}

// Stored passwords and mode flags for one case, then what the window must allow and switch on.
struct TAccessCase {
    const char* Name;
    TAccessCodes Codes;
    std::string SupervisorPassword;
    bool SupervisorMode;
    std::string DebugPassword;
    bool DebugMode;
    bool SupervisorAllowed;
    bool SupervisorOn;
    bool DebugAllowed;
    bool DebugOn;
};

TEST_F(MainWindowTest, AccessCodesDecideTheSpecialModes)
{
    // Codes are compared exactly and whole: a different case, a prefix, a longer text or the other
    // mode's code unlock nothing, and empty expected codes unlock nothing even when the stored
    // passwords are empty too.
    const TAccessCase cases[] = {
        {"both right, both on", TestCodes, TestCodes.Supervisor, true, TestCodes.Debug, true, true, true, true, true},
        {"right codes, modes off", TestCodes, TestCodes.Supervisor, false, TestCodes.Debug, false, true, false, true,
         false},
        {"no codes, modes on", TestCodes, "", true, "", true, false, false, false, false},
        {"letter case differs", TestCodes, "sup-7kq-test", true, "DBG-3XZ-TEST", true, false, false, false, false},
        {"prefix and longer", TestCodes, "Sup-7kQ", true, TestCodes.Debug + "x", true, false, false, false, false},
        {"codes swapped", TestCodes, TestCodes.Debug, true, TestCodes.Supervisor, true, false, false, false, false},
        {"only debug", TestCodes, "", true, TestCodes.Debug, true, false, false, true, true},
        {"no expected codes", TAccessCodes{"", ""}, "", true, "", true, false, false, false, false},
    };
    for (const TAccessCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMemoryKeyValueStore store;
        // Each case gets its own store and data folder.
        Quiet(store);
        Write(store, K, [&c](TRegistryEx& r) {
            r.WriteString("SupervisorPassword", c.SupervisorPassword);
            r.WriteBool("SupervisorMode", c.SupervisorMode);
            r.WriteString("DebugPassword", c.DebugPassword);
            r.WriteBool("DebugMode", c.DebugMode);
        });
        TTestMainWindow& window = Create(store, c.Codes);
        window.Initialize({});

        EXPECT_EQ(window.SupervisorAllowed(), c.SupervisorAllowed);
        EXPECT_EQ(window.SupervisorEnabled(), c.SupervisorOn);
        EXPECT_EQ(Visible("ASupervisor"), c.SupervisorAllowed);
        EXPECT_EQ(Enabled("ASupervisor"), c.SupervisorAllowed);
        EXPECT_EQ(window.Action(QStringLiteral("ASupervisor"))->isChecked(), c.SupervisorOn);
        EXPECT_EQ(window.DebugAllowed(), c.DebugAllowed);
        EXPECT_EQ(window.DebugEnabled(), c.DebugOn);
        EXPECT_EQ(Visible("ADebug"), c.DebugAllowed);
        EXPECT_EQ(window.Action(QStringLiteral("ADebug"))->isChecked(), c.DebugOn);
        for (const char* name : DebugViews) {
            EXPECT_EQ(Visible(name), c.DebugOn) << name;
            EXPECT_EQ(Enabled(name), c.DebugOn) << name;
        }

        // The next save writes the modes as they are; the stored passwords stay
        // what the user put there, and the expected codes appear nowhere else.
        CloseWindow();
        Rig.reset();
        TRegistryEx reg(store);
        ASSERT_TRUE(reg.OpenKey(K, false));
        EXPECT_EQ(reg.ReadBool("SupervisorMode"), c.SupervisorOn);
        EXPECT_EQ(reg.ReadBool("DebugMode"), c.DebugOn);
        EXPECT_EQ(reg.ReadString("SupervisorPassword"), c.SupervisorPassword);
        EXPECT_EQ(reg.ReadString("DebugPassword"), c.DebugPassword);
        std::vector<std::string> texts;
        // Walks the whole store from the root.
        CollectTexts(store, "", texts);
        for (const std::string& code : {c.Codes.Supervisor, c.Codes.Debug}) {
            // An empty code is skipped, since empty strings are stored anyway.
            if (code.empty())
                continue;
            const auto stored = std::count(texts.begin(), texts.end(), code);
            // A code may appear only as often as the user stored it as a password; in "codes
            // swapped" each code is stored once, so each is counted once.
            const auto entered = (c.SupervisorPassword == code ? 1 : 0) + (c.DebugPassword == code ? 1 : 0);
            EXPECT_EQ(stored, entered) << code;
        }
    }
}

TEST_F(MainWindowTest, DebugModeTogglesTheDebugViews)
{
    Quiet();
    Write(K, [](TRegistryEx& r) {
        r.WriteString("DebugPassword", TestCodes.Debug);
        r.WriteBool("DebugMode", true);
    });
    TTestMainWindow& window = Start();
    ASSERT_TRUE(window.DebugEnabled());
    for (const char* name : DebugViews)
        ASSERT_TRUE(Visible(name)) << name;

    // Triggering toggles debug mode off, and its views must be both hidden and disabled.
    window.Action(QStringLiteral("ADebug"))->trigger();
    EXPECT_FALSE(window.DebugEnabled());
    EXPECT_FALSE(window.Action(QStringLiteral("ADebug"))->isChecked());
    for (const char* name : DebugViews) {
        EXPECT_FALSE(Visible(name)) << name;
        EXPECT_FALSE(Enabled(name)) << name;
    }

    window.Action(QStringLiteral("ADebug"))->trigger();
    EXPECT_TRUE(window.DebugEnabled());
    for (const char* name : DebugViews)
        EXPECT_TRUE(Visible(name)) << name;

    // The supervisor mode stays refused without its code, however it is asked for.
    window.SetSupervisorEnabled(true);
    EXPECT_FALSE(window.SupervisorEnabled());
}

TEST_F(MainWindowTest, DebugWindowsSwitchedOnLaterDockIntoTheirSites)
{
    Quiet();
    Write(K, [](TRegistryEx& r) {
        r.WriteString("DebugPassword", TestCodes.Debug);
        r.WriteBool("DebugMode", false);
    });
    TTestMainWindow& window = Start();
    ASSERT_FALSE(window.DebugEnabled());
    window.Action(QStringLiteral("ADebug"))->trigger();
    ASSERT_TRUE(window.DebugEnabled());
    for (const char* name : DebugViews) {
        SCOPED_TRACE(name);
        window.Action(QString::fromLatin1(name))->trigger();
        // Finds the kToolWindows entry whose command matches; its Form is a member pointer into
        // the window's tool windows.
        const TToolWindowInfo& info = *std::find_if(kToolWindows.begin(), kToolWindows.end(),
            [name](const TToolWindowInfo& i) { return std::string_view(i.Command.Name) == name; });
        TDDockForm& form = *(window.ToolWindows().*info.Form);
        EXPECT_FALSE(form.isHidden());
        EXPECT_TRUE(form.IsDocked());
        // isWindow false means the form sits inside the main window rather than floating as a
        // top-level window.
        EXPECT_FALSE(form.isWindow());
    }
    // Switching off and on again registers nothing twice.
    window.Action(QStringLiteral("ADebug"))->trigger();
    window.Action(QStringLiteral("ADebug"))->trigger();
    // After switching off and on again the form is still docked, a sign that it was not registered
    // a second time.
    EXPECT_TRUE(window.ToolWindows().CommTest->IsDocked());
}

TEST_F(MainWindowTest, DebugModeRefusedWithoutCode)
{
    Quiet();
    TTestMainWindow& window = Start();
    // Asking directly without the code is refused just as the command is.
    window.SetDebugEnabled(true);
    EXPECT_FALSE(window.DebugEnabled());
    for (const char* name : DebugViews)
        EXPECT_FALSE(Visible(name)) << name;
}

TEST_F(MainWindowTest, ContinuousSavePeriodSetsTheAppendInterval)
{
    // Stored seconds and the interval in milliseconds they must give.
    const std::pair<std::int32_t, int> cases[] = {{1, 1000}, {60, 60000}, {5, 5000}};
    for (const auto& [seconds, interval] : cases) {
        SCOPED_TRACE(seconds);
        TMemoryKeyValueStore store;
        Quiet(store);
        // Structured bindings cannot be captured by a C++17 lambda, so the value is copied with an
        // init-capture.
        Write(store, K, [seconds = seconds](TRegistryEx& r) { r.WriteInteger("ContinuousSavePeriod", seconds); });
        TTestMainWindow& window = Create(store);
        window.Initialize({});
        EXPECT_EQ(window.Session().SavePeriod * 1000, interval);
        Rig.reset();
    }
}

TEST_F(MainWindowTest, ContinuousSavePeriodIsKeptWithinADayAndZeroStopsIt)
{
    struct TCase {
        std::int32_t Stored;
        std::int32_t Period;  // seconds, also what closing writes back
        int Interval;         // milliseconds; 0: the timer does not run
    };
    // The stored period is clamped to 0 to 86400 seconds, one day: 10,000,000 and 86401 become
    // 86400, −5 becomes 0.
    const TCase cases[] = {
        {10'000'000, 86400, 86'400'000}, {86401, 86400, 86'400'000}, {86400, 86400, 86'400'000},
        {1, 1, 1000},                    {0, 0, 0},                   {-5, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Stored);
        TMemoryKeyValueStore store;
        Quiet(store);
        Write(store, K, [&c](TRegistryEx& r) { r.WriteInteger("ContinuousSavePeriod", c.Stored); });
        TTestMainWindow& window = Create(store);
        window.Initialize({});
        EXPECT_EQ(window.Settings().ContinuousSavePeriod, c.Period);
        if (c.Interval > 0) {
            EXPECT_EQ(window.Session().SavePeriod * 1000, c.Interval);
        } else {
            // With a period of 0 the timer is checked after acquisition starts, the moment it
            // would otherwise run.
            window.AcquireStart();
            EXPECT_FALSE(window.SessionTimer().isActive());
            window.AcquireStop();
        }

        CloseWindow();
        Rig.reset();
        TRegistryEx reg(store);
        ASSERT_TRUE(reg.OpenKey(K, false));
        // Closing writes back the clamped value, not what was stored.
        EXPECT_EQ(reg.ReadInteger("ContinuousSavePeriod"), c.Period);
    }
}

TEST_F(MainWindowTest, OptionsDialogAppliesToTheWindowTheEngineAndTheAppendTimerAndIsSaved)
{
    Quiet();
    TTestMainWindow& window = Start();
    // Acquisition starts the append timer, so the steps below can see it stop and restart.
    window.AcquireStart();
    ASSERT_TRUE(window.SessionTimer().isActive());

    // "Zrušit" leaves everything as it was.
    {
        TModalWatcher cancel([](QWidget* w) {
            auto* form = qobject_cast<TOptionsForm*>(w);
            if (form == nullptr)
                return false;
            // SpinEdit5 is the continuous save period, as the checks after each save show.
            form->SpinEdit5()->setValue(7);
            form->ButtonCancel()->click();
            return true;
        });
        EXPECT_TRUE(window.Action(QStringLiteral("AGeneralSettings"))->isEnabled());
        // ShowOptions returns false when the dialog is cancelled.
        EXPECT_FALSE(window.ShowOptions());
    }
    EXPECT_EQ(window.Settings().ContinuousSavePeriod, 60);
    EXPECT_EQ(window.Session().SavePeriod, 60);

    struct TStep {
        int Period;
        bool TimerRuns;
    };
    // 30 keeps the timer running, 0 stops it and 5 runs it again.
    for (const TStep step : {TStep{30, true}, TStep{0, false}, TStep{5, true}}) {
        SCOPED_TRACE(step.Period);
        TModalWatcher save([&step](QWidget* w) {
            auto* form = qobject_cast<TOptionsForm*>(w);
            if (form == nullptr)
                return false;
            form->SpinEdit5()->setValue(step.Period);
            form->RadioButtonRecordAll()->click();
            // SpinEdit1 sets RecordTimeBeforeEvent and CheckBox1 ReopenLastOpenedFile, per the
            // checks after the loop.
            form->SpinEdit1()->setValue(40);
            form->CheckBox1()->setChecked(false);
            form->Edit1()->setText(QStringLiteral("/srv/záznamy"));
            form->ButtonSave()->click();
            return true;
        });
        ASSERT_TRUE(window.ShowOptions());
        EXPECT_EQ(window.Settings().ContinuousSavePeriod, step.Period);
        EXPECT_EQ(window.SessionTimer().isActive(), step.TimerRuns);
        if (step.TimerRuns) {
            // The new period counts from now.
            EXPECT_EQ(window.Session().SavePeriod, step.Period);
            EXPECT_LE(window.SessionTimer().remainingTime(), step.Period * 1000);
            // The timer restarts at the save: for 5 seconds the remaining time must be over 4000
            // ms and at most 5000 ms.
            EXPECT_GT(window.SessionTimer().remainingTime(), step.Period * 1000 - 1000);
        }
    }
    EXPECT_EQ(Engine().RecordMode, rmAll);
    EXPECT_EQ(Engine().RecordTimeBeforeEvent, 40);
    EXPECT_FALSE(window.Settings().ReopenLastOpenedFile);
    EXPECT_EQ(window.Settings().DataDirectory, "/srv/záznamy");

    CloseWindow();
    Rig.reset();
    TRegistryEx reg(Store);
    ASSERT_TRUE(reg.OpenKey(K, false));
    // The last step's period is the one saved.
    EXPECT_EQ(reg.ReadInteger("ContinuousSavePeriod"), 5);
    EXPECT_EQ(reg.ReadInteger("RecordMode"), static_cast<int>(rmAll));
    EXPECT_EQ(reg.ReadString("DataDirectory"), "/srv/záznamy");
}

TEST_F(MainWindowTest, SerialPortDialogChoosesTheDeviceAndTheStatusBarSaysWhyItDidNotOpen)
{
    TPty pty;
    Quiet();
    TTestMainWindow& window = Create(Store);
    // This run started on another device; the one chosen in the dialog is stored.
    window.SetPortOverride(pty.SlavePath);
    window.Initialize({});
    ASSERT_TRUE(window.Action(QStringLiteral("ASerialPortSettings"))->isEnabled());

    TModalWatcher ok([](QWidget* w) {
        auto* form = qobject_cast<TCommOptionsForm*>(w);
        if (form == nullptr)
            return false;
        // The combo box index is the baud rate constant itself.
        form->ComboBox2()->setCurrentIndex(cbr19200);
        form->Button1()->click();
        return true;
    });
    ASSERT_TRUE(window.ShowCommOptions());
    EXPECT_EQ(Engine().CommPort->PortName(), pty.SlavePath);
    EXPECT_EQ(Engine().CommPort->BaudRate(), cbr19200);
    // Open only while recording.
    EXPECT_FALSE(Engine().CommPort->Enabled());
    window.AcquireStart();
    EXPECT_TRUE(Engine().CommPort->Enabled());
    window.UpdateStatusBar();
    // The pseudo-terminal's slave opens, so the first panel reports the port open.
    EXPECT_EQ(S(window.StatusText(0)), "Port " + pty.SlavePath + ": Otevřen");
    window.AcquireStop();

    // A device that is gone: recording does not start, and the status bar says why.
    Engine().CommPort->SetPortName(Path("gone"));
    window.AcquireStart();
    window.UpdateStatusBar();
    EXPECT_NE(S(window.StatusText(0)).find("neexistuje"), std::string::npos) << S(window.StatusText(0));
    window.AcquireStop();

    CloseWindow();
    Rig.reset();
    TRegistryEx reg(Store);
    ASSERT_TRUE(reg.OpenKey(K + "\\CommPort", false));
    // Closing stores the name last set on the port, not the override given at start.
    EXPECT_EQ(reg.ReadString("PortName"), Path("gone"));
}

// A card behind a serial port server that is down when recording starts:
// the window never waits for the connection, says why it failed, and goes
// on recording once the server is back.
TEST_F(MainWindowTest, ANetworkPortThatIsDownIsReportedAndConnectedWhenItComesUp)
{
    test::PtyPair card;
    // The server forwards the card's pseudo-terminal; its address becomes the port name.
    test::TSer2net server(Path(""), {{true, "serialdev," + card.Path + ",9600n81,local"}});
    const std::string address = server.Address(0);
    // The server is stopped before the window starts, so the first connection attempt fails.
    server.Stop(SIGTERM);
    Quiet();
    Write(K, [](TRegistryEx& r) {
        r.WriteBool("AutostartRecording", true);
        r.WriteBool("ContinuousSaveMode", false);
    });
    Write(K + "\\CommPort", [&address](TRegistryEx& r) { r.WriteString("PortName", address); });
    TTestMainWindow& window = Start();
    auto* panel = window.statusBar()->findChild<QLabel*>(QStringLiteral("StatusPanel0"));
    ASSERT_NE(panel, nullptr);
    // WaitFor keeps the event loop running, so the window's own attempts proceed while the test
    // waits.
    ASSERT_TRUE(WaitFor([&window] { return window.StatusText(0).endsWith(QStringLiteral(": Odpojen")); }))
        << S(window.StatusText(0));
    EXPECT_TRUE(panel->toolTip().contains(QStringLiteral("nelze navázat"))) << S(panel->toolTip());
    // The engine stays enabled: recording goes on while the connection is down.
    EXPECT_TRUE(Engine().Enabled());

    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(WaitFor([&window] { return window.StatusText(0).endsWith(QStringLiteral(": Otevřen")); }))
        << S(window.StatusText(0));
    // Five frames, 20 ms apart, with events processed between them.
    for (std::uint8_t i = 1; i <= 5; ++i) {
        card.Write(BuildMonitoringFrame(FrameKindState, test::Frame(i)));
        RunEventsFor(std::chrono::milliseconds(20));
    }
    const TCommMonitoringFrame& receiver = *Engine().CommMonitoringFrame;
    EXPECT_TRUE(WaitFor([&receiver] { return receiver.ReceivedFrameCount == 5; }));
    EXPECT_EQ(receiver.CRCErrorCount, 0);
    window.AcquireStop();
}

// The card's adapter is unplugged while recording and comes back on another
// node behind the same stable name: the window says so, keeps the record,
// finds the device again and goes on; the silence is a reception break.
TEST_F(MainWindowTest, AnUnpluggedDeviceIsReportedLookedForAndReopenedWhileTheRecordGoesOn)
{
    auto first = std::make_unique<test::PtyPair>();
    const std::string link = Path("by-id-card");
    // A fresh link is renamed over the old one, and rename replaces it in one step, so the name
    // never points nowhere while it changes.
    auto pointLink = [&link](const std::string& target) {
        const std::string fresh = link + ".new";
        ::unlink(fresh.c_str());
        ASSERT_EQ(::symlink(target.c_str(), fresh.c_str()), 0);
        ASSERT_EQ(::rename(fresh.c_str(), link.c_str()), 0);
    };
    pointLink(first->Path);
    Quiet();
    Write(K, [](TRegistryEx& r) {
        r.WriteBool("AutostartRecording", true);
        r.WriteBool("ContinuousSaveMode", false);
    });
    Write(K + "\\CommPort", [&link](TRegistryEx& r) { r.WriteString("PortName", link); });
    TTestMainWindow& window = Start();
    ASSERT_TRUE(Engine().CommPort->Enabled());
    const TMonitoringLog* log = window.CurrentLog();
    ASSERT_NE(log, nullptr);

    std::uint8_t counter = 0;
    auto feed = [&counter](const test::PtyPair& device, int frames) {
        for (int i = 0; i < frames; ++i) {
            device.Write(BuildMonitoringFrame(FrameKindState, test::Frame(++counter)));
            RunEventsFor(std::chrono::milliseconds(20));
        }
    };
    feed(*first, 5);
    const TCommMonitoringFrame& receiver = *Engine().CommMonitoringFrame;
    ASSERT_TRUE(WaitFor([&receiver] { return receiver.ReceivedFrameCount == 5; }));
    // The sample count before the unplug, to show later that the same record grows.
    const std::int32_t samplesBefore = log->TimeSamples().Count();
    // Half a frame, then the unplug.
    const std::vector<std::uint8_t> cut = BuildMonitoringFrame(FrameKindState, test::Frame(99));
    first->Write(cut.data(), cut.size() / 2);
    // The unplug comes only once the receiver's input state reads 3 after the half frame.
    ASSERT_TRUE(WaitFor([&receiver] { return receiver.InputDataState == 3; }));
    // Closing the master is the unplug.
    first->CloseMaster();
    ASSERT_TRUE(WaitFor([&window] { return window.StatusText(0).endsWith(QStringLiteral(": Odpojen")); }));
    EXPECT_EQ(S(window.StatusText(0)), "Port " + link + ": Odpojen");
    EXPECT_FALSE(Engine().CommPort->Enabled());
    EXPECT_TRUE(Engine().Enabled());
    EXPECT_TRUE(window.Session().DeviceLost());
    EXPECT_TRUE(window.SessionTimer().isActive());
    // While the device is lost the timer runs again within a second.
    EXPECT_LE(window.SessionTimer().remainingTime(), 1000);
    // The same record object is kept through the loss.
    EXPECT_EQ(window.CurrentLog(), log);

    // The name is gone as well for a while: looking finds nothing.
    ASSERT_EQ(::unlink(link.c_str()), 0);
    first.reset();
    // 1.3 s is longer than the one-second timer above, so a search runs and must find nothing.
    RunEventsFor(std::chrono::milliseconds(1300));
    EXPECT_EQ(S(window.StatusText(0)), "Port " + link + ": Odpojen");
    EXPECT_TRUE(window.Session().DeviceLost());

    test::PtyPair second;
    pointLink(second.Path);
    // Once the link points at the new device, the search reopens the port.
    ASSERT_TRUE(WaitFor([this] { return Engine().CommPort->Enabled(); }));
    EXPECT_EQ(S(window.StatusText(0)), "Port " + link + ": Otevřen");
    EXPECT_FALSE(window.Session().DeviceLost());
    feed(second, 5);
    ASSERT_TRUE(WaitFor([&receiver] { return receiver.ReceivedFrameCount == 10; }));
    EXPECT_EQ(receiver.CRCErrorCount, 0);
    EXPECT_GT(log->TimeSamples().Count(), samplesBefore);
    int breaks = 0;
    for (const auto& event : log->Events())
        breaks += event->Error == msDataFrameReceiveBreak ? 1 : 0;
    // The silence between the devices must be recorded as exactly one reception break.
    EXPECT_EQ(breaks, 1);

    // Stopping ends the search for a device that went again.
    second.CloseMaster();
    ASSERT_TRUE(WaitFor([&window] { return window.Session().DeviceLost(); }));
    window.AcquireStop();
    EXPECT_FALSE(window.Session().DeviceLost());
    EXPECT_FALSE(window.SessionTimer().isActive());
    // After the stop the port is reported inactive, not disconnected.
    EXPECT_EQ(S(window.StatusText(0)), "Port " + link + ": Neaktivní");
}

TEST_F(MainWindowTest, GroupControlFramesReachTheirListAndTheMonitorTapsTheLineWhenShown)
{
    Quiet();
    Write(K, [](TRegistryEx& r) {
        r.WriteString("DebugPassword", TestCodes.Debug);
        r.WriteBool("DebugMode", true);
    });
    TTestMainWindow& window = Start();
    auto feedGroupControl = [this](std::uint8_t type) {
        // Five payload bytes: the list shows the first in column 2 and the last three in hex in
        // column 4.
        const std::vector<std::uint8_t> bytes = BuildGroupControlFrame({type, 7, 0x12, 0xAB, 0x0F});
        TMemoryStreamEx block;
        block.WriteBuffer(bytes.data(), bytes.size());
        Engine().CommPort->Pin.Send(block);
    };
    // State frames come first, so the engine has a state when the group control frames arrive.
    FeedStateFrames(2);
    // Hidden: nothing is logged.
    feedGroupControl(1);
    // While its list is hidden, a group control frame adds no row.
    EXPECT_EQ(window.GroupControlFrameList().Model()->rowCount(), 0);

    window.Action(QStringLiteral("AViewGroupControlFrameList"))->trigger();
    ASSERT_TRUE(window.ToolWindows().GroupControlFrameList->isVisible() ||
                !window.ToolWindows().GroupControlFrameList->isHidden());
    // The window is shown so that the docked list becomes visible, which the next wait needs.
    window.show();
    ASSERT_TRUE(WaitFor([&window] { return window.ToolWindows().GroupControlFrameList->isVisible(); }));
    feedGroupControl(3);
    ASSERT_EQ(window.GroupControlFrameList().Model()->rowCount(), 1);
    EXPECT_EQ(S(window.GroupControlFrameList().Model()->index(0, 2).data().toString()), "3");
    EXPECT_EQ(S(window.GroupControlFrameList().Model()->index(0, 4).data().toString()), "12 AB 0F");

    // The monitor records what passes the engine's pins once switched on.
    window.CommTest().CheckBoxActive()->click();
    FeedStateFrames(1);
    // One state frame fed while the monitor is on gives exactly one captured block.
    EXPECT_EQ(window.CommTest().FrameData.Count(), 1u);
    // Switched off again so the monitor stops capturing.
    window.CommTest().CheckBoxActive()->click();
}

// ---------------------------------------------------------------- tool windows and their commands

// Object names in order; a separator is "-", a submenu its title.
std::vector<std::string> ActionNames(const QList<QAction*>& actions)
{
    std::vector<std::string> names;
    // Submenus have no object name, so their text stands in for it.
    for (const QAction* action : actions)
        names.push_back(S(action->isSeparator()            ? QStringLiteral("-")
                          : action->objectName().isEmpty() ? action->text()
                                                           : action->objectName()));
    return names;
}

TEST_F(MainWindowTest, MenusAndToolBarsListTheCommandsInTheirOrder)
{
    Quiet();
    TTestMainWindow& window = Start();

    // The expected order of the Settings and View menus; "P&anely nástrojů" is the toolbars
    // submenu.
    const std::pair<const char*, std::vector<std::string>> menus[] = {
        {"&Nastavení",
         {"AGeneralSettings", "ASerialPortSettings", "AViewSignalOptions", "AViewEventOptions", "ACustomize", "-",
          "ASupervisor", "ADebug"}},
        {"Z&obrazení",
         {"AFullScreen", "AStatusBar", "P&anely nástrojů", "AViewSignalHistory", "AViewGraphicModel", "AViewAnalyse",
          "AViewEventList", "AViewCardParameters", "AViewFloorInfo", "AViewRideHistory", "AViewGroupControlFrameList",
          "AViewA5FrameList", "AViewDebug", "AViewFind", "-", "ARestoreLayout"}},
    };
    for (const auto& [title, names] : menus) {
        SCOPED_TRACE(title);
        const QList<QAction*> top = window.menuBar()->actions();
        // The title is copied with an init-capture because a structured binding cannot be
        // captured.
        const auto menu = std::find_if(top.begin(), top.end(), [title = title](const QAction* a) {
            return a->text() == QString::fromUtf8(title);
        });
        ASSERT_NE(menu, top.end());
        ASSERT_NE((*menu)->menu(), nullptr);
        EXPECT_EQ(ActionNames((*menu)->menu()->actions()), names);
    }

    const std::pair<const char*, std::vector<std::string>> bars[] = {
        {"ToolBarFile", {"AFileNew", "AFileOpen", "AFileSave"}},
        {"ToolBarRecord", {"AAcquireStart", "AAcquireStop"}},
        {"ToolBarView",
         {"AViewSignalHistory", "AViewEventList", "AViewGraphicModel", "AViewCardParameters", "AViewAnalyse",
          "AViewFloorInfo", "AViewRideHistory"}},
        {"ToolBarSettings", {"AGeneralSettings", "ASerialPortSettings", "AViewSignalOptions", "AViewEventOptions"}},
    };
    for (const auto& [name, names] : bars) {
        SCOPED_TRACE(name);
        // Tool bars are found by object name among the window's children.
        const auto* bar = window.findChild<QToolBar*>(QString::fromLatin1(name));
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(ActionNames(bar->actions()), names);
    }
}

TEST_F(MainWindowTest, EachViewCommandShowsItsToolWindow)
{
    struct TCommand {
        const char* Action;
        const char* Caption;
        const char* Shortcut;
        const char* Window;
        const char* WindowCaption;
    };
    const TCommand commands[] = {
        {"AViewSignalHistory", "Prů&běhy signálů", "Ctrl+1", "SignalHistoryForm", "Průběhy signálů"},
        {"AViewGraphicModel", "&Grafický model", "Ctrl+2", "GraphicModelForm", "Grafický model"},
        {"AViewAnalyse", "Př&ehledy", "Ctrl+3", "AnalyseForm", "Přehledy"},
        {"AViewEventList", "&Události", "Ctrl+5", "EventListForm", "Události"},
        {"AViewCardParameters", "&Parametry karty", "Ctrl+6", "CardParametersForm", "Parametry karty"},
        {"AViewFloorInfo", "&Statistiky stanic", "Ctrl+7", "FloorInfoForm", "Statistiky stanic"},
        {"AViewRideHistory", "H&istorie jízd", "Ctrl+8", "RideHistoryForm", "Historie jízd"},
        {"AViewFind", "&Hledat", "Ctrl+F", "FindForm", "Hledat"},
        {"AViewGroupControlFrameList", "&Rámce skupinového řízení", "", "GroupControlFrameListForm",
         "Rámce skupinového řízení"},
        {"AViewA5FrameList", "Sledování &komunikace", "Ctrl+4", "CommTestForm", "Sledování komunikace"},
        {"AViewDebug", "&Ladící okno", "", "DebugForm", "Ladící okno"},
        {"AViewSignalOptions", "&Nastavení signálů", "", "SignalOptionsForm", "Nastavení signálů"},
        {"AViewEventOptions", "N&astavení událostí", "", "ErrorCodeOptions", "Nastavení událostí"},
    };
    Quiet();
    // Debug mode is on so that the debug views' commands exist and can be triggered.
    Write(K, [](TRegistryEx& r) {
        r.WriteString("DebugPassword", TestCodes.Debug);
        r.WriteBool("DebugMode", true);
    });
    TTestMainWindow& window = Start();
    for (const TCommand& c : commands) {
        SCOPED_TRACE(c.Action);
        QAction* action = window.Action(QString::fromLatin1(c.Action));
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(S(action->text()), c.Caption);
        // One name for a window, in its menu and its caption alike.
        EXPECT_EQ(S(action->text().remove(u'&')), c.WindowCaption);
        // PortableText gives the same key text on every platform.
        EXPECT_EQ(S(action->shortcut().toString(QKeySequence::PortableText)), c.Shortcut);
        EXPECT_FALSE(action->icon().isNull());

        auto* form = window.findChild<TDDockForm*>(QString::fromLatin1(c.Window));
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(S(form->windowTitle()), c.WindowCaption);
        // Closing a tool window hides it; the command must show it again.
        form->close();
        ASSERT_TRUE(form->isHidden());
        action->trigger();
        EXPECT_FALSE(form->isHidden());
    }
}

// ---------------------------------------------------------------- records

TEST_F(MainWindowTest, NewRecordIsWrittenAtOnceOnlyWithContinuousSaving)
{
    for (const bool continuous : {true, false}) {
        SCOPED_TRACE(continuous);
        TMemoryKeyValueStore store;
        Quiet(store);
        // The same record is checked with continuous saving on and off.
        Write(store, K, [continuous](TRegistryEx& r) { r.WriteBool("ContinuousSaveMode", continuous); });
        TTestMainWindow& window = Create(store);
        window.Initialize({});

        TMonitoringLog* log = window.CurrentLog();
        ASSERT_NE(log, nullptr);
        EXPECT_EQ(Engine().CurrentLog(), log);
        const QFileInfo file(Q(log->FileName));
        EXPECT_EQ(file.absolutePath(), QDir(Q(DataDir())).absolutePath());
        EXPECT_EQ(file.suffix(), QStringLiteral("mon"));
        // The new record's file exists only when continuous saving wrote it at once.
        EXPECT_EQ(file.exists(), continuous);
        EXPECT_FALSE(log->Modified);
        if (continuous) {
            // A fresh record is not added to the recent files.
            EXPECT_EQ(window.LastOpenedList().Items().size(), 0u) << "a new record is no opened file";
        }
        Rig.reset();
    }
}

TEST_F(MainWindowTest, CaptionAndCommandsFollowTheRecord)
{
    Quiet();
    TTestMainWindow& window = Start();
    TMonitoringLog* log = window.CurrentLog();
    ASSERT_NE(log, nullptr);
    // The caption is the program name and the record's path, with a trailing * while the record is
    // modified.
    const QString caption = QStringLiteral("Zentaro - ") + Q(log->FileName);

    EXPECT_EQ(S(window.windowTitle()), S(caption));
    // Save is disabled while nothing has changed.
    EXPECT_FALSE(Enabled("AFileSave"));
    EXPECT_TRUE(Enabled("AFileSaveAs"));
    EXPECT_TRUE(Enabled("AFileExport"));
    EXPECT_TRUE(Enabled("AFileClose"));
    EXPECT_TRUE(Enabled("AAcquireStart"));
    EXPECT_FALSE(Enabled("AAcquireStop"));

    log->Modified = true;
    // Setting Modified directly is seen by the window only after RefreshAll.
    window.RefreshAll();
    EXPECT_EQ(S(window.windowTitle()), S(caption + QStringLiteral("*")));
    EXPECT_TRUE(Enabled("AFileSave"));

    window.AcquireStart();
    EXPECT_TRUE(Engine().Enabled());
    EXPECT_FALSE(Enabled("AAcquireStart"));
    EXPECT_TRUE(Enabled("AAcquireStop"));

    // Saving ends acquisition and the modified state.
    ASSERT_TRUE(window.Save());
    EXPECT_FALSE(Engine().Enabled());
    EXPECT_FALSE(log->Modified);
    EXPECT_EQ(S(window.windowTitle()), S(caption));
    EXPECT_FALSE(Enabled("AFileSave"));
    EXPECT_TRUE(Enabled("AAcquireStart"));
    // A saved record heads the recent files.
    EXPECT_EQ(window.LastOpenedList().Items().front(), log->FileName);

    ASSERT_TRUE(window.CloseRecord());
    EXPECT_EQ(window.CurrentLog(), nullptr);
    EXPECT_EQ(Engine().CurrentLog(), nullptr);
    EXPECT_EQ(S(window.windowTitle()), S(QStringLiteral("Zentaro")));
    // Without a record every record command is disabled, Save As and Export included.
    for (const char* name : {"AFileSave", "AFileSaveAs", "AFileExport", "AFileClose", "AAcquireStart", "AAcquireStop"})
        EXPECT_FALSE(Enabled(name)) << name;
}

TEST_F(MainWindowTest, CloseOfModifiedRecordFollowsTheAnswer)
{
    struct TCase {
        const char* Name;
        int Answer;
        bool KeptOpen;
        bool ChangeSaved;
    };
    // The preset answer for each case, whether the record stays open, and whether the change
    // reaches the file.
    const TCase cases[] = {
        {"Cancel", mrCancel, true, false},
        {"No", mrNo, false, false},
        {"Yes", mrYes, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh store, so no case inherits the previous one's preset answer or data folder.
        Store = TMemoryKeyValueStore();
        Quiet();
        PresetSaveAnswer(c.Answer);
        TTestMainWindow& window = Start();
        TMonitoringLog* log = window.CurrentLog();
        ASSERT_NE(log, nullptr);
        const std::string file = log->FileName;
        ASSERT_TRUE(QFileInfo::exists(Q(file)));

        // With continuous saving, stopping acquisition would write the change.
        window.Settings().ContinuousSaveMode = false;
        window.AcquireStart();
        ASSERT_TRUE(Engine().Enabled());
        // The firmware text marks the change; ReadFirmware at the end shows whether it reached the
        // file.
        log->SetFirmware("changed");
        log->Modified = true;

        EXPECT_EQ(window.CloseRecord(), !c.KeptOpen);
        // Acquisition stops in every case, Cancel included.
        EXPECT_FALSE(Engine().Enabled());
        if (c.KeptOpen) {
            EXPECT_EQ(window.CurrentLog(), log);
            EXPECT_EQ(Engine().CurrentLog(), log);
            EXPECT_TRUE(log->Modified);
            EXPECT_TRUE(Enabled("AAcquireStart"));
            EXPECT_FALSE(Enabled("AAcquireStop"));
            EXPECT_TRUE(window.windowTitle().endsWith(QStringLiteral("*")));
        } else {
            EXPECT_EQ(window.CurrentLog(), nullptr);
            EXPECT_EQ(Engine().CurrentLog(), nullptr);
            EXPECT_EQ(S(window.windowTitle()), S(QStringLiteral("Zentaro")));
        }
        // The file was written at start with empty firmware, so empty means the change never
        // reached it.
        EXPECT_EQ(ReadFirmware(file), c.ChangeSaved ? "changed" : "");
        Rig.reset();
    }
}

TEST_F(MainWindowTest, ClosingWhileRecordingWithContinuousSavingWritesTheRestWithoutAsking)
{
    Quiet();
    // The preset answer is No, yet continuous saving writes the rest without showing a box.
    PresetSaveAnswer(mrNo);
    TTestMainWindow& window = Start();
    TMonitoringLog* log = window.CurrentLog();
    ASSERT_NE(log, nullptr);
    const std::string file = log->FileName;
    window.AcquireStart();
    log->SetFirmware("recorded");
    log->Modified = true;

    TMessageBoxCatcher boxes;
    EXPECT_TRUE(window.CloseRecord());
    EXPECT_TRUE(boxes.Texts.isEmpty());
    EXPECT_EQ(window.CurrentLog(), nullptr);
    EXPECT_EQ(ReadFirmware(file), "recorded");
}

TEST_F(MainWindowTest, SaveQuestionIsAskedInTheConfirmationDialog)
{
    struct TCase {
        const char* Name;
        // A member function pointer to the button's getter, so one loop can click either button.
        QPushButton* (TConfirmationForm::*Button)() const;
        bool KeptOpen;
    };
    const TCase cases[] = {
        {"Cancel", &TConfirmationForm::BitBtnCancel, true},
        {"No", &TConfirmationForm::BitBtnNo, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Store = TMemoryKeyValueStore();
        Quiet();
        TTestMainWindow& window = Start();
        TMonitoringLog* log = window.CurrentLog();
        ASSERT_NE(log, nullptr);
        log->Modified = true;

        QString question;
        TModalWatcher watcher([&](QWidget* w) {
            // Only the window's own confirmation form is handled; other windows are left to the
            // watcher's next tick.
            if (w != &window.Confirmation())
                return false;
            question = window.Confirmation().LabelDescription()->text();
            (window.Confirmation().*c.Button)()->click();
            return true;
        });
        EXPECT_EQ(window.CloseRecord(), !c.KeptOpen);
        // The question is asked exactly once.
        EXPECT_EQ(watcher.Handled, 1);
        EXPECT_EQ(S(question), S(QStringLiteral("V záznamu byly provedeny změny. Chcete jej uložit?")));
        EXPECT_EQ(window.CurrentLog() != nullptr, c.KeptOpen);
        Rig.reset();
    }
}

TEST_F(MainWindowTest, YesThenCancelledSaveDialogKeepsTheRecord)
{
    Quiet();
    Write(K, [](TRegistryEx& r) {
        // Asking for a name brings up the file dialog; without continuous saving the new record
        // was never written, as the next check shows.
        r.WriteBool("DontAskForNameOnSave", false);
        r.WriteBool("ContinuousSaveMode", false);
    });
    TTestMainWindow& window = Start();
    TMonitoringLog* log = window.CurrentLog();
    ASSERT_NE(log, nullptr);
    ASSERT_FALSE(QFileInfo::exists(Q(log->FileName)));
    window.AcquireStart();
    log->Modified = true;
    window.SetAnswerYes(true);

    TModalWatcher dialogs([](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (dialog == nullptr)
            return false;
        // Rejecting the file dialog cancels the save, so the close is abandoned.
        dialog->reject();
        return true;
    });
    EXPECT_FALSE(window.CloseRecord());
    EXPECT_EQ(dialogs.Handled, 1);
    EXPECT_EQ(window.CurrentLog(), log);
    EXPECT_TRUE(log->Modified);
    // Acquisition stops even though the close was abandoned.
    EXPECT_FALSE(Engine().Enabled());

    // The same through the program's close request: it is refused.
    QCloseEvent event;
    window.closeEvent(&event);
    EXPECT_FALSE(event.isAccepted());
    // The close request asks again with a second file dialog, also rejected.
    EXPECT_EQ(dialogs.Handled, 2);
    EXPECT_EQ(window.CurrentLog(), log);
}

// Where the exported texts begin: the header row or the VCD's first line.
QString FirstLine(const std::string& path)
{
    QFile file(Q(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    // Only the first line is read, trimmed of its newline.
    return QString::fromUtf8(file.readLine()).trimmed();
}

TEST_F(MainWindowTest, ExportWritesTheFormatOfTheNameAsAJobAndRecordingGoesOn)
{
    TPty pty;
    Quiet();
    Write(K, [](TRegistryEx& r) { r.WriteBool("ContinuousSaveMode", false); });
    Write(K + "\\CommPort", [&pty](TRegistryEx& r) { r.WriteString("PortName", pty.SlavePath); });
    TTestMainWindow& window = Start();
    window.AcquireStart();
    ASSERT_TRUE(Engine().CommPort->Enabled());
    // Five frames give five samples; one more after the exports makes six.
    FeedStateFrames(5);
    ASSERT_TRUE(window.Action(QStringLiteral("AFileExport"))->isEnabled());

    // A name alone: .vcd is the waveform, anything else the samples; a format
    // given wins. The worker reads the record while recording pauses.
    ASSERT_TRUE(window.Export(Q(Path("prubehy.vcd"))));
    QFile vcd(Q(Path("prubehy.vcd")));
    ASSERT_TRUE(vcd.open(QIODevice::ReadOnly));
    EXPECT_TRUE(vcd.readAll().contains("$enddefinitions $end"));
    ASSERT_TRUE(window.Export(Q(Path("vzorky.txt"))));
    EXPECT_TRUE(FirstLine(Path("vzorky.txt")).startsWith(QStringLiteral("Čas,"))) << S(FirstLine(Path("vzorky.txt")));
    ASSERT_TRUE(window.Export(Q(Path("jizdy.csv")), TExportFormat::CsvRides));
    EXPECT_TRUE(FirstLine(Path("jizdy.csv")).startsWith(QStringLiteral("Pořadové číslo,")))
        << S(FirstLine(Path("jizdy.csv")));
    // Recording paused for the export only.
    EXPECT_TRUE(Engine().Enabled());
    EXPECT_TRUE(Engine().CommPort->Enabled());
    FeedStateFrames(1);
    EXPECT_EQ(window.CurrentLog()->TimeSamples().Count(), 6);

    // A file that cannot be written is reported, and recording goes on.
    EXPECT_ANY_THROW(window.Export(Q(Path("missing-folder/x.vcd"))));
    EXPECT_FALSE(QFileInfo::exists(Q(Path("missing-folder"))));
    EXPECT_TRUE(Engine().Enabled());
    window.AcquireStop();
}

TEST_F(MainWindowTest, ExportSaveDialogOffersTheWaveformFirstAndTheChosenTypeDecides)
{
    Quiet();
    TTestMainWindow& window = Start();
    FeedStateFrames(3);
    QStringList offered;
    QString offeredFilter;
    QString offeredName;
    TModalWatcher dialogs([this, &offered, &offeredFilter, &offeredName](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (dialog == nullptr)
            return false;
        offered = dialog->nameFilters();
        offeredFilter = dialog->selectedNameFilter();
        offeredName = QFileInfo(dialog->selectedFiles().value(0)).fileName();
        // Both CSV filters match *.csv, so the chosen filter, not the name, decides on events.
        dialog->selectNameFilter(QStringLiteral("Události CSV (*.csv)"));
        dialog->selectFile(Q(Path("udalosti.csv")));
        // accept() is protected in QFileDialog and public in QDialog, hence the cast.
        static_cast<QDialog*>(dialog)->accept();
        return true;
    });
    ASSERT_TRUE(window.Export());
    EXPECT_EQ(dialogs.Handled, 1);
    EXPECT_EQ(offered, (QStringList{QStringLiteral("Průběhy signálů VCD (*.vcd)"), QStringLiteral("Vzorky CSV (*.csv)"),
                                    QStringLiteral("Události CSV (*.csv)"), QStringLiteral("Jízdy CSV (*.csv)")}));
    EXPECT_EQ(offeredFilter, QStringLiteral("Průběhy signálů VCD (*.vcd)"));
    // The offered name is the record's base name with the waveform's .vcd.
    EXPECT_EQ(offeredName, QFileInfo(Q(window.CurrentLog()->FileName)).completeBaseName() + QStringLiteral(".vcd"));
    EXPECT_TRUE(FirstLine(Path("udalosti.csv")).startsWith(QStringLiteral("Čas,Stanice,")))
        << S(FirstLine(Path("udalosti.csv")));
}

TEST_F(MainWindowTest, YesThenFailingSaveKeepsTheRecordAndTheWindow)
{
    Quiet();
    TTestMainWindow& window = Start();
    TMonitoringLog* log = window.CurrentLog();
    ASSERT_NE(log, nullptr);
    // A folder cannot be made below a regular file.
    const std::string blocker = MakeRawFile(QStringLiteral("plain-file"), "x");
    // The record's file name points below a plain file, so saving it must fail.
    log->FileName = blocker + "/record.mon";
    log->Modified = true;
    window.SetAnswerYes(true);

    // The failure comes out of CloseRecord as an exception, and the record stays open and
    // modified.
    EXPECT_THROW(window.CloseRecord(), std::exception);
    EXPECT_EQ(window.CurrentLog(), log);
    EXPECT_TRUE(log->Modified);
    EXPECT_FALSE(Engine().Enabled());

    // A close request whose save fails must not let the window close.
    QCloseEvent event;
    EXPECT_THROW(window.closeEvent(&event), std::exception);
    EXPECT_FALSE(event.isAccepted());
    EXPECT_EQ(window.CurrentLog(), log);
}

// Settings that can no longer be written, as a full disk would have it.
class TFailingStore : public TMemoryKeyValueStore {
public:
    bool Fail = false;
    void SetValue(const std::string& key, const std::string& name, const TRegValue& value) override
    {
        // Once Fail is set, every write throws as a full disk would.
        if (Fail)
            throw ERegistryException("zápis nastavení selhal");
        TMemoryKeyValueStore::SetValue(key, name, value);
    }
};

TEST_F(MainWindowTest, CloseRequestWhoseSettingsCannotBeWrittenStillCloses)
{
    TFailingStore store;
    Quiet(store);
    TTestMainWindow& window = Create(store);
    window.Initialize({});
    ASSERT_NE(window.CurrentLog(), nullptr);
    window.SetAnswerYes(true);

    // Failure is switched on only after Initialize, so the start-up writes succeed.
    store.Fail = true;
    QCloseEvent event;
    // The exception comes out, yet the event is accepted and the record closed: closing does not
    // wait on the settings.
    EXPECT_THROW(window.closeEvent(&event), ERegistryException);
    EXPECT_TRUE(event.isAccepted());
    EXPECT_EQ(window.CurrentLog(), nullptr);
    // The window goes before this local store is destroyed.
    Rig.reset();
}

TEST_F(MainWindowTest, FailingSaveAsShowsTheJobsMessage)
{
    Quiet();
    TTestMainWindow& window = Start();
    TMonitoringLog* log = window.CurrentLog();
    ASSERT_NE(log, nullptr);
    const std::string original = log->FileName;
    const std::string blocker = MakeRawFile(QStringLiteral("plain-file"), "x");
    log->Modified = true;

    try {
        // The target's folder cannot be made below a plain file.
        window.SaveAs(Q(blocker + "/record.mon"));
        ADD_FAILURE() << "the save did not fail";
    } catch (const std::exception& e) {
        // The job wraps the cause in a fixed Czech prefix naming the save job.
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(
            QStringLiteral("V úloze \"Uložení záznamu\" došlo k výjimce: ")))
            << e.what();
    }
    EXPECT_EQ(window.CurrentLog(), log);
    // On failure the record keeps its old name and stays modified.
    EXPECT_EQ(log->FileName, original);
    EXPECT_TRUE(log->Modified);
    for (const std::string& item : window.LastOpenedList().Items())
        EXPECT_NE(item, blocker + "/record.mon");
}

TEST_F(MainWindowTest, SaveAsWritesTheChosenFile)
{
    Quiet();
    TTestMainWindow& window = Start();
    TMonitoringLog* log = window.CurrentLog();
    ASSERT_NE(log, nullptr);
    log->SetFirmware("saved as");
    log->Modified = true;
    // The folder "elsewhere" does not exist; SaveAs creates it.
    const std::string target = Path("elsewhere/copy.mon");

    ASSERT_TRUE(window.SaveAs(Q(target)));
    EXPECT_EQ(log->FileName, target);
    EXPECT_FALSE(log->Modified);
    EXPECT_EQ(ReadFirmware(target), "saved as");
    EXPECT_EQ(S(window.windowTitle()), S(QStringLiteral("Zentaro - ") + Q(target)));
    EXPECT_EQ(window.LastOpenedList().Items().front(), target);
}

TEST_F(MainWindowTest, OpenLoadsTheFile)
{
    Quiet();
    const std::string file = MakeRecordFile(QStringLiteral("good.mon"), "M320 1.5");
    TTestMainWindow& window = Start();
    // The record made at start, replaced by the opened one.
    TMonitoringLog* previous = window.CurrentLog();
    ASSERT_NE(previous, nullptr);

    ASSERT_TRUE(window.Open(Q(file)));
    TMonitoringLog* log = window.CurrentLog();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->FileName, file);
    EXPECT_EQ(log->Firmware(), "M320 1.5");
    EXPECT_FALSE(log->Modified);
    EXPECT_EQ(Engine().CurrentLog(), log);
    EXPECT_EQ(S(window.windowTitle()), S(QStringLiteral("Zentaro - ") + Q(file)));
    EXPECT_EQ(window.LastOpenedList().Items().front(), file);
}

TEST_F(MainWindowTest, DamagedFileShowsItsOwnMessageAndIsStillRemembered)
{
    // Each byte string is a damaged record file; the second item is the message the load must
    // give.
    const std::pair<QByteArray, const char*> cases[] = {
        {QByteArray("\x04\x01\x01", 3), "Chyba integrity souboru."},
        {QByteArray("\x04\x01\x01\x0e\x09", 5), "Nepodporovaná verze souboru."},
        {QByteArray("\x07\x01\x01\x0e\x05", 5), "Nepodporovaná verze souboru."},
    };
    int n = 0;
    for (const auto& [bytes, message] : cases) {
        SCOPED_TRACE(message);
        Store = TMemoryKeyValueStore();
        Quiet();
        // A distinct file name per case.
        const std::string file = MakeRawFile(QStringLiteral("damaged%1.mon").arg(++n), bytes);
        TTestMainWindow& window = Start();

        try {
            window.Open(Q(file));
            ADD_FAILURE() << "the load did not fail";
        } catch (const std::exception& e) {
            // The message is the load job's prefix followed by the file's own error text.
            EXPECT_EQ(std::string(e.what()), std::string("V úloze \"Načtení záznamu\" došlo k výjimce: ") + message);
        }
        // A file that failed to load still heads the recent files.
        ASSERT_FALSE(window.LastOpenedList().Items().empty());
        EXPECT_EQ(window.LastOpenedList().Items().front(), file);
        // Nothing could be read: the program goes on with a new record, and
        // the file is left as it was.
        ASSERT_NE(window.CurrentLog(), nullptr);
        EXPECT_EQ(QFileInfo(Q(window.CurrentLog()->FileName)).absolutePath(), QDir(Q(DataDir())).absolutePath());
        // The damaged file's bytes are left untouched.
        EXPECT_EQ(test::ReadFile(file), test::Bytes(bytes.begin(), bytes.end()));
        Rig.reset();
    }
}

TEST_F(MainWindowTest, MissingFileIsReportedAndTheRecordStays)
{
    Quiet();
    TTestMainWindow& window = Start();
    TMonitoringLog* log = window.CurrentLog();
    ASSERT_NE(log, nullptr);
    log->Modified = true;
    const std::string missing = Path("nowhere/missing.mon");

    TMessageBoxCatcher boxes;
    // A missing file gives a box and false, not an exception; the current record and its modified
    // state stay.
    EXPECT_FALSE(window.Open(Q(missing)));
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_EQ(S(boxes.Texts.front()), S(QStringLiteral("Soubor \"%1\" nebyl nalezen").arg(Q(missing))));
    EXPECT_EQ(window.CurrentLog(), log);
    EXPECT_TRUE(log->Modified);
    // A missing file is not added to the recent files.
    EXPECT_TRUE(window.LastOpenedList().Items().empty());
}

TEST_F(MainWindowTest, StartUpChoosesTheRecord)
{
    struct TCase {
        const char* Name;
        bool Reopen;
        bool RecentGood;
        const char* Argument;  // "good2", "missing" or empty
        const char* Expected;  // firmware of the opened file, empty for a new record
    };
    const TCase cases[] = {
        {"argument names a file", true, true, "good2", "second"},
        {"missing argument falls to the recent file", true, true, "missing", "first"},
        {"missing argument, no recent file", true, false, "missing", ""},
        {"no argument, recent file", true, true, "", "first"},
        {"recent file not wanted", false, true, "", ""},
    };
    const std::string first = MakeRecordFile(QStringLiteral("good1.mon"), "first");
    const std::string second = MakeRecordFile(QStringLiteral("good2.mon"), "second");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Store = TMemoryKeyValueStore();
        Quiet();
        Write(K, [&c](TRegistryEx& r) { r.WriteBool("ReopenLastOpenedFile", c.Reopen); });
        if (c.RecentGood)
            PresetRecent({first});
        // Maps the case's argument to the second good file, to a name that does not exist, or to
        // nothing.
        const std::string argument = std::string(c.Argument) == "good2"     ? second
                                     : std::string(c.Argument) == "missing" ? Path("missing.mon")
                                                                            : std::string();

        TMessageBoxCatcher boxes;
        TTestMainWindow& window = Start(Q(argument));
        // A missing argument falls through to the next choice without any box.
        EXPECT_TRUE(boxes.Texts.isEmpty()) << S(boxes.Texts.join(QLatin1Char('|')));
        ASSERT_NE(window.CurrentLog(), nullptr);
        EXPECT_EQ(window.CurrentLog()->Firmware(), c.Expected);
        if (std::string(c.Expected).empty()) {
            EXPECT_EQ(QFileInfo(Q(window.CurrentLog()->FileName)).absolutePath(), QDir(Q(DataDir())).absolutePath());
        }
        Rig.reset();
    }
}

TEST_F(MainWindowTest, DamagedRecentFileAtStartUpIsReportedAndReplaced)
{
    Quiet();
    // Recording at start is asked for, to show that the rest of the start-up still runs after the
    // failed load.
    Write(K, [](TRegistryEx& r) { r.WriteBool("AutostartRecording", true); });
    const std::string damaged = MakeRawFile(QStringLiteral("damaged.mon"), QByteArray("\x04\x01", 2));
    PresetRecent({damaged});

    TTestMainWindow& window = Create(Store);
    // The load failure comes out of Initialize, yet the checks below show that the start-up
    // finished.
    try {
        window.Initialize({});
        ADD_FAILURE() << "the failed load was not reported";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "V úloze \"Načtení záznamu\" došlo k výjimce: Chyba integrity souboru.");
    }
    // The program goes on with a new record and the rest of the start-up.
    ASSERT_NE(window.CurrentLog(), nullptr);
    EXPECT_EQ(QFileInfo(Q(window.CurrentLog()->FileName)).absolutePath(), QDir(Q(DataDir())).absolutePath());
    EXPECT_TRUE(Engine().Enabled());
    // The record being recorded heads the recent files, for the next start.
    ASSERT_EQ(window.LastOpenedList().Items().size(), 2u);
    EXPECT_EQ(window.LastOpenedList().Items()[0], window.CurrentLog()->FileName);
    EXPECT_EQ(window.LastOpenedList().Items()[1], damaged);
}

// The progress window's cancel, pressed once, as soon as a job runs.
class TCancelJobs {
public:
    TCancelJobs()
    {
        // The 1 ms timer stops after its first cancel, so exactly one cancel is sent.
        FTimer.setInterval(1);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* view = qobject_cast<TJobProgressView*>(w); view != nullptr && view->Running()) {
                    view->Stop();
                    ++Cancelled;
                    FTimer.stop();
                }
        });
        FTimer.start();
    }
    int Cancelled = 0;

private:
    QTimer FTimer;
};

TEST_F(MainWindowTest, CancelledLoadGoesOnAsNewAndNeverWritesTheFile)
{
    Quiet();
    // A million samples make the load take long enough to be cancelled.
    const std::string big = MakeBigRecordFile(QStringLiteral("big.mon"), 1000000);
    const test::Bytes original = test::ReadFile(big);
    TTestMainWindow& window = Start();
    ASSERT_TRUE(window.Settings().ContinuousSaveMode);
    {
        TCancelJobs cancel;
        // A cancelled load returns false.
        EXPECT_FALSE(window.Open(Q(big)));
        EXPECT_GT(cancel.Cancelled, 0);
    }
    TMonitoringLog* log = window.CurrentLog();
    ASSERT_NE(log, nullptr);
    EXPECT_NE(log->FileName, big);
    EXPECT_EQ(QFileInfo(Q(log->FileName)).absolutePath(), QDir(Q(DataDir())).absolutePath());
    EXPECT_TRUE(QFileInfo::exists(Q(log->FileName)));  // as after New with continuous saving

    // Continuous saving and Save write the new record, never the file that was loaded.
    FeedStateFrames(5);
    window.AutoSave();
    FeedStateFrames(5);
    EXPECT_TRUE(window.Save());
    // The loaded file's bytes are unchanged after both saves.
    EXPECT_EQ(test::ReadFile(big), original);
    TMonitoringLog saved;
    ASSERT_TRUE(saved.LoadFromFile(log->FileName));
    // 10 = the 5 frames before AutoSave plus the 5 after.
    EXPECT_EQ(saved.TimeSamples().Count(), 10);
}

TEST_F(MainWindowTest, FailedLoadKeepsWhatWasReadUnderARecoveredName)
{
    for (const bool continuous : {true, false}) {
        SCOPED_TRACE(continuous);
        Store = TMemoryKeyValueStore();
        Quiet();
        Write(K, [continuous](TRegistryEx& r) {
            r.WriteBool("ContinuousSaveMode", continuous);
            r.WriteInteger("RecordMode", rmAll);
        });
        // A record cut inside its last sample; a recovered copy from an
        // earlier attempt already takes the first name.
        const QString name = QStringLiteral("cut%1").arg(continuous);
        const std::string whole = MakeBigRecordFile(name + QStringLiteral(".mon"), 3000);
        test::Bytes bytes = test::ReadFile(whole);
        // Cutting the last five bytes ends the file inside its last sample.
        bytes.resize(bytes.size() - 5);
        test::WriteFile(whole, bytes);
        // The first recovered name is taken, so the load must choose the next number.
        MakeRawFile(name + QStringLiteral(" (obnoveno).mon"), QByteArray("taken"));
        const std::string recovered = Path(name + QStringLiteral(" (obnoveno 2).mon"));

        TTestMainWindow& window = Start();
        try {
            window.Open(Q(whole));
            ADD_FAILURE() << "the load did not fail";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), "V úloze \"Načtení záznamu\" došlo k výjimce: Chyba integrity souboru.");
        }
        TMonitoringLog* log = window.CurrentLog();
        ASSERT_NE(log, nullptr);
        // 2999 of the 3000 samples are readable.
        EXPECT_EQ(log->TimeSamples().Count(), 2999);
        EXPECT_EQ(log->FileName, recovered);
        // Once written, the recovered copy is what the next start opens.
        EXPECT_EQ(window.LastOpenedList().Items().front(), continuous ? recovered : whole);
        // Continuous saving writes the recovered copy at once; without it the
        // record waits, modified, for Save.
        EXPECT_EQ(QFileInfo::exists(Q(recovered)), continuous);
        // Without continuous saving the recovered record waits modified and unsaved.
        EXPECT_EQ(log->Modified, !continuous);
        EXPECT_EQ(S(window.windowTitle()), S(QStringLiteral("Zentaro - ") + Q(recovered)) + (continuous ? "" : "*"));

        window.AcquireStart();
        FeedStateFrames(3);
        window.AutoSave();
        window.AcquireStop();
        EXPECT_TRUE(window.Save());
        // The cut file itself is never written.
        EXPECT_EQ(test::ReadFile(whole), bytes);
        TMonitoringLog saved;
        ASSERT_TRUE(saved.LoadFromFile(recovered));
        // 3002 = the 2999 recovered samples plus 3 frames fed.
        EXPECT_EQ(saved.TimeSamples().Count(), 3002);
        Rig.reset();
    }
}

// The loader fills its record on the job's thread while the timers read the
// window's record; run under ThreadSanitizer this shows they never meet.
TEST_F(MainWindowTest, LoadingWhileTheTimersRunSharesNoRecord)
{
    Quiet();
    const std::string big = MakeBigRecordFile(QStringLiteral("big.mon"), 300000);
    TTestMainWindow& window = Start();
    int ticks = 0;
    QTimer timers;
    timers.setInterval(1);
    // Each 1 ms tick refreshes the window and reads its record while the loader works.
    QObject::connect(&timers, &QTimer::timeout, [&] {
        ++ticks;
        window.UpdateStatusBar();
        window.RefreshAll();
        if (TMonitoringLog* log = window.CurrentLog())
            (void)(log->TimeSamples().Count() + log->ChangesCount() + log->Firmware().size());
    });
    timers.start();
    ASSERT_TRUE(window.Open(Q(big)));
    timers.stop();
    EXPECT_GT(ticks, 0);
    ASSERT_NE(window.CurrentLog(), nullptr);
    EXPECT_EQ(window.CurrentLog()->TimeSamples().Count(), 300000);
    window.UpdateStatusBar();
    // The status bar shows the loaded record's firmware.
    EXPECT_EQ(window.StatusText(3), QStringLiteral("Verze: big"));
}

// ---------------------------------------------------------------- status bar, port, continuous saving

TEST_F(MainWindowTest, ContinuousSavingIntoAReadOnlyFolderKeepsRecordingAndCatchesUp)
{
    Quiet();
    TTestMainWindow& window = Start();
    TMonitoringLog* log = window.CurrentLog();
    ASSERT_NE(log, nullptr);
    const std::string file = log->FileName;
    const std::string folder = DataDir();
    window.AcquireStart();
    FeedStateFrames(10);
    window.AutoSave();
    // After a successful save the save panel is empty.
    EXPECT_TRUE(window.StatusText(4).isEmpty());

    TMessageBoxCatcher boxes;
    {
        test::TWithoutFileAccessOverride rules;
        // Read-only file and folder make every continuous save fail.
        ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
        for (int period = 0; period < 3; ++period) {
            FeedStateFrames(10);
            window.AutoSave();
            // Each failure is reported in the save panel; the record stays modified and
            // acquisition goes on.
            EXPECT_TRUE(window.SaveFailure().startsWith(QStringLiteral("Ukládání selhalo v "))) << S(window.SaveFailure());
            EXPECT_FALSE(window.StatusText(4).isEmpty());
            EXPECT_TRUE(log->Modified);
            EXPECT_TRUE(Engine().Enabled());
        }
        ::chmod(folder.c_str(), 0755);
        ::chmod(file.c_str(), 0644);
    }
    // 40 = 10 frames before plus 3 × 10 during the failures, all kept in memory.
    EXPECT_EQ(log->TimeSamples().Count(), 40);
    FeedStateFrames(10);
    // The first save that can write catches up on everything missed, 50 samples in all.
    window.AutoSave();
    EXPECT_TRUE(window.StatusText(4).isEmpty());
    window.AcquireStop();
    EXPECT_FALSE(log->Modified);
    // Save failures are shown in the status bar only, never in a box.
    EXPECT_TRUE(boxes.Texts.isEmpty()) << S(boxes.Texts.join(QLatin1Char('|')));
    TMonitoringLog saved;
    ASSERT_TRUE(saved.LoadFromFile(file));
    EXPECT_EQ(saved.TimeSamples().Count(), 50);
    EXPECT_EQ(saved.Events().size(), log->Events().size());
}

TEST_F(MainWindowTest, ANewRecordThatCouldNotBeWrittenIsWrittenWholeOnceItCan)
{
    Quiet();
    const std::string folder = DataDir();
    // The folder is made before it is made read-only, so the new record's first save fails.
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    test::TWithoutFileAccessOverride rules;
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    TMessageBoxCatcher boxes;
    TTestMainWindow* window = &Create(Store);
    window->Initialize({});
    // The first save of the new record failed like a continuous save does.
    EXPECT_TRUE(window->SaveFailure().startsWith(QStringLiteral("Ukládání selhalo v "))) << S(window->SaveFailure());
    TMonitoringLog* log = window->CurrentLog();
    ASSERT_NE(log, nullptr);
    // The first save failed, so no file exists yet.
    EXPECT_FALSE(QFileInfo::exists(Q(log->FileName)));
    FeedStateFrames(4);
    window->AutoSave();
    EXPECT_FALSE(window->StatusText(4).isEmpty());
    ::chmod(folder.c_str(), 0755);
    // With the folder writable again, the next save writes the whole record: the 4 samples fed.
    window->AutoSave();
    EXPECT_TRUE(window->StatusText(4).isEmpty());
    EXPECT_TRUE(boxes.Texts.isEmpty()) << S(boxes.Texts.join(QLatin1Char('|')));
    TMonitoringLog saved;
    ASSERT_TRUE(saved.LoadFromFile(log->FileName));
    EXPECT_EQ(saved.TimeSamples().Count(), 4);
}



// Deleted while recording: the next continuous save writes the record anew
// instead of losing it, and the save panel says so.
TEST_F(MainWindowTest, ARecordFileDeletedWhileRecordingIsWrittenAnewAndShown)
{
    Quiet();
    TTestMainWindow& window = Start();
    TMonitoringLog* log = window.CurrentLog();
    ASSERT_NE(log, nullptr);
    const std::string file = log->FileName;
    window.AcquireStart();
    FeedStateFrames(10);
    window.AutoSave();
    // The file is removed after the first save, while recording goes on.
    ASSERT_TRUE(std::filesystem::remove(file));

    FeedStateFrames(10);
    window.AutoSave();
    // The save succeeds by writing the file anew, so no failure is reported.
    EXPECT_TRUE(window.SaveFailure().isEmpty()) << S(window.SaveFailure());
    // The panel may cut the text; its tool tip holds it whole.
    ASSERT_FALSE(window.StatusText(4).isEmpty());
    QString note;
    // The panel's label is found by its text so its tool tip can be read.
    for (const QLabel* label : window.statusBar()->findChildren<QLabel*>())
        if (label->text() == window.StatusText(4))
            note = label->toolTip();
    const QRegularExpression expected(
        QStringLiteral("^Soubor záznamu zmizel, v \\d\\d:\\d\\d:\\d\\d byl záznam uložen znovu celý$"));
    EXPECT_TRUE(expected.match(note).hasMatch()) << S(note);
    EXPECT_FALSE(log->Modified);
    TMonitoringLog saved;
    ASSERT_TRUE(saved.LoadFromFile(file));
    // 20 = both batches of ten, written whole.
    EXPECT_EQ(saved.TimeSamples().Count(), 20);

    // The next save that only appends clears the note.
    FeedStateFrames(5);
    window.AutoSave();
    EXPECT_TRUE(window.StatusText(4).isEmpty()) << S(window.StatusText(4));
    window.AcquireStop();
    ASSERT_TRUE(saved.LoadFromFile(file));
    // 25 = 20 plus the 5 appended.
    EXPECT_EQ(saved.TimeSamples().Count(), 25);
}

TEST_F(MainWindowTest, StatusBarTexts)
{
    Quiet();
    Write(K + "\\CommPort", [](TRegistryEx& r) {
        // With an empty port name, port number 1 is shown as /dev/ttyS0, as the check below
        // expects.
        r.WriteString("PortName", "");
        r.WriteInteger("ComNumber", 1);
    });
    TTestMainWindow& window = Start();
    ASSERT_NE(window.CurrentLog(), nullptr);
    window.AcquireStop();
    window.CurrentLog()->SetFirmware("M320 \x9A");  // cp1250 "š"
    window.UpdateStatusBar();

    EXPECT_EQ(S(window.StatusText(0)), S(QStringLiteral("Port /dev/ttyS0: Neaktivní")));
    EXPECT_EQ(S(window.StatusText(1)), S(QStringLiteral("Chyb komunikace: 0")));
    // The memory text varies, so only its shape is checked.
    const QString memory = window.StatusText(2);
    EXPECT_TRUE(memory.startsWith(QStringLiteral("Použitá paměť: "))) << S(memory);
    EXPECT_TRUE(memory.endsWith(QStringLiteral("B"))) << S(memory);
    EXPECT_TRUE(memory.contains(QRegularExpression(QStringLiteral("\\d")))) << S(memory);
    EXPECT_EQ(S(window.StatusText(3)), S(QStringLiteral("Verze: M320 š")));
    EXPECT_EQ(S(window.StatusText(4)), S(QString()));

    // Without a record the record panels are empty.
    ASSERT_TRUE(window.CloseRecord());
    // Without a record the first panel still shows the port, and the record panels are empty.
    window.UpdateStatusBar();
    EXPECT_EQ(S(window.StatusText(0)), S(QStringLiteral("Port /dev/ttyS0: Neaktivní")));
    EXPECT_EQ(S(window.StatusText(1)), S(QString()));
    EXPECT_EQ(S(window.StatusText(3)), S(QString()));
}

TEST_F(MainWindowTest, PortIsOpenOnlyWhileAcquiring)
{
    for (const bool autostart : {false, true}) {
        SCOPED_TRACE(autostart);
        TPty pty;
        ASSERT_FALSE(pty.SlavePath.empty());
        Store = TMemoryKeyValueStore();
        Quiet();
        Write(K, [autostart](TRegistryEx& r) {
            r.WriteBool("AutostartRecording", autostart);
            r.WriteBool("ContinuousSaveMode", false);
        });
        Write(K + "\\CommPort", [&pty](TRegistryEx& r) { r.WriteString("PortName", pty.SlavePath); });
        TTestMainWindow& window = Start();
        window.UpdateStatusBar();

        EXPECT_EQ(Engine().Enabled(), autostart);
        EXPECT_EQ(Engine().CommPort->Enabled(), autostart);
        // The panel says open or inactive, following autostart.
        EXPECT_EQ(S(window.StatusText(0)), "Port " + pty.SlavePath + (autostart ? ": Otevřen" : ": Neaktivní"));

        window.AcquireStart();
        EXPECT_TRUE(Engine().CommPort->Enabled());
        window.AcquireStop();
        EXPECT_FALSE(Engine().CommPort->Enabled());
        Rig.reset();
    }
}

TEST_F(MainWindowTest, AutoSaveAppendsOnlyInContinuousMode)
{
    for (const bool continuous : {true, false}) {
        SCOPED_TRACE(continuous);
        Store = TMemoryKeyValueStore();
        Quiet();
        TTestMainWindow& window = Start();
        TMonitoringLog* log = window.CurrentLog();
        ASSERT_NE(log, nullptr);
        ASSERT_TRUE(QFileInfo::exists(Q(log->FileName)));
        // The new record was written at start, since Quiet leaves continuous saving on; the mode
        // is then switched for this case.
        window.Settings().ContinuousSaveMode = continuous;
        log->SetFirmware("appended");
        log->Modified = true;
        window.RefreshAll();

        window.AutoSave();
        // Only continuous mode writes and clears Modified; otherwise the caption keeps its *.
        EXPECT_EQ(log->Modified, !continuous);
        EXPECT_EQ(window.windowTitle().endsWith(QStringLiteral("*")), !continuous);
        EXPECT_EQ(ReadFirmware(log->FileName), continuous ? "appended" : "");
        Rig.reset();
    }
}

TEST_F(MainWindowTest, AppendTimerRunsWhileAcquiring)
{
    Quiet();
    // A one-second period lets WaitFor see the timer's save.
    Write(K, [](TRegistryEx& r) { r.WriteInteger("ContinuousSavePeriod", 1); });
    TTestMainWindow& window = Start();
    TMonitoringLog* log = window.CurrentLog();
    ASSERT_NE(log, nullptr);
    // The save of the new record stopped the timer; Start runs it again.
    EXPECT_FALSE(window.SessionTimer().isActive());
    window.AcquireStart();
    EXPECT_TRUE(window.SessionTimer().isActive());

    log->SetFirmware("by timer");
    log->Modified = true;
    // The timer's save clears Modified.
    ASSERT_TRUE(WaitFor([log] { return !log->Modified; }));
    EXPECT_EQ(ReadFirmware(log->FileName), "by timer");

    window.AcquireStop();
    // Stopping acquisition stops the append timer.
    EXPECT_FALSE(window.SessionTimer().isActive());
}


TEST_F(MainWindowTest, ChartShowsTheCurrentRecordAndNewOpenAndCloseResetItsZoom)
{
    Quiet();
    const std::string file = MakeBigRecordFile(QStringLiteral("chart.mon"), 5000);
    TTestMainWindow& window = Start();
    TSignalHistoryForm& chart = window.Chart();
    EXPECT_EQ(chart.Record(), window.CurrentLog());
    // The record made at start is a new one.
    EXPECT_EQ(chart.Zoom, 1.0f);
    // Six ZoomIn steps from 1 reach 64, where AMonZoomIn is disabled.
    const auto zoomToTheLimit = [&chart] {
        for (int k = 0; k < 6; ++k)
            chart.ZoomIn();
        ASSERT_EQ(chart.Zoom, 64.0f);
        ASSERT_FALSE(chart.Action(QStringLiteral("AMonZoomIn"))->isEnabled());
    };
    const auto expectReset = [&chart](const char* after) {
        EXPECT_EQ(chart.Zoom, 1.0f) << after;
        EXPECT_TRUE(chart.Action(QStringLiteral("AMonZoomIn"))->isEnabled()) << after;
        EXPECT_TRUE(chart.Action(QStringLiteral("AMonZoomOut"))->isEnabled()) << after;
    };

    zoomToTheLimit();
    ASSERT_TRUE(window.Open(Q(file)));
    EXPECT_EQ(chart.Record(), window.CurrentLog());
    // Opening resets the zoom to 1 and re-enables both zoom commands.
    expectReset("Open");
    // The record-change updates gave the scroll bar the new record's length.
    EXPECT_EQ(chart.HorizScroll().Max, 5000);

    zoomToTheLimit();
    ASSERT_TRUE(window.CloseRecord());
    EXPECT_EQ(chart.Record(), nullptr);
    expectReset("Close");

    zoomToTheLimit();
    ASSERT_TRUE(window.FileNew());
    EXPECT_EQ(chart.Record(), window.CurrentLog());
    expectReset("New");
}

TEST_F(MainWindowTest, RecordingButtonFollowsAcquisitionAndTogglesIt)
{
    TPty pty;
    ASSERT_FALSE(pty.SlavePath.empty());
    Quiet();
    Write(K, [](TRegistryEx& r) {
        r.WriteBool("AutostartRecording", false);
        r.WriteBool("ContinuousSaveMode", false);
    });
    Write(K + "\\CommPort", [&pty](TRegistryEx& r) { r.WriteString("PortName", pty.SlavePath); });
    TTestMainWindow& window = Start();
    // The chart's recording button is checked while the engine records.
    QAction* button = window.Chart().Action(QStringLiteral("AMonStart"));
    EXPECT_FALSE(button->isChecked());
    window.AcquireStart();
    EXPECT_TRUE(button->isChecked());
    window.AcquireStop();
    EXPECT_FALSE(button->isChecked());

    // Triggering the button starts and stops acquisition itself.
    button->trigger();
    EXPECT_TRUE(Engine().Enabled());
    EXPECT_TRUE(button->isChecked());
    button->trigger();
    EXPECT_FALSE(Engine().Enabled());
    EXPECT_FALSE(button->isChecked());
}

TEST_F(MainWindowTest, ChartSettingsAreLoadedAndSaved)
{
    Quiet();
    Write(K, [](TRegistryEx& r) {
        r.WriteBool("MonitoringShowPulses", false);
        r.WriteBool("MonitoringAutoMove", false);
        r.WriteBool("MonitoringShowEvents", false);
        r.WriteInteger("SignalTextWidth", 230);
    });
    TTestMainWindow& window = Start();
    TSignalHistoryForm& chart = window.Chart();
    EXPECT_FALSE(chart.ShowPulses);
    EXPECT_FALSE(chart.AutoMove);
    EXPECT_FALSE(chart.ShowEvents);
    // ShowCurrentTime was not written, so it keeps its default of true.
    EXPECT_TRUE(chart.ShowCurrentTime);
    EXPECT_EQ(chart.SignalTextWidth, 230);
    EXPECT_FALSE(chart.Action(QStringLiteral("AMonShowPulses"))->isChecked());
    EXPECT_FALSE(chart.Action(QStringLiteral("AMonAutoMove"))->isChecked());

    chart.Action(QStringLiteral("AMonShowPulses"))->trigger();
    chart.Action(QStringLiteral("AMonShowCurrentTime"))->trigger();
    chart.SignalTextWidth = 190;
    // SaveSettings writes without closing the window.
    window.SaveSettings();
    TRegistryEx reg(Store);
    ASSERT_TRUE(reg.OpenKey(K, false));
    EXPECT_TRUE(reg.ReadBool("MonitoringShowPulses"));
    EXPECT_FALSE(reg.ReadBool("MonitoringShowCurrentTime"));
    EXPECT_EQ(reg.ReadInteger("SignalTextWidth"), 190);
}

// The views follow a live recording through the record's announcements: the
// chart moves to the end, the event list lists each event with its sample's
// station and the station statistics show what the engine counted.
TEST_F(MainWindowTest, ALiveRecordingReachesTheChartTheEventListAndTheStationStatistics)
{
    Quiet();
    Write(K, [](TRegistryEx& r) { r.WriteBool("ContinuousSaveMode", false); });
    TTestMainWindow& window = Start();
    // The window and tool windows are shown first, and the wait below needs them visible.
    window.show();
    TSignalHistoryForm& chart = window.Chart();
    auto* events = window.ToolWindows().EventList->findChild<TEventListForm*>();
    auto* stations = window.ToolWindows().FloorInfo->findChild<TFloorInfoForm*>();
    ASSERT_NE(events, nullptr);
    ASSERT_NE(stations, nullptr);
    window.ToolWindows().EventList->show();
    window.ToolWindows().FloorInfo->show();
    ASSERT_TRUE(WaitFor([&] { return chart.isVisible() && events->isVisible() && stations->isVisible(); }));
    window.AcquireStart();
    FeedStateFrames(30);
    TMonitoringLog* log = window.CurrentLog();
    ASSERT_NE(log, nullptr);
    ASSERT_TRUE(WaitFor([log] { return log->TimeSamples().Count() >= 30; }));
    // The chart's scroll range has caught up with the sample count.
    ASSERT_TRUE(WaitFor([&chart, log] { return chart.HorizScroll().Max == log->TimeSamples().Count(); }));
    // A view at the end follows: the current time is the last sample.
    EXPECT_EQ(chart.CurrentTimeIndex, log->TimeSamples().Count() - 1);

    // Every listed event has its row, with the station of its sample.
    std::size_t listed = 0;
    for (const auto& event : log->Events())
        listed += EventListed(Engine().ErrorCodes, *event) ? 1 : 0;
    ASSERT_GT(listed, 5u);
    ASSERT_EQ(events->SortedList().rowCount(), static_cast<int>(listed));
    for (int row = 0; row < events->SortedList().rowCount(); ++row) {
        const TDeviceEvent* event = events->EventAt(row);
        ASSERT_NE(event, nullptr);
        const TCardState& state = *log->TimeSamples()[event->TimeIndex].CardState();
        // Column 1 shows the station of the event's sample; an event at sample 0 shows nothing.
        EXPECT_EQ(events->SortedList().data(events->SortedList().index(row, 1), Qt::DisplayRole).toString(),
                  event->TimeIndex == 0 ? QString() : QString::number(state.Position.Floor))
            << "row " << row;
    }

    // The station statistics show the engine's counts.
    const auto crossings = [stations] {
        int sum = 0;
        const QAbstractItemModel& model = *stations->ListView1().model();
        for (int row = 0; row < model.rowCount(); ++row)
            sum += model.index(row, 2).data().toInt();
        return sum;
    };
    int counted = 0;
    for (const TFloorInfo& info : log->FloorInfo)
        counted += info.CrossCount;
    ASSERT_GT(counted, 20);
    EXPECT_TRUE(WaitFor([&] { return crossings() == counted; })) << crossings() << " of " << counted;
    window.AcquireStop();
}


TEST_F(MainWindowTest, SignalOptionsEditTheChartAtOnceAndSurviveARestart)
{
    Quiet();
    const auto enabled = [this] {
        int count = 0;
        for (const auto& signal : *Engine().CustomStateView)
            count += signal->Enable ? 1 : 0;
        return count;
    };
    int before = 0;
    {
        TTestMainWindow& window = Start();
        before = enabled();
        TSignalHistoryForm& chart = window.Chart();
        // The vertical scroll range is updated before it is read.
        chart.ScrollBarVertUpdate();
        const int height = chart.VertScroll().Max;
        // Cleared so that the true seen after the edit comes from the edit.
        chart.RedrawPending = false;
        QAbstractItemModel* model = window.SignalOptions().Table().model();
        ASSERT_NE(model, nullptr);
        // Unchecking the first signal disables it in the engine at once.
        ASSERT_TRUE(model->setData(model->index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
        EXPECT_EQ(enabled(), before - 1);
        EXPECT_TRUE(chart.RedrawPending);
        // The range shrinks by 16, with one signal fewer shown.
        EXPECT_EQ(chart.VertScroll().Max, height - 16);
        CloseWindow();
        Rig.reset();
    }
    // A new start with the same store reads the saved signal settings.
    Start();
    EXPECT_EQ(enabled(), before - 1);
}


TEST_F(MainWindowTest, GraphicModelShowsTheSampleAtTheChartsCurrentTimeWhenShown)
{
    Quiet();
    // Station 2 for the first 3000 samples, then station 7.
    const std::string path = Path(QStringLiteral("stations.mon"));
    {
        TMonitoringLog log;
        TCardState state;
        state.Position.Floor = 2;
        state.Position.NextFloor = 2;
        // One sample per 0.1 s, since 1/864000 of a day is a tenth of a second.
        for (int i = 0; i < 6000; ++i) {
            if (i == 3000) {
                state.Position.Floor = 7;
                state.Position.NextFloor = 7;
            }
            if (i == 0 || i == 3000)
                log.AppendChange(45000.0 + i / 864000.0, state);
            else
                log.AppendUnchanged(45000.0 + i / 864000.0);
        }
        ASSERT_TRUE(log.SaveToFile(path));
    }
    TTestMainWindow& window = Start();
    window.show();
    ASSERT_TRUE(window.Open(Q(path)));
    TSignalHistoryForm& chart = window.Chart();
    TGraphicModelForm& model = window.GraphicModel();
    ASSERT_TRUE(WaitFor([&model] { return model.isVisible(); }));
    // The order 1000, 5000, 2000 moves the current time to station 7 and back to 2.
    for (const auto& [index, station] : {std::pair{1000, "2"}, std::pair{5000, "7"}, std::pair{2000, "2"}}) {
        SCOPED_TRACE(index);
        chart.ShowIndex(index);
        EXPECT_NEAR(chart.CurrentTimeIndex, index, 2);
        EXPECT_TRUE(model.RedrawPending);
        // Drawing is run directly instead of waiting for the model's timer.
        model.TimerDrawTimer();
        EXPECT_EQ(S(model.Label3().text()), station);
        EXPECT_EQ(model.LastFloor, std::stoi(station));
    }
}


TEST_F(MainWindowTest, EventAndRideRowsShowTheirMomentInTheChartAndMarksSelectRowsWhenShown)
{
    Quiet();
    const std::string path = Path(QStringLiteral("events.mon"));
    {
        TMonitoringLog log;
        TCardState state;
        for (int i = 0; i < 8000; ++i) {
            if (i % 100 == 0) {
                // The floor changes every 100 samples, cycling through 0 to 7.
                state.Position.Floor = static_cast<TFloor>(i / 100 % 8);
                log.AppendChange(45000.0 + i / 864000.0, state);
            } else {
                log.AppendUnchanged(45000.0 + i / 864000.0);
            }
        }
        log.AddEvent(msSchaftSealsOpen, 2000, 45000.0 + 2000 / 864000.0);
        log.AddEvent(msSchaftSealsOpen, 6000, 45000.0 + 6000 / 864000.0);
        log.StartRide(3000);
        log.EndRide(3500);
        ASSERT_TRUE(log.SaveToFile(path));
    }
    TTestMainWindow& window = Start();
    window.show();
    ASSERT_TRUE(window.Open(Q(path)));
    TSignalHistoryForm& chart = window.Chart();
    auto* events = window.ToolWindows().EventList->findChild<TEventListForm*>();
    auto* rides = window.ToolWindows().RideHistory->findChild<TRideHistoryForm*>();
    ASSERT_NE(events, nullptr);
    ASSERT_NE(rides, nullptr);
    window.ToolWindows().EventList->show();
    window.ToolWindows().RideHistory->show();
    QApplication::processEvents();

    // A chosen event row centres its sample in the chart and highlights it.
    TListViewSort& eventRows = events->SortedList();
    ASSERT_EQ(eventRows.rowCount(), 2);
    // Which row holds the event at 6000 depends on the list's sort order.
    const int row6000 = static_cast<const TDeviceEvent*>(eventRows.List[0])->TimeIndex == 6000 ? 0 : 1;
    events->ListViewTime().selectRow(row6000);
    EXPECT_EQ(chart.HighlightedIndex, 6000);
    EXPECT_NEAR(chart.CurrentTimeIndex, 6000, 2);

    // Clicking the other event's mark selects its row.
    chart.ShowIndex(2000);
    // The chart calls OnFocusEvent when an event mark is clicked; it is called here directly.
    ASSERT_TRUE(chart.OnFocusEvent);
    chart.OnFocusEvent(*window.CurrentLog()->Events()[0]);
    EXPECT_EQ(eventRows.CurrentItem(), window.CurrentLog()->Events()[0].get());

    // A ride row shows the ride's start.
    TListViewSort& rideRows = rides->SortedList();
    ASSERT_EQ(rideRows.rowCount(), 1);
    rides->ListView1().selectRow(0);
    // Choosing the ride highlights its start at sample 3000.
    EXPECT_EQ(chart.HighlightedIndex, 3000);
}


// The program and zentaro-cli save through one recording session: the same
// frames on the same clock, with the same settings, make the same file.
TEST_F(MainWindowTest, TheProgramAndTheCommandLineWriteTheSameFileFromTheSameFrames)
{
    const std::string capture = Path(QStringLiteral("line.txt"));
    const std::string cliRecord = Path(QStringLiteral("cli.mon"));
    const std::string cli = ZENTARO_CLI_PATH;
    // A 300-second capture from the simulator, seeded so it is the same on every run.
    ASSERT_EQ(std::system(("'" + cli + "' simulate --seed 5 --capture '" + capture + "' --seconds 300 >/dev/null").c_str()),
              0);
    // Change mode and appending every 60 s match the window's defaults, which are checked below.
    ASSERT_EQ(std::system(("'" + cli + "' replay --mode change --append-every 60 '" + capture + "' '" + cliRecord +
                           "' >/dev/null")
                              .c_str()),
              0);

    Quiet();
    TTestMainWindow& window = Start();
    ASSERT_EQ(window.Settings().ContinuousSavePeriod, 60);
    ASSERT_EQ(Engine().RecordMode, rmPartsChange);
    const std::vector<TTimedBlock> blocks = ReadCaptureFile(capture, {});
    double clockMs = 0;
    // The engine's clock counts days from the capture's start: milliseconds divided by 86,400,000.
    Engine().Clock = [&clockMs] { return DefaultCaptureStart + clockMs / 86400000.0; };
    window.SessionClock = [&clockMs] {
        return std::chrono::steady_clock::time_point{} +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                   std::chrono::duration<double, std::milli>(clockMs));
    };
    ASSERT_TRUE(window.FileNew());
    window.AcquireStart();
    for (const TTimedBlock& block : blocks) {
        clockMs = block.TimeMs;
        // The session is polled before each block, so appends happen on the capture's clock as in
        // the command line tool.
        window.PollSession();
        Engine().CommPort->DeliverReceived(block.Bytes.data(), block.Bytes.size());
    }
    window.AcquireStop();
    const std::string programRecord = window.CurrentLog()->FileName;
    ASSERT_GT(window.CurrentLog()->TimeSamples().Count(), 1000);
    ASSERT_FALSE(window.CurrentLog()->Modified);
    const test::Bytes written = test::ReadFile(programRecord);
    EXPECT_EQ(written.size(), test::ReadFile(cliRecord).size());
    // Same size and same bytes.
    EXPECT_TRUE(written == test::ReadFile(cliRecord));
}

// With the default settings (reopen the last record, record at start-up), a
// record that was only looked at gets no data of the card on the next start;
// one that was being recorded when the program ended is continued.
TEST_F(MainWindowTest, StartUpContinuesOnlyARecordThatWasBeingRecordedWhenTheProgramEnded)
{
    Quiet();
    Write(K, [](TRegistryEx& r) { r.WriteBool("AutostartRecording", true); });
    // An archive of another lift, looked at and closed with the program.
    const std::string archive = Path(QStringLiteral("archive.mon"));
    {
        TMonitoringLog log;
        log.AppendChange(45000.0, test::State(test::Frame(3)));
        log.AppendUnchanged(45000.1);
        // Parameters set, so the archive differs from a fresh record.
        TCardParameters parameters{};
        parameters[0] = 10;
        log.SetParameters(parameters);
        ASSERT_TRUE(log.SaveToFile(archive));
    }
    const test::Bytes archived = test::ReadFile(archive);
    {
        TTestMainWindow& window = Start();
        ASSERT_TRUE(window.Open(Q(archive)));
        // The program ends while only looking at the archive.
        CloseWindow();
        Rig.reset();
    }
    {
        TTestMainWindow& window = Start();
        ASSERT_NE(window.CurrentLog(), nullptr);
        EXPECT_NE(window.CurrentLog()->FileName, archive);
        // The next start records into a new record, leaving the archive untouched.
        EXPECT_TRUE(window.Session().Recording());
        EXPECT_EQ(test::ReadFile(archive), archived);
        // The program ends while recording into the new record: the next
        // start goes on in it.
        window.CurrentLog()->AppendChange(46000.0, test::State(test::Frame(4)));
        const std::string recording = window.CurrentLog()->FileName;
        CloseWindow();
        Rig.reset();
        // The record was being recorded when the program ended.
        EXPECT_TRUE(TRecordingSession::WasRecordingWhenEnded(recording));

        TTestMainWindow& again = Start();
        ASSERT_NE(again.CurrentLog(), nullptr);
        EXPECT_EQ(again.CurrentLog()->FileName, recording);
        EXPECT_TRUE(again.Session().Recording());
        // Stopped by the user, it is an archive again.
        again.AcquireStop();
        EXPECT_FALSE(TRecordingSession::WasRecordingWhenEnded(recording));
    }
    EXPECT_EQ(test::ReadFile(archive), archived);
}

// A record named on the command line (a double click on a file) is shown
// even when recording starts with the program: the card's data would go to a
// new record and hide it, so recording waits for the user.
TEST_F(MainWindowTest, ARecordNamedAtStartIsShownAndNotRecordedInto)
{
    Quiet();
    Write(K, [](TRegistryEx& r) { r.WriteBool("AutostartRecording", true); });
    const std::string archive = Path(QStringLiteral("named.mon"));
    {
        TMonitoringLog log;
        log.SetFirmware("named");
        log.AppendChange(45000.0, test::State(test::Frame(3)));
        log.AppendUnchanged(45000.1);
        ASSERT_TRUE(log.SaveToFile(archive));
    }
    const test::Bytes archived = test::ReadFile(archive);
    {
        // The named record is opened, but recording does not start in it.
        TTestMainWindow& window = Start(Q(archive));
        ASSERT_NE(window.CurrentLog(), nullptr);
        EXPECT_EQ(window.CurrentLog()->FileName, archive);
        EXPECT_EQ(window.CurrentLog()->TimeSamples().Count(), 2);
        EXPECT_FALSE(window.Session().Recording());
        CloseWindow();
        Rig.reset();
    }
    // The named file is left as it was.
    EXPECT_EQ(test::ReadFile(archive), archived);
    // Without a name, the recent file is a record looked at as before: a new
    // record takes the card's data.
    TTestMainWindow& window = Start();
    ASSERT_NE(window.CurrentLog(), nullptr);
    EXPECT_NE(window.CurrentLog()->FileName, archive);
    EXPECT_TRUE(window.Session().Recording());
}

// Another recorder's record can be looked at, never recorded or saved into.
TEST_F(MainWindowTest, ARecordAnotherProgramIsRecordingIsOnlyLookedAt)
{
    Quiet();
    const std::string file = Path(QStringLiteral("busy.mon"));
    {
        TMonitoringLog log;
        log.AppendChange(45000.0, test::State(test::Frame(3)));
        ASSERT_TRUE(log.SaveToFile(file));
    }
    TRecordLock recorder;
    // Another recorder holds the record's lock.
    ASSERT_TRUE(recorder.Take(file));
    const test::Bytes before = test::ReadFile(file);
    TTestMainWindow& window = Start();
    ASSERT_TRUE(window.Open(Q(file)));
    // The note may be cut in the panel, so its tool tip is also accepted.
    EXPECT_TRUE(window.StatusText(4).contains(QStringLiteral("právě nahrává jiný program")) ||
                window.statusBar()->findChild<QLabel*>(QStringLiteral("StatusPanel4"))->toolTip().contains(
                    QStringLiteral("právě nahrává jiný program")));
    try {
        window.AcquireStart();
        ADD_FAILURE() << "recording started in a record another program records";
    } catch (const ERecordBusy& e) {
        EXPECT_EQ(std::string(e.what()), "Záznam " + file + " právě nahrává jiný program");
    }
    // Acquisition did not start.
    EXPECT_FALSE(Engine().Enabled());
    window.CurrentLog()->Modified = true;
    EXPECT_THROW(window.Save(), ERecordBusy);
    EXPECT_EQ(test::ReadFile(file), before);
    // Cleared so that closing at teardown does not try to save.
    window.CurrentLog()->Modified = false;
}

// A relative name opened in one folder must not lead to another folder's
// record of that name later.
TEST_F(MainWindowTest, RecentFilesKeepAbsoluteNames)
{
    Quiet();
    const QString folder = Temp.filePath(QStringLiteral("site"));
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        TMonitoringLog log;
        ASSERT_TRUE(log.SaveToFile(S(folder + QStringLiteral("/vytah.mon"))));
    }
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder));
    TTestMainWindow& window = Start();
    const bool opened = window.Open(QStringLiteral("vytah.mon"));
    // The working folder is restored before any ASSERT, so a failure cannot leave it changed.
    QDir::setCurrent(previous);
    ASSERT_TRUE(opened);
    // The recent files hold the absolute path, not "vytah.mon".
    EXPECT_EQ(window.LastOpenedList().Items().front(), S(folder + QStringLiteral("/vytah.mon")));
    EXPECT_EQ(window.CurrentLog()->FileName, S(folder + QStringLiteral("/vytah.mon")));
}

// A damaged last record is recovered once; later starts open the copy.
TEST_F(MainWindowTest, ADamagedLastRecordIsRecoveredOnceNotAtEveryStart)
{
    Quiet();
    const std::string damaged = Path(QStringLiteral("damaged.mon"));
    {
        TMonitoringLog log;
        for (int i = 0; i < 50; ++i)
            log.AppendChange(45000.0 + i / 86400.0, test::State(test::Frame(i)));
        ASSERT_TRUE(log.SaveToFile(damaged));
    }
    // Cutting seven bytes damages the end of the last record.
    std::filesystem::resize_file(damaged, std::filesystem::file_size(damaged) - 7);
    {
        TTestMainWindow& window = Start();
        TMessageBoxCatcher boxes;
        // The failed load leaves a recovered copy, which becomes the record that later starts
        // reopen.
        EXPECT_ANY_THROW(window.Open(Q(damaged)));
        CloseWindow();
        Rig.reset();
    }
    for (int start = 0; start < 2; ++start) {
        TTestMainWindow& window = Start();
        ASSERT_NE(window.CurrentLog(), nullptr);
        EXPECT_EQ(window.CurrentLog()->FileName, Path(QStringLiteral("damaged (obnoveno).mon")));
        CloseWindow();
        Rig.reset();
    }
    // No second copy was made.
    EXPECT_FALSE(QFileInfo::exists(Temp.filePath(QStringLiteral("damaged (obnoveno 2).mon"))));
}

// ---------------------------------------------------------------- first look

// The first start fills the screen and gives the graphic model the width its
// blocks need; a later start keeps what the user left.
TEST_F(MainWindowTest, FirstStartIsMaximisedWithTheModelAsWideAsItNeeds)
{
    // The minimal platform, which the thread-checked run uses, lays out no
    // docks: the first look needs a screen the windows are shown on.
    if (QGuiApplication::platformName() == QStringLiteral("minimal"))
        GTEST_SKIP() << "no dock layout on the minimal platform";
    Quiet();
    TTestMainWindow& window = Start();
    EXPECT_TRUE(window.isMaximized());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The expected size the first start gives the window on this screen.
    const TPlacementRect bounds = FirstStartBounds({area.x(), area.y(), area.width(), area.height()});
    EXPECT_EQ(window.normalGeometry().size(), QSize(bounds.Width, bounds.Height));
    window.show();
    auto* model = window.findChild<TDDockForm*>(QStringLiteral("GraphicModelForm"));
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(WaitFor([&] { return model->isVisible() && model->width() > 0; }));
    const int needed = window.GraphicModel().NeededWidth();
    EXPECT_GE(window.GraphicModel().width(), needed);
    // The lamps stand beside the shaft, not below it.
    const TModelFormLayout& layout = window.GraphicModel().FormLayout();
    ASSERT_TRUE(WaitFor([&layout] { return layout.Arrangement().Width > 0; }));
    EXPECT_TRUE(layout.Arrangement().PanelsBesideShaft) << layout.Arrangement().Width;
    // The tables below the chart show more than five rows.
    const QTableView& events = *window.findChild<QTableView*>(QStringLiteral("ListViewTime"));
    // At least ten default-height rows fit in the events table.
    EXPECT_GE(events.viewport()->height() / events.verticalHeader()->defaultSectionSize(), 10);

    window.showNormal();
    // The window is left normal at 900×700, and the next start keeps it.
    window.setGeometry(area.x() + 10, area.y() + 10, 900, 700);
    CloseWindow();
    Rig.reset();
    TTestMainWindow& again = Start();
    EXPECT_FALSE(again.isMaximized());
    EXPECT_EQ(again.normalGeometry().size(), QSize(900, 700));
}

// ---------------------------------------------------------------- line

// A port that opens but hears nothing is told apart from a card that talks.
TEST_F(MainWindowTest, StatusBarSaysWhenAnOpenPortHearsNothing)
{
    const test::PtyPair pty;
    Quiet();
    Write(K + "\\CommPort", [&pty](TRegistryEx& r) { r.WriteString("PortName", pty.Path); });
    TTestMainWindow& window = Start();
    window.AcquireStart();
    ASSERT_TRUE(Engine().CommPort->Enabled());
    const std::string open = "Port " + pty.Path + ": Otevřen";
    window.UpdateStatusBar();
    EXPECT_EQ(S(window.StatusText(0)), open);
    EXPECT_EQ(S(window.StatusText(1)), "Chyb komunikace: 0, 0 rámců/s, zatím žádný rámec");

    ASSERT_TRUE(WaitFor([&window] {
        window.UpdateStatusBar();
        return window.StatusText(0).contains(QStringLiteral("neodpovídá"));
    }));
    // After three seconds without a frame the port panel says so.
    EXPECT_EQ(S(window.StatusText(0)), open + " – Karta neodpovídá: žádný rámec 3 s");

    pty.Write(BuildMonitoringFrame(FrameKindState, test::Frame(1)));
    ASSERT_TRUE(WaitFor([&] {
        window.UpdateStatusBar();
        return S(window.StatusText(0)) == open;
    }));
    const std::string rate = S(window.StatusText(1));
    // rfind at 0 checks that the text starts with the prefix.
    EXPECT_EQ(rate.rfind("Chyb komunikace: 0, ", 0), 0u) << rate;
    EXPECT_NE(rate.find(" rámců/s, poslední před "), std::string::npos) << rate;
}

// ---------------------------------------------------------------- keys

// The widgets within which a command's key works: the whole window, or the
// widgets it was added to with their children.
std::vector<QWidget*> KeyScope(QAction& action, QWidget& window)
{
    // A window-wide or application-wide key covers the whole window; otherwise it covers the
    // widgets the action was added to, with their children.
    if (action.shortcutContext() == Qt::WindowShortcut || action.shortcutContext() == Qt::ApplicationShortcut)
        return {&window};
    std::vector<QWidget*> scope;
    for (QObject* object : action.associatedObjects())
        if (auto* widget = qobject_cast<QWidget*>(object))
            scope.push_back(widget);
    return scope;
}

// Also across a floating dock, which Qt still counts as the main window's.
bool Within(const QWidget* widget, const QWidget* scope)
{
    // Walks up the parent chain from widget looking for scope.
    for (; widget != nullptr; widget = widget->parentWidget())
        if (widget == scope)
            return true;
    return false;
}

// Qt runs neither of two commands whose keys are alike where both are active.
TEST_F(MainWindowTest, NoKeyIsAmbiguousAnywhereInTheWindow)
{
    Quiet();
    TTestMainWindow& window = Start();
    struct TKeyUse {
        QAction* Action;
        std::vector<QWidget*> Scope;
    };
    std::map<QString, std::vector<TKeyUse>> uses;
    for (QAction* action : window.findChildren<QAction*>()) {
        // Only actions added to some widget can fire.
        const bool added = !action->associatedObjects().isEmpty();
        for (const QKeySequence& key : action->shortcuts())
            if (added && !key.isEmpty())
                uses[key.toString(QKeySequence::PortableText)].push_back({action, KeyScope(*action, window)});
    }
    // Ctrl+S must be among the keys, so the check is not passing on an empty map.
    ASSERT_TRUE(uses.contains(QStringLiteral("Ctrl+S")));
    for (const auto& [key, list] : uses)
        for (std::size_t i = 0; i < list.size(); ++i)
            for (std::size_t j = i + 1; j < list.size(); ++j)
                for (const QWidget* a : list[i].Scope)
                    for (const QWidget* b : list[j].Scope)
                        EXPECT_FALSE(Within(a, b) || Within(b, a))
                            << S(key) << ": " << S(list[i].Action->objectName()) << " in " << S(a->objectName())
                            << " and " << S(list[j].Action->objectName()) << " in " << S(b->objectName());
}

// Keys typed with the focus in the chart, as a user types them: Ctrl+S saves
// the record as it does everywhere, Ctrl+R toggles recording.
TEST_F(MainWindowTest, InTheChartCtrlSSavesAndCtrlRTogglesRecording)
{
    TPty pty;
    ASSERT_FALSE(pty.SlavePath.empty());
    Quiet();
    Write(K, [](TRegistryEx& r) { r.WriteBool("ContinuousSaveMode", false); });
    Write(K + "\\CommPort", [&pty](TRegistryEx& r) { r.WriteString("PortName", pty.SlavePath); });
    TTestMainWindow& window = Start();
    TMonitoringLog* log = window.CurrentLog();
    ASSERT_NE(log, nullptr);
    window.show();
    window.activateWindow();
    // The window must be active for Qt to deliver the key to its shortcuts.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QWidget& image = *window.Chart().findChild<QWidget*>(QStringLiteral("SignalImage"));
    image.setFocus();
    ASSERT_EQ(QApplication::focusWidget(), &image);

    QAction& recording = *window.Chart().Action(QStringLiteral("AMonStart"));
    // Three presses toggle recording on, off and on.
    for (const bool on : {true, false, true}) {
        QTest::keyClick(&image, Qt::Key_R, Qt::ControlModifier);
        EXPECT_EQ(Engine().Enabled(), on);
        EXPECT_EQ(recording.isChecked(), on);
    }

    log->SetFirmware("saved by key");
    log->Modified = true;
    window.RefreshAll();
    QTest::keyClick(&image, Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(log->Modified);
    // The key saved the file, as the firmware marker shows.
    EXPECT_EQ(ReadFirmware(log->FileName), "saved by key");
    // Saving ends acquisition.
    EXPECT_FALSE(Engine().Enabled());
    EXPECT_FALSE(recording.isChecked());
}

}  // namespace
}  // namespace zentaro
