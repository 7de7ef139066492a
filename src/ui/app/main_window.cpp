#include "ui/app/main_window.h"

#include "core/comm/comm_monitoring_frame.h"
#include "core/comm/comm_serial_port.h"
#include "core/comm/port_diagnosis.h"
#include "core/format/ole_date.h"
#include "core/card/card_parameters.h"
#include "core/card/card_settings.h"
#include "core/engine/monitoring.h"
#include "core/card/signal_catalogue.h"
#include "core/record/monitoring_log.h"
#include "core/record/signal_summary.h"
#include "core/settings/access_code.h"
#include "core/settings/confirmations.h"
#include "core/settings/registry_ex.h"
#include "core/settings/window_placement.h"
#include "core/session/recording_session.h"
#include "core/engine/recording_settings.h"
#include "ui/app/application_info.h"
#include "ui/app/install_paths.h"
#include "ui/chart/signal_history_form.h"
#include "ui/chart/signal_options_form.h"
#include "ui/comm/comm_test_form.h"
#include "ui/comm/debug_form.h"
#include "ui/comm/group_control_frame_list_form.h"
#include "ui/find/find_form.h"
#include "ui/model/graphic_model_form.h"
#include "ui/tables/analyse_form.h"
#include "ui/tables/card_parameters_form.h"
#include "ui/tables/error_code_options.h"
#include "ui/tables/event_list_form.h"
#include "ui/tables/floor_info_form.h"
#include "ui/tables/ride_history_form.h"
#include "ui/dialogs/comm_options_form.h"
#include "ui/dialogs/confirmation_form.h"
#include "ui/dialogs/options_form.h"
#include "ui/dialogs/last_opened_menu.h"
#include "ui/dialogs/persistent_form.h"
#include "ui/docking/base_dock_panel.h"
#include "ui/docking/dock_manager.h"
#include "ui/icons/command_icons.h"
#include "ui/record/job_progress_view.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace zentaro {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

std::string SettingsKey() { return ApplicationInfo.RegistryKey; }

// An older version's settings are copied only while this version has none at
// all; the older key stays.
void MigrateOlderSettings(TRegistryEx& reg)
{
    if (!reg.KeyExists(SettingsKey()) && reg.KeyExists(ApplicationInfo.OldRegistryKey))
        reg.CopyKey(ApplicationInfo.OldRegistryKey, SettingsKey());
}

constexpr int PanelWidths[5] = {120, 120, 130, 150, 110};


std::int64_t ResidentMemory()
{
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0;
    std::int64_t resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// Raw firmware bytes are single-byte text in the card's code page.
QString FirmwareText(const std::string& firmware) { return Q(FirmwareStatusText(firmware)); }

}  // namespace

TMainWindow::TMainWindow(TMonitoring& engine, TKeyValueStore& settings, const TAccessCodes& accessCodes,
                         QWidget* parent)
    : QMainWindow(parent), FEngine(engine), FStore(settings), FRegistry(std::make_unique<TRegistryEx>(settings)),
      FPrefixMultiplier(QLocale().decimalPoint().toStdString())
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QString::fromUtf8(ApplicationInfo.Name));
    resize(1100, 760);

    FSettings.DataDirectory = DefaultDataDirectory();
    FSettings.Homepage = ApplicationInfo.DefaultHomepage;
    FSettings.EmailContact = ApplicationInfo.DefaultEmailContact;

    // An older version's settings become this one's before anything reads or
    // creates the settings key, the access codes included.
    MigrateOlderSettings(*FRegistry);

    // Which codes unlock the special modes is decided here, once; the codes
    // themselves are not kept.
    FRegistry->OpenKey(SettingsKey(), true);
    const std::string supervisorPassword = FRegistry->ReadStringWithDefault("SupervisorPassword", "");
    const std::string debugPassword = FRegistry->ReadStringWithDefault("DebugPassword", "");
    FSupervisorAllowed = AccessCodeMatches(supervisorPassword, accessCodes.Supervisor);
    FDebugAllowed = AccessCodeMatches(debugPassword, accessCodes.Debug);

    FLastOpenedList.SetMaxCount(10);
    FJobView = std::make_unique<TJobProgressView>();
    FConfirmation = new TConfirmationForm(this);
    FPersistentForm = new TPersistentForm(FStore, this);
    FPersistentForm->RegistryKey = SettingsKey();
    FBaseDockPanel = new TDBaseDockPanel(*this);
    FDockManager = std::make_unique<TDDockManager>(*FBaseDockPanel);
    FDockManager->RegistryKey = SettingsKey();
    FTools = TToolWindows::Create(this);
    CreateChart();
    CreateCommTools();
    CreateTables();
    CreateFind();

    CreateActions();
    CreateMenusAndToolBars();
    CreateStatusBar();

    FTimerStatusBar = new QTimer(this);
    FTimerStatusBar->setInterval(500);
    connect(FTimerStatusBar, &QTimer::timeout, this, [this] {
        try {
            UpdateStatusBar();
        } catch (...) {
            // A status bar that cannot be filled stays as it is.
            FTimerStatusBar->stop();
        }
    });
    FTimerDraw = new QTimer(this);
    FTimerDraw->setInterval(100);
    connect(FTimerDraw, &QTimer::timeout, this, [this] { DrawTimer(); });
    // The draw tick's period is the resolution of the last frame's age.
    connect(FTimerDraw, &QTimer::timeout, this, [this] { FollowLink(); });
    FTimerDraw->start();
    FSession = std::make_unique<TRecordingSession>(FEngine);
    FSession->OnStatus = [this](const TSessionEvent& event) { SessionStatus(event); };
    FTimerSession = new QTimer(this);
    FTimerSession->setSingleShot(true);
    FTimerSession->setTimerType(Qt::PreciseTimer);
    connect(FTimerSession, &QTimer::timeout, this, [this] { PollSession(); });
    ApplyContinuousSavePeriod();

    FEngine.SetOnDataFrame([this](TMonitoringFrame frame) {
        if (frame == mfGroupControl && FTools.GroupControlFrameList->isVisible())
            FGroupControl->LogFrame(FEngine.GroupDataBlock, CurrentLog());
    });
}

TMainWindow::~TMainWindow()
{
    ReleaseRecordFromViews();
    // The views call back into this window (debug mode, the chart's current
    // time, recording); they go while it is still whole, not with its
    // children after its members.
    // The communication monitor taps the engine's pins; it goes before them.
    // The search window marks the chart; it goes first.
    for (QWidget* view : std::initializer_list<QWidget*>{FFind, FCommTest, FGroupControl, FDebugForm, FModel,
                                                         FEventOptions, FEventList, FRideHistory, FFloorInfo,
                                                         FCardParameters, FAnalyse, FSignalOptions, FChart})
        delete view;
    FEngine.SetOnDataFrame({});
    FSession.reset();
    FEngine.SetEnabled(false);
    FEngine.SetCurrentLog(nullptr);
}

TMonitoringLog* TMainWindow::CurrentLog() const { return FSession->Record(); }

std::string TMainWindow::DefaultDataDirectory() const
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath();
    return S(documents + QStringLiteral("/Záznamy monitoringu"));
}

QAction* TMainWindow::Action(const QString& objectName) const { return findChild<QAction*>(objectName); }

