/*
 * Builds the graphic model window: a scroll area holding a form layout with a time header, a shaft
 * column (the shaft image and the load and mode labels), one lamp panel per lamp group, and the
 * station and target number boxes. Drawing is driven by one timer: Redraw only sets RedrawPending,
 * and each tick while the window is visible picks the sample at the current time, rebuilds the
 * shaft picture only when its size or its seven inputs changed, and then sets every lamp and
 * label. The Last* fields and FEmptyShown record what the picture shows now, which is how
 * DrawShaft knows it can skip a rebuild. No record, no samples, or a sample without card state all
 * give the empty picture and blank indicators.
 */
#include "ui/model/graphic_model_form.h"

#include "core/record/monitoring_log.h"
#include "ui/common/date_time_text.h"
#include "ui/model/lamp_widget.h"
#include "ui/model/model_panel.h"
#include "ui/model/shaft_painter.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zentaro {

namespace {

// The timer period in milliseconds; pending redraws are done at most once per period.
constexpr int kDrawInterval = 100;
// The width of the station and target boxes.
constexpr int kNumberBoxWidth = 65;
// The load and mode labels with their frames.
constexpr int kStateLabelHeight = 25;

// Passes the view's size explicitly, so the view does not need a terminating null.
QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The designed sizes in proportion to the window's font.
QFont ScaledFont(QFont font, double factor)
{
    // Only a pixel-sized font has a positive pixelSize; every other font is scaled through its
    // point size. For example, 12 px at factor 1.25 gives 15 px.
    if (font.pixelSize() > 0)
        font.setPixelSize(static_cast<int>(std::lround(font.pixelSize() * factor)));
    else
        font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}

QLabel* NewStateLabel(double fontFactor, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    label->setLineWidth(1);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setAutoFillBackground(true);
    label->setMinimumHeight(kStateLabelHeight);
    // The load label gets factor 10/8, a font a quarter larger than the mode label's factor 1.0.
    label->setFont(ScaledFont(label->font(), fontFactor));
    // A fixed light background needs dark text and frame, whatever the theme.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Window, Qt::white);
    label->setPalette(palette);
    return label;
}

void ShowLabel(QLabel& label, const TModelLabel& value)
{
    label.setText(Text(value.Text));
    const QColor background = QColor::fromRgb(value.Background);
    // The palette is replaced only when the colour differs, so a redraw that shows the same
    // background sets no new palette.
    if (label.palette().color(QPalette::Window) != background) {
        QPalette palette = label.palette();
        palette.setColor(QPalette::Window, background);
        label.setPalette(palette);
    }
}

TModelPanel* NewNumberBox(std::string_view caption, QLabel*& number, QWidget* parent)
{
    auto* box = new TModelPanel(Text(caption), parent);
    // Shows the unknown-station text until UpdateIndicators sets a number.
    number = new QLabel(Text(UnknownStationText), &box->Frame());
    number->setAlignment(Qt::AlignCenter);
    number->setFont(ScaledFont(number->font(), 3.0));
    box->Content().addWidget(number);
    return box;
}

// Room for the widest station number.
int NumberBoxWidth(const TModelPanel& box, const QLabel& number)
{
    // The text's advance plus 2 pixels is the content width, and WidthFor turns it into the box's
    // width.
    return box.WidthFor(QFontMetrics(number.font()).horizontalAdvance(QStringLiteral("23")) + 2);
}

}  // namespace

TShaftView::TShaftView(QWidget* parent) : QWidget(parent)
{
    // The height is fixed, and the width can shrink to ShaftMinImageWidth but never grow past
    // ShaftImageWidth.
    setMinimumSize(ShaftMinImageWidth, ShaftImageHeight);
    setMaximumSize(ShaftImageWidth, ShaftImageHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize TShaftView::sizeHint() const { return {ShaftImageWidth, ShaftImageHeight}; }

void TShaftView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, Image);
}

void TShaftView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The form sets this to Redraw, so a new size leads to a new picture on the next tick.
    if (OnResized)
        OnResized();
}

int TGraphicModelForm::NeededWidth() const
{
    // The scroll bar's hinted width is added whether or not the bar is shown at the moment.
    return FFormLayout->WidthBesideShaft() + FScrollArea->verticalScrollBar()->sizeHint().width();
}

