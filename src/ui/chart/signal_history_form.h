#pragma once

#include "core/record/signal_summary.h"
#include "ui/chart/chart_geometry.h"
#include "ui/chart/chart_navigation.h"
#include "ui/chart/chart_painter.h"
#include "ui/chart/playback.h"

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QScrollBar;
class QTableWidget;
class QTimer;
class QToolBar;

namespace zentaro {

class TDeviceEvent;
class TMonitoringLog;
struct TRecordChange;

// The image control of the chart: shows the picture and hands its mouse
// events to the form.
class TChartImage : public QWidget {
    Q_OBJECT
public:
    explicit TChartImage(QWidget* parent) : QWidget(parent) {}
    QImage Image;
    // The box being dragged to zoom to, image columns [first, second].
    std::optional<std::pair<int, int>> ZoomBox;

signals:
    void Resized();
    void MousePressed(QMouseEvent* event);
    void MouseMoved(QMouseEvent* event);
    void MouseReleased(QMouseEvent* event);
    void MouseLeft();
    void Wheeled(QWheelEvent* event);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};

// doZoomBox: a drag with Shift held marks the samples to zoom to.
enum class TDraggedObject { doBackground, doCursor, doSplitter, doZoomBox };
enum class THintOperation { hoShow, hoHide };

// The signal history window's content ("Průběhy signálů"): one row per
// enabled signal over time, the time axis, event marks, time cursors and the
// current time, with zoom, scrolling, cursors, hints and the tool bar.
//
// Redraws are requested and performed by a 40 ms timer at most once a tick,
// only while the window is visible. The chart follows its record's change
// notifications: a time cut moves the view with the data, and live samples
// move an automatically moving view to the end once a tick.
// Thread: the main thread.
class TSignalHistoryForm : public QWidget {
    Q_OBJECT
public:
    // catalogue yields the signal catalogue in chart order (it may be replaced
    // while the chart lives).
    TSignalHistoryForm(std::function<const TCardOneStateList*()> catalogue, QWidget* parent = nullptr);
    ~TSignalHistoryForm() override;

    // The record shown (nullptr: none), with its signal summary when one was
    // built already (the loader builds it on its thread). Call with nullptr
    // before the record is destroyed.
    void SetRecord(TMonitoringLog* log, std::unique_ptr<TSignalSummary> summary = nullptr);
    TMonitoringLog* Record() const { return FLog; }

    // Settings the main window loads and saves.
    bool AutoMove = true;
    bool ShowEvents = true;
    bool ShowCurrentTime = true;
    bool ShowPulses = true;
    int SignalTextWidth = 170;
    float Zoom = 10.0f;
    // Sets the three toggles (and the pulses toggle) from the fields.
    void ApplySettings();

    std::int32_t CurrentTimeIndex = 0;
    std::int32_t LastCurrentTimeIndex = 0;
    std::int32_t HighlightedIndex = 0;
    bool RedrawPending = false;

    // Called by the chart when it needs the main window.
    std::function<void()> OnStartStop;                        // the recording button
    std::function<void()> OnShowSettings;                     // the signal options window
    std::function<void(const TDeviceEvent&)> OnFocusEvent;    // the event list
    // The graphic model: the current time moved, or live samples changed
    // the record under it.
    std::function<void()> OnCurrentTimeChanged;

    void Redraw() { RedrawPending = true; }
    // A search's matches, sorted and apart, marked along the event strip;
    // the chosen one is shaded. The owner renumbers them after a time cut.
    void SetMarkedSpans(std::vector<TSampleSpan> spans, std::optional<TSampleSpan> shaded);
    const std::vector<TSampleSpan>& MarkedSpans() const { return FMarkedSpans; }
    const std::optional<TSampleSpan>& ShadedSpan() const { return FShadedSpan; }
    void UpdateView();
    void ScrollBarHorizUpdate();
    void ScrollBarVertUpdate();
    void ShowIndex(std::int32_t index);
    void ZoomIn();
    void ZoomOut();
    // Zoom 1.0, as after opening a record file.
    void ResetZoom();
    void SkipToEnd();
    // "Celý záznam": the zoom and place that show the whole record.
    void ShowWholeRecord();
    // The first to the last cursor (with a little room at both sides).
    void ZoomToCursors();
    // Zooms so that the view shows range (the first sample as far as the
    // bar allows).
    void ShowRange(const TViewRange& range);
    // The cursor table beside the chart: every shown signal at each cursor.
    QTableWidget& CursorTable() const { return *FCursorTable; }
    // The time and value under the pointer, as the line below the chart shows them.
    QString PointerReadoutText() const;
    void SetRecording(bool recording);
    // Adds a cursor where the user looks: at image x, or without one under
    // the pointer while it is over the image, else in the middle of the view;
    // never under the current-time line.
    void AddCursor(std::optional<int> imageX = std::nullopt);
    void RemoveCursor(std::optional<int> imageX = std::nullopt);
    // Moves the current time to the next or previous change of the signal
    // under the pointer (or of the last clicked row), or to the next or
    // previous event.
    void JumpToChange(bool forward);
    void JumpToEvent(bool forward);
    // Replays the record from the current time at its own pace times speed
    // (1, 4 or 16), scrolling the view along. Stops at the end of the record,
    // when the user scrolls, and when live data arrive while the view moves
    // automatically. A record that fits in the view cannot be replayed: its
    // current time is always its last sample.
    void StartPlayback();
    void StopPlayback();
    bool Playing() const { return FPlaying; }
    void SetPlaybackSpeed(double speed);
    double PlaybackSpeed() const { return FPlaybackSpeed; }
    // One step of the replay, as its timer makes it.
    void PlaybackTick();
    // Wall-clock seconds for the replay (replaceable in tests).
    std::function<double()> Clock;