void TMainWindow::CreateActions()
{
    auto make = [this](const char* name, const char* caption, const QKeySequence& shortcut, auto handler) {
        auto* action = new QAction(QString::fromUtf8(caption), this);
        action->setObjectName(QString::fromLatin1(name));
        if (!shortcut.isEmpty())
            action->setShortcut(shortcut);
        connect(action, &QAction::triggered, this, handler);
        action->setIcon(CommandIcon(name));
        // The tool bars show only the picture: the tip names the command and its key.
        QString tip = action->text().remove(u'&');
        if (!shortcut.isEmpty())
            tip += QStringLiteral(" (") + shortcut.toString(QKeySequence::NativeText) + u')';
        action->setToolTip(tip);
        return action;
    };

    make("AFileNew", "&Nový", QKeySequence(Qt::CTRL | Qt::Key_N), [this] { FileNew(); });
    make("AFileOpen", "&Otevřít...", QKeySequence(Qt::CTRL | Qt::Key_O), [this] {
        const QString path = QFileDialog::getOpenFileName(
            this, QString(), Q(FSettings.DataDirectory),
            QStringLiteral("Záznamy monitoringu (*.mon);;Všechny soubory (*)"));
        if (!path.isEmpty())
            Open(path);
    });
    make("AFileSave", "&Uložit", QKeySequence(Qt::CTRL | Qt::Key_S), [this] { Save(); });
    make("AFileSaveAs", "Uložit &jako...", QKeySequence(), [this] { SaveAs(); });
    make("AFileExport", "&Exportovat…", QKeySequence(), [this] { Export(); });
    make("AFileClose", "&Zavřít", QKeySequence(), [this] { CloseRecord(); });
    make("AExit", "U&končit", QKeySequence(Qt::CTRL | Qt::Key_F4), [this] { close(); });
    make("AAcquireStart", "&Start", QKeySequence(Qt::Key_F4), [this] { AcquireStart(); });
    make("AAcquireStop", "S&top", QKeySequence(Qt::Key_F5), [this] { AcquireStop(); });

    // The customisation dialog is not part of this window; its command stays
    // disabled. F3 is the search's, as everywhere; the options took F6.
    make("AGeneralSettings", "&Obecné", QKeySequence(Qt::Key_F6), [this] { ShowOptions(); });
    make("ASerialPortSettings", "&Sériový port", QKeySequence(Qt::Key_F2), [this] { ShowCommOptions(); });
    make("ACustomize", "&Přizpůsobit...", QKeySequence(), [] {})->setEnabled(false);
    auto* supervisor = make("ASupervisor", "&Zkušebna", QKeySequence(), [this] { SetSupervisorEnabled(!FSupervisorEnabled); });
    supervisor->setCheckable(true);
    auto* debug = make("ADebug", "&Ladění", QKeySequence(), [this] { SetDebugEnabled(!FDebugEnabled); });
    debug->setCheckable(true);

    make("AFullScreen", "&Celá obrazovka", QKeySequence(Qt::Key_F11), [this] { ToggleFullScreen(); })
        ->setCheckable(true);
    auto* statusBarAction = make("AStatusBar", "S&tavový pruh", QKeySequence(), [this](bool checked) {
        statusBar()->setVisible(checked);
    });
    statusBarAction->setCheckable(true);
    statusBarAction->setChecked(true);
    const std::pair<const char*, const char*> toolBarToggles[] = {{"AToolBarFile", "&Soubor"},
                                                                 {"AToolBarRecord", "&Záznam"},
                                                                 {"AToolBarView", "Z&obrazení"},
                                                                 {"AToolBarSettings", "&Nastavení"}};
    for (const auto& [name, caption] : toolBarToggles) {
        auto* toggle = new QAction(QString::fromUtf8(caption), this);
        toggle->setObjectName(QString::fromLatin1(name));
        toggle->setCheckable(true);
        toggle->setChecked(true);
    }

    for (const TToolWindowInfo& info : kToolWindows) {
        const TViewCommand& command = info.Command;
        TDDockForm* form = FTools.*info.Form;
        const QKeySequence shortcut(QString::fromLatin1(command.Shortcut), QKeySequence::PortableText);
        make(command.Name, command.Caption, shortcut, [form] { form->ShowForm(); });
    }

    // Ctrl+F puts the cursor in the condition; F3 and Shift+F3 work from
    // every window, and before any search they open the search window.
    connect(Action(QStringLiteral("AViewFind")), &QAction::triggered, this, [this] { FocusFindCondition(); });
    make("AFindNext", "&Další shoda", QKeySequence(Qt::Key_F3), [this] { FindStep(true); });
    make("AFindPrevious", "&Předchozí shoda", QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { FindStep(false); });

    make("ARestoreLayout", "Obnovit &výchozí rozvržení", QKeySequence(), [this] { FDockManager->RestoreDefaultLayout(); });

    make("AHelp", "&Nápověda", QKeySequence(Qt::Key_F1), [this] { OpenHelp(); });
    make("AHomePage", "&Internetové stránky", QKeySequence(), [this] { OpenHomePage(); });
    make("AAbout", "&O programu...", QKeySequence(), [this] { ShowAbout(); });
}