TGraphicModelForm::TGraphicModelForm(std::function<const TMonitoringLog*()> record,
                                     std::function<std::int32_t()> currentTime, QWidget* parent)
    : QWidget(parent), FRecord(std::move(record)), FCurrentTime(std::move(currentTime))
{
    setWindowTitle(QStringLiteral("Grafický model"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    FScrollArea = new QScrollArea(this);
    FScrollArea->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so the form layout arranges its blocks for the
    // width that is actually there.
    FScrollArea->setWidgetResizable(true);
    outer->addWidget(FScrollArea);

    // Has no parent until setWidget below gives it to the scroll area.
    auto* content = new QWidget;
    FFormLayout = new TModelFormLayout(content);

    FLabel1 = new QLabel(Text(TimeLabelText({})), content);
    FLabel1->setObjectName(QStringLiteral("Label1"));
    FLabel1->setWordWrap(true);
    FFormLayout->AddBlock(FLabel1, TBlockKind::Header);

    FShaftColumn = new QWidget(content);
    auto* column = new QVBoxLayout(FShaftColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(FormSpacing);
    FImageShaft = new TShaftView(FShaftColumn);
    FImageShaft->setObjectName(QStringLiteral("ImageShaft"));
    // A resize only requests a redraw; the picture is rebuilt at the next tick.
    FImageShaft->OnResized = [this] { Redraw(); };
    column->addWidget(FImageShaft);
    FLabelCabinLoad = NewStateLabel(10.0 / 8.0, FShaftColumn);
    FLabelCabinLoad->setObjectName(QStringLiteral("LabelCabinLoad"));
    column->addWidget(FLabelCabinLoad);
    FLabelControlMode = NewStateLabel(1.0, FShaftColumn);
    FLabelControlMode->setObjectName(QStringLiteral("LabelControlMode"));
    column->addWidget(FLabelControlMode);
    FFormLayout->AddBlock(FShaftColumn, TBlockKind::Shaft, [] { return ShaftMinImageWidth; }, ShaftImageWidth);

    for (const TLampGroupDef& group : LampGroups()) {
        // Lamps go into FLamps in group order, and UpdateIndicators sets them by that position.
        auto* panel = new TModelPanel(QString::fromUtf8(group.Caption), content);
        std::vector<TLampWidget*> lamps;
        for (const TLampDef& lamp : group.Lamps) {
            auto* widget = new TLampWidget(QString::fromUtf8(lamp.Caption), &panel->Frame());
            panel->Content().addWidget(widget);
            lamps.push_back(widget);
            FLamps.push_back(widget);
        }
        FLampPanels.push_back(panel);
        // The lambda runs at each arrangement, so it follows font changes. A panel is never
        // narrower than its widest lamp's ComfortableWidth, so no caption breaks inside a word.
        FFormLayout->AddBlock(panel, TBlockKind::Panel, [panel, lamps] {
            int widest = 0;
            for (const TLampWidget* lamp : lamps)
                widest = std::max(widest, lamp->ComfortableWidth());
            return panel->WidthFor(widest);
        });
    }

    FStationBox = NewNumberBox(StationGroupCaption, FLabel3, content);
    FLabel3->setObjectName(QStringLiteral("Label3"));
    FTargetBox = NewNumberBox(TargetGroupCaption, FLabel20, content);
    FLabel20->setObjectName(QStringLiteral("Label20"));
    // Each box gets room for two digits at least and kNumberBoxWidth at most.
    FFormLayout->AddBlock(FStationBox, TBlockKind::SmallPanel, [this] { return NumberBoxWidth(*FStationBox, *FLabel3); },
                          kNumberBoxWidth);
    FFormLayout->AddBlock(FTargetBox, TBlockKind::SmallPanel, [this] { return NumberBoxWidth(*FTargetBox, *FLabel20); },
                          kNumberBoxWidth);

    // Called once every block is in the layout.
    FScrollArea->setWidget(content);

    FTimerDraw = new QTimer(this);
    FTimerDraw->setInterval(kDrawInterval);
    connect(FTimerDraw, &QTimer::timeout, this, [this] { TimerDrawTimer(); });
    FTimerDraw->start();
    // Shows blank indicators right away, before the first tick has anything to draw.
    UpdateIndicators(nullptr);
}

TGraphicModelForm::~TGraphicModelForm() = default;

const QImage& TGraphicModelForm::ShaftImage() const { return FImageShaft->Image; }

void TGraphicModelForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A tick while hidden does nothing, so showing the window requests a redraw to bring it up to
    // date.
    Redraw();
}

void TGraphicModelForm::TimerDrawTimer()
{
    if (!isVisible() || !RedrawPending)
        return;
    // Stopping here and starting again in TRestart's destructor makes the next tick come a full
    // interval after this drawing ends.
    FTimerDraw->stop();
    // A failure reaches the application's error box; the timer goes on.
    struct TRestart {
        QTimer* Timer;
        ~TRestart() { Timer->start(); }
    } restart{FTimerDraw};
    // Cleared before drawing, so a request raised during drawing, such as a resize, is kept for
    // the next tick, and a draw that throws is not retried until something asks for it again.
    RedrawPending = false;
    const TTimeSample* sample = ShownSample();
    DrawShaft(sample);
    UpdateIndicators(sample);
}

const TTimeSample* TGraphicModelForm::ShownSample() const
{
    // An empty function counts as no record, and an empty time function counts as time 0.
    const TMonitoringLog* log = FRecord ? FRecord() : nullptr;
    if (log == nullptr || log->TimeSamples().Empty())
        return nullptr;
    const TTimeSampleList& samples = log->TimeSamples();
    // The index is kept within the samples. With 3 samples, time 7 gives index 2 and time -5 gives
    // 0; the empty check above makes Count() - 1 at least 0.
    const std::int32_t index = std::clamp<std::int32_t>(FCurrentTime ? FCurrentTime() : 0, 0, samples.Count() - 1);
    const TTimeSample& sample = samples[index];
    // A sample without card state is shown as no sample.
    return sample.CardState() != nullptr ? &sample : nullptr;
}

TShaftInputs TGraphicModelForm::LastInputs() const
{
    // Lists the fields in the same order that StoreLast reads them from TShaftInputs.
    return {LastFloor,        LastNextFloor,  LastOpenDoor, LastLight, LastCabinChoices, LastExternalChoicesUpward,
            LastExternalChoicesDownward};
}

void TGraphicModelForm::StoreLast(const TShaftInputs& inputs)
{
    LastFloor = inputs.Floor;
    LastNextFloor = inputs.NextFloor;
    LastOpenDoor = inputs.OpenDoor;
    LastLight = inputs.Light;
    LastCabinChoices = inputs.CabinChoices;
    LastExternalChoicesUpward = inputs.ExternalChoicesUpward;
    LastExternalChoicesDownward = inputs.ExternalChoicesDownward;
}

void TGraphicModelForm::DrawShaft(const TTimeSample* sample)
{
    const QSize size = FImageShaft->size();
    // The picture is made for the control's size; a new size needs a new one.
    const bool resized = FImageShaft->Image.size() != size;
    if (sample == nullptr) {
        // The empty picture is rebuilt only when it is not already shown or the size changed.
        if (!FEmptyShown || resized) {
            PaintShaft(FImageShaft->Image, EmptyShaftPicture(size.width(), size.height()));
            ++FShaftDrawCount;
            FEmptyShown = true;
        }
        // Makes the next sample redraw the picture even if its inputs equal the last ones stored,
        // because the picture now shows no sample.
        LastFloor = -1;
    } else {
        const TShaftInputs inputs = TShaftInputs::Of(*sample->CardState());
        // Otherwise the picture is kept, and FShaftDrawCount shows that no rebuild happened.
        if (resized || LastFloor == -1 || inputs != LastInputs()) {
            PaintShaft(FImageShaft->Image, ShaftPicture(size.width(), size.height(), inputs));
            ++FShaftDrawCount;
        }
        StoreLast(inputs);
        // A later missing sample must paint the empty picture again.
        FEmptyShown = false;
    }
    // Schedules a repaint even when the picture was kept.
    FImageShaft->update();
}

void TGraphicModelForm::UpdateIndicators(const TTimeSample* sample)
{
    if (sample == nullptr) {
        FLabel1->setText(Text(TimeLabelText({})));
        for (TLampWidget* lamp : FLamps)
            lamp->SetOn(false);
        FLabel3->setText(Text(UnknownStationText));
        FLabel20->setText(Text(UnknownStationText));
        ShowLabel(*FLabelCabinLoad, EmptyModelLabel());
        ShowLabel(*FLabelControlMode, EmptyModelLabel());
        return;
    }
    const TCardState& state = *sample->CardState();
    // The sample's time is written in the system locale's date and time format.
    const QLocale locale = QLocale::system();
    const QString time = LocalDateTimeText(locale, sample->Time);
    FLabel1->setText(Text(TimeLabelText(time.toStdString())));
    const std::array<bool, LampCount> states = LampStates(state);
    for (std::size_t i = 0; i < FLamps.size(); ++i)
        FLamps[i]->SetOn(states[i]);
    FLabel3->setText(Text(StationText(state)));
    FLabel20->setText(Text(TargetText(state)));
    ShowLabel(*FLabelCabinLoad, CabinLoadLabel(state));
    ShowLabel(*FLabelControlMode, ControlModeLabel(state));
}

}  // namespace zentaro
