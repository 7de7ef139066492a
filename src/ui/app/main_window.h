#pragma once

#include "core/comm/link_activity.h"
#include "core/engine/recording_settings.h"
#include "core/export/record_export.h"
#include "core/format/prefix_multiplier.h"
#include "core/jobs/job_thread.h"
#include "core/record/record_subscription.h"
#include "core/settings/last_opened_list.h"
#include "ui/app/error_box.h"
#include "ui/app/qsettings_store.h"
#include "ui/app/setting_entry.h"
#include "ui/app/tool_windows.h"

#include <QMainWindow>
#include <QRect>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QTimer;
class QToolBar;

namespace zentaro {

class TConfirmationForm;
class TOptionsForm;
class TDBaseDockPanel;
class TDDockManager;
class TJobProgressView;
class TKeyValueStore;
class TLastOpenedMenu;
class TMonitoring;
class TMonitoringLog;
enum class TAppendScope;
class TPersistentForm;
class TSignalHistoryForm;
class TCommTestForm;
class TGroupControlFrameListForm;
class TDebugForm;
class TSignalOptionsForm;
class TGraphicModelForm;
class TAnalyseForm;
class TCardParametersForm;
class TFloorInfoForm;
class TEventListForm;
class TErrorCodeOptions;
class TFindForm;
class TRideHistoryForm;
class TSignalSummary;
class TRegistryEx;
class TRecordingSession;
struct TSessionEvent;

// The settings the main window keeps for itself, with their defaults.
struct TMainSettings {
    bool ReopenLastOpenedFile = true;
    bool ContinuousSaveMode = true;
    std::int32_t ContinuousSavePeriod = ContinuousSavePeriodSetting.Default;
    bool AutostartRecording = true;
    bool DontAskForNameOnSave = true;
    std::string DataDirectory;
    bool MonitoringAutoMove = true;
    bool MonitoringShowEvents = true;
    std::int32_t SignalTextWidth = 170;
    bool MonitoringShowCurrentTime = true;
    bool MonitoringShowPulses = true;
    std::string Homepage;
    std::string EmailContact;
};

// The program's frame: records (new, open, save, close, continuous saving),
// acquisition, the status bar, the tool windows in their dock sites, the view
// commands, the special modes and the settings.
//
// Record files are loaded and saved as jobs of the progress window; while a
// record loads it is not yet the engine's record, so frames that arrive from
// an open port never touch a record the loader is filling.
//
// Thread: the main thread.
class TMainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The expected access codes are only compared, never kept or shown.
    TMainWindow(TMonitoring& engine, TKeyValueStore& settings, const TAccessCodes& accessCodes,
                QWidget* parent = nullptr);
    ~TMainWindow() override;

    // What the first show does: settings, docking, placement, the record
    // (fileToOpen when it exists, else the recent or a new one), autostart.
    void Initialize(const QString& fileToOpen);

    // Answers every question of the program with Yes (unattended runs).
    void SetAnswerYes(bool value) { FAnswerYes = value; }
    // A device that replaces the stored port for this run only (not saved).
    void SetPortOverride(const std::string& devicePath) { FPortOverride = devicePath; }
    // Where the window's own warnings go (a record file not found, a manual or
    // page that cannot be opened), so that an unattended run is not stopped
    // by a box; a warning box over the window when empty.
    TErrorReporter OnWarning;
    // The clock the session's saves and device checks follow; a test may run
    // the window on a capture's time.
    std::function<std::chrono::steady_clock::time_point()> SessionClock = &std::chrono::steady_clock::now;

    // Record life cycle; each returns whether it completed.
    bool FileNew();
    bool Open(const QString& path);
    bool Save();
    bool SaveAs(const QString& path = {});
    // Writes the record for other programs; without a path asks for one, the
    // file type choosing the format; with one and no format, .vcd means VCD
    // and anything else the table of samples. Recording pauses meanwhile.
    bool Export(const QString& path = {}, std::optional<TExportFormat> format = std::nullopt);
    bool CloseRecord();
    void AcquireStart();
    void AcquireStop();
    void AutoSave();

    TMonitoringLog* CurrentLog() const;
    // The recording of the current record: its file, saving, the device.
    TRecordingSession& Session() const { return *FSession; }
    TMainSettings& Settings() { return FSettings; }
    const TToolWindows& ToolWindows() const { return FTools; }
    TSignalHistoryForm& Chart() const { return *FChart; }
    TSignalOptionsForm& SignalOptions() const { return *FSignalOptions; }
    TGraphicModelForm& GraphicModel() const { return *FModel; }
    TCommTestForm& CommTest() const { return *FCommTest; }
    TGroupControlFrameListForm& GroupControlFrameList() const { return *FGroupControl; }
    TFindForm& Find() const { return *FFind; }
    TLastOpenedList& LastOpenedList() { return FLastOpenedList; }
    TConfirmationForm& Confirmation() { return *FConfirmation; }
    // Calls the session when it wants to be called (a save due, a vanished
    // device to look for).
    QTimer& SessionTimer() { return *FTimerSession; }
    QAction* Action(const QString& objectName) const;
    QString StatusText(int panel) const;
    // The last failed save as the status bar's fifth panel tells it, in full;
    // empty once a save succeeded.
    const QString& SaveFailure() const { return FSaveFailure; }

    bool DebugAllowed() const { return FDebugAllowed; }
    bool SupervisorAllowed() const { return FSupervisorAllowed; }
    bool DebugEnabled() const { return FDebugEnabled; }
    bool SupervisorEnabled() const { return FSupervisorEnabled; }
    void SetDebugEnabled(bool value);
    void SetSupervisorEnabled(bool value);