void TMainWindow::CreateMenusAndToolBars()
{
    auto a = [this](const char* name) { return Action(QString::fromLatin1(name)); };
    auto addViewCommands = [a](QWidget& target, TCommandMenu menu, bool onToolBar) {
        for (const TToolWindowInfo* info : ViewCommandsOf(menu, onToolBar))
            target.addAction(a(info->Command.Name));
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&Soubor"));
    file->addAction(a("AFileNew"));
    file->addAction(a("AFileOpen"));
    FLastOpenedFilesMenu = file->addMenu(QStringLiteral("N&aposledy otevřené"));
    FLastOpenedFilesMenu->menuAction()->setObjectName(QStringLiteral("ALastOpenedFiles"));
    file->addAction(a("AFileSave"));
    file->addAction(a("AFileSaveAs"));
    file->addAction(a("AFileExport"));
    file->addAction(a("AFileClose"));
    file->addSeparator();
    file->addAction(a("AExit"));
    FLastOpenedMenu = new TLastOpenedMenu(FLastOpenedList, *FLastOpenedFilesMenu,
                                          [this](const QString& path) { Open(path); }, this);

    QMenu* record = menuBar()->addMenu(QStringLiteral("&Záznam"));
    record->addAction(a("AAcquireStart"));
    record->addAction(a("AAcquireStop"));
    record->addSeparator();
    record->addAction(a("AFindNext"));
    record->addAction(a("AFindPrevious"));

    QMenu* settings = menuBar()->addMenu(QStringLiteral("&Nastavení"));
    settings->addAction(a("AGeneralSettings"));
    settings->addAction(a("ASerialPortSettings"));
    addViewCommands(*settings, TCommandMenu::Settings, false);
    settings->addAction(a("ACustomize"));
    settings->addSeparator();
    settings->addAction(a("ASupervisor"));
    settings->addAction(a("ADebug"));

    QMenu* view = menuBar()->addMenu(QStringLiteral("Z&obrazení"));
    view->addAction(a("AFullScreen"));
    view->addAction(a("AStatusBar"));
    QMenu* toolBars = view->addMenu(QStringLiteral("P&anely nástrojů"));
    for (const char* name : {"AToolBarFile", "AToolBarRecord", "AToolBarView", "AToolBarSettings"})
        toolBars->addAction(a(name));
    addViewCommands(*view, TCommandMenu::View, false);
    view->addSeparator();
    view->addAction(a("ARestoreLayout"));

    QMenu* help = menuBar()->addMenu(QStringLiteral("Ná&pověda"));
    help->addAction(a("AHelp"));
    help->addAction(a("AHomePage"));
    help->addAction(a("AAbout"));

    auto bar = [this, a](const char* objectName, const QString& title, const char* toggle,
                         std::initializer_list<const char*> actions) {
        QToolBar* toolBar = addToolBar(title);
        toolBar->setObjectName(QString::fromLatin1(objectName));
        toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        for (const char* name : actions)
            toolBar->addAction(a(name));
        QAction* t = a(toggle);
        connect(t, &QAction::toggled, toolBar, &QToolBar::setVisible);
        connect(toolBar, &QToolBar::visibilityChanged, t, [t, toolBar](bool) {
            // Closing a bar through its own menu keeps the command checked rightly.
            if (!toolBar->isHidden() != t->isChecked() && toolBar->window()->isVisible())
                t->setChecked(!toolBar->isHidden());
        });
        return toolBar;
    };
    FToolBarFile = bar("ToolBarFile", QStringLiteral("Soubor"), "AToolBarFile", {"AFileNew", "AFileOpen", "AFileSave"});
    FToolBarRecord = bar("ToolBarRecord", QStringLiteral("Záznam"), "AToolBarRecord", {"AAcquireStart", "AAcquireStop"});
    FToolBarView = bar("ToolBarView", QStringLiteral("Zobrazení"), "AToolBarView", {});
    addViewCommands(*FToolBarView, TCommandMenu::View, true);
    FToolBarSettings = bar("ToolBarSettings", QStringLiteral("Nastavení"), "AToolBarSettings",
                           {"AGeneralSettings", "ASerialPortSettings"});
    addViewCommands(*FToolBarSettings, TCommandMenu::Settings, true);
}

void TMainWindow::CreateStatusBar()
{
    for (int i = 0; i < 5; ++i) {
        FPanels[i] = new QLabel(this);
        FPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        // The texts are longer than the historic panel widths; those are minimums.
        FPanels[i]->setMinimumWidth(PanelWidths[i]);
        FPanels[i]->setFixedHeight(20);
        statusBar()->addWidget(FPanels[i], i == 4 ? 1 : 0);
    }
}

QString TMainWindow::StatusText(int panel) const { return FPanels[panel]->text(); }

void TMainWindow::UpdateStatusBar()
{
    TCommSerialPort& port = *FEngine.CommPort;
    if (port.Enabled())
        FPortProblem.clear();
    // Why a network port's connection failed or ended.
    const QString connection = Q(port.ConnectionProblem());
    if (!FDeviceLostAt.isEmpty()) {
        FPanels[0]->setText(QStringLiteral("Port ") + Q(port.DevicePath()) + QStringLiteral(": Odpojen"));
        FPanels[0]->setToolTip(QStringLiteral("Zařízení zmizelo v ") + FDeviceLostAt +
                               QStringLiteral("; záznam pokračuje a zařízení se hledá každou sekundu.") +
                               (connection.isEmpty() ? QString() : QStringLiteral("\n") + connection));
    } else {
        const QString problem = FPortProblem.isEmpty() && !port.Enabled() ? connection : FPortProblem;
        const QString state = !port.Enabled()      ? QStringLiteral("Neaktivní")
                              : port.Connected() ? QStringLiteral("Otevřen")
                                                 : QStringLiteral("Připojuje se");
        // A port that is open but hears nothing says so in the place the
        // eye goes to, in the colour of a fault.
        FollowLink();
        const QString silence = Q(FLinkActivity.WarningText(TLinkActivity::TClock::now()));
        const QString note = !problem.isEmpty() ? problem : silence;
        FPanels[0]->setText(QStringLiteral("Port ") + Q(port.DevicePath()) + QStringLiteral(": ") + state +
                            (note.isEmpty() ? QString() : QStringLiteral(" – ") + note));
        FPanels[0]->setToolTip(note);
        FPanels[0]->setStyleSheet(silence.isEmpty() ? QString() : QStringLiteral("color: #c00000"));
    }
    const QString rate = Q(FLinkActivity.RateText(TLinkActivity::TClock::now()));
    FPanels[1]->setText(CurrentLog() ? QStringLiteral("Chyb komunikace: %1").arg(FEngine.CommMonitoringFrame->CRCErrorCount) +
                                           (rate.isEmpty() ? QString() : QStringLiteral(", ") + rate)
                             : QString());
    FPanels[2]->setText(QStringLiteral("Použitá paměť: ") +
                        Q(FPrefixMultiplier.Add(static_cast<double>(ResidentMemory()), SIPrefixTable, "B", 3)));
    FPanels[3]->setText(CurrentLog() ? FirmwareText(CurrentLog()->Firmware()) : QString());
}

void TMainWindow::UpdateCaption()
{
    QString caption = QString::fromUtf8(ApplicationInfo.Name);
    if (CurrentLog()) {
        caption += QStringLiteral(" - ") + Q(CurrentLog()->FileName);
        if (CurrentLog()->Modified)
            caption += QStringLiteral("*");
    }
    if (windowTitle() != caption)
        setWindowTitle(caption);
    UpdateFileActions();
}

void TMainWindow::UpdateFileActions()
{
    Action(QStringLiteral("AFileSave"))->setEnabled(CurrentLog() && CurrentLog()->Modified);
    Action(QStringLiteral("AFileSaveAs"))->setEnabled(CurrentLog() != nullptr);
    Action(QStringLiteral("AFileExport"))->setEnabled(CurrentLog() != nullptr);
    Action(QStringLiteral("AFileClose"))->setEnabled(CurrentLog() != nullptr);
}

void TMainWindow::UpdateAcquireActions()
{
    Action(QStringLiteral("AAcquireStart"))->setEnabled(CurrentLog() && !FEngine.Enabled());
    Action(QStringLiteral("AAcquireStop"))->setEnabled(CurrentLog() && FEngine.Enabled());
    FChart->SetRecording(FEngine.Enabled());
}

void TMainWindow::CreateChart()
{
    FChart = new TSignalHistoryForm([this] { return FEngine.CustomStateView.get(); }, FTools.SignalHistory);
    // The dock keeps a widget it no longer shows; the placeholder goes.
    delete FTools.SignalHistory->widget();
    FTools.SignalHistory->setWidget(FChart);
    FChart->OnStartStop = [this] {
        if (FEngine.Enabled())
            AcquireStop();
        else
            AcquireStart();
    };
    FChart->OnShowSettings = [this] {
        FTools.SignalOptions->show();
        FTools.SignalOptions->raise();
    };

    // The model shows the sample at the chart's current time.
    FModel = new TGraphicModelForm([this]() -> const TMonitoringLog* { return CurrentLog(); },
                                   [this] { return FChart->CurrentTimeIndex; }, FTools.GraphicModel);
    delete FTools.GraphicModel->widget();
    FTools.GraphicModel->setWidget(FModel);
    FChart->OnCurrentTimeChanged = [this] { FModel->Redraw(); };

    FSignalOptions = new TSignalOptionsForm([this] { return FEngine.CustomStateView.get(); }, FTools.SignalOptions);
    delete FTools.SignalOptions->widget();
    FTools.SignalOptions->setWidget(FSignalOptions);
    // Every edit shows in the chart at once; rows may have come or gone.
    FSignalOptions->OnChanged = [this] {
        FChart->ScrollBarVertUpdate();
        FChart->Redraw();
    };
}

void TMainWindow::CreateCommTools()
{
    auto host = [](TDDockForm& dock, QWidget* content) {
        // The dock keeps a widget it no longer shows; the placeholder goes.
        delete dock.widget();
        dock.setWidget(content);
    };
    FCommTest = new TCommTestForm(*FEngine.CommPort, *FEngine.CommMonitoringFrame, FTools.CommTest);
    host(*FTools.CommTest, FCommTest);
    FGroupControl = new TGroupControlFrameListForm(FTools.GroupControlFrameList);
    host(*FTools.GroupControlFrameList, FGroupControl);
    FDebugForm = new TDebugForm(FTools.Debug);
    host(*FTools.Debug, FDebugForm);
}

void TMainWindow::CreateFind()
{
    FFind = new TFindForm(*FChart, FTools.Find);
    delete FTools.Find->widget();
    FTools.Find->setWidget(FFind);
    FFind->RunJob = [this](const std::function<void(TJobProgress&)>& work) {
        RunReadingJob("Hledání v záznamu", [this, &work](TJobThread*) { work(*FJobView); });
    };
    FFind->Recording = [this] { return FSession->Recording(); };
}

void TMainWindow::FocusFindCondition()
{
    FTools.Find->ShowForm();
    FFind->ConditionBox().setFocus(Qt::ShortcutFocusReason);
    FFind->ConditionBox().lineEdit()->selectAll();
}

void TMainWindow::FindStep(bool forward)
{
    if (!FFind->HasSearch())
        FocusFindCondition();
    else
        FFind->Step(forward);
}

void TMainWindow::ReleaseRecordFromViews()
{
    FRecordFollowed.Follow(nullptr, {});
    FFind->SetRecord(nullptr);
    FChart->SetRecord(nullptr);
    FAnalyse->SetRecord(nullptr);
    FCardParameters->SetRecord(nullptr);
    FFloorInfo->SetRecord(nullptr);
    FRideHistory->SetRecord(nullptr);
    FEventList->SetRecord(nullptr);
    FEventOptions->SetRecord(nullptr);
}

void TMainWindow::CreateTables()
{
    const auto host = [](TDDockForm* dock, QWidget* content) {
        // The dock keeps a widget it no longer shows; the placeholder goes.
        delete dock->widget();
        dock->setWidget(content);
    };
    FAnalyse = new TAnalyseForm(FEngine, [this] { return FDebugEnabled; }, FTools.Analyse);
    host(FTools.Analyse, FAnalyse);
    FCardParameters = new TCardParametersForm(FTools.CardParameters);
    host(FTools.CardParameters, FCardParameters);
    FFloorInfo = new TFloorInfoForm(FTools.FloorInfo);
    host(FTools.FloorInfo, FFloorInfo);
    FRideHistory = new TRideHistoryForm(FTools.RideHistory);
    host(FTools.RideHistory, FRideHistory);
    FRideHistory->OnShowIndex = [this](std::int32_t index) { FChart->ShowIndex(index); };
    FEventList = new TEventListForm(FEngine.ErrorCodes, FTools.EventList);
    host(FTools.EventList, FEventList);
    FEventList->OnShowIndex = [this](std::int32_t index) { FChart->ShowIndex(index); };
    FChart->OnFocusEvent = [this](const TDeviceEvent& event) { FEventList->FocusEvent(event); };
    FEventOptions = new TErrorCodeOptions(FEngine.ErrorCodes, FTools.EventOptions);
    host(FTools.EventOptions, FEventOptions);
    FEventOptions->OnChanged = [this] { FEventList->ReloadList(); };
}

void TMainWindow::ShowRecordInViews(std::unique_ptr<TSignalSummary> summary)
{
    FRecordFollowed.Follow(CurrentLog(), [this](const TRecordChange&) { FCaptionPending = true; });
    FFind->SetRecord(CurrentLog());
    FAnalyse->SetRecord(CurrentLog());
    FCardParameters->SetRecord(CurrentLog());
    FFloorInfo->SetRecord(CurrentLog());
    FRideHistory->SetRecord(CurrentLog());
    FEventList->SetRecord(CurrentLog());
    FEventOptions->SetRecord(CurrentLog());
    FChart->SetRecord(CurrentLog(), std::move(summary));
    FChart->UpdateView();
    FChart->ScrollBarVertUpdate();
    FChart->ScrollBarHorizUpdate();
    FModel->Redraw();
}

void TMainWindow::RefreshAll()
{
    UpdateCaption();
    UpdateAcquireActions();
}

void TMainWindow::FollowLink()
{
    const TCommSerialPort& port = *FEngine.CommPort;
    FLinkActivity.Follow(TLinkActivity::TClock::now(), port.Enabled() && port.Connected() && FDeviceLostAt.isEmpty(),
                         FEngine.CommMonitoringFrame->ReceivedFrameCount);
}

void TMainWindow::DrawTimer()
{
    // The views follow the record themselves. A running job may be saving
    // the record and marking it saved on its thread; the caption waits until
    // the job has ended.
    if (!CurrentLog() || !FCaptionPending || FJobView->Running())
        return;
    FCaptionPending = false;
    UpdateCaption();
}

int TMainWindow::Ask(std::size_t question)
{
    if (FAnswerYes)
        return mrYes;
    return FConfirmation->ShowDialog(question);
}

bool TMainWindow::FileNew()
{
    if (!CloseRecord())
        return false;
    auto log = std::make_unique<TMonitoringLog>();
    // Named after the second it was made in; a second record of the same
    // second gets a number instead of the first one's file.
    log->FileName = TRecordingSession::NewRecordName(
        std::filesystem::absolute(FSettings.DataDirectory).lexically_normal().string());
    // A new record starts at the zoom an opened one gets.
    FChart->ResetZoom();
    PublishRecord(std::move(log));
    // The record lives in its file from the start. A failure here is shown
    // like any failed continuous save; the next period writes it whole.
    if (FSettings.ContinuousSaveMode) {
        try {
            Save();
        } catch (const std::exception& e) {
            SetSaveFailure(QString::fromUtf8(e.what()));
        }
    }
    return true;
}

bool TMainWindow::Open(const QString& given)
{
    // Absolute, so that the recent files never lead to another folder's
    // record of the same name.
    const QString path = given.isEmpty() ? given : QFileInfo(given).absoluteFilePath();
    if (!QFileInfo(path).isFile()) {
        Warn(QStringLiteral("Soubor \"%1\" nebyl nalezen").arg(path));
        return false;
    }
    if (!CloseRecord())
        return false;
    // The record is filled on the job's thread while this one serves timers:
    // nothing else sees it until the job has ended.
    auto loading = std::make_unique<TMonitoringLog>();
    loading->FileName = S(path);
    FOpenedFileName = S(path);
    bool complete = false;
    std::exception_ptr failure;
    // The chart's summary of a long record is built here too, not on the
    // first picture.
    auto summary = std::make_unique<TSignalSummary>();
    FJobView->AddJob("Načtení záznamu",
                     [this, log = loading.get(), summary = summary.get(), &complete](TJobThread*) {
                         try {
                             complete = log->LoadFromFile(FOpenedFileName, FJobView.get());
                         } catch (...) {
                             // What was read before the fault is shown too.
                             summary->Update(log->TimeSamples());
                             throw;
                         }
                         // Cancelling while the summary is built cancels the load.
                         if (complete)
                             complete = summary->Update(log->TimeSamples(), FJobView.get());
                     },
                     false);
    try {
        FJobView->Start();
    } catch (...) {
        failure = std::current_exception();
    }
    FLastOpenedList.AddItem(S(path));

    const bool anythingRead = !loading->TimeSamples().Empty() || !loading->Events().empty() ||
                              !loading->RideHistory().empty();
    if (!complete && (!failure || !anythingRead)) {
        // Cancelled, or nothing could be read: the program goes on as after
        // New, and the file stays as it was.
        FileNew();
        if (failure)
            std::rethrow_exception(failure);
        return false;
    }
    if (failure) {
        // What was read stays, but never goes back into the damaged file.
        loading->FileName =
            RecoveredFileName(S(path), [](const std::string& name) { return std::filesystem::exists(name); });
        loading->DetachFromFile();
    }
    FChart->ResetZoom();
    PublishRecord(std::move(loading), std::move(summary));
    if (failure) {
        // The recovered copy goes to its file as a job: it can be as big as
        // the file it came from. Once saved it is the recent file, so that
        // the next start opens it rather than recovering the damaged one again.
        if (FSettings.ContinuousSaveMode) {
            try {
                if (RunSaveJob(CurrentLog()->FileName, false))
                    FLastOpenedList.AddItem(CurrentLog()->FileName);
            } catch (const std::exception& e) {
                SetSaveFailure(QString::fromUtf8(e.what()));
            }
        }
        std::rethrow_exception(failure);
    }
    // Another recorder's record is only looked at: recording into it or
    // saving over it is refused.
    if (FSession->RecordedElsewhere(CurrentLog()->FileName))
        ShowInSavePanel(QStringLiteral("Záznam právě nahrává jiný program; otevřen jen ke čtení"),
                        Q(ERecordBusy(CurrentLog()->FileName).what()) + QStringLiteral("; otevřen jen ke čtení"));
    return true;
}

void TMainWindow::PublishRecord(std::unique_ptr<TMonitoringLog> log, std::unique_ptr<TSignalSummary> summary)
{
    ReleaseRecordFromViews();
    FSession->SetRecord(std::move(log));
    CurrentLog()->ErrorCodes = &FEngine.ErrorCodes;
    ShowRecordInViews(std::move(summary));
    RefreshAll();
}

bool TMainWindow::RunSaveJob(const std::string& fileName, bool direct)
{
    // Never over a record another recorder is writing.
    if (FSession->RecordedElsewhere(fileName))
        throw ERecordBusy(fileName);
    // Saving ends acquisition; the port is closed here, on the main thread,
    // before the writer starts.
    FSession->Stop(TRecordingSession::TStop::Pause);
    FTimerSession->stop();
    ForgetLostDevice();
    FOpenedFileName = fileName;
    TMonitoringLog& log = *CurrentLog();
    bool saved = false;
    FJobView->AddJob("Uložení záznamu",
                     [this, &log, &saved](TJobThread*) { saved = log.SaveToFile(FOpenedFileName, FJobView.get()); },
                     direct);
    try {
        FJobView->Start();
    } catch (...) {
        RefreshAll();
        throw;
    }
    if (saved)
        SetSaveFailure({});
    RefreshAll();
    return saved;
}

bool TMainWindow::Save()
{
    if (!CurrentLog())
        return false;
    if (QFileInfo(Q(CurrentLog()->FileName)).isFile()) {
        const bool saved = RunSaveJob(CurrentLog()->FileName, false);
        FLastOpenedList.AddItem(CurrentLog()->FileName);
        return saved;
    }
    if (FSettings.DontAskForNameOnSave)
        return RunSaveJob(CurrentLog()->FileName, true);
    return SaveAs();
}

bool TMainWindow::SaveAs(const QString& chosen)
{
    if (!CurrentLog())
        return false;
    QString path = chosen;
    if (path.isEmpty()) {
        QFileDialog dialog(this, QString(), Q(CurrentLog()->FileName),
                           QStringLiteral("Záznamy monitoringu (*.mon);;Všechny soubory (*)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("mon"));
        dialog.selectFile(Q(CurrentLog()->FileName));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        path = dialog.selectedFiles().first();
    }
    const bool saved = RunSaveJob(S(path), false);
    if (saved) {
        CurrentLog()->FileName = S(path);
        FLastOpenedList.AddItem(CurrentLog()->FileName);
    }
    RefreshAll();
    return saved;
}

bool TMainWindow::Export(const QString& chosen, std::optional<TExportFormat> chosenFormat)
{
    if (!CurrentLog())
        return false;
    QString path = chosen;
    // A name alone: .vcd is the waveform, anything else the table of samples.
    TExportFormat format = chosenFormat.value_or(
        path.isEmpty() || path.endsWith(QStringLiteral(".vcd"), Qt::CaseInsensitive) ? TExportFormat::Vcd
                                                                                    : TExportFormat::CsvSamples);
    if (path.isEmpty()) {
        QStringList filters;
        for (const TExportFormatInfo& info : ExportFormats)
            filters << QString::fromUtf8(info.Filter);
        auto extension = [](TExportFormat f) { return QString::fromUtf8(ExportFormatInfo(f).Extension); };
        const QFileInfo record(Q(CurrentLog()->FileName));
        QFileDialog dialog(this, QStringLiteral("Exportovat záznam"), record.absolutePath(),
                           filters.join(QStringLiteral(";;")));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.selectNameFilter(QString::fromUtf8(ExportFormatInfo(format).Filter));
        dialog.selectFile(record.completeBaseName() + extension(format));
        dialog.setDefaultSuffix(extension(format).mid(1));
        // Another file type gives the name its extension.
        connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, filters, extension](const QString& filter) {
            const qsizetype index = filters.indexOf(filter);
            if (index < 0)
                return;
            const QString ext = extension(ExportFormats[static_cast<std::size_t>(index)].Format);
            const QString typed = dialog.selectedFiles().value(0);
            if (!typed.isEmpty())
                dialog.selectFile(QFileInfo(typed).completeBaseName() + ext);
            dialog.setDefaultSuffix(ext.mid(1));
        });
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        path = dialog.selectedFiles().first();
        const qsizetype index = filters.indexOf(dialog.selectedNameFilter());
        if (index >= 0)
            format = ExportFormats[static_cast<std::size_t>(index)].Format;
    }

    bool exported = false;
    const TExportSource source{*CurrentLog(), *FEngine.CustomStateView, FEngine.ErrorCodes};
    const TExportOptions options{format, false};
    RunReadingJob("Export záznamu", [this, &source, &options, &exported, file = S(path)](TJobThread*) {
        exported = ExportRecord(source, file, options, FJobView.get());
    });
    return exported;
}

void TMainWindow::RunReadingJob(const std::string& title, TMethod method)
{
    // The worker reads the record while the window goes on: nothing may add
    // to it meanwhile. Recording resumes afterwards; a pause over a second
    // shows in the record as a reception break.
    const bool recording = FEngine.Enabled();
    if (recording) {
        FSession->Stop(TRecordingSession::TStop::Pause);
        FTimerSession->stop();
    }
    auto resume = [this, recording] {
        if (recording)
            AcquireStart();
        RefreshAll();
    };
    FJobView->AddJob(title, std::move(method), false);
    try {
        FJobView->Start();
    } catch (...) {
        // A failed job costs nothing but its result.
        resume();
        throw;
    }
    resume();
}

bool TMainWindow::CloseRecord()
{
    if (!CurrentLog()) {
        // Also without a record closing ends acquisition: the port that the
        // settings opened is released until acquisition starts.
        FEngine.SetEnabled(false);
        RefreshAll();
        return true;
    }
    // Closing ends acquisition, and with it comes the final continuous save.
    if (FEngine.Enabled())
        AcquireStop();
    if (CurrentLog()->Modified) {
        const int answer = Ask(0);
        if (answer == mrYes) {
            bool saved = false;
            try {
                saved = Save();
            } catch (...) {
                // A record that could not be saved stays open; the failure is shown.
                FEngine.SetEnabled(false);
                RefreshAll();
                throw;
            }
            if (!saved) {
                FEngine.SetEnabled(false);
                RefreshAll();
                return false;
            }
        } else if (answer != mrNo) {
            FEngine.SetEnabled(false);
            RefreshAll();
            return false;
        }
    }
    FSession->Stop(TRecordingSession::TStop::Pause);
    ReleaseRecordFromViews();
    FSession->SetRecord(nullptr);
    FChart->ResetZoom();
    ShowRecordInViews(nullptr);
    RefreshAll();
    return true;
}

void TMainWindow::AcquireStart()
{
    if (!CurrentLog())
        return;
    SessionFollowsSettings();
    try {
        FSession->Start(SessionClock());
    } catch (...) {
        UpdateAcquireActions();
        throw;
    }
    // The record being recorded is the one the next start goes on with after
    // a crash or a power cut: the recent files say so at once, not at closing.
    FLastOpenedList.AddItem(CurrentLog()->FileName);
    if (FInitialized) {
        FLastOpenedList.SaveToRegistry(FStore, SettingsKey());
        if (auto* store = dynamic_cast<TQSettingsStore*>(&FStore))
            store->Sync();
    }
    // Why the device cannot be opened is looked up once, not at every status
    // bar tick: looking opens the device.
    FPortProblem = FEngine.CommPort->Enabled() ? QString() : Q(PortOpenProblem(FEngine.CommPort->DevicePath()));
    PollSession();
    UpdateAcquireActions();
}

void TMainWindow::AcquireStop()
{
    FTimerSession->stop();
    FPortProblem.clear();
    // Nothing more will be cut: the final save writes the rest of the record.
    SessionFollowsSettings();
    FSession->Stop(FProgramEnding ? TRecordingSession::TStop::ProgramEnd : TRecordingSession::TStop::Final);
    ForgetLostDevice();
    UpdateAcquireActions();
    UpdateCaption();
}

void TMainWindow::AutoSave() { ContinuousSave(TAppendScope::Settled); }

void TMainWindow::PollSession()
{
    // A running job may be saving the record on its thread; the session
    // waits until it has ended.
    if (FJobView->Running()) {
        FTimerSession->start(100);
        return;
    }
    SessionFollowsSettings();
    const auto now = SessionClock();
    const auto next = FSession->Poll(now);
    if (!FSession->Recording() || next == TRecordingSession::TTime::max()) {
        FTimerSession->stop();
        UpdateCaption();
        return;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
    FTimerSession->start(static_cast<int>(std::clamp<std::int64_t>(wait, 0, 3600 * 1000)));
    UpdateCaption();
}

void TMainWindow::SessionStatus(const TSessionEvent& event)
{
    const QString time = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    switch (event.Kind) {
    case TSessionEventKind::Saved:
        SetSaveFailure({});
        break;
    case TSessionEventKind::SaveFailed:
        SetSaveFailure(Q(event.Message));
        break;
    case TSessionEventKind::DeviceLost:
        // The port has closed itself; the record stays and continuous saving
        // goes on. The silence until the device returns becomes a reception
        // break by the time gap, as any interruption does.
        FDeviceLostAt = time;
        FTimerSession->start(static_cast<int>(FSession->ProbePeriod.count()));
        UpdateStatusBar();
        break;
    case TSessionEventKind::DeviceBack:
        ForgetLostDevice();
        break;
    case TSessionEventKind::FileRecreated:
        // Whoever deleted the file learns that it is back, until the next save.
        ShowInSavePanel(QStringLiteral("Soubor záznamu zmizel, v %1 byl záznam uložen znovu celý").arg(time));
        break;
    case TSessionEventKind::FileReplaced:
        FLastOpenedList.AddItem(event.File);
        // The panel is short; the tool tip says which file and why.
        ShowInSavePanel(QStringLiteral("%1 Soubor záznamu změnil jiný program, záznam pokračuje v \"%2\"")
                            .arg(time, QFileInfo(Q(event.File)).fileName()),
                        time + QStringLiteral(" ") + Q(event.Message));
        UpdateCaption();
        break;
    case TSessionEventKind::NewRecord:
        // The former record is about to go: the views follow the new one.
        ReleaseRecordFromViews();
        CurrentLog()->ErrorCodes = &FEngine.ErrorCodes;
        FChart->ResetZoom();
        ShowRecordInViews(nullptr);
        FLastOpenedList.AddItem(event.File);
        ShowInSavePanel(QStringLiteral("%1 Jiná karta, záznam pokračuje v novém souboru \"%2\"")
                            .arg(time, QFileInfo(Q(event.File)).fileName()),
                        time + QStringLiteral(" ") + Q(event.Message));
        RefreshAll();
        break;
    }
}

void TMainWindow::ForgetLostDevice()
{
    if (FDeviceLostAt.isEmpty())
        return;
    FDeviceLostAt.clear();
    UpdateStatusBar();
}

namespace {

// Long paths are cut in the middle so that the reason at the end shows; the
// whole text is in the tool tip.
void ShowElided(QLabel& panel, const QString& text)
{
    panel.setText(panel.fontMetrics().elidedText(text, Qt::ElideMiddle, std::max(panel.width(), 200)));
    panel.setToolTip(text);
}

}  // namespace

void TMainWindow::ShowInSavePanel(const QString& text, const QString& toolTip)
{
    ShowElided(*FPanels[4], text);
    if (!toolTip.isEmpty())
        FPanels[4]->setToolTip(toolTip);
}

void TMainWindow::ContinuousSave(TAppendScope scope)
{
    if (!CurrentLog() || !FSettings.ContinuousSaveMode || FJobView->Running() || !CurrentLog()->Modified)
        return;
    // A failure never interrupts recording: it is shown in the status bar,
    // the record stays modified, and the next period tries again.
    FSession->SaveNow(scope);
    UpdateCaption();
}

void TMainWindow::SetSaveFailure(const QString& message)
{
    FSaveFailure = message.isEmpty() ? QString()
                                     : QStringLiteral("Ukládání selhalo v %1: %2")
                                           .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), message);
    ShowInSavePanel(FSaveFailure);
}

