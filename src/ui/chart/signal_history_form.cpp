/*
 * Shows a monitoring record as a scrollable chart with cursors, events, a pointer readout, an
 * optional cursor table and a replay. TChartImage only holds the last painted picture and a zoom
 * box, and forwards its resize, mouse and wheel events as signals to TSignalHistoryForm. The form
 * keeps the scroll state in FHoriz and FVert, pushes it into the Qt scroll bars under the
 * FApplying guard, and follows the record through a change subscription set up in SetRecord.
 * Drawing is not done on request: a 40 ms timer first takes in sample changes, then paints through
 * FPainter while the form is visible, a redraw is pending and the last draw did not fail. Any user
 * navigation goes through UserScrolled, which stops a running replay unless the replay itself is
 * moving the view.
 */
#include "ui/chart/signal_history_form.h"

#include "core/record/monitoring_log.h"
#include "core/record/signal_summary.h"
#include "ui/chart/cursor_table.h"
#include "ui/icons/command_icons.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QDockWidget>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

namespace zentaro {

// White comes first so the area beyond a smaller picture stays blank; a zoom box being dragged is
// drawn over the picture in translucent blue and stops above the axis band.
void TChartImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.drawImage(0, 0, Image);
    if (ZoomBox) {
        const QRect box(QPoint(ZoomBox->first, 0), QPoint(ZoomBox->second, height() - AxisBandHeight));
        painter.fillRect(box, QColor(0, 0, 255, 40));
        painter.setPen(QColor(0, 0, 255));
        painter.drawRect(box);
    }
}

// The form answers this by recomputing both scroll ranges for the new size and redrawing.
void TChartImage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    emit Resized();
}

// Mouse and wheel events are forwarded without handling; the form's handlers decide what they
// mean.
void TChartImage::mousePressEvent(QMouseEvent* event) { emit MousePressed(event); }
void TChartImage::mouseMoveEvent(QMouseEvent* event) { emit MouseMoved(event); }
void TChartImage::mouseReleaseEvent(QMouseEvent* event) { emit MouseReleased(event); }
// The form then forgets the pointer position, clears the readout and drops the pointer shape.
void TChartImage::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    emit MouseLeft();
}
void TChartImage::wheelEvent(QWheelEvent* event) { emit Wheeled(event); }

// The summary starts empty, so DrawChart and JumpToChange have one even before SetRecord supplies
// another.
TSignalHistoryForm::TSignalHistoryForm(std::function<const TCardOneStateList*()> catalogue, QWidget* parent)
    : QWidget(parent), FCatalogue(std::move(catalogue)), FSummary(std::make_unique<TSignalSummary>())
{
    setObjectName(QStringLiteral("SignalHistoryFormContent"));
    FImage = new TChartImage(this);
    FImage->setObjectName(QStringLiteral("SignalImage"));
    // Move events must arrive with no button held, for the readout, the event hints and the
    // pointer shape.
    FImage->setMouseTracking(true);
    // DrawChart skips an image of zero width or height, so the image is kept at least one pixel
    // each way.
    FImage->setMinimumSize(1, 1);
    // The menu is raised through customContextMenuRequested, so ShowContextMenu learns the point
    // that was clicked.
    FImage->setContextMenuPolicy(Qt::CustomContextMenu);
    FScrollBarVert = new QScrollBar(Qt::Vertical, this);
    FScrollBarVert->setObjectName(QStringLiteral("ScrollBarVert"));
    FScrollBarHoriz = new QScrollBar(Qt::Horizontal, this);
    FScrollBarHoriz->setObjectName(QStringLiteral("ScrollBarHoriz"));
    FToolBar = new QToolBar(this);
    FToolBar->setObjectName(QStringLiteral("ToolBar1"));
    FToolBar->setIconSize(QSize(16, 16));
    // Row 0 holds the picture and the vertical bar, row 1 the horizontal bar, row 2 the tool bar
    // across both, row 3 the readout across all three columns; the cursor table sits in column 2
    // beside the first two rows.
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->setSpacing(0);
    layout->addWidget(FImage, 0, 0);
    layout->addWidget(FScrollBarVert, 0, 1);
    layout->addWidget(FScrollBarHoriz, 1, 0);
    layout->addWidget(FToolBar, 2, 0, 1, 2);
    FReadout = new QLabel(this);
    FReadout->setObjectName(QStringLiteral("PointerReadout"));
    FReadout->setContentsMargins(2, 0, 2, 2);
    layout->addWidget(FReadout, 3, 0, 1, 3);
    FCursorTable = new QTableWidget(this);
    FCursorTable->setObjectName(QStringLiteral("CursorTable"));
    FCursorTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FCursorTable->verticalHeader()->setDefaultSectionSize(18);
    FCursorTable->setMinimumWidth(220);
    // Shown only while the cursor-table action is checked.
    FCursorTable->hide();
    layout->addWidget(FCursorTable, 0, 2, 2, 1);
    // The picture takes the room the table and the readout leave.
    FReadout->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->setColumnStretch(0, 1);
    layout->setRowStretch(0, 1);
    // Keyboard navigation starts after a click; ImageClick and ImageWheel also take the focus.
    setFocusPolicy(Qt::ClickFocus);
    resize(584, 386);

    // The actions must exist before UpdateZoomActions, ApplySettings and the other lookups through
    // Action find them by object name.
    CreateActions();

    // Seconds on a steady clock, which never goes back, feed the replay's wall time.
    Clock = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    // About 25 replay steps a second.
    FPlaybackTimer = new QTimer(this);
    FPlaybackTimer->setInterval(40);
    connect(FPlaybackTimer, &QTimer::timeout, this, [this] { PlaybackTick(); });

    // Runs all the time: each tick also takes in sample changes through FollowSamples, even when
    // nothing needs painting.
    FTimerDraw = new QTimer(this);
    FTimerDraw->setInterval(40);
    connect(FTimerDraw, &QTimer::timeout, this, [this] { TimerDrawTimer(); });
    FTimerDraw->start();

    // A label with the tool-tip window flag, shown and hidden by HintTimerTimer rather than by
    // Qt's own tool tips.
    FHintWindow = new QLabel(this, Qt::ToolTip);
    FHintWindow->setObjectName(QStringLiteral("HintWindow"));
    FHintWindow->setAutoFillBackground(true);
    FHintWindow->setBackgroundRole(QPalette::ToolTipBase);
    FHintWindow->setForegroundRole(QPalette::ToolTipText);
    FHintWindow->hide();
    FHintTimer = new QTimer(this);
    connect(FHintTimer, &QTimer::timeout, this, [this] { HintTimerTimer(); });

    // FApplying is set while ApplyHoriz writes FHoriz into the bar, so a value set by the form is
    // not taken for a user scroll that would stop the replay.
    connect(FScrollBarHoriz, &QScrollBar::valueChanged, this, [this](int value) {
        if (FApplying)
            return;
        UserScrolled();
        SetHorizPosition(value);
    });
    // The same guard keeps ApplyVert's own writes from coming back here.
    connect(FScrollBarVert, &QScrollBar::valueChanged, this, [this](int value) {
        if (!FApplying)
            SetVertPosition(value);
    });
    // A new size changes both pages, so both scroll states are recomputed before the redraw.
    connect(FImage, &TChartImage::Resized, this, [this] {
        ScrollBarVertUpdate();
        ScrollBarHorizUpdate();
        Redraw();
    });
    connect(FImage, &TChartImage::MousePressed, this, [this](QMouseEvent* e) { ImageMousePress(e); });
    connect(FImage, &TChartImage::MouseMoved, this, [this](QMouseEvent* e) { ImageMouseMove(e); });
    connect(FImage, &TChartImage::MouseReleased, this, [this](QMouseEvent* e) { ImageMouseRelease(e); });
    // With the pointer gone, DrawChart no longer refreshes the readout and JumpToChange falls back
    // to the last clicked signal.
    connect(FImage, &TChartImage::MouseLeft, this, [this] {
        FPointerY.reset();
        FPointerX.reset();
        FReadout->clear();
        FImage->unsetCursor();
    });
    connect(FImage, &TChartImage::Wheeled, this, [this](QWheelEvent* e) { ImageWheel(e); });
    connect(FImage, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { ShowContextMenu(p); });
    UpdateZoomActions();
}