    // Follows live samples and performs a pending redraw now, as the timer
    // would.
    void TimerDrawTimer();
    // The picture as shown.
    const QImage& Image() const;
    const TChartGeometry& Geometry() const { return FGeometry; }
    const THorizScroll& HorizScroll() const { return FHoriz; }
    const TVertScroll& VertScroll() const { return FVert; }
    TChartImage& ImageControl() const { return *FImage; }
    QScrollBar& ScrollBarHoriz() const { return *FScrollBarHoriz; }
    QScrollBar& ScrollBarVert() const { return *FScrollBarVert; }
    QAction* Action(const QString& objectName) const;
    QLabel& HintWindow() const { return *FHintWindow; }
    QTimer& HintTimer() const { return *FHintTimer; }
    THintOperation HintOperation() const { return FHintOperation; }
    // The catalogue entry whose row the next change jump follows (nullptr:
    // none, or its signal has no row in the catalogue any more).
    const TCardOneState* JumpSignal() const;
    // Saves the picture as shown (PNG); throws on failure.
    void SaveImage(const QString& fileName) const;

protected:
    void showEvent(QShowEvent* event) override;
    // Home, End, the arrows, PgUp and PgDn move the view.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateActions();
    void UpdateZoomActions();
    void DrawChart();
    void OnRecordChange(const TRecordChange& change);
    // The view and the current time after the samples changed.
    void FollowSamples();
    void UpdateCurrentTimeIndex();
    void SetHorizPosition(int position);
    void SetVertPosition(int position);
    void ApplyHoriz();
    void ApplyVert();
    void MoveCurrentTimeTo(std::int32_t index);
    // The first visible sample that puts the current time on index, and the
    // current time a first visible sample gives.
    std::int32_t FirstForCurrentTime(std::int32_t index) const;
    std::int32_t CurrentTimeAt(std::int32_t first) const;
    TChartGeometry CurrentGeometry() const;
    const TCardOneStateList* Catalogue() const { return FCatalogue ? FCatalogue() : nullptr; }
    void ImageMousePress(QMouseEvent* event);
    void ImageMouseMove(QMouseEvent* event);
    void ImageMouseRelease(QMouseEvent* event);
    void ImageWheel(QWheelEvent* event);
    void ImageClick(const QPoint& point);
    void ShowHintDelayed(const QString& text);
    void HintTimerTimer();
    void ShowContextMenu(const QPoint& point);
    void ChooseImageFile();
    // A scroll by the user ends a replay.
    void UserScrolled();
    void UpdatePointerReadout(const QPoint& point);
    void UpdateCursorTable();

    std::function<const TCardOneStateList*()> FCatalogue;
    TMonitoringLog* FLog = nullptr;
    int FObserverId = 0;
    std::unique_ptr<TSignalSummary> FSummary;
    TChartPainter FPainter;
    std::vector<TSampleSpan> FMarkedSpans;
    std::optional<TSampleSpan> FShadedSpan;
    TChartGeometry FGeometry;
    THorizScroll FHoriz;
    TVertScroll FVert;
    bool FDrawFailed = false;
    // Samples were appended or cut since the last tick.
    bool FSamplesChanged = false;
    bool FApplying = false;

    bool FDragged = false;
    TDraggedObject FDraggedObject = TDraggedObject::doBackground;
    TTimeCursor* FDraggedCursor = nullptr;
    QPoint FDragStartPoint;
    QPoint FDragScrollBarPosition;
    int FDragSignalTextWidth = 0;
    // The clicked row's signal: the catalogue may be replaced meanwhile.
    std::optional<std::pair<TCardStateGroup, TCardStateIndex>> FJumpSignal;
    std::optional<int> FPointerY;
    std::optional<int> FPointerX;

    QLabel* FHintWindow = nullptr;
    QTimer* FHintTimer = nullptr;
    THintOperation FHintOperation = THintOperation::hoHide;
    QPoint FHintPoint;
    QString FHintText;

    TChartImage* FImage = nullptr;
    QScrollBar* FScrollBarVert = nullptr;
    QScrollBar* FScrollBarHoriz = nullptr;
    QToolBar* FToolBar = nullptr;
    QTimer* FTimerDraw = nullptr;
    QLabel* FReadout = nullptr;
    QTableWidget* FCursorTable = nullptr;
    QMenu* FPopupMenu = nullptr;
    TPlayback FPlayback;
    QTimer* FPlaybackTimer = nullptr;
    double FPlaybackSpeed = 1.0;
    bool FPlaying = false;
    bool FPlaybackMoving = false;
    QPoint FPopupPoint;
};

}  // namespace zentaro