void TMainWindow::SessionFollowsSettings()
{
    FSession->ContinuousSave = FSettings.ContinuousSaveMode;
    FSession->SavePeriod = FSettings.ContinuousSavePeriod;
}

void TMainWindow::ApplyContinuousSavePeriod()
{
    SessionFollowsSettings();
    if (FSession->Recording()) {
        FSession->RestartSavePeriod(SessionClock());
        PollSession();
    }
}

TOptionsForm& TMainWindow::OptionsForm()
{
    if (FOptionsForm == nullptr) {
        FOptionsForm = new TOptionsForm(FConfirmation->ConfirmMessages(), this);
        FPersistentForm->Attach(*FOptionsForm);
    }
    return *FOptionsForm;
}

bool TMainWindow::ShowOptions()
{
    // Each setting once, copied into the dialog's values or back.
    const auto transfer = [this](TGeneralOptions& o, bool intoOptions) {
        const auto copy = [intoOptions](auto& option, auto& setting) {
            if (intoOptions)
                option = setting;
            else
                setting = option;
        };
        copy(o.ReopenLastOpenedFile, FSettings.ReopenLastOpenedFile);
        copy(o.AutostartRecording, FSettings.AutostartRecording);
        copy(o.DontAskForNameOnSave, FSettings.DontAskForNameOnSave);
        copy(o.ContinuousSaveMode, FSettings.ContinuousSaveMode);
        copy(o.ContinuousSavePeriod, FSettings.ContinuousSavePeriod);
        copy(o.DataDirectory, FSettings.DataDirectory);
        copy(o.RecordMode, FEngine.RecordMode);
        copy(o.RecordTimeBeforeEvent, FEngine.RecordTimeBeforeEvent);
        copy(o.RecordTimeAfterEvent, FEngine.RecordTimeAfterEvent);
        copy(o.RecordTimeBeforeChange, FEngine.RecordTimeBeforeChange);
        copy(o.RecordTimeAfterChange, FEngine.RecordTimeAfterChange);
    };
    TGeneralOptions options;
    transfer(options, true);
    if (!OptionsForm().ShowForm(options))
        return false;
    transfer(options, false);
    ApplyContinuousSavePeriod();
    return true;
}

