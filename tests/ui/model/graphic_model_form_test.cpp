/*
 * Drives a TGraphicModelForm through a fixture that owns a monitoring log and a current-sample
 * index, which the form reads through callbacks on every draw. Tests append card states one second
 * apart, move Current and call Draw. Draw requests a redraw and then runs the timer handler by
 * hand, so only the timer test waits on a real timer. Checks read label texts and backgrounds,
 * lamp states and shaft image pixels, and count shaft rebuilds to see that only shaft values
 * repaint the picture. The room tests resize the form and check that the scroll content holds
 * every label, lamp and panel uncut and without overlap.
 */
#include "ui/model/graphic_model_form.h"

#include "core/record/monitoring_log.h"
#include "ui/common/date_time_text.h"
#include "ui/model/lamp_widget.h"
#include "ui/model/model_panel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zentaro {
namespace {

constexpr TDateTime StartTime = 41115.25;  // 2012-07-25 06:00; a sample a second from here

// Only Floor and NextFloor are set; every other field keeps its default, so each test turns on
// just the flags it checks.
TCardState AtStation(int floor, int next)
{
    TCardState s;
    s.Position.Floor = static_cast<TFloor>(floor);
    s.Position.NextFloor = static_cast<TFloor>(next);
    return s;
}

// The alpha byte is masked off so that pixels compare against colour constants that are masked the
// same way.
QRgb Pixel(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

class GraphicModelFormTest : public ::testing::Test {
protected:
    // Both callbacks read the fixture's members at call time, so a test can swap Record or point
    // Current elsewhere between draws without rebuilding the form. Form is declared after Log,
    // Record and Current, so it is destroyed first, while its lambdas' targets still exist.
    GraphicModelFormTest()
    {
        Form = std::make_unique<TGraphicModelForm>([this] { return Record; }, [this] { return Current; });
        Form->resize(300, 700);
    }

    // Sample n is stamped StartTime + n/86400 days, that is n seconds later, so appended samples
    // keep rising times in append order.
    void Append(const TCardState& state) { Log.AppendChange(StartTime + Log.TimeSamples().Count() / 86400.0, state); }

    void Show()
    {
        // processEvents lets the show and layout events run; showing also raises a redraw request,
        // as DrawsOnlyWhenVisibleAndAsked checks.
        Form->show();
        QCoreApplication::processEvents();
    }

    // A redraw as the timer makes it after a request.
    void Draw()
    {
        // The order matters: TimerDrawTimer draws only while a request is pending, so calling it
        // without Redraw leaves the form as it was.
        Form->Redraw();
        Form->TimerDrawTimer();
        QCoreApplication::processEvents();  // labels that changed size are laid out again
    }

    QString Text(const QLabel& label) const { return label.text(); }
    // Reads the Window role of the label's palette, masked to RGB like Pixel.
    QRgb Background(const QLabel& label) const { return label.palette().color(QPalette::Window).rgb() & 0xFFFFFF; }
    // The tests index this vector as 12 = relay door opening, 15 = Gong and 22 = door seals, the
    // same positions these lamps have in AllLamps of the layout test.
    std::vector<bool> LampStates() const
    {
        std::vector<bool> states;
        for (const TLampWidget* lamp : Form->Lamps())
            states.push_back(lamp->On());
        return states;
    }

    TMonitoringLog Log;
    // Set to nullptr to show the form having no record at all.
    const TMonitoringLog* Record = &Log;
    // May lie outside the samples; the form clamps it to the first or last one.
    std::int32_t Current = 0;
    std::unique_ptr<TGraphicModelForm> Form;
};

TEST_F(GraphicModelFormTest, ShowsTheSampleAtTheCurrentTimeLimitedToTheRecord)
{
    for (const int floor : {3, 8, 15})
        Append(AtStation(floor, floor));
    Show();
    const QImage& image = Form->ShaftImage();
    // With three samples, Current 7 clamps to sample 2 (station 15) and -4 clamps to sample 0
    // (station 3).
    for (const auto& [current, floor] : {std::pair{1, 8}, {0, 3}, {2, 15}, {7, 15}, {-4, 3}}) {
        SCOPED_TRACE(current);
        Current = current;
        Draw();
        EXPECT_EQ(Text(Form->Label3()), QString::number(floor));
        // x = 20, two rows below the station top, lies inside the cabin rectangle, which spans x
        // 18..35 from the station top down.
        EXPECT_EQ(Pixel(image, 20, ShaftStationTop(floor) + 2), CabinColor & 0xFFFFFF);
        // Recomputes the clamp so the expected time is that of the sample actually shown.
        const int shown = current < 0 ? 0 : (current > 2 ? 2 : current);
        const TDateTime time = Log.TimeSamples()[shown].Time;
        // The time text depends on the system locale, so the expectation is built through the same
        // helper instead of a fixed string.
        const QLocale locale = QLocale::system();
        EXPECT_EQ(Text(Form->Label1()),
                  QStringLiteral("Čas: ") + LocalDateTimeText(locale, time));
    }
}

TEST_F(GraphicModelFormTest, LabelsFollowTheState)
{
    // First sample: full load beats basic load and the thermistor beats the revision ride, so the
    // higher rows of both label tables win.
    TCardState s = AtStation(23, 4);
    s.Position.UnknownNextFloor = true;
    s.CabinSignalization.CabinFullLoad = true;
    s.CabinSignalization.CabinBasicLoad = true;
    s.VariousStates.Thermistor = true;
    s.CabinSignalization.RevisionRide = true;
    Append(s);
    // Second sample: the station becomes unknown, the target known again, and both signal groups
    // are cleared, so the labels fall back to empty and the ready text on white.
    s.Position.UnknownFloor = true;
    s.Position.UnknownNextFloor = false;
    s.CabinSignalization = {};
    s.VariousStates = {};
    Append(s);
    Show();

    Draw();
    EXPECT_EQ(Text(Form->Label3()), "23");
    EXPECT_EQ(Text(Form->Label20()), "?");
    EXPECT_EQ(Text(Form->LabelCabinLoad()), "Plně zatíženo");
    EXPECT_EQ(Background(Form->LabelCabinLoad()), 0xFFCC33u);
    EXPECT_EQ(Text(Form->LabelControlMode()), "Přehřátý motor");
    EXPECT_EQ(Background(Form->LabelControlMode()), 0xFFCC33u);

    Current = 1;
    Draw();
    // An unknown station still has its cabin drawn at the last known one.
    EXPECT_EQ(Text(Form->Label3()), "?");
    EXPECT_EQ(Text(Form->Label20()), "4");
    EXPECT_EQ(Pixel(Form->ShaftImage(), 20, ShaftStationTop(23) + 2), CabinColor & 0xFFFFFF);
    EXPECT_EQ(Text(Form->LabelCabinLoad()), "");
    EXPECT_EQ(Background(Form->LabelCabinLoad()), 0xFFFFFFu);
    EXPECT_EQ(Text(Form->LabelControlMode()), "Připraveno");
    EXPECT_EQ(Background(Form->LabelControlMode()), 0xFFFFFFu);
}

// Only the second sample's Gong, door seals and unknown-floor flag differ, none of them a shaft
// value, so the lamps and labels must change while the picture stays.
TEST_F(GraphicModelFormTest, LampsFollowEveryRedrawWithoutRebuildingTheShaft)
{
    TCardState s = AtStation(5, 9);
    s.ReleOutputs.OpenDoor = true;
    Append(s);
    s.ReleOutputs.Gong = true;
    s.SafetyCircuit.DoorSeals = true;
    s.Position.UnknownFloor = true;  // a label, not the picture
    Append(s);
    Show();
    Draw();
    const int draws = Form->ShaftDrawCount();
    // copy() takes a deep copy; a plain reference would follow the later redraw and the comparison
    // would prove nothing.
    const QImage before = Form->ShaftImage().copy();
    EXPECT_FALSE(LampStates()[15]);  // Gong
    EXPECT_FALSE(LampStates()[22]);  // door seals
    EXPECT_TRUE(LampStates()[12]);   // door opening output

    Current = 1;
    Draw();
    EXPECT_EQ(Form->ShaftDrawCount(), draws);
    EXPECT_EQ(Form->ShaftImage(), before);
    EXPECT_TRUE(LampStates()[15]);
    EXPECT_TRUE(LampStates()[22]);
    EXPECT_EQ(Text(Form->Label3()), "?");

    // Redraws with nothing new keep the picture too.
    Draw();
    EXPECT_EQ(Form->ShaftDrawCount(), draws);
}

TEST_F(GraphicModelFormTest, EachShaftValueRebuildsThePicture)
{
    // Each entry changes one of the seven shaft values; s is mutated in place, so sample i+1
    // carries changes 0..i.
    const std::vector<std::pair<const char*, std::function<void(TCardState&)>>> changes = {
        {"Floor", [](TCardState& s) { s.Position.Floor = 6; }},
        {"NextFloor", [](TCardState& s) { s.Position.NextFloor = 2; }},
        {"OpenDoor", [](TCardState& s) { s.ReleOutputs.OpenDoor = true; }},
        {"Light", [](TCardState& s) { s.ReleOutputs.Light = true; }},
        {"CabinChoices", [](TCardState& s) { s.CabinChoices = 1u << 3; }},
        {"ExternalChoicesUpward", [](TCardState& s) { s.ExternalChoicesUpward = 1u << 3; }},
        {"ExternalChoicesDownward", [](TCardState& s) { s.ExternalChoicesDownward = 1u << 3; }},
    };
    TCardState s = AtStation(5, 9);
    Append(s);
    for (const auto& change : changes) {
        change.second(s);
        Append(s);
    }
    Show();
    Draw();
    for (std::size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(changes[i].first);
        const int draws = Form->ShaftDrawCount();
        Current = static_cast<std::int32_t>(i + 1);
        Draw();
        // Every step changes exactly one shaft value, so each draw must rebuild the picture once
        // more.
        EXPECT_EQ(Form->ShaftDrawCount(), draws + 1);
    }
    // The last picture shows all of it: station 6 open and lit, target 2,
    // and the calls of station 3.
    const QImage& image = Form->ShaftImage();
    const int t6 = ShaftStationTop(6);
    const int t3 = ShaftStationTop(3);
    // x = 26 is the middle of the doorway (x 22..31); the door is open and lit at station 6, so
    // the doorway has the lit colour.
    EXPECT_EQ(Pixel(image, 26, t6 + 8), LitCabinColor & 0xFFFFFF);
    // Station 2's top + 8 is the centre of its cell, where the travel arrow's tip ends.
    EXPECT_EQ(Pixel(image, 26, ShaftStationTop(2) + 8), ShaftLineColor & 0xFFFFFF);
    // Points inside station 3's cabin-call octagon (x 36..49), up triangle (apex at x 58) and down
    // triangle (x 68..81); an active call is filled with the cabin colour.
    EXPECT_EQ(Pixel(image, 42, t3 + 7), CabinColor & 0xFFFFFF);
    EXPECT_EQ(Pixel(image, 58, t3 + 10), CabinColor & 0xFFFFFF);
    EXPECT_EQ(Pixel(image, 74, t3 + 5), CabinColor & 0xFFFFFF);
}

// Only Light changes between the samples, yet the doorway colour must change from the dark-door
// colour to the lit one, so Light alone has to trigger a rebuild.
TEST_F(GraphicModelFormTest, LightAloneRecoloursTheOpenDoorway)
{
    TCardState s = AtStation(10, 10);
    s.ReleOutputs.OpenDoor = true;
    Append(s);
    s.ReleOutputs.Light = true;
    Append(s);
    Show();
    Draw();
    const int t = ShaftStationTop(10);
    EXPECT_EQ(Pixel(Form->ShaftImage(), 26, t + 8), InactiveCallColor & 0xFFFFFF);
    Current = 1;
    Draw();
    EXPECT_EQ(Pixel(Form->ShaftImage(), 26, t + 8), LitCabinColor & 0xFFFFFF);
}

TEST_F(GraphicModelFormTest, WithoutSamplesTheWindowShowsNothingOfTheOldRecord)
{
    // Besides the station, this state lights the overload label, the Gong lamp and station 2's up
    // call, so clearing has something visible to remove from each part.
    TCardState s = AtStation(7, 7);
    s.CabinSignalization.CabinOverLoad = true;
    s.ReleOutputs.Gong = true;
    s.ExternalChoicesUpward = 1u << 2;
    Append(s);
    Show();
    Draw();
    ASSERT_EQ(Text(Form->Label3()), "7");

    auto expectCleared = [&] {
        EXPECT_EQ(Text(Form->Label1()), "Čas:");
        EXPECT_EQ(Text(Form->Label3()), "?");
        EXPECT_EQ(Text(Form->Label20()), "?");
        EXPECT_EQ(Text(Form->LabelCabinLoad()), "");
        EXPECT_EQ(Background(Form->LabelCabinLoad()), 0xFFFFFFu);
        EXPECT_EQ(Text(Form->LabelControlMode()), "");
        for (const bool on : LampStates())
            EXPECT_FALSE(on);
        const QImage& image = Form->ShaftImage();
        EXPECT_EQ(Pixel(image, 0, 0), 0u);  // the frame stays
        // The frame rectangle's Right and Bottom are exclusive (width-1, height-1), so its lines
        // sit at 0 and width-2 or height-2; the scan covers only what lies between them.
        for (int y = 1; y < image.height() - 2; ++y)
            for (int x = 1; x < image.width() - 2; ++x)
                ASSERT_EQ(Pixel(image, x, y), 0xFFFFFFu) << x << ", " << y;
        // The form's last-floor memory is reset too, so when the record comes back with the same
        // state it is not taken as unchanged.
        EXPECT_EQ(Form->LastFloor, -1);
    };

    // Two ways to lose the samples are checked: no record at all, and a record that is emptied.
    Record = nullptr;
    Draw();
    expectCleared();

    Record = &Log;
    Draw();
    EXPECT_EQ(Text(Form->Label3()), "7");
    EXPECT_EQ(Pixel(Form->ShaftImage(), 20, ShaftStationTop(7) + 2), CabinColor & 0xFFFFFF);

    Log.Clear();
    Draw();
    expectCleared();

    // The same state as before the record emptied is drawn again.
    Append(s);
    Draw();
    EXPECT_EQ(Text(Form->Label3()), "7");
    EXPECT_EQ(Pixel(Form->ShaftImage(), 20, ShaftStationTop(7) + 2), CabinColor & 0xFFFFFF);
    // x = 58 at station 2's top + 10 lies inside its up-call triangle, so the call is drawn again
    // as well.
    EXPECT_EQ(Pixel(Form->ShaftImage(), 58, ShaftStationTop(2) + 10), CabinColor & 0xFFFFFF);
}

TEST_F(GraphicModelFormTest, DrawsOnlyWhenVisibleAndAsked)
{
    Append(AtStation(4, 4));
    // Redraw plus the timer handler while the form is hidden: nothing is drawn and the request
    // stays pending.
    Form->Redraw();
    Form->TimerDrawTimer();  // hidden
    EXPECT_EQ(Form->ShaftDrawCount(), 0);
    EXPECT_EQ(Text(Form->Label3()), "?");
    EXPECT_TRUE(Form->RedrawPending);

    Show();  // showing asks for a redraw
    Form->TimerDrawTimer();
    EXPECT_EQ(Form->ShaftDrawCount(), 1);
    EXPECT_EQ(Text(Form->Label3()), "4");
    EXPECT_FALSE(Form->RedrawPending);

    // Adds the second sample one second after the first, as Append would.
    Log.AppendChange(StartTime + 1.0 / 86400.0, AtStation(9, 9));
    Current = 1;
    // Data and Current changed, but no request is pending, so the handler draws nothing.
    Form->TimerDrawTimer();  // nobody asked
    EXPECT_EQ(Text(Form->Label3()), "4");
    EXPECT_EQ(Form->ShaftDrawCount(), 1);
}

TEST_F(GraphicModelFormTest, TheTimerDrawsARequest)
{
    Append(AtStation(11, 11));
    Show();
    EXPECT_TRUE(Form->TimerDraw().isActive());
    // The draw timer repeats every 100 ms; the loop below waits for it, up to five seconds,
    // handling events in 20 ms slices.
    EXPECT_EQ(Form->TimerDraw().interval(), 100);
    Form->Redraw();
    QElapsedTimer waited;
    waited.start();
    while (Form->RedrawPending && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(Form->RedrawPending);
    EXPECT_EQ(Text(Form->Label3()), "11");
    // The timer stays active after serving a request, so later requests need no restart.
    EXPECT_TRUE(Form->TimerDraw().isActive());
}

// ---------------------------------------------------------------- room

class GraphicModelRoomTest : public GraphicModelFormTest {
protected:
    // The state with the longest texts.
    void ShowBusyState(int width)
    {
        // Station 23 with target 0 gives the longest arrow; every call bit and the texts for full
        // load and hot motor give the widest labels and a filled button on every row.
        TCardState s = AtStation(23, 0);
        s.ReleOutputs.OpenDoor = true;
        s.ReleOutputs.Light = true;
        s.CabinSignalization.CabinFullLoad = true;
        s.VariousStates.Thermistor = true;
        s.CabinChoices = 0xFFFFFF;
        s.ExternalChoicesDownward = 0xFFFFFF;
        Append(s);
        Form->resize(width, 500);
        Show();
        Draw();
        // A second pass lets labels that changed size after the draw be laid out again.
        QCoreApplication::processEvents();
    }

    QRect InContent(const QWidget& w) const
    {
        const QWidget* content = Form->ScrollArea().widget();
        // Maps the widget's origin into the scroll area's content widget, so rectangles of widgets
        // in different parents can be compared.
        return QRect(w.mapTo(content, QPoint(0, 0)), w.size());
    }

    // Nothing of the label is cut off: it is wide enough for its longest
    // word (or its whole text when it does not wrap) and tall enough for its
    // lines at its width.
    void ExpectWhole(const QLabel& label, const char* name) const
    {
        SCOPED_TRACE(name);
        const QFontMetrics metrics(label.font());
        int needed = 0;
        // A wrapping label only needs its longest space-separated word per line; a non-wrapping
        // one needs its whole text on one line.
        for (const QString& word : label.wordWrap() ? label.text().split(' ') : QStringList{label.text()})
            needed = std::max(needed, metrics.horizontalAdvance(word));
        EXPECT_GE(label.contentsRect().width(), needed);
        if (label.wordWrap())
            EXPECT_GE(label.height(), label.heightForWidth(label.width()));
        else
            EXPECT_GE(label.height(), label.sizeHint().height());
        // The label must also lie wholly inside the scroll content, not merely be large enough.
        EXPECT_TRUE(Form->ScrollArea().widget()->rect().contains(InContent(label)));
    }
};

TEST_F(GraphicModelRoomTest, EverythingFitsTheDefaultWidthOf100Pixels)
{
    ShowBusyState(100);
    QScrollArea& area = Form->ScrollArea();
    const QWidget* content = area.widget();
    // Nothing hides sideways; what does not fit the height is scrolled to.
    EXPECT_EQ(area.horizontalScrollBar()->maximum(), 0);
    EXPECT_LE(content->width(), area.viewport()->width());
    EXPECT_GT(area.verticalScrollBar()->maximum(), 0);
    // The content is sized by the form layout's heightForWidth, so everything is reached by
    // scrolling vertically.
    EXPECT_EQ(content->height(), Form->FormLayout().heightForWidth(content->width()));

    // The whole shaft with its down calls and frame.
    const TShaftView& shaft = Form->ImageShaft();
    EXPECT_GE(shaft.width(), ShaftMinImageWidth);
    EXPECT_TRUE(content->rect().contains(InContent(shaft)));
    EXPECT_EQ(Form->ShaftImage().size(), shaft.size());
    // (74, 8) lies inside the top station's down-call triangle, the rightmost button, so the
    // picture is not cut off on its right.
    EXPECT_EQ(Pixel(Form->ShaftImage(), 74, 8), CabinColor & 0xFFFFFF);
    // Column width-2 holds the frame's right line, since the frame's Right edge is exclusive.
    EXPECT_EQ(Pixel(Form->ShaftImage(), shaft.width() - 2, 8), 0u);

    ExpectWhole(Form->Label1(), "Label1");
    ExpectWhole(Form->Label3(), "Label3");
    ExpectWhole(Form->Label20(), "Label20");
    ExpectWhole(Form->LabelCabinLoad(), "LabelCabinLoad");
    ExpectWhole(Form->LabelControlMode(), "LabelControlMode");
    std::vector<QRect> panels;
    for (const TModelPanel* panel : Form->LampPanels()) {
        ExpectWhole(panel->Title(), "title");
        panels.push_back(InContent(*panel));
    }
    panels.push_back(InContent(Form->StationBox()));
    panels.push_back(InContent(Form->TargetBox()));
    panels.push_back(InContent(Form->ShaftColumn()));
    // Every pair is checked, so no lamp panel, number box or the shaft column covers another.
    for (std::size_t i = 0; i < panels.size(); ++i)
        for (std::size_t k = 0; k < i; ++k)
            EXPECT_FALSE(panels[i].intersects(panels[k])) << i << " and " << k;

    for (const TLampWidget* lamp : Form->Lamps()) {
        SCOPED_TRACE(lamp->Caption().toStdString());
        EXPECT_TRUE(content->rect().contains(InContent(*lamp)));
        // Room for the lamp and a few letters a line, and for every line.
        EXPECT_GE(lamp->width(), TLampWidget::CaptionLeft + 4 * QFontMetrics(lamp->font()).averageCharWidth());
        EXPECT_GE(lamp->height(), lamp->heightForWidth(lamp->width()));
        // At most three caption lines per lamp keep narrow windows readable.
        EXPECT_LE(lamp->CaptionLineCount(lamp->width()), 3);
    }
}

TEST_F(GraphicModelRoomTest, WiderWindowsPutTheLampsBesideTheShaftAndThenInColumns)
{
    // ShowBusyState runs only on the first pass, while the log is still empty; it resizes to width
    // by 500, and the second pass only widens the existing form.
    for (const int width : {300, 700}) {
        SCOPED_TRACE(width);
        Form->resize(width, 700);
        if (Log.TimeSamples().Empty())
            ShowBusyState(width);
        QCoreApplication::processEvents();
        const QRect shaft = InContent(Form->ShaftColumn());
        std::vector<int> lefts;
        // The first panel starts level with the shaft, the others follow it.
        EXPECT_EQ(InContent(*Form->LampPanels().front()).top(), shaft.top());
        for (const TModelPanel* panel : Form->LampPanels()) {
            const QRect r = InContent(*panel);
            EXPECT_GT(r.left(), shaft.right());
            // Each distinct left edge is one panel column in use.
            if (std::find(lefts.begin(), lefts.end(), r.left()) == lefts.end())
                lefts.push_back(r.left());
        }
        for (const TLampWidget* lamp : Form->Lamps())
            EXPECT_FALSE(lamp->CaptionBreaksWord(lamp->width())) << lamp->Caption().toStdString();
        EXPECT_EQ(Form->ScrollArea().horizontalScrollBar()->maximum(), 0);
        const int columns = Form->FormLayout().Arrangement().Columns;
        if (width == 300) {
            EXPECT_EQ(columns, 1);
        } else {
            EXPECT_GE(columns, 2);
        }
        // Only four lamp panels exist, so at most four distinct left edges can appear even when
        // the arrangement offers more columns.
        EXPECT_EQ(lefts.size(), static_cast<std::size_t>(std::min(columns, 4)));
        // The shaft takes its full width once there is room.
        EXPECT_EQ(Form->ShaftImage().width(), ShaftImageWidth);
    }
}

}  // namespace
}  // namespace zentaro