// SetRecord with no record stops the replay and unsubscribes from the record, so its callback no
// longer reaches this form.
TSignalHistoryForm::~TSignalHistoryForm() { SetRecord(nullptr); }

// Every command is a QAction owned by and added to the form, later found by object name through
// Action; make also gives it the icon of that name.
void TSignalHistoryForm::CreateActions()
{
    auto make = [this](const char* name, const char* caption, const char* hint, const QKeySequence& shortcut,
                       auto handler) {
        auto* action = new QAction(QString::fromUtf8(caption), this);
        action->setObjectName(QString::fromLatin1(name));
        // The tool bar shows only the picture: the tip names the key too.
        QString tip = QString::fromUtf8(hint);
        if (!shortcut.isEmpty())
            tip += QStringLiteral(" (") + shortcut.toString(QKeySequence::NativeText) + u')';
        action->setToolTip(tip);
        action->setIcon(CommandIcon(name));
        if (!shortcut.isEmpty()) {
            action->setShortcut(shortcut);
            // Keys fire only while the focus is in this form or one of its children.
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        // Added to the form, an action's key works even when the action is on neither the tool bar
        // nor the menu, as with the change and event jumps.
        addAction(action);
        // Handlers that take a bool receive the action's new checked state.
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    QAction* zoomIn = make("AMonZoomIn", "Přiblížit", "Přiblížit", QKeySequence(Qt::CTRL | Qt::Key_I),
                           [this] { ZoomIn(); });
    QAction* zoomOut = make("AMonZoomOut", "Oddálit", "Oddálit", QKeySequence(Qt::CTRL | Qt::Key_K),
                            [this] { ZoomOut(); });
    QAction* cursorAdd = make("AMonCursorAdd", "Přidat kurzor", "Přidat kurzor", QKeySequence(Qt::CTRL | Qt::Key_A),
                              [this] { AddCursor(); });
    QAction* cursorDel = make("AMonCursorDel", "Odstranit kurzor", "Odstranit kurzor",
                              QKeySequence(Qt::CTRL | Qt::Key_D), [this] { RemoveCursor(); });
    QAction* events = make("AMonShowEvents", "Zobrazovat události", "Zobrazovat události", {}, [this](bool checked) {
        ShowEvents = checked;
        Redraw();
    });
    // The horizontal state is recomputed at once with the new AutoMove.
    QAction* autoMove = make("AMonAutoMove", "Automaticky posouvat", "Automaticky posouvat", {}, [this](bool checked) {
        AutoMove = checked;
        ScrollBarHorizUpdate();
    });
    QAction* currentTime = make("AMonShowCurrentTime", "Ukázat aktuální čas",
                                "Přepnout zobrazení svislé přímky ukazující aktuální čas", {}, [this](bool checked) {
                                    ShowCurrentTime = checked;
                                    Redraw();
                                });
    QAction* pulses = make("AMonShowPulses", "Zobrazit krátké pulzy",
                           "Při oddálení ukázat i hodnoty, které trvaly kratší dobu než jeden bod obrazu", {},
                           [this](bool checked) {
                               ShowPulses = checked;
                               Redraw();
                           });
    // Ctrl+S saves the record wherever the focus is, as in every program;
    // the recording toggle has a key of its own.
    QAction* start = make("AMonStart", "Zaznamenávání", "Spustit/zastavit zaznamenávání",
                          QKeySequence(Qt::CTRL | Qt::Key_R), [this](bool checked) {
                              // The main window's commands set the button.
                              Action(QStringLiteral("AMonStart"))->setChecked(!checked);
                              // setChecked emits toggled, not triggered, so putting the check back
                              // does not enter this handler again; with no OnStartStop the toggle
                              // does nothing.
                              if (OnStartStop)
                                  OnStartStop();
                          });
    QAction* setting = make("AMonSetting", "Nastavení", "Nastavení monitoringu", {}, [this] {
        if (OnShowSettings)
            OnShowSettings();
    });
    QAction* skip =
        make("AMonSkipToEnd", "Skočit na konec", "Posunout pohled na konec záznamu", {}, [this] { SkipToEnd(); });
    QAction* whole = make("AMonWholeRecord", "Celý záznam", "Ukázat celý záznam", QKeySequence(Qt::CTRL | Qt::Key_0),
                          [this] { ShowWholeRecord(); });
    QAction* zoomCursors = make("AMonZoomCursors", "Přiblížit na kurzory", "Ukázat záznam od prvního do posledního kurzoru",
                                {}, [this] { ZoomToCursors(); });
    QAction* cursorTable = make("AMonCursorTable", "Tabulka kurzorů",
                                "Ukázat hodnoty zobrazených signálů u každého kurzoru", {}, [this](bool checked) {
                                    FCursorTable->setVisible(checked);
                                    UpdateCursorTable();
                                });
    // Play is made checkable on its own below, as it is created later.
    for (QAction* toggle : {events, autoMove, currentTime, pulses, start, cursorTable})
        toggle->setCheckable(true);
    // The four jumps are placed on neither the tool bar nor the menu; only their keys reach them.
    make("AMonNextChange", "Další změna signálu", "Další změna signálu pod ukazatelem",
         QKeySequence(Qt::ALT | Qt::Key_Right), [this] { JumpToChange(true); });
    make("AMonPreviousChange", "Předchozí změna signálu", "Předchozí změna signálu pod ukazatelem",
         QKeySequence(Qt::ALT | Qt::Key_Left), [this] { JumpToChange(false); });
    make("AMonNextEvent", "Další událost", "Další událost", QKeySequence(Qt::CTRL | Qt::Key_Right),
         [this] { JumpToEvent(true); });
    make("AMonPreviousEvent", "Předchozí událost", "Předchozí událost", QKeySequence(Qt::CTRL | Qt::Key_Left),
         [this] { JumpToEvent(false); });
    QAction* play = make("AMonPlay", "Přehrát", "Přehrát záznam od aktuálního času jeho vlastním tempem", {},
                         [this](bool checked) {
                             if (checked)
                                 StartPlayback();
                             else
                                 StopPlayback();
                         });
    play->setCheckable(true);
    // Three speeds in an exclusive group, with ×1 checked at first.
    auto* speeds = new QMenu(this);
    speeds->setObjectName(QStringLiteral("PopupMenuPlaybackSpeed"));
    auto* speedGroup = new QActionGroup(this);
    for (const int speed : {1, 4, 16}) {
        QAction* choice = speeds->addAction(QStringLiteral("×%1").arg(speed));
        choice->setObjectName(QStringLiteral("AMonPlaySpeed%1").arg(speed));
        choice->setCheckable(true);
        choice->setChecked(speed == 1);
        speedGroup->addAction(choice);
        // SetPlaybackSpeed also keeps the checks of the group in line.
        connect(choice, &QAction::triggered, this, [this, speed] { SetPlaybackSpeed(speed); });
    }
    // With MenuButtonPopup below, a click on the button plays or stops and its arrow opens the
    // speed choices.
    play->setMenu(speeds);
    QAction* saveImage = make("AMonSaveImage", "Uložit obrázek...", "Uložit obrázek průběhů (PNG)", {},
                              [this] { ChooseImageFile(); });

    FToolBar->addAction(zoomIn);
    FToolBar->addAction(zoomOut);
    FToolBar->addAction(whole);
    FToolBar->addAction(zoomCursors);
    FToolBar->addSeparator();
    FToolBar->addAction(cursorAdd);
    FToolBar->addAction(cursorDel);
    FToolBar->addAction(cursorTable);
    FToolBar->addSeparator();
    FToolBar->addAction(events);
    FToolBar->addAction(autoMove);
    FToolBar->addAction(currentTime);
    FToolBar->addAction(pulses);
    FToolBar->addAction(start);
    FToolBar->addSeparator();
    FToolBar->addAction(setting);
    FToolBar->addAction(skip);
    FToolBar->addAction(play);
    if (auto* button = qobject_cast<QToolButton*>(FToolBar->widgetForAction(play)))
        button->setPopupMode(QToolButton::MenuButtonPopup);

    // Adding and removing a cursor are intercepted by ShowContextMenu, so they act at the point
    // the menu was opened.
    FPopupMenu = new QMenu(this);
    FPopupMenu->setObjectName(QStringLiteral("PopupMenuSignal"));
    for (QAction* action : {zoomIn, zoomOut, cursorAdd, cursorDel, setting, skip})
        FPopupMenu->addAction(action);
    FPopupMenu->addSeparator();
    for (QAction* action : {whole, zoomCursors, cursorTable})
        FPopupMenu->addAction(action);
    FPopupMenu->addSeparator();
    FPopupMenu->addAction(saveImage);
}

// findChild searches all descendants, so it also finds the speed choices, which belong to the
// speed menu.
QAction* TSignalHistoryForm::Action(const QString& objectName) const { return findChild<QAction*>(objectName); }

// Writes the public flags into the checkable actions; setChecked emits toggled, not triggered, so
// no handler runs and callers redraw themselves.
void TSignalHistoryForm::ApplySettings()
{
    Action(QStringLiteral("AMonAutoMove"))->setChecked(AutoMove);
    Action(QStringLiteral("AMonShowEvents"))->setChecked(ShowEvents);
    Action(QStringLiteral("AMonShowCurrentTime"))->setChecked(ShowCurrentTime);
    Action(QStringLiteral("AMonShowPulses"))->setChecked(ShowPulses);
    UpdateZoomActions();
}

// A hidden form skips the scroll update for new samples, so it catches up here when shown.
void TSignalHistoryForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ApplySettings();
    ScrollBarHorizUpdate();
    ScrollBarVertUpdate();
    Redraw();
}

// The replay stops before the record changes, so its timer never advances on a record that is
// going away.
void TSignalHistoryForm::SetRecord(TMonitoringLog* log, std::unique_ptr<TSignalSummary> summary)
{
    StopPlayback();
    // The old subscription ends before a new one starts, so a form listens to one record at most.
    if (FLog != nullptr && FObserverId != 0)
        FLog->Unsubscribe(FObserverId);
    FObserverId = 0;
    FLog = log;
    // A missing summary becomes a fresh empty one, so FSummary is never null.
    FSummary = summary ? std::move(summary) : std::make_unique<TSignalSummary>();
    FDragged = false;
    // The dragged cursor belongs to the old record's cursor list, so the drag is dropped.
    FDraggedCursor = nullptr;
    FDrawFailed = false;
    HighlightedIndex = 0;
    if (FLog != nullptr)
        FObserverId = FLog->Subscribe([this](const TRecordChange& change) { OnRecordChange(change); });
    Redraw();
}

void TSignalHistoryForm::OnRecordChange(const TRecordChange& change)
{
    switch (change.Kind) {
    case TRecordChangeKind::SampleRemoved: {
        // The samples after the cut moved down by one: so do the view and
        // the marks that name them, so that the picture stays put.
        const std::int32_t k = change.First;
        // The summary recomputes from sample k on at its next Update.
        FSummary->InvalidateFrom(k);
        // With the view starting at sample 100 and sample 40 removed, the view starts at 99 so the
        // same samples stay under the same columns.
        if (k < FHoriz.Position)
            --FHoriz.Position;
        // Only growth since the last update moves an automatically moving view.
        if (k < FHoriz.Max && FHoriz.Max > 1)
            --FHoriz.Max;
        if (HighlightedIndex > k)
            --HighlightedIndex;
        // The last reported index moves too, so UpdateCurrentTimeIndex does not report a change
        // that is only a renumbering.
        if (CurrentTimeIndex > k) {
            --CurrentTimeIndex;
            --LastCurrentTimeIndex;
        }
        // A drag goes on from the same sample: the first visible one, or the
        // dragged cursor's, both renumbered like the cursors.
        if (FDragged && FDragScrollBarPosition.x() > k)
            FDragScrollBarPosition.rx() -= 1;
        // Puts the renumbered position into the bar without passing through the scroll handler.
        ApplyHoriz();
        // FollowSamples takes this flag up on the next draw tick.
        FSamplesChanged = true;
        break;
    }
    case TRecordChangeKind::SamplesAppended:
        // Live data take the view back to the end.
        if (FPlaying && AutoMove)
            StopPlayback();
        FSamplesChanged = true;
        break;
    // A new or emptied record invalidates every summarised value and the highlighted event.
    case TRecordChangeKind::Cleared:
    case TRecordChangeKind::Loaded:
        StopPlayback();
        FSummary->Clear();
        HighlightedIndex = 0;
        break;
    default:
        break;
    }
    // A redraw that failed is tried again once the record has changed.
    FDrawFailed = false;
    Redraw();
}

// Width, height and scroll state as they are now; Count is 0 without a record.
TChartGeometry TSignalHistoryForm::CurrentGeometry() const
{
    TChartGeometry g;
    g.Width = FImage->width();
    g.Height = FImage->height();
    g.SignalTextWidth = SignalTextWidth;
    g.Zoom = Zoom;
    g.First = FHoriz.Position;
    g.Page = FHoriz.Page;
    g.Top = FVert.Position;
    g.VertPage = FVert.Page;
    g.Count = FLog != nullptr ? FLog->TimeSamples().Count() : 0;
    return g;
}

void TSignalHistoryForm::UpdateView()
{
    ScrollBarHorizUpdate();
    Redraw();
}

void TSignalHistoryForm::UpdateCurrentTimeIndex()
{
    // Zero without a record; OnCurrentTimeChanged fires only when the index differs from the last
    // one reported.
    CurrentTimeIndex = FLog == nullptr ? 0 : ComputeCurrentTimeIndex(CurrentGeometry(), width());
    if (CurrentTimeIndex != LastCurrentTimeIndex) {
        LastCurrentTimeIndex = CurrentTimeIndex;
        if (OnCurrentTimeChanged)
            OnCurrentTimeChanged();
    }
}

void TSignalHistoryForm::ScrollBarHorizUpdate()
{
    // Without a record FHoriz is left as it was.
    if (FLog != nullptr) {
        FHoriz = UpdateHorizScroll(FHoriz, FLog->TimeSamples().Count(), FImage->width(), SignalTextWidth, Zoom,
                                   AutoMove);
        ApplyHoriz();
    }
    // The position set above moves the current time with it.
    UpdateCurrentTimeIndex();
}

void TSignalHistoryForm::ScrollBarVertUpdate()
{
    const TCardOneStateList* catalogue = Catalogue();
    // No catalogue counts as zero content height.
    FVert = UpdateVertScroll(FVert, FLog != nullptr, catalogue ? AllSignalHeight(*catalogue) : 0, FImage->height());
    ApplyVert();
}

void TSignalHistoryForm::ApplyHoriz()
{
    FApplying = true;
    // The bar's value is the first visible sample: with Max 1000 and Page 300 it runs from 0 to
    // 700; when all fits its range is 0 to 0.
    FScrollBarHoriz->setRange(0, std::max(FHoriz.Max - FHoriz.Page, 0));
    FScrollBarHoriz->setSingleStep(FHoriz.SmallChange);
    FScrollBarHoriz->setPageStep(FHoriz.LargeChange);
    FScrollBarHoriz->setValue(FHoriz.Position);
    FApplying = false;
}

void TSignalHistoryForm::ApplyVert()
{
    FApplying = true;
    FScrollBarVert->setRange(0, std::max(FVert.Max - FVert.Page, 0));
    FScrollBarVert->setSingleStep(1);
    FScrollBarVert->setPageStep(16);
    FScrollBarVert->setValue(FVert.Position);
    FApplying = false;
}

void TSignalHistoryForm::SetHorizPosition(int position)
{
    // ScrolledTo limits the position; ScrollBarHorizUpdate then writes it into the bar and moves
    // the current time with it.
    FHoriz = ScrolledTo(FHoriz, position);
    ScrollBarHorizUpdate();
    Redraw();
}

void TSignalHistoryForm::SetVertPosition(int position)
{
    // The vertical position is in pixels, the same unit as a drag's y offset and SignalRowHeight.
    FVert.Position = LimitPosition(position, FVert.Max, FVert.Page);
    ScrollBarVertUpdate();
    Redraw();
}

void TSignalHistoryForm::UpdateZoomActions()
{
    // A zoom limit disables the matching action.
    Action(QStringLiteral("AMonZoomIn"))->setEnabled(CanZoomIn(Zoom));
    Action(QStringLiteral("AMonZoomOut"))->setEnabled(CanZoomOut(Zoom));
}

void TSignalHistoryForm::ZoomIn()
{
    // The new zoom changes the page, so the scroll state is recomputed before the redraw.
    Zoom = ZoomedIn(Zoom);
    ScrollBarHorizUpdate();
    Redraw();
    UpdateZoomActions();
}

void TSignalHistoryForm::ZoomOut()
{
    Zoom = ZoomedOut(Zoom);
    ScrollBarHorizUpdate();
    Redraw();
    UpdateZoomActions();
}

void TSignalHistoryForm::ResetZoom()
{
    // Neither the scroll state nor the picture is updated here; the caller does that.
    Zoom = 1.0f;
    UpdateZoomActions();
}

void TSignalHistoryForm::SkipToEnd()
{
    UserScrolled();
    // Max minus Page is the last position, the one that shows the last sample at the right edge.
    FHoriz = ScrolledTo(FHoriz, FHoriz.Max - FHoriz.Page);
    ScrollBarHorizUpdate();
    Redraw();
}

void TSignalHistoryForm::ShowRange(const TViewRange& range)
{
    UserScrolled();
    Zoom = range.Zoom;
    // The scroll state is recomputed for the new zoom first, so Max matches it before the range's
    // first sample is limited to it.
    ScrollBarHorizUpdate();
    SetHorizPosition(static_cast<int>(std::clamp<std::int64_t>(range.First, 0, FHoriz.Max)));
    UpdateZoomActions();
}

void TSignalHistoryForm::ShowWholeRecord()
{
    if (FLog != nullptr)
        ShowRange(FitRecord(FLog->TimeSamples().Count(), FImage->width() - SignalTextWidth));
}

void TSignalHistoryForm::ZoomToCursors()
{
    // Two cursors at least are needed to span a range.
    if (FLog == nullptr || FLog->Cursors.size() < 2)
        return;
    // The list is sorted by time.
    ShowRange(FitCursors(FLog->Cursors.front()->TimeIndex, FLog->Cursors.back()->TimeIndex,
                         FImage->width() - SignalTextWidth));
}

void TSignalHistoryForm::keyPressEvent(QKeyEvent* event)
{
    // Keys with modifiers, other than the keypad's, are left to the base class.
    if (event->modifiers() != Qt::NoModifier && event->modifiers() != Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    std::optional<TViewKey> key;
    switch (event->key()) {
    case Qt::Key_Home: key = TViewKey::Home; break;
    case Qt::Key_End: key = TViewKey::End; break;
    case Qt::Key_Left: key = TViewKey::Left; break;
    case Qt::Key_Right: key = TViewKey::Right; break;
    case Qt::Key_PageUp: key = TViewKey::PageUp; break;
    case Qt::Key_PageDown: key = TViewKey::PageDown; break;
    // Up and Down scroll by one row height; they do not stop the replay.
    case Qt::Key_Up: SetVertPosition(FVert.Position - SignalRowHeight); return;
    case Qt::Key_Down: SetVertPosition(FVert.Position + SignalRowHeight); return;
    default: QWidget::keyPressEvent(event); return;
    }
    UserScrolled();
    // KeyedFirst gives the new first sample for the key from the current position, page and last
    // position.
    SetHorizPosition(KeyedFirst(*key, FHoriz.Position, FHoriz.Page, FHoriz.Max));
}

void TSignalHistoryForm::SetRecording(bool recording)
{
    QAction* start = Action(QStringLiteral("AMonStart"));
    // Blocked so nothing listening to the action reacts to the owner reporting its own state.
    const QSignalBlocker blocker(start);
    start->setChecked(recording);
}

void TSignalHistoryForm::ShowIndex(std::int32_t index)
{
    if (!isVisible()) {
        // Shows the nearest dock or top-level window holding the form, whichever comes first going
        // up.
        for (QWidget* w = this; w != nullptr; w = w->parentWidget()) {
            if (auto* dock = qobject_cast<QDockWidget*>(w)) {
                dock->show();
                dock->raise();
                break;
            }
            if (w->isWindow()) {
                w->show();
                break;
            }
        }
        show();
    }
    UserScrolled();
    // The highlighted sample is the one shown, for example a chosen event.
    HighlightedIndex = index;
    ScrollBarHorizUpdate();
    // A window shown just now gets its final size first.
    QApplication::processEvents();
    // Centres the sample: with a page of 300, index 1000 puts sample 850 first.
    SetHorizPosition(index - FHoriz.Page / 2);
    Redraw();
}

void TSignalHistoryForm::SetMarkedSpans(std::vector<TSampleSpan> spans, std::optional<TSampleSpan> shaded)
{
    // Taken by value, so the scene can point at the form's own copy.
    FMarkedSpans = std::move(spans);
    FShadedSpan = shaded;
    Redraw();
}

void TSignalHistoryForm::AddCursor(std::optional<int> imageX)
{
    if (FLog != nullptr) {
        auto cursor = std::make_unique<TTimeCursor>();
        // New cursors are red.
        cursor->Color = 0xFF0000;
        const std::optional<std::int32_t> line =
            ShowCurrentTime ? std::optional<std::int32_t>(CurrentTimeIndex) : std::nullopt;
        // The image column comes from the context menu or else from the last pointer position; the
        // current-time index is passed only while its line is shown.
        cursor->TimeIndex = NewCursorIndex(CurrentGeometry(), imageX ? imageX : FPointerX, line);
        FLog->Cursors.push_back(std::move(cursor));
        // The list is kept sorted by time, which ZoomToCursors, BuildCursorTable and the numbering
        // of the table's columns rely on.
        SortCursors(FLog->Cursors);
    }
    Redraw();
}

void TSignalHistoryForm::RemoveCursor(std::optional<int> imageX)
{
    if (FLog == nullptr || FLog->Cursors.empty())
        return;
    auto& cursors = FLog->Cursors;
    // From the menu, only a cursor under the click is removed; otherwise the last one, the latest
    // in time.
    if (imageX) {
        TTimeCursor* hit = CursorAt(CurrentGeometry(), cursors, *imageX);
        if (hit == nullptr)
            return;
        std::erase_if(cursors, [hit](const auto& c) { return c.get() == hit; });
    } else {
        cursors.pop_back();
    }
    // A removed dragged cursor ends the drag, so ImageMouseMove no longer writes through its
    // pointer.
    if (FDraggedCursor != nullptr &&
        std::none_of(cursors.begin(), cursors.end(), [this](const auto& c) { return c.get() == FDraggedCursor; })) {
        FDragged = false;
        FDraggedCursor = nullptr;
    }
    SortCursors(cursors);
    Redraw();
}

std::int32_t TSignalHistoryForm::FirstForCurrentTime(std::int32_t index) const
{
    // The first visible sample that puts the current-time line at index, limited to the last
    // scroll position.
    return zentaro::FirstForCurrentTime(CurrentGeometry(), width(), index, std::max(FHoriz.Max - FHoriz.Page, 0));
}

// The current time the view would have if it started at sample first; jumps use it to check that
// they really move.
std::int32_t TSignalHistoryForm::CurrentTimeAt(std::int32_t first) const
{
    TChartGeometry g = CurrentGeometry();
    g.First = first;
    return ComputeCurrentTimeIndex(g, width());
}

void TSignalHistoryForm::MoveCurrentTimeTo(std::int32_t index) { SetHorizPosition(FirstForCurrentTime(index)); }

// The last clicked row, as long as it is still in the catalogue and drawn with a height above
// zero.
const TCardOneState* TSignalHistoryForm::JumpSignal() const
{
    const TCardOneStateList* catalogue = Catalogue();
    if (!FJumpSignal || catalogue == nullptr)
        return nullptr;
    for (const auto& signal : *catalogue)
        if (signal->GetHeight() > 0 && signal->StateGroup == FJumpSignal->first &&
            signal->StateIndex == FJumpSignal->second)
            return signal.get();
    return nullptr;
}

void TSignalHistoryForm::JumpToChange(bool forward)
{
    UserScrolled();
    const TCardOneStateList* catalogue = Catalogue();
    if (FLog == nullptr || catalogue == nullptr)
        return;
    const TCardOneState* signal = JumpSignal();
    // The row under the pointer wins over the clicked one.
    if (FPointerY) {
        if (const TCardOneState* hovered = SignalAtY(*catalogue, FVert.Position, *FPointerY))
            signal = hovered;
    }
    if (signal == nullptr)
        return;
    const int slot = TSignalSlots::Of(signal->StateGroup, signal->StateIndex);
    const TTimeSampleList& samples = FLog->TimeSamples();
    const int n = samples.Count();
    // A signal without a summary slot, or fewer than two samples, gives no jump.
    if (slot < 0 || n < 2)
        return;
    // Brings the summary up to date so Range covers every sample.
    FSummary->Update(samples);
    TSlotRanges ranges;
    // True when the slot's minimum equals its maximum over the span from first to last, that is
    // when the signal held one value there.
    const auto constant = [&](int first, int last) {
        FSummary->Range(samples, first, last, ranges);
        return ranges.Min[static_cast<std::size_t>(slot)] == ranges.Max[static_cast<std::size_t>(slot)];
    };
    const int c = std::clamp(CurrentTimeIndex, 0, n - 1);
    if (forward) {
        // The first sample after c whose value differs from c's.
        if (c + 1 >= n || constant(c, n))
            return;
        // For c = 10 and a value that first differs at 25, spans ending at mid + 1 up to 25 are
        // constant, so low climbs to 25.
        int low = c + 1, high = n - 1;
        while (low < high) {
            const int mid = low + (high - low) / 2;
            if (constant(c, mid + 1))
                low = mid + 1;
            else
                high = mid;
        }
        MoveCurrentTimeTo(low);
    } else {
        // The start of the run that holds the sample before c. Near the ends
        // of the record the view moves the current time by more than one
        // sample a step, so that it may not get below c: then the run before.
        for (int from = c; from >= 1;) {
            // Finds the smallest start from which the signal stays constant up to from, the start
            // of the run before from.
            int low = 0, high = from - 1;
            while (low < high) {
                const int mid = low + (high - low) / 2;
                if (constant(mid, from))
                    high = mid;
                else
                    low = mid + 1;
            }
            // A run that starts at the first sample has no change before it.
            if (low == 0)
                return;
            const std::int32_t first = FirstForCurrentTime(low);
            // Near the ends the view may not bring the current time below c; the search then goes
            // on with the run before.
            if (CurrentTimeAt(first) < c) {
                SetHorizPosition(first);
                return;
            }
            from = low;
        }
    }
}

void TSignalHistoryForm::JumpToEvent(bool forward)
{
    UserScrolled();
    if (FLog == nullptr)
        return;
    // partition_point needs the events sorted by TimeIndex.
    const auto& events = FLog->Events();
    const std::int32_t c = CurrentTimeIndex;
    const TDeviceEvent* target = nullptr;
    if (forward) {
        // The first event after the current time.
        auto it = std::partition_point(events.begin(), events.end(),
                                       [c](const std::unique_ptr<TDeviceEvent>& e) { return e->TimeIndex <= c; });
        if (it != events.end())
            target = it->get();
        if (target == nullptr)
            return;
        HighlightedIndex = target->TimeIndex;
        MoveCurrentTimeTo(target->TimeIndex);
    } else {
        // The latest event before c that the view can bring the current time
        // back to (see JumpToChange).
        auto it = std::partition_point(events.begin(), events.end(),
                                       [c](const std::unique_ptr<TDeviceEvent>& e) { return e->TimeIndex < c; });
        // Tries earlier events one by one until one can bring the current time below c.
        std::int32_t first = 0;
        while (it != events.begin()) {
            --it;
            first = FirstForCurrentTime((*it)->TimeIndex);
            if (CurrentTimeAt(first) < c) {
                target = it->get();
                break;
            }
        }
        if (target == nullptr)
            return;
        HighlightedIndex = target->TimeIndex;
        SetHorizPosition(first);
    }
    Redraw();
}

void TSignalHistoryForm::UserScrolled()
{
    // Moves made by the replay itself set FPlaybackMoving, so only the user's own navigation stops
    // it.
    if (!FPlaybackMoving)
        StopPlayback();
}

void TSignalHistoryForm::StartPlayback()
{
    QAction* play = Action(QStringLiteral("AMonPlay"));
    const QSignalBlocker blocker(play);
    const int count = FLog != nullptr ? FLog->TimeSamples().Count() : 0;
    // Only a view that can scroll moves the current time.
    if (count < 2 || FHoriz.Max - FHoriz.Page <= 0) {
        play->setChecked(false);
        return;
    }
    // From the end there is nothing to replay: start over.
    const std::int32_t from = CurrentTimeIndex >= count - 1 ? 0 : CurrentTimeIndex;
    FPlayback.Start(from, Clock());
    FPlaying = true;
    play->setChecked(true);
    if (from != CurrentTimeIndex) {
        // The move to the start is the replay's own, so UserScrolled leaves it running.
        FPlaybackMoving = true;
        MoveCurrentTimeTo(from);
        FPlaybackMoving = false;
    }
    FPlaybackTimer->start();
}

void TSignalHistoryForm::StopPlayback()
{
    // Returns before the timer exists.
    if (FPlaybackTimer == nullptr)
        return;
    FPlaying = false;
    FPlaybackTimer->stop();
    if (QAction* play = Action(QStringLiteral("AMonPlay"))) {
        const QSignalBlocker blocker(play);
        play->setChecked(false);
    }
}

void TSignalHistoryForm::SetPlaybackSpeed(double speed)
{
    FPlaybackSpeed = speed;
    // The choices are compared with the speed: 4 checks ×4 and clears the rest; any other speed
    // leaves none checked.
    for (const int choice : {1, 4, 16})
        if (QAction* action = Action(QStringLiteral("AMonPlaySpeed%1").arg(choice)))
            action->setChecked(choice == speed);
}

void TSignalHistoryForm::PlaybackTick()
{
    if (!FPlaying || FLog == nullptr)
        return;
    const TTimeSampleList& samples = FLog->TimeSamples();
    // Advance gives the sample due now at the chosen speed, never past the last one.
    const std::int32_t index = FPlayback.Advance(samples, Clock(), FPlaybackSpeed);
    FPlaybackMoving = true;
    MoveCurrentTimeTo(index);
    FPlaybackMoving = false;
    // The replay stops by itself after showing the last sample.
    if (FPlayback.AtEnd(samples))
        StopPlayback();
}

void TSignalHistoryForm::FollowSamples()
{
    if (!FSamplesChanged)
        return;
    FSamplesChanged = false;
    // Compared after the update to tell a real move of the current time from an index that stayed.
    const std::int32_t before = LastCurrentTimeIndex;
    // A hidden chart catches up when it is shown.
    if (isVisible())
        ScrollBarHorizUpdate();
    // A time cut and an append leave the index where it was but put another
    // sample under it.
    if (LastCurrentTimeIndex == before && OnCurrentTimeChanged)
        OnCurrentTimeChanged();
}

void TSignalHistoryForm::TimerDrawTimer()
{
    FollowSamples();
    if (!isVisible() || !RedrawPending || FDrawFailed)
        return;
    // Stopped while drawing and restarted after, so ticks do not pile up behind a slow draw.
    FTimerDraw->stop();
    try {
        DrawChart();
    } catch (const std::exception& e) {
        // Shown once; the chart draws again after the next record change.
        FDrawFailed = true;
        RedrawPending = false;
        FTimerDraw->start();
        // The error goes on as a runtime_error after FDrawFailed is set, so it surfaces once and
        // later ticks skip drawing until OnRecordChange clears the flag.
        throw std::runtime_error(e.what());
    }
    RedrawPending = false;
    FTimerDraw->start();
}

void TSignalHistoryForm::DrawChart()
{
    if (FImage->width() < 1 || FImage->height() < 1)
        return;
    // The vertical state is brought up to the catalogue's current height before the geometry is
    // taken.
    ScrollBarVertUpdate();
    TChartScene scene;
    scene.Log = FLog;
    scene.Catalogue = Catalogue();
    scene.Geometry = CurrentGeometry();
    scene.ShowEvents = ShowEvents;
    scene.ShowCurrentTime = ShowCurrentTime;
    scene.ShowPulses = ShowPulses;
    scene.CurrentTimeIndex = CurrentTimeIndex;
    scene.HighlightedIndex = HighlightedIndex;
    scene.MarkedSpans = &FMarkedSpans;
    scene.ShadedSpan = FShadedSpan;
    if (FLog != nullptr) {
        // Only what arrived since the last picture is summarised.
        FSummary->Update(FLog->TimeSamples());
        scene.Summary = FSummary.get();
    }
    // The scene is passed by reference and the painter may adjust its geometry, which is then kept
    // in FGeometry.
    FPainter.Paint(FImage->Image, scene);
    FGeometry = scene.Geometry;
    FImage->update();
    // The view or the record may have moved under a still pointer.
    if (FPointerX && FPointerY)
        UpdatePointerReadout(QPoint(*FPointerX, *FPointerY));
    // Does nothing while the table is hidden.
    UpdateCursorTable();
}

const QImage& TSignalHistoryForm::Image() const { return FImage->Image; }

void TSignalHistoryForm::SaveImage(const QString& fileName) const
{
    // An empty picture or a failed write both throw, with the file name in the message.
    if (FImage->Image.isNull() || !FImage->Image.save(fileName, "PNG"))
        throw std::runtime_error(QStringLiteral("Obrázek se nepodařilo uložit do souboru \"%1\"")
                                     .arg(fileName)
                                     .toStdString());
}

void TSignalHistoryForm::ChooseImageFile()
{
    QString fileName = QFileDialog::getSaveFileName(this, QStringLiteral("Uložit obrázek"), QString(),
                                                    QStringLiteral("Obrázky PNG (*.png)"));
    if (fileName.isEmpty())
        return;
    // A name without the extension gets .png.
    if (!fileName.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
        fileName += QStringLiteral(".png");
    SaveImage(fileName);
}

void TSignalHistoryForm::ImageMousePress(QMouseEvent* event)
{
    // Only the left button starts a drag, and only with a record.
    if (event->button() != Qt::LeftButton || FLog == nullptr)
        return;
    const QPoint p = event->position().toPoint();
    const TChartGeometry g = CurrentGeometry();
    // The row pressed becomes the signal for the change jumps, kept after the pointer leaves.
    if (const TCardOneStateList* catalogue = Catalogue())
        if (const TCardOneState* row = SignalAtY(*catalogue, FVert.Position, p.y()))
            FJumpSignal = std::make_pair(row->StateGroup, row->StateIndex);
    FDragStartPoint = p;
    // Tried in order: Shift starts a zoom box right of the name column, then a cursor under the
    // point, then the splitter edge above the axis band, else the background.
    if ((event->modifiers() & Qt::ShiftModifier) && p.x() >= SignalTextWidth) {
        FDraggedObject = TDraggedObject::doZoomBox;
        FImage->ZoomBox = std::make_pair(p.x(), p.x());
    } else if (TTimeCursor* cursor = CursorAt(g, FLog->Cursors, p.x())) {
        FDraggedObject = TDraggedObject::doCursor;
        FDraggedCursor = cursor;
        FImage->setCursor(Qt::SizeHorCursor);
        // For a cursor drag, x holds the cursor's starting index rather than a scroll position.
        FDragScrollBarPosition = QPoint(cursor->TimeIndex, 0);
    } else if (SignalTextWidth - HitTolerance < p.x() && p.x() < SignalTextWidth + HitTolerance &&
               p.y() < FImage->height() - AxisBandHeight) {
        FDraggedObject = TDraggedObject::doSplitter;
        FDragSignalTextWidth = SignalTextWidth;
        // The splitter drag starts from the current width and scroll positions.
        FDragScrollBarPosition = QPoint(FHoriz.Position, FVert.Position);
    } else {
        FDraggedObject = TDraggedObject::doBackground;
        FDragScrollBarPosition = QPoint(FHoriz.Position, FVert.Position);
    }
    FDragged = true;
}

void TSignalHistoryForm::ImageMouseMove(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    FPointerY = p.y();
    FPointerX = p.x();
    // The readout follows the pointer during drags too.
    UpdatePointerReadout(p);
    const double zoom = static_cast<double>(Zoom);
    if (FDragged && FLog != nullptr) {
        const int x0 = FDragStartPoint.x();
        const int y0 = FDragStartPoint.y();
        switch (FDraggedObject) {
        case TDraggedObject::doCursor:
            // Zoom is pixels per sample: at zoom 2, dragging a cursor at 500 ten pixels left gives
            // 500 − 5 = 495; trunc rounds toward zero.
            FDraggedCursor->TimeIndex =
                FDragScrollBarPosition.x() - static_cast<std::int32_t>(std::trunc((x0 - p.x()) / zoom));
            // Sorting moves the owning pointers, so FDraggedCursor still names the same cursor.
            SortCursors(FLog->Cursors);
            Redraw();
            break;
        case TDraggedObject::doSplitter:
            SignalTextWidth = DraggedSignalTextWidth(FDragSignalTextWidth, p.x() - x0, FImage->width());
            ScrollBarHorizUpdate();
            Redraw();
            break;
        case TDraggedObject::doBackground:
            UserScrolled();
            // Dragging right brings earlier samples and lower rows into view, as if the picture
            // were pulled.
            SetHorizPosition(FDragScrollBarPosition.x() + static_cast<int>(std::trunc((x0 - p.x()) / zoom)));
            SetVertPosition(FDragScrollBarPosition.y() + (y0 - p.y()));
            break;
        case TDraggedObject::doZoomBox:
            // The box never ends left of the name column.
            FImage->ZoomBox = std::make_pair(std::min(x0, p.x()), std::max(std::max(x0, p.x()), SignalTextWidth));
            FImage->update();
            break;
        }
        // No hints and no shape changes while dragging.
        return;
    }
    const TChartGeometry g = CurrentGeometry();
    const TDeviceEvent* event_ = FLog != nullptr ? EventAt(g, FLog->Events(), p.x()) : nullptr;
    const TTimeCursor* cursor = FLog != nullptr ? CursorAt(g, FLog->Cursors, p.x()) : nullptr;
    if (event_ != nullptr && ShowEvents) {
        QString text = QString::fromUtf8(event_->GetErrorMessage());
        // The record's error-code table adds the card's own code when it knows the event's error.
        if (FLog->ErrorCodes != nullptr)
            if (const TErrorCode* code = FLog->ErrorCodes->Lookup(event_->Error))
                text += QStringLiteral(" (%1)").arg(code->CardCode);
        ShowHintDelayed(text);
    } else {
        // The next hint tick then hides the window, if the hint timer is running.
        FHintOperation = THintOperation::hoHide;
    }
    const bool splitter = SignalTextWidth - HitTolerance < p.x() && p.x() < SignalTextWidth + HitTolerance &&
                          p.y() < FImage->height() - AxisBandHeight;
    if (cursor != nullptr || splitter)
        FImage->setCursor(Qt::SizeHorCursor);
    else if (event_ != nullptr && ShowEvents)
        FImage->setCursor(Qt::ArrowCursor);
    else
        FImage->setCursor(Qt::SizeAllCursor);
}

void TSignalHistoryForm::ImageMouseRelease(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Read before FDragged is cleared.
    const bool zoomBox = FDragged && FDraggedObject == TDraggedObject::doZoomBox;
    FDragged = false;
    if (zoomBox) {
        FImage->ZoomBox.reset();
        FImage->update();
        // FitBox may give no range, for example for a box with no width; the view then stays.
        if (const auto range = FitBox(CurrentGeometry(), FDragStartPoint.x(), event->position().toPoint().x()))
            ShowRange(*range);
    }
    // Every left release, drags included, ends as a click.
    ImageClick(event->position().toPoint());
}

void TSignalHistoryForm::ImageClick(const QPoint& point)
{
    setFocus();
    if (FLog == nullptr)
        return;
    const TDeviceEvent* event = EventAt(CurrentGeometry(), FLog->Events(), point.x());
    if (event != nullptr && ShowEvents) {
        // The owner learns which event was clicked; the event is also highlighted.
        if (OnFocusEvent)
            OnFocusEvent(*event);
        HighlightedIndex = event->TimeIndex;
        Redraw();
    }
}

void TSignalHistoryForm::ImageWheel(QWheelEvent* event)
{
    setFocus();
    const int delta = event->angleDelta().y();
    // Accepted even with no vertical delta, so the event does not pass to the parent.
    event->accept();
    if (delta == 0)
        return;
    UserScrolled();
    const int x = static_cast<int>(event->position().x());
    // The page and first sample before the zoom let WheelFirst relate the old view to the new page
    // at column x.
    const int page = FHoriz.Page;
    const int first = FHoriz.Position;
    if (delta > 0)
        ZoomIn();
    else
        ZoomOut();
    SetHorizPosition(WheelFirst(x, FImage->width(), SignalTextWidth, page, first, FHoriz.Page));
}

void TSignalHistoryForm::ShowHintDelayed(const QString& text)
{
    // A hint appears after one second, at the screen point where it was asked for; another request
    // restarts the wait.
    FHintTimer->setInterval(1000);
    FHintPoint = QCursor::pos();
    FHintText = text;
    FHintOperation = THintOperation::hoShow;
    FHintTimer->start();
}

void TSignalHistoryForm::HintTimerTimer()
{
    if (FHintOperation == THintOperation::hoShow) {
        FHintWindow->setText(FHintText);
        const QFontMetrics metrics(FHintWindow->font());
        // Placed 16 pixels above the point, as wide as the text plus six.
        FHintWindow->setGeometry(FHintPoint.x(), FHintPoint.y() - 16, metrics.horizontalAdvance(FHintText) + 6,
                                 metrics.height());
        FHintWindow->show();
        FHintOperation = THintOperation::hoHide;
        // The next tick, three seconds later, hides it.
        FHintTimer->setInterval(3000);
    } else {
        FHintWindow->hide();
        FHintTimer->stop();
    }
}

void TSignalHistoryForm::ShowContextMenu(const QPoint& point)
{
    // Adding and removing a cursor from the menu act where it was opened.
    QAction* add = Action(QStringLiteral("AMonCursorAdd"));
    QAction* remove = Action(QStringLiteral("AMonCursorDel"));
    // Blocking the two actions keeps their own handlers from running; the chosen one is then
    // handled here with the column that was clicked.
    const QSignalBlocker addBlocker(add);
    const QSignalBlocker removeBlocker(remove);
    QAction* chosen = FPopupMenu->exec(FImage->mapToGlobal(point));
    if (chosen == add)
        AddCursor(point.x());
    else if (chosen == remove)
        RemoveCursor(point.x());
}

QString TSignalHistoryForm::PointerReadoutText() const { return FReadout->text(); }

void TSignalHistoryForm::UpdatePointerReadout(const QPoint& point)
{
    if (FLog == nullptr) {
        FReadout->clear();
        return;
    }
    const std::string text = PointerReadout(CurrentGeometry(), Catalogue(), FLog->TimeSamples(), point.x(), point.y(),
                                            QLocale().decimalPoint().toStdString());
    FReadout->setText(QString::fromStdString(text));
}

void TSignalHistoryForm::UpdateCursorTable()
{
    if (!Action(QStringLiteral("AMonCursorTable"))->isChecked())
        return;
    const TCardOneStateList* catalogue = Catalogue();
    if (FLog == nullptr || catalogue == nullptr) {
        FCursorTable->clear();
        FCursorTable->setRowCount(0);
        FCursorTable->setColumnCount(0);
        return;
    }
    const TCursorTable table =
        BuildCursorTable(*catalogue, FLog->TimeSamples(), FLog->Cursors, QLocale().decimalPoint().toStdString());
    const auto columns = static_cast<int>(table.Captions.size());
    FCursorTable->setColumnCount(columns);
    // Two rows, time and distance, come before the signal rows.
    FCursorTable->setRowCount(static_cast<int>(table.Rows.size()) + 2);
    QStringList headers;
    for (const std::string& caption : table.Captions)
        headers << QString::fromStdString(caption);
    FCursorTable->setHorizontalHeaderLabels(headers);
    QStringList rows{QStringLiteral("Čas"), QStringLiteral("Od předchozího")};
    for (const TCursorTableRow& row : table.Rows)
        rows << QString::fromStdString(row.Signal->Caption);
    FCursorTable->setVerticalHeaderLabels(rows);
    // Items are made once and reused; the text is set only when it differs.
    const auto set = [this](int row, int column, const QString& text) {
        QTableWidgetItem* item = FCursorTable->item(row, column);
        if (item == nullptr) {
            item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            FCursorTable->setItem(row, column, item);
        }
        if (item->text() != text)
            item->setText(text);
    };
    for (int c = 0; c < columns; ++c) {
        const auto k = static_cast<std::size_t>(c);
        set(0, c, QString::fromStdString(table.Times[k]));
        set(1, c, QString::fromStdString(table.Distances[k]));
        for (std::size_t r = 0; r < table.Rows.size(); ++r)
            set(static_cast<int>(r) + 2, c, QString::number(table.Rows[r].Values[k]));
    }
    FCursorTable->resizeColumnsToContents();
    // Wide enough for the names and every cursor's column, up to half the window.
    const int wanted = FCursorTable->verticalHeader()->sizeHint().width() +
                       FCursorTable->horizontalHeader()->length() + 2 * FCursorTable->frameWidth() +
                       FCursorTable->verticalScrollBar()->sizeHint().width();
    // At least 220 and at most half the form, or 220 if that is more: a wish of 500 in a form 800
    // wide gives 400, in one 300 wide 220.
    FCursorTable->setMinimumWidth(std::clamp(wanted, 220, std::max(width() / 2, 220)));
}

}  // namespace zentaro