bool TMainWindow::ShowCommOptions()
{
    TCommOptionsForm dialog(this);
    TCommSerialPort& port = *FEngine.CommPort;
    if (dialog.ShowForm(port) != QDialog::Accepted)
        return false;
    // The device chosen here is the user's, even in a run that started on
    // another one.
    FPortOverride.clear();
    FStoredPortName = port.PortName();
    FPortProblem = dialog.StatusText();
    // The port is open only while recording.
    if (!FEngine.Enabled())
        port.SetOpen(false);
    // A device chosen and opened here ends the search for a lost one.
    if (FSession->Recording())
        PollSession();
    UpdateStatusBar();
    return true;
}

void TMainWindow::SetDebugEnabled(bool value)
{
    FDebugEnabled = value && FDebugAllowed;
    for (const TToolWindowInfo& info : kToolWindows) {
        if (!info.DebugOnly)
            continue;
        QAction* view = Action(QString::fromLatin1(info.Command.Name));
        view->setVisible(FDebugEnabled);
        view->setEnabled(FDebugEnabled);
    }
    Action(QStringLiteral("ADebug"))->setChecked(FDebugEnabled);
    // Switched on at run time: the debug windows join their dock sites now,
    // or they would open as stray top-level windows.
    if (FDebugEnabled && FDockFormsRegistered)
        RegisterDockForms();
}

