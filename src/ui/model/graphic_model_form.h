#pragma once

#include "ui/model/model_form_layout.h"
#include "ui/model/model_layout.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QLabel;
class QScrollArea;
class QTimer;

namespace zentaro {

class TLampWidget;
class TModelPanel;
class TMonitoringLog;
class TTimeSample;

// The image control of the shaft: shows the picture at its top-left corner,
// unscaled.
// Thread: the main thread.
class TShaftView : public QWidget {
public:
    explicit TShaftView(QWidget* parent = nullptr);
    QImage Image;
    // Called after the control changed its size.
    std::function<void()> OnResized;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// The graphic model window's content ("Grafický model"): the shaft with the
// cabin, its doors and light, the travel arrow and the calls of every
// station; lamps for selected inputs, relay outputs, sensors and safety
// circuits; the station and target numbers; the load and control-mode
// labels; and the time of the shown sample.
//
// It shows the sample at the chart's current time. Redraws are requested and
// performed by a 100 ms timer at most once a tick, only while the window is
// visible. The shaft picture is rebuilt only when one of the seven values it
// shows changes; lamps and labels follow every redraw.
// Thread: the main thread.
class TGraphicModelForm : public QWidget {
public:
    // record: the record shown (nullptr: none); it must yield only a record
    // the main thread owns, never one a loader is still filling.
    // currentTime: the sample to show (the chart's current time), limited to
    // the record's samples.
    TGraphicModelForm(std::function<const TMonitoringLog*()> record, std::function<std::int32_t()> currentTime,
                      QWidget* parent = nullptr);
    ~TGraphicModelForm() override;

    // The seven values of the last shaft picture; LastFloor = -1: the
    // picture shows no sample and the next sample redraws it.
    std::int32_t LastFloor = -1;
    std::int32_t LastNextFloor = -1;
    bool LastOpenDoor = false;
    bool LastLight = false;
    std::uint32_t LastCabinChoices = 0;
    std::uint32_t LastExternalChoicesUpward = 0;
    std::uint32_t LastExternalChoicesDownward = 0;
    bool RedrawPending = false;

    // Sets the redraw request; the 100 ms timer draws while visible.
    void Redraw() { RedrawPending = true; }
    // The narrowest width that shows the lamps beside the shaft, with room
    // for the vertical scroll bar that a window lower than the blocks has.
    int NeededWidth() const;
    // Performs a pending redraw now, as the timer would.
    void TimerDrawTimer();

    const QImage& ShaftImage() const;
    // How many times the shaft picture was built (it is kept while its
    // inputs stay the same).
    int ShaftDrawCount() const { return FShaftDrawCount; }

    TShaftView& ImageShaft() const { return *FImageShaft; }
    QLabel& Label1() const { return *FLabel1; }    // the sample's time
    QLabel& Label3() const { return *FLabel3; }    // station
    QLabel& Label20() const { return *FLabel20; }  // target
    QLabel& LabelCabinLoad() const { return *FLabelCabinLoad; }
    QLabel& LabelControlMode() const { return *FLabelControlMode; }
    // In the order of LampGroups().
    const std::vector<TLampWidget*>& Lamps() const { return FLamps; }
    const std::vector<TModelPanel*>& LampPanels() const { return FLampPanels; }
    TModelPanel& StationBox() const { return *FStationBox; }
    TModelPanel& TargetBox() const { return *FTargetBox; }
    QWidget& ShaftColumn() const { return *FShaftColumn; }
    QScrollArea& ScrollArea() const { return *FScrollArea; }
    const TModelFormLayout& FormLayout() const { return *FFormLayout; }
    QTimer& TimerDraw() const { return *FTimerDraw; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The sample at the current time, or nullptr without a record or samples.
    const TTimeSample* ShownSample() const;
    void DrawShaft(const TTimeSample* sample);
    void UpdateIndicators(const TTimeSample* sample);
    TShaftInputs LastInputs() const;
    void StoreLast(const TShaftInputs& inputs);

    std::function<const TMonitoringLog*()> FRecord;
    std::function<std::int32_t()> FCurrentTime;
    int FShaftDrawCount = 0;
    bool FEmptyShown = false;  // the picture shows no sample and is up to date

    QScrollArea* FScrollArea = nullptr;
    TModelFormLayout* FFormLayout = nullptr;
    QLabel* FLabel1 = nullptr;
    QWidget* FShaftColumn = nullptr;
    TShaftView* FImageShaft = nullptr;
    QLabel* FLabelCabinLoad = nullptr;
    QLabel* FLabelControlMode = nullptr;
    std::vector<TModelPanel*> FLampPanels;
    std::vector<TLampWidget*> FLamps;
    TModelPanel* FStationBox = nullptr;
    TModelPanel* FTargetBox = nullptr;
    QLabel* FLabel3 = nullptr;
    QLabel* FLabel20 = nullptr;
    QTimer* FTimerDraw = nullptr;
};

}  // namespace zentaro