    // The options and serial port dialogs; each returns whether it applied.
    bool ShowOptions();
    bool ShowCommOptions();
    TOptionsForm& OptionsForm();

    void LoadSettings();
    void SaveSettings();
    void RefreshAll();
    void UpdateStatusBar();
    // Follows the receiver's frame count for the status bar's line activity.
    void FollowLink();
    void ToggleFullScreen();
    // Lets the session do what is due and sets the timer for its next call.
    void PollSession();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Every value and part of the settings the window loads at start-up and
    // saves at closing, in that order.
    std::vector<TSettingEntry> SettingEntries();
    void CreateActions();
    void CreateMenusAndToolBars();
    void CreateStatusBar();
    void RegisterDockForms();
    void OpenSidesForTheirContents();
    void AddDockMenu(TDDockForm& form);
    void UpdateCaption();
    void UpdateFileActions();
    void UpdateAcquireActions();
    // Brings the caption up to date after the record changed.
    void DrawTimer();
    void SessionStatus(const TSessionEvent& event);
    void ForgetLostDevice();
    void ShowAbout();
    void OpenHelp();
    void OpenHomePage();
    void Warn(const QString& message);
    // Makes a record the window's and the engine's once nothing else fills it.
    void PublishRecord(std::unique_ptr<TMonitoringLog> log, std::unique_ptr<TSignalSummary> summary = nullptr);
    void CreateChart();
    void CreateTables();
    void CreateCommTools();
    void CreateFind();
    // Shows the search window with the cursor in its condition.
    void FocusFindCondition();
    // F3 / Shift+F3: the next or previous match, or the search window
    // before any search.
    void FindStep(bool forward);
    // Every view lets go of the current record before it is destroyed.
    void ReleaseRecordFromViews();
    // Hands the current record (or none) to the views and updates them.
    void ShowRecordInViews(std::unique_ptr<TSignalSummary> summary);
    // Appends scope of a modified record when continuous saving is on.
    void ContinuousSave(TAppendScope scope);
    // The whole text is the tool tip unless one is given.
    void ShowInSavePanel(const QString& text, const QString& toolTip = {});
    // Empty clears the failure shown in the status bar.
    void SetSaveFailure(const QString& message);
    // The saving settings into the session, read again whenever it starts,
    // stops or is polled; 0 stops continuous saving.
    void SessionFollowsSettings();
    // The same, and a changed period counts from now.
    void ApplyContinuousSavePeriod();
    bool RunSaveJob(const std::string& fileName, bool direct);
    // A job that reads the current record on the worker; recording pauses
    // meanwhile.
    void RunReadingJob(const std::string& title, TMethod method);
    int Ask(std::size_t question);
    std::string DefaultDataDirectory() const;

    TMonitoring& FEngine;
    TKeyValueStore& FStore;
    std::unique_ptr<TRegistryEx> FRegistry;
    bool FSupervisorAllowed = false;
    bool FDebugAllowed = false;
    bool FSupervisorEnabled = false;
    bool FDebugEnabled = false;
    bool FAnswerYes = false;
    bool FInitialized = false;
    bool FDockFormsRegistered = false;
    // The record announced a change since the caption was last brought up to date.
    bool FCaptionPending = false;
    // The caption's hold on the record; the views hold their own.
    TRecordSubscription FRecordFollowed;
    std::string FPortOverride;
    std::string FStoredPortName;
    std::string FOpenedFileName;
    QString FSaveFailure;
    // Why the port could not be opened, for the status bar; empty once open.
    QString FPortProblem;
    // When the device went away while recording (empty while it is there).
    QString FDeviceLostAt;
    TLinkActivity FLinkActivity;
    TMainSettings FSettings;
    TPrefixMultiplier FPrefixMultiplier;
    TLastOpenedList FLastOpenedList;
    std::unique_ptr<TRecordingSession> FSession;
    // Closing the program: a recording it ends is marked as such, so that the
    // next start continues it.
    bool FProgramEnding = false;
    std::unique_ptr<TJobProgressView> FJobView;
    TConfirmationForm* FConfirmation = nullptr;
    TOptionsForm* FOptionsForm = nullptr;
    TPersistentForm* FPersistentForm = nullptr;
    TDBaseDockPanel* FBaseDockPanel = nullptr;
    std::unique_ptr<TDDockManager> FDockManager;
    TLastOpenedMenu* FLastOpenedMenu = nullptr;
    TToolWindows FTools;
    TSignalHistoryForm* FChart = nullptr;
    TCommTestForm* FCommTest = nullptr;
    TGroupControlFrameListForm* FGroupControl = nullptr;
    TDebugForm* FDebugForm = nullptr;
    TSignalOptionsForm* FSignalOptions = nullptr;
    TGraphicModelForm* FModel = nullptr;
    TAnalyseForm* FAnalyse = nullptr;
    TCardParametersForm* FCardParameters = nullptr;
    TFloorInfoForm* FFloorInfo = nullptr;
    TRideHistoryForm* FRideHistory = nullptr;
    TEventListForm* FEventList = nullptr;
    TErrorCodeOptions* FEventOptions = nullptr;
    TFindForm* FFind = nullptr;
    QMenu* FLastOpenedFilesMenu = nullptr;
    QToolBar* FToolBarFile = nullptr;
    QToolBar* FToolBarRecord = nullptr;
    QToolBar* FToolBarView = nullptr;
    QToolBar* FToolBarSettings = nullptr;
    QLabel* FPanels[5] = {};
    QTimer* FTimerStatusBar = nullptr;
    QTimer* FTimerDraw = nullptr;
    QTimer* FTimerSession = nullptr;
    bool FFullScreen = false;
    bool FFullScreenWasMaximized = false;
    QRect FFullScreenOriginalBounds;
};

}  // namespace zentaro