void TMainWindow::SetSupervisorEnabled(bool value)
{
    FSupervisorEnabled = value && FSupervisorAllowed;
    Action(QStringLiteral("ASupervisor"))->setChecked(FSupervisorEnabled);
}

std::vector<TSettingEntry> TMainWindow::SettingEntries()
{
    const std::string key = SettingsKey();
    const std::string portKey = key + "\\CommPort";
    const std::string barKey = key + "\\ToolBar";
    TMainSettings& s = FSettings;
    TMonitoring& engine = FEngine;
    TCommSerialPort& port = *FEngine.CommPort;
    std::vector<TSettingEntry> entries = {
        SettingField(key, "ReopenLastOpenedFile", s.ReopenLastOpenedFile, true),
        SettingField(key, "ContinuousSaveMode", s.ContinuousSaveMode, true),
        // 0 stops continuous saving, as in the options dialog; beyond a day
        // the timer's interval in milliseconds would overflow.
        SettingField(key, ContinuousSavePeriodSetting, s.ContinuousSavePeriod),
        SettingField(key, RecordTimeBeforeEventSetting, engine.RecordTimeBeforeEvent),
        SettingField(key, RecordTimeAfterEventSetting, engine.RecordTimeAfterEvent),
        SettingField(key, RecordTimeBeforeChangeSetting, engine.RecordTimeBeforeChange),
        SettingField(key, RecordTimeAfterChangeSetting, engine.RecordTimeAfterChange),
        SettingChoice(key, std::string(RecordModeSetting.Key), engine.RecordMode,
                      static_cast<TRecordMode>(RecordModeSetting.Default), static_cast<TRecordMode>(RecordModeSetting.Minimum),
                      static_cast<TRecordMode>(RecordModeSetting.Maximum)),
        SettingField(key, "AutostartRecording", s.AutostartRecording, true),
        SettingField(key, "DontAskForNameOnSave", s.DontAskForNameOnSave, true),
        SettingField(key, "DataDirectory", s.DataDirectory, DefaultDataDirectory()),
        SettingField(key, "MonitoringAutoMove", s.MonitoringAutoMove, true),
        SettingField(key, "MonitoringShowEvents", s.MonitoringShowEvents, true),
        SettingField(key, "SignalTextWidth", s.SignalTextWidth, 170),
        SettingField(key, "MonitoringShowCurrentTime", s.MonitoringShowCurrentTime, true),
        SettingField(key, "MonitoringShowPulses", s.MonitoringShowPulses, true),
        // The constructor compares the access codes; they are never kept, so
        // what the user stored stays.
        SettingValue<std::string>(key, "SupervisorPassword", "", {}),
        SettingValue<bool>(key, "SupervisorMode", true, [this](bool on) { SetSupervisorEnabled(on); },
                           [this] { return FSupervisorEnabled; }),
        SettingValue<std::string>(key, "DebugPassword", "", {}),
        SettingValue<bool>(key, "DebugMode", true, [this](bool on) { SetDebugEnabled(on); },
                           [this] { return FDebugEnabled; }),
        // Set in the settings file only; the program never changes them.
        SettingValue<std::string>(key, "Homepage", ApplicationInfo.DefaultHomepage,
                                  [&s](std::string page) { s.Homepage = std::move(page); }),
        SettingValue<std::string>(key, "EmailContact", ApplicationInfo.DefaultEmailContact,
                                  [&s](std::string email) { s.EmailContact = std::move(email); }),

        SettingChoice<TBaudRate>(
            portKey, "BaudRate", cbr9600, cbr110, static_cast<TBaudRate>(BaudRateCount - 1),
            [&port](TBaudRate rate) { port.SetBaudRate(rate); }, [&port] { return port.BaudRate(); }),
        SettingValue<std::int32_t>(portKey, "DataBits", 8, [&port](std::int32_t bits) { port.SetDatabits(bits); },
                                   [&port] { return port.Databits(); }),
        SettingChoice<TParity>(
            portKey, "Parity", paNone, paNone, paSpace, [&port](TParity parity) { port.SetParity(parity); },
            [&port] { return port.Parity(); }),
        SettingChoice<TStopbits>(
            portKey, "StopBits", sb1_0, sb1_0, sb2_0, [&port](TStopbits bits) { port.SetStopbits(bits); },
            [&port] { return port.Stopbits(); }),
        SettingValue<std::int32_t>(portKey, "ComNumber", 1, [&port](std::int32_t number) { port.SetComNumber(number); },
                                   [&port] { return port.ComNumber(); }),
        // A device given for this run only replaces the stored one without
        // being saved.
        SettingValue<std::string>(
            portKey, "PortName", "",
            [this, &port](std::string name) {
                FStoredPortName = std::move(name);
                port.SetPortName(FPortOverride.empty() ? FStoredPortName : FPortOverride);
            },
            [this, &port] { return FPortOverride.empty() ? port.PortName() : FStoredPortName; }),
        SettingChoice<TFlowControl>(
            portKey, "FlowControl", fcNone, fcNone, fcHardware, [&port](TFlowControl flow) { port.SetFlowControl(flow); },
            [&port] { return port.FlowControl(); }),
        // The control lines are stored as numbers.
        SettingValue<std::int32_t>(portKey, "RTS", 0, [&port](std::int32_t on) { port.SetRTS(on != 0); },
                                   [&port] { return port.RTS() ? 1 : 0; }),
        SettingValue<std::int32_t>(portKey, "DTR", 1, [&port](std::int32_t on) { port.SetDTR(on != 0); },
                                   [&port] { return port.DTR() ? 1 : 0; }),

        {[&engine, key](TRegistryEx& reg) {
             engine.SetCustomStateView(LoadCustomStateView(*engine.CustomStateView, reg, key + "\\CustomStateView"));
         },
         [&engine, key](TRegistryEx& reg) {
             SaveCustomStateView(*engine.CustomStateView, reg, key + "\\CustomStateView");
         }},
        {[&engine, key](TRegistryEx& reg) { LoadErrorCodes(engine.ErrorCodes, reg, key + "\\ErrorCodes"); },
         [&engine, key](TRegistryEx& reg) { SaveErrorCodes(engine.ErrorCodes, reg, key + "\\ErrorCodes"); }},
    };

    const std::pair<const char*, QToolBar*> bars[] = {
        {"File", FToolBarFile}, {"Record", FToolBarRecord}, {"View", FToolBarView}, {"Settings", FToolBarSettings}};
    for (const auto& [name, toolBar] : bars) {
        QAction* toggle = Action(QStringLiteral("AToolBar") + QString::fromLatin1(name));
        entries.push_back(SettingValue<bool>(
            barKey, name, true,
            [bar = toolBar, toggle](bool visible) {
                bar->setVisible(visible);
                toggle->setChecked(visible);
            },
            [bar = toolBar] { return !bar->isHidden(); }));
    }
    entries.push_back(SettingValue<bool>(
        barKey, "StatusBar", true,
        [this](bool visible) {
            statusBar()->setVisible(visible);
            Action(QStringLiteral("AStatusBar"))->setChecked(visible);
        },
        [this] { return !statusBar()->isHidden(); }));

    entries.push_back({[this, key](TRegistryEx&) { FConfirmation->ConfirmMessages().LoadFromRegistry(FStore, key); },
                       [this, key](TRegistryEx&) { FConfirmation->ConfirmMessages().SaveToRegistry(FStore, key); }});
    entries.push_back({[this, key](TRegistryEx& reg) {
                           FFind->History().Load(reg, key);
                           FFind->HistoryChanged();
                       },
                       [this, key](TRegistryEx& reg) { FFind->History().Save(reg, key); }});
    entries.push_back({[this, key](TRegistryEx&) { FLastOpenedList.LoadFromRegistry(FStore, key); },
                       [this, key](TRegistryEx&) { FLastOpenedList.SaveToRegistry(FStore, key); }});
    return entries;
}

void TMainWindow::LoadSettings()
{
    // Which special modes can be offered was decided in the constructor.
    QAction* supervisor = Action(QStringLiteral("ASupervisor"));
    supervisor->setVisible(FSupervisorAllowed);
    supervisor->setEnabled(FSupervisorAllowed);
    QAction* debug = Action(QStringLiteral("ADebug"));
    debug->setVisible(FDebugAllowed);
    debug->setEnabled(FDebugAllowed);

    MigrateOlderSettings(*FRegistry);
    for (const TSettingEntry& entry : SettingEntries())
        entry.Load(*FRegistry);
    FChart->AutoMove = FSettings.MonitoringAutoMove;
    FChart->ShowEvents = FSettings.MonitoringShowEvents;
    FChart->SignalTextWidth = FSettings.SignalTextWidth;
    FChart->ShowCurrentTime = FSettings.MonitoringShowCurrentTime;
    FChart->ShowPulses = FSettings.MonitoringShowPulses;
    FChart->ApplySettings();
    // The stored catalogue and event kinds replaced the built-in ones.
    FSignalOptions->Refresh();
    FEventOptions->Refresh();
    FEventList->ReloadList();
    FChart->Redraw();
    ApplyContinuousSavePeriod();
    FEngine.CommPort->SetOpen(true);
}

void TMainWindow::SaveSettings()
{
    FSettings.MonitoringAutoMove = FChart->AutoMove;
    FSettings.MonitoringShowEvents = FChart->ShowEvents;
    FSettings.SignalTextWidth = FChart->SignalTextWidth;
    FSettings.MonitoringShowCurrentTime = FChart->ShowCurrentTime;
    FSettings.MonitoringShowPulses = FChart->ShowPulses;
    for (const TSettingEntry& entry : SettingEntries())
        if (entry.Save)
            entry.Save(*FRegistry);
}

void TMainWindow::RegisterDockForms()
{
    const bool first = !FDockFormsRegistered;
    FDockFormsRegistered = true;
    for (const TToolWindowInfo& info : kToolWindows) {
        if (info.DebugOnly && !FDebugEnabled)
            continue;
        TDDockForm& form = *(FTools.*info.Form);
        if (FDockManager->FindForm(form.objectName()))
            continue;
        FDockManager->RegisterDockForm(form, info.Width, info.Height, info.DockSite, info.Visible);
        AddDockMenu(form);
    }
    if (first) {
        FBaseDockPanel->SetDefaultRememberedSizes();
        OpenSidesForTheirContents();
    }
}

void TMainWindow::OpenSidesForTheirContents()
{
    // The sides' default sizes fit neither the graphic model's lamps nor more
    // than five rows of the tables below the chart in today's fonts.
    const auto grow = [this](TDockSide side, int size) {
        FBaseDockPanel->SetRememberedSize(side, std::max(FBaseDockPanel->RememberedSize(side), size));
    };
    grow(TDockSide::Right,
         FModel->NeededWidth() + 2 * FTools.GraphicModel->style()->pixelMetric(QStyle::PM_DockWidgetFrameWidth));
    // Ten rows, but on a small screen no more than a third of it: the chart
    // above them comes first.
    constexpr int TableRows = 10;
    const QTableView& table = FEventList->ListViewTime();
    const int besideTable = FTools.EventList->sizeHint().height() - table.sizeHint().height();
    int height = besideTable + table.horizontalHeader()->sizeHint().height() + 2 * table.frameWidth() +
                 TableRows * table.verticalHeader()->defaultSectionSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        height = std::min(height, screen->availableGeometry().height() / 3);
    grow(TDockSide::Bottom, height);
}

void TMainWindow::AddDockMenu(TDDockForm& form)
{
    // Qt cannot drag a window between the centre and the sides (they are two
    // dock hosts), so the title bar offers the move instead.
    form.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&form, &QWidget::customContextMenuRequested, this, [this, &form](const QPoint& point) {
        QMenu menu(&form);
        const std::pair<const char*, TDockSite> sites[] = {
            {"Ukotvit &vlevo", TDockSite::Panel(TDockSide::Left)},
            {"Ukotvit &nahoře", TDockSite::Panel(TDockSide::Top)},
            {"Ukotvit v&pravo", TDockSite::Panel(TDockSide::Right)},
            {"Ukotvit &dole", TDockSite::Panel(TDockSide::Bottom)},
            {"Ukotvit &uprostřed", TDockSite::Center()}};
        for (const auto& [caption, site] : sites) {
            QAction* action = menu.addAction(QString::fromUtf8(caption));
            action->setEnabled(!form.IsDocked() || FBaseDockPanel->CurrentSite(form) != site);
            connect(action, &QAction::triggered, this, [this, &form, site = site] {
                form.setFloating(false);
                FBaseDockPanel->DockForm(form, site, false);
                form.ShowForm();
            });
        }
        menu.exec(form.mapToGlobal(point));
    });
}

void TMainWindow::Initialize(const QString& fileToOpen)
{
    if (FInitialized)
        return;
    FInitialized = true;
    FConfirmation->ConfirmMessages().Add("Uložení změn", "V záznamu byly provedeny změny. Chcete jej uložit?", mrNone,
                                         {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel});
    FConfirmation->ConfirmMessages().Add("Ukončení programu", "Opravdu chcete ukončit program?", mrYes,
                                         {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo});
    LoadSettings();
    RegisterDockForms();
    // A first start fills the screen: maximised, and most of it when restored.
    const bool firstStart = !FPersistentForm->Stored(*this);
    if (const QScreen* screen = QGuiApplication::primaryScreen(); firstStart && screen != nullptr) {
        const QRect area = screen->availableGeometry();
        const TPlacementRect bounds = FirstStartBounds({area.x(), area.y(), area.width(), area.height()});
        resize(bounds.Width, bounds.Height);
    }
    FPersistentForm->Load(*this);
    if (firstStart)
        setWindowState(windowState() | Qt::WindowMaximized);
    FTimerStatusBar->start();
    FDockManager->LoadFromRegistry(*FRegistry);
    UpdateStatusBar();
    RefreshAll();

    QString file;
    if (!fileToOpen.isEmpty() && QFileInfo(fileToOpen).isFile())
        file = fileToOpen;
    else if (FSettings.ReopenLastOpenedFile && !FLastOpenedList.Items().empty())
        file = Q(FLastOpenedList.Items().front());
    // A failed load leaves what it read (or a new record) current; the failure
    // is passed on once the start-up is complete, so the user sees it.
    std::exception_ptr openFailure;
    if (!file.isEmpty()) {
        try {
            Open(file);
        } catch (...) {
            openFailure = std::current_exception();
        }
    }
    if (!CurrentLog())
        FileNew();
    if (FSettings.AutostartRecording) {
        // Recording at start-up goes on in a record only when it was being
        // recorded when the program last ended (an exit while recording, a
        // crash, a power cut); a record opened to be looked at, or another
        // recorder's, gets no data of this card: a new record takes them.
        // The record the command line names is what the user asked to see:
        // it stays shown, and recording waits for the user.
        const TMonitoringLog& log = *CurrentLog();
        const bool holdsData = !log.TimeSamples().Empty() || !log.Events().empty();
        const bool lookedAt = holdsData && (!TRecordingSession::WasRecordingWhenEnded(log.FileName) ||
                                            FSession->RecordedElsewhere(log.FileName));
        const bool named = !fileToOpen.isEmpty() && file == fileToOpen && !openFailure;
        if (!(lookedAt && named)) {
            if (lookedAt)
                FileNew();
            AcquireStart();
        }
    }
    if (openFailure)
        std::rethrow_exception(openFailure);
}

void TMainWindow::closeEvent(QCloseEvent* event)
{
    // Refused until the record is closed: a failure on the way (a save that
    // cannot be written) unwinds to the error box and must leave the window
    // open. Once the record is closed the window closes, even when the
    // settings below cannot be written.
    event->ignore();
    if (FJobView->Running())
        return;
    if (Ask(1) != mrYes)
        return;
    // A recording the program ends is continued at the next start.
    FProgramEnding = true;
    try {
        CloseRecord();
    } catch (...) {
        FProgramEnding = false;
        throw;
    }
    FProgramEnding = false;
    if (CurrentLog())
        return;
    event->accept();
    FPersistentForm->Save(*this);
    FTimerStatusBar->stop();
    if (FInitialized) {
        SaveSettings();
        FDockManager->SaveToRegistry(*FRegistry);
        if (auto* store = dynamic_cast<TQSettingsStore*>(&FStore))
            store->Sync();
    }
}

void TMainWindow::ToggleFullScreen()
{
    if (!FFullScreen) {
        FFullScreenWasMaximized = isMaximized();
        FFullScreenOriginalBounds = normalGeometry();
        FFullScreen = true;
        showFullScreen();
    } else {
        FFullScreen = false;
        if (FFullScreenWasMaximized) {
            showMaximized();
        } else {
            showNormal();
            setGeometry(FFullScreenOriginalBounds);
        }
    }
    Action(QStringLiteral("AFullScreen"))->setChecked(FFullScreen);
}

void TMainWindow::ShowAbout()
{
    QDialog about(this);
    about.setObjectName(QStringLiteral("AboutBox"));
    about.setWindowTitle(QStringLiteral("O programu"));
    auto* layout = new QVBoxLayout(&about);
    auto* memo = new QPlainTextEdit(&about);
    memo->setReadOnly(true);
    const TApplicationInfo& info = ApplicationInfo;
    const QDate release(info.ReleaseYear, info.ReleaseMonth, info.ReleaseDay);
    memo->setPlainText(QStringLiteral("Název aplikace: %1\nVerze: %2.%3.%4\nDatum uvolnění: %5\nVýrobce: %6\n"
                                      "Internetové stránky: %7\nEmail: %8")
                           .arg(QString::fromUtf8(info.Name))
                           .arg(info.MajorVersion)
                           .arg(info.MinorVersion)
                           .arg(info.BugFixVersion)
                           .arg(QLocale().toString(release, QLocale::ShortFormat))
                           .arg(QString::fromUtf8(info.CompanyName))
                           .arg(Q(FSettings.Homepage))
                           .arg(Q(FSettings.EmailContact)));
    layout->addWidget(memo);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &about);
    connect(buttons, &QDialogButtonBox::accepted, &about, &QDialog::accept);
    layout->addWidget(buttons);
    buttons->button(QDialogButtonBox::Ok)->setFocus();
    about.resize(420, 220);
    about.exec();
}

void TMainWindow::OpenHelp()
{
    // The manual lies beside the program (build tree) or in its share folder
    // (installed), never taken from the working directory.
    const QString folder = ManualFolder();
    const QString manual = (folder.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/help")
                                             : folder) +
                           QStringLiteral("/index.html");
    if (!QFileInfo(manual).isFile())
        Warn(QStringLiteral("Soubor nápovědy \"%1\" nebyl nalezen").arg(manual));
    else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(manual)))
        Warn(QStringLiteral("Nápovědu \"%1\" se nepodařilo otevřít v prohlížeči").arg(manual));
}

void TMainWindow::OpenHomePage()
{
    const QString page = Q(FSettings.Homepage);
    if (!QDesktopServices::openUrl(QUrl(page)))
        Warn(QStringLiteral("Internetové stránky \"%1\" se nepodařilo otevřít v prohlížeči").arg(page));
}

void TMainWindow::Warn(const QString& message)
{
    if (OnWarning)
        OnWarning(message);
    else
        QMessageBox::warning(this, QString::fromUtf8(ApplicationInfo.Name), message);
}

}  // namespace zentaro
