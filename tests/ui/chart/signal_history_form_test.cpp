/*
 * Tests drive the signal history chart form through its public calls, actions, keys and synthetic
 * mouse, wheel and leave events, and check where the view, zoom, cursors, current time, highlight,
 * hint and jumps end up. The fixture builds the form with a catalogue getter that counts its reads
 * and returns whatever CurrentCatalogue points at, so tests can swap, break or fix the catalogue
 * mid-test. Open appends one-second samples, shows the form and only then attaches the record and
 * updates the view and both scroll bars, so the image has its real size first. The helpers P, S, V
 * and XOf read the scroll state back, so every expectation is stated in sample indexes and image
 * pixels. At the default zoom of 10 pixels a sample the page is the data width divided by ten.
 */
#include "ui/chart/signal_history_form.h"

#include "core/card/signal_catalogue.h"
#include "core/format/ole_date.h"
#include "core/record/monitoring_log.h"
#include "ui/chart/time_axis.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <utility>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zentaro {
namespace {

// Days on the OLE date scale; Append stamps sample i at i / 86400 days after it, one second apart.
constexpr TDateTime StartTime = 41000.0;  // days; one sample a second from here

// Appends count samples; state(i) gives sample i's card state (a default
// state without it). Runs of equal states share one state, as received.
void Append(TMonitoringLog& log, int count, const std::function<TCardState(int)>& state = {})
{
    for (int k = 0; k < count; ++k) {
        // The index continues from the current count, so repeated calls extend the record and the
        // times stay one second apart.
        const int i = log.TimeSamples().Count();
        const TDateTime time = StartTime + i / 86400.0;
        const TCardState s = state ? state(i) : TCardState{};
        // A sample equal to its predecessor is appended without a state of its own; the first
        // sample always gets one.
        if (i > 0 && s == *log.TimeSamples()[i - 1].CardState())
            log.AppendUnchanged(time);
        else
            log.AppendChange(time, s);
    }
}

// Runs of MachineState: value v from changes[v - 1] on (0 before the first).
std::function<TCardState(int)> MachineStateRuns(std::vector<int> changes)
{
    // The list is moved into the returned function, so it outlives the call. The value is the
    // count of change points at or before i: with {300, 450, 700}, sample 449 gives 1, 450 gives 2
    // and 800 gives 3.
    return [changes = std::move(changes)](int i) {
        TCardState s;
        for (const int c : changes)
            if (i >= c)
                ++s.MachineState;
        return s;
    };
}

class SignalHistoryFormTest : public ::testing::Test {
protected:
    // The form reads its catalogue through this getter. Tests swap catalogues by reassigning
    // CurrentCatalogue, and CatalogueReads shows whether a draw was attempted.
    SignalHistoryFormTest()
    {
        InitCustomStateView(Catalogue);
        Form = std::make_unique<TSignalHistoryForm>([this] {
            ++CatalogueReads;
            return CurrentCatalogue;
        });
        Form->resize(800, 420);
    }
    ~SignalHistoryFormTest() override
    {
        // Some tests destroy the form themselves; otherwise it stops watching Log before the
        // members go.
        if (Form)
            Form->SetRecord(nullptr);
    }

    // Shows the form with the record as the main window does after opening one.
    void Open(int samples, const std::function<TCardState(int)>& state = {})
    {
        // Samples come first, then show and process events, so the image control has its real size
        // before the record and the scroll bars are set up.
        Append(Log, samples, state);
        Form->show();
        QCoreApplication::processEvents();
        Form->SetRecord(&Log);
        Form->UpdateView();
        Form->ScrollBarVertUpdate();
        Form->ScrollBarHorizUpdate();
    }

    // Shorthands: the image size, the name column width, the first visible sample (P), the page in
    // samples (S) and the vertical position (V).
    int W() const { return Form->ImageControl().width(); }
    int H() const { return Form->ImageControl().height(); }
    int Stw() const { return Form->SignalTextWidth; }
    int P() const { return Form->HorizScroll().Position; }
    int S() const { return Form->HorizScroll().Page; }
    int V() const { return Form->VertScroll().Position; }
    // The image x of sample index at the current zoom and position.
    int XOf(int index) const
    {
        // With P 100, zoom 10 and a 170-pixel name column, sample 120 is at x 370.
        return static_cast<int>(std::trunc((index - P()) * static_cast<double>(Form->Zoom) + Stw()));
    }

    // As the user moves the horizontal scroll bar.
    void ScrollTo(int position)
    {
        // Goes through the scroll bar widget, not the form's own state, and checks that the form
        // followed.
        Form->ScrollBarHoriz().setValue(position);
        ASSERT_EQ(P(), position);
    }

    void Mouse(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QWidget& image = Form->ImageControl();
        // The event is delivered synchronously to the image control, with its global position
        // derived from the local one and no keyboard modifiers.
        QMouseEvent e(type, QPointF(p), QPointF(image.mapToGlobal(p)), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&image, &e);
    }
    void Press(QPoint p) { Mouse(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton); }
    // A drag is a move with the left button held; a hover is a move with none held.
    void DragTo(QPoint p) { Mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton); }
    void Release(QPoint p) { Mouse(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton); }
    void Hover(QPoint p) { Mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton); }
    void Click(QPoint p)
    {
        Press(p);
        Release(p);
    }
    void Leave()
    {
        QEvent e(QEvent::Leave);
        QCoreApplication::sendEvent(&Form->ImageControl(), &e);
    }
    void Wheel(QPoint p, int delta)
    {
        QWidget& image = Form->ImageControl();
        // Only the vertical angle delta is set; a delta of 120 is one wheel notch.
        QWheelEvent e(QPointF(p), QPointF(image.mapToGlobal(p)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&image, &e);
    }
    // Fires the hint timer's timeout signal directly in place of the real wait, and fails the test
    // if the call cannot be made.
    void HintTick() { ASSERT_TRUE(QMetaObject::invokeMethod(&Form->HintTimer(), "timeout", Qt::DirectConnection)); }

    QAction& Action(const char* name) const
    {
        QAction* action = Form->Action(QString::fromLatin1(name));
        // A missing action throws with its name instead of being dereferenced as null.
        if (action == nullptr)
            throw std::logic_error(name);
        return *action;
    }

    std::vector<int> CursorIndexes() const
    {
        std::vector<int> indexes;
        // Indexes come in list order, which the tests below expect to be sorted by time index.
        for (const auto& c : Log.Cursors)
            indexes.push_back(c->TimeIndex);
        return indexes;
    }

    TCardOneStateList Catalogue;
    // Rows stays empty unless a test fills it and points CurrentCatalogue at it.
    TCardOneStateList Rows;  // a few signals of the test's own
    const TCardOneStateList* CurrentCatalogue = &Catalogue;
    int CatalogueReads = 0;
    // Log is constructed with StartTime.
    TMonitoringLog Log{StartTime};
    std::unique_ptr<TSignalHistoryForm> Form;
};

// --- zoom ---------------------------------------------------------------

struct ZoomLimitCase {
    // Each zoom step doubles or halves the zoom: from 10, three steps in reach 80 and eighteen
    // steps out reach 10 / 2^18; from 1, six steps in reach 64 and fourteen steps out reach 1 /
    // 2^14.
    const char* Name;
    bool Reset;        // as after opening a record file
    float Start;
    int StepsIn;       // zoom-in steps until the limit
    float Largest;
    int StepsOut;      // zoom-out steps from Start until the limit
    float Smallest;
};

class SignalHistoryFormZoomTest : public SignalHistoryFormTest, public ::testing::WithParamInterface<ZoomLimitCase> {};

TEST_P(SignalHistoryFormZoomTest, StepsStopAtTheLimitsAndTheActionsFollow)
{
    const ZoomLimitCase& c = GetParam();
    Form->show();
    if (c.Reset) {
        Form->ZoomIn();  // leave the default first, so that the reset has to act
        Form->ResetZoom();
    }
    QAction& in = Action("AMonZoomIn");
    QAction& out = Action("AMonZoomOut");
    ASSERT_EQ(Form->Zoom, c.Start);
    EXPECT_TRUE(in.isEnabled());
    EXPECT_TRUE(out.isEnabled());

    for (int k = 0; k < c.StepsIn; ++k) {
        EXPECT_TRUE(in.isEnabled()) << "step " << k;
        in.trigger();
        EXPECT_TRUE(out.isEnabled());
    }
    // At the limit the zoom-in action is disabled, and a direct ZoomIn leaves the zoom unchanged.
    EXPECT_EQ(Form->Zoom, c.Largest);
    EXPECT_FALSE(in.isEnabled());
    Form->ZoomIn();
    EXPECT_EQ(Form->Zoom, c.Largest);

    for (int k = 0; k < c.StepsIn; ++k)
        out.trigger();
    // Doubling and halving are exact in float, so stepping back lands exactly on Start and the
    // equality comparisons hold.
    ASSERT_EQ(Form->Zoom, c.Start);
    for (int k = 0; k < c.StepsOut; ++k) {
        EXPECT_TRUE(out.isEnabled()) << "step " << k;
        out.trigger();
        EXPECT_TRUE(in.isEnabled());
    }
    EXPECT_EQ(Form->Zoom, c.Smallest);
    EXPECT_FALSE(out.isEnabled());
    Form->ZoomOut();
    EXPECT_EQ(Form->Zoom, c.Smallest);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, SignalHistoryFormZoomTest,
    ::testing::Values(ZoomLimitCase{"FromTen", false, 10.0f, 3, 80.0f, 18, 10.0f / 262144.0f},
                      ZoomLimitCase{"AfterReset", true, 1.0f, 6, 64.0f, 14, 1.0f / 16384.0f}),
    [](const ::testing::TestParamInfo<ZoomLimitCase>& test) { return std::string(test.param.Name); });

// The page is the data width over the zoom in whole samples: zoom 20 halves it and zoom 5, two
// steps out, doubles it, while P stays at 1200, so the zoom buttons keep the view anchored at the
// name column edge.
TEST_F(SignalHistoryFormTest, ZoomButtonsKeepTheFirstVisibleSampleAndResizeThePage)
{
    Open(5000);
    ScrollTo(1200);
    const int dataWidth = W() - Stw();
    ASSERT_EQ(S(), dataWidth / 10);
    Action("AMonZoomIn").trigger();
    EXPECT_EQ(P(), 1200);
    EXPECT_EQ(S(), dataWidth / 20);
    Action("AMonZoomOut").trigger();
    Action("AMonZoomOut").trigger();
    EXPECT_EQ(P(), 1200);
    EXPECT_EQ(S(), dataWidth / 5);
    EXPECT_TRUE(Form->RedrawPending);
}

// ResetZoom is checked through the next UpdateView: at zoom 1 the page equals the data width in
// pixels.
TEST_F(SignalHistoryFormTest, AfterResetTheNextUpdateShowsOneSamplePerPixel)
{
    Open(5000);
    Form->ResetZoom();
    Form->UpdateView();
    EXPECT_EQ(Form->Zoom, 1.0f);
    EXPECT_EQ(S(), W() - Stw());
}

// --- wheel --------------------------------------------------------------

enum class PointerAt { NameColumnEdge, RightEdge, Middle };
// One wheel event: where the pointer is, the delta, and the zoom expected after it.
struct WheelCase {
    const char* Name;
    PointerAt At;
    int Delta;
    float ZoomAfter;
};

class SignalHistoryFormWheelTest : public SignalHistoryFormTest, public ::testing::WithParamInterface<WheelCase> {};

TEST_P(SignalHistoryFormWheelTest, KeepsTheSampleUnderThePointer)
{
    const WheelCase& c = GetParam();
    Open(5000);
    ScrollTo(2000);
    const int p = P();
    const int s = S();
    const int dataWidth = W() - Stw();
    int x = Stw();
    if (c.At == PointerAt::RightEdge)
        x = W();
    else if (c.At == PointerAt::Middle)
        x = Stw() + dataWidth / 2;
    // f is the pointer's fraction of the data width: 0 at the name column edge, 1 at the right
    // edge and 0.5 in the middle.
    const double f = static_cast<float>(x - Stw()) / static_cast<float>(dataWidth);

    Wheel(QPoint(x, 60), c.Delta);

    ASSERT_EQ(Form->Zoom, c.ZoomAfter);
    const int s2 = S();
    // The new page is the data width over the new zoom, truncated.
    ASSERT_EQ(s2, static_cast<int>(dataWidth / static_cast<double>(c.ZoomAfter)));
    switch (c.At) {
    case PointerAt::NameColumnEdge:
        EXPECT_EQ(P(), p);  // the first visible sample stays
        break;
    case PointerAt::RightEdge:
        EXPECT_EQ(P() + s2, p + s);  // the end of the view stays
        break;
    case PointerAt::Middle:
        // The sample under the pointer, p + s * f, stays under it. For a data width of 630,
        // zooming from 10 to 20 turns s 63 into 31, and at f 0.5 P becomes trunc(31.5 + 2000 -
        // 15.5) = 2016.
        EXPECT_EQ(P(), static_cast<int>(std::trunc(s * f + p - s2 * f)));
        EXPECT_NEAR(P() + s2 * f, p + s * f, 1.0);
        break;
    }
    EXPECT_TRUE(Form->RedrawPending);
}

// Zoom 10 becomes 20 for any positive delta and 5 for any negative one, one step each time,
// whatever the size of the delta.
INSTANTIATE_TEST_SUITE_P(
    Positions, SignalHistoryFormWheelTest,
    ::testing::Values(WheelCase{"InAtNameColumnEdge", PointerAt::NameColumnEdge, 120, 20.0f},
                      WheelCase{"OutAtNameColumnEdge", PointerAt::NameColumnEdge, -120, 5.0f},
                      WheelCase{"InAtRightEdge", PointerAt::RightEdge, 120, 20.0f},
                      WheelCase{"OutAtRightEdge", PointerAt::RightEdge, -120, 5.0f},
                      WheelCase{"InInTheMiddle", PointerAt::Middle, 120, 20.0f},
                      WheelCase{"OutInTheMiddle", PointerAt::Middle, -120, 5.0f},
                      // one step whatever the size of the delta
                      WheelCase{"LargeDeltaIsOneStep", PointerAt::Middle, 720, 20.0f},
                      WheelCase{"SmallDeltaIsOneStep", PointerAt::Middle, -15, 5.0f}),
    [](const ::testing::TestParamInfo<WheelCase>& test) { return std::string(test.param.Name); });

// A wheel event with a zero vertical delta leaves both the zoom and the position alone.
TEST_F(SignalHistoryFormTest, WheelWithoutVerticalDeltaChangesNothing)
{
    Open(5000);
    ScrollTo(2000);
    Wheel(QPoint(Stw() + 100, 60), 0);
    EXPECT_EQ(Form->Zoom, 10.0f);
    EXPECT_EQ(P(), 2000);
}

// --- following the record -------------------------------------------------

TEST_F(SignalHistoryFormTest, ViewAtTheEndFollowsNewSamples)
{
    // Open leaves the view at the end, with P equal to the sample count minus the page. After 37
    // more samples and an UpdateView it is still at the end, the maximum equals the new count and
    // the scroll bar shows the same position.
    Open(1000);
    ASSERT_EQ(P(), 1000 - S());
    Append(Log, 37);
    Form->UpdateView();
    EXPECT_EQ(P(), 1037 - S());
    EXPECT_EQ(Form->HorizScroll().Max, 1037);
    EXPECT_EQ(Form->ScrollBarHoriz().value(), 1037 - S());
    EXPECT_TRUE(Form->RedrawPending);
}

// Live samples reach the view through the record alone: the chart's own tick
// moves the view to the end and tells the graphic model, also when a time cut
// and an append leave the current time's index where it was.
TEST_F(SignalHistoryFormTest, LiveSamplesMoveTheViewAndTellTheModelOnTheChartsOwnTick)
{
    // Appending only announces the change; the view moves on the next TimerDrawTimer, which also
    // makes the last sample the current time and calls OnCurrentTimeChanged once.
    Open(1000);
    int told = 0;
    Form->OnCurrentTimeChanged = [&told] { ++told; };
    Append(Log, 37);
    EXPECT_EQ(P(), 1000 - S()) << "not inside the announcement";
    Form->TimerDrawTimer();
    EXPECT_EQ(P(), 1037 - S());
    EXPECT_EQ(Form->CurrentTimeIndex, 1036);
    EXPECT_EQ(told, 1);

    told = 0;
    // Removing sample 0 and appending one keeps the count, and with it the current index 1036, yet
    // a different sample now sits there, so the model is told again. A tick with nothing new tells
    // it nothing.
    Log.RemoveSample(0);
    Append(Log, 1);
    Form->TimerDrawTimer();
    EXPECT_EQ(Form->CurrentTimeIndex, 1036);
    EXPECT_EQ(told, 1) << "another sample under the current time";

    told = 0;
    Form->TimerDrawTimer();
    EXPECT_EQ(told, 0) << "nothing new";
}

// With AutoMove on, a view in the middle moves by the number of new samples: 300 + 25. With it
// off, the view stays and only the maximum grows, to 1050. Turned back on, the 25 samples added
// meanwhile are not caught up; the next 10 move the view to 335.
TEST_F(SignalHistoryFormTest, ViewInTheMiddleMovesByTheNewSamplesOnlyWithAutoMove)
{
    Open(1000);
    ASSERT_TRUE(Action("AMonAutoMove").isChecked());
    ScrollTo(300);
    Append(Log, 25);
    Form->UpdateView();
    EXPECT_EQ(P(), 325);

    Action("AMonAutoMove").trigger();
    ASSERT_FALSE(Form->AutoMove);
    Append(Log, 25);
    Form->UpdateView();
    EXPECT_EQ(P(), 325);
    EXPECT_EQ(Form->HorizScroll().Max, 1050);

    // Back on, only growth from then on moves the view.
    Action("AMonAutoMove").trigger();
    EXPECT_EQ(P(), 325);
    Append(Log, 10);
    Form->UpdateView();
    EXPECT_EQ(P(), 335);
}

// With no samples the horizontal maximum is 1, not 0, and the position and the current time are
// both 0.
TEST_F(SignalHistoryFormTest, EmptyRecordHasAHorizontalMaximumOfOne)
{
    Open(0);
    EXPECT_EQ(Form->HorizScroll().Max, 1);
    EXPECT_EQ(P(), 0);
    EXPECT_EQ(Form->CurrentTimeIndex, 0);
}

// --- ShowIndex ------------------------------------------------------------

TEST_F(SignalHistoryFormTest, ShowIndexShowsAHiddenFormAndCentresTheSample)
{
    // The record is attached without Open, so the form is still hidden when ShowIndex runs.
    Append(Log, 5000);
    Form->SetRecord(&Log);
    Form->UpdateView();
    ASSERT_FALSE(Form->isVisible());

    Form->ShowIndex(2500);

    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Form->HighlightedIndex, 2500);
    // The page is that of the shown form's final size.
    ASSERT_EQ(S(), (W() - Stw()) / 10);
    // The sample is centred: P is the index minus half the page, with the page of the form as
    // shown. Near the start P is clamped to 0 and near the end to 5000 - S; the highlight follows
    // the index either way.
    EXPECT_EQ(P(), 2500 - S() / 2);
    EXPECT_TRUE(Form->RedrawPending);

    // Near the start the bar limits the position.
    Form->ShowIndex(3);
    EXPECT_EQ(P(), 0);
    EXPECT_EQ(Form->HighlightedIndex, 3);
    Form->ShowIndex(4999);
    EXPECT_EQ(P(), 5000 - S());
}

// --- cursors --------------------------------------------------------------

TEST_F(SignalHistoryFormTest, AddCursorWithoutPointPutsItInTheMiddleOfTheViewBesideTheCurrentTime)
{
    Open(1000);
    ScrollTo(400);
    // A green cursor at 900 is there first; the new one is red and goes before it, so the list
    // stays ordered by index.
    Log.Cursors.push_back(std::make_unique<TTimeCursor>(TTimeCursor{0x00FF00, 900}));
    // The current time stands in the middle of a scrolled view: the new
    // cursor goes a sample (10 px) right of its line, not under it.
    ASSERT_EQ(Form->CurrentTimeIndex, 400 + S() / 2);
    Action("AMonCursorAdd").trigger();
    ASSERT_EQ(Log.Cursors.size(), 2u);
    EXPECT_EQ(CursorIndexes(), (std::vector<int>{400 + S() / 2 + 1, 900}));
    EXPECT_EQ(Log.Cursors[0]->Color, 0xFF0000u);
    EXPECT_TRUE(Form->RedrawPending);
    // Without the line the middle is free.
    Action("AMonShowCurrentTime").trigger();
    ASSERT_FALSE(Form->ShowCurrentTime);
    Action("AMonCursorAdd").trigger();
    // With the line off, the new cursor sits exactly on the middle sample, ahead of the earlier
    // new one.
    EXPECT_EQ(CursorIndexes(), (std::vector<int>{400 + S() / 2, 400 + S() / 2 + 1, 900}));
}

struct CursorAtXCase {
    int Position;
    int Dx;        // pixels right of the name column edge
    int Expected;  // Round((x - STW) / Zoom + P), halves to even
};

class SignalHistoryFormCursorAtXTest : public SignalHistoryFormTest,
                                       public ::testing::WithParamInterface<CursorAtXCase> {};

TEST_P(SignalHistoryFormCursorAtXTest, AddsTheCursorAtTheSampleOfTheImageX)
{
    const CursorAtXCase& c = GetParam();
    Open(1000);
    ScrollTo(c.Position);
    Form->AddCursor(Stw() + c.Dx);
    ASSERT_EQ(Log.Cursors.size(), 1u);
    EXPECT_EQ(Log.Cursors[0]->TimeIndex, c.Expected);
    EXPECT_EQ(Log.Cursors[0]->Color, 0xFF0000u);
}

// At zoom 10, dx 25 from P 100 is 102.5 and becomes 102, and from 101 it is 103.5 and becomes 104,
// since ties go to the even sample; dx 26 gives 102.6 and so 103.
INSTANTIATE_TEST_SUITE_P(Points, SignalHistoryFormCursorAtXTest,
                         ::testing::Values(CursorAtXCase{100, 25, 102},   // 102.5
                                           CursorAtXCase{101, 25, 104},   // 103.5
                                           CursorAtXCase{100, 26, 103},   // 102.6
                                           CursorAtXCase{100, 0, 100}));  // on the edge

// A cursor before the first sample is clamped to 0 by the draw.
TEST_F(SignalHistoryFormTest, CursorBeforeTheRecordIsMovedToSampleZeroWhenDrawn)
{
    Open(1000);
    ScrollTo(0);
    Log.Cursors.push_back(std::make_unique<TTimeCursor>(TTimeCursor{0xFF0000, -17}));
    Form->TimerDrawTimer();
    EXPECT_EQ(CursorIndexes(), (std::vector<int>{0}));
}

// An x 35 pixels inside the name column is no sample, so the cursor goes beside the current-time
// line in the middle, as AddCursor without a point does.
TEST_F(SignalHistoryFormTest, CursorFromTheMenuOverTheNameColumnGoesToTheMiddle)
{
    Open(1000);
    ScrollTo(100);
    Form->AddCursor(Stw() - 35);
    EXPECT_EQ(CursorIndexes(), (std::vector<int>{Form->CurrentTimeIndex + 1}));
}

// The form has no record, so both AddCursor calls only request a redraw and RemoveCursor has
// nothing to take; the fixture's Log, never attached, stays untouched.
TEST_F(SignalHistoryFormTest, AddCursorWithoutRecordOnlyRedraws)
{
    Form->show();
    Form->TimerDrawTimer();
    ASSERT_FALSE(Form->RedrawPending);
    Form->AddCursor();
    Form->AddCursor(300);
    EXPECT_TRUE(Form->RedrawPending);
    Form->RemoveCursor();  // nothing to remove from
    EXPECT_TRUE(Log.Cursors.empty());
}

TEST_F(SignalHistoryFormTest, RemoveCursorTakesTheLastOneOrTheOneUnderTheImageX)
{
    Open(1000);
    ScrollTo(100);
    Action("AMonShowCurrentTime").trigger();  // its line would move the cursor at 130
    for (const int dx : {300, 100, 200})
        Form->AddCursor(Stw() + dx);
    // Added in the order 130, 110, 120, the cursors come out sorted.
    ASSERT_EQ(CursorIndexes(), (std::vector<int>{110, 120, 130}));

    // The hit zone still covers 3 pixels right of a cursor's x, but 4 pixels left of it is already
    // outside; a miss removes nothing.
    Form->RemoveCursor(XOf(120) + 3);  // at the edge of the hit zone
    EXPECT_EQ(CursorIndexes(), (std::vector<int>{110, 130}));
    Form->RemoveCursor(XOf(120));  // nothing there any more
    Form->RemoveCursor(XOf(110) - 4);  // just outside the hit zone
    EXPECT_EQ(CursorIndexes(), (std::vector<int>{110, 130}));

    Action("AMonCursorDel").trigger();  // the latest in time
    EXPECT_EQ(CursorIndexes(), (std::vector<int>{110}));
    Action("AMonCursorDel").trigger();
    Action("AMonCursorDel").trigger();  // none left: nothing happens
    EXPECT_TRUE(Log.Cursors.empty());
}

struct CursorDragCase {
    const char* Name;
    int Dx;     // pixels moved after the press
    int Moved;  // samples the cursor moved: Trunc(dx / Zoom)
};

class SignalHistoryFormCursorDragTest : public SignalHistoryFormTest,
                                        public ::testing::WithParamInterface<CursorDragCase> {};

TEST_P(SignalHistoryFormCursorDragTest, CursorFollowsThePointerByWholeSamples)
{
    const CursorDragCase& c = GetParam();
    Open(1000);
    ScrollTo(100);
    Form->AddCursor(Stw() + 200);
    TTimeCursor* cursor = Log.Cursors[0].get();
    ASSERT_EQ(cursor->TimeIndex, 120);
    // The press lands 2 pixels right of the cursor's line, inside its hit zone, and the resize
    // shape shows that the cursor was grabbed.
    const QPoint start(XOf(120) + 2, 40);

    Press(start);
    EXPECT_EQ(Form->ImageControl().cursor().shape(), Qt::SizeHorCursor);
    // The halfway step and the vertical wobble do not change the result: the cursor follows the
    // horizontal distance from the press.
    DragTo(start + QPoint(c.Dx / 2, 7));
    DragTo(start + QPoint(c.Dx, 3));
    EXPECT_EQ(cursor->TimeIndex, 120 + c.Moved);
    EXPECT_EQ(P(), 100);  // the view stays
    Release(start + QPoint(c.Dx, 3));
    EXPECT_EQ(cursor->TimeIndex, 120 + c.Moved);

    // Released: the pointer no longer carries the cursor.
    Hover(start + QPoint(c.Dx + 100, 3));
    EXPECT_EQ(cursor->TimeIndex, 120 + c.Moved);
}

// Truncation goes toward zero, so -37 pixels at zoom 10 is -3 samples and 9 pixels is none.
INSTANTIATE_TEST_SUITE_P(Moves, SignalHistoryFormCursorDragTest,
                         ::testing::Values(CursorDragCase{"Right", 37, 3}, CursorDragCase{"Left", -37, -3},
                                           CursorDragCase{"LessThanASample", 9, 0},
                                           CursorDragCase{"ExactSamples", 50, 5}),
                         [](const ::testing::TestParamInfo<CursorDragCase>& test) {
                             return std::string(test.param.Name);
                         });

// Dragging the cursor at 110 by 150 pixels puts it at 125, past the one at 120; the list is
// re-sorted and the same object moves to second place.
TEST_F(SignalHistoryFormTest, DraggingACursorPastAnotherKeepsTheListSorted)
{
    Open(1000);
    ScrollTo(100);
    Form->AddCursor(Stw() + 100);  // 110
    Form->AddCursor(Stw() + 200);  // 120
    TTimeCursor* first = Log.Cursors[0].get();
    Press(QPoint(XOf(110), 40));
    DragTo(QPoint(XOf(110) + 150, 40));
    Release(QPoint(XOf(110) + 150, 40));
    EXPECT_EQ(first->TimeIndex, 125);
    EXPECT_EQ(CursorIndexes(), (std::vector<int>{120, 125}));
    EXPECT_EQ(Log.Cursors[1].get(), first);
}

// --- dragging the view and the name column ----------------------------------

struct BackgroundDragCase {
    const char* Name;
    float Zoom;
    int Dx, Dy;           // pointer movement
    int Position;         // P at the press
    int ExpectedPosition; // P after; -1: the end (maximum - page)
    int ExpectedShiftV;   // V after minus V at the press
};

class SignalHistoryFormBackgroundDragTest : public SignalHistoryFormTest,
                                            public ::testing::WithParamInterface<BackgroundDragCase> {};

TEST_P(SignalHistoryFormBackgroundDragTest, MovesTheScrollPositions)
{
    const BackgroundDragCase& c = GetParam();
    // The zoom is set before Open, so the scroll bars are first laid out at the case's zoom.
    Form->Zoom = c.Zoom;
    Open(20000);
    ScrollTo(c.Position);
    Form->ScrollBarVert().setValue(100);
    ASSERT_EQ(V(), 100);
    const QPoint start(Stw() + 200, 100);

    Press(start);
    DragTo(start + QPoint(c.Dx, c.Dy));
    // A negative expectation stands for the end: the maximum minus the page.
    const int expected = c.ExpectedPosition < 0 ? Form->HorizScroll().Max - S() : c.ExpectedPosition;
    EXPECT_EQ(P(), expected);
    EXPECT_EQ(Form->ScrollBarHoriz().value(), expected);
    EXPECT_EQ(V(), 100 + c.ExpectedShiftV);
    EXPECT_EQ(Form->ScrollBarVert().value(), V());
    Release(start + QPoint(c.Dx, c.Dy));
    Hover(start);
    EXPECT_EQ(P(), expected);
}

// Dragging left brings later samples in: -55 pixels at zoom 10 is +5 samples, -10 pixels at zoom
// 0.25 is +40. Dragging up by 30 pixels raises V by 30. Past the start, +400 pixels would give -30
// and clamps to 0, while V clamps to 0 from 100; past the end, +2400 samples from 17000 stop at
// the end.
INSTANTIATE_TEST_SUITE_P(
    Moves, SignalHistoryFormBackgroundDragTest,
    ::testing::Values(BackgroundDragCase{"LeftAndUp", 10.0f, -55, -30, 1000, 1005, 30},
                      BackgroundDragCase{"RightAndDown", 10.0f, 55, 30, 1000, 995, -30},
                      BackgroundDragCase{"ZoomedOut", 0.25f, -10, 0, 1000, 1040, 0},
                      BackgroundDragCase{"PastTheStart", 10.0f, 400, 400, 10, 0, -100},
                      BackgroundDragCase{"PastTheEnd", 0.25f, -600, 0, 17000, -1, 0}),
    [](const ::testing::TestParamInfo<BackgroundDragCase>& test) { return std::string(test.param.Name); });

// A drag upward by far more than the catalogue's height stops at the last vertical position, the
// maximum minus the page; the assertion makes sure the catalogue is taller than the view.
TEST_F(SignalHistoryFormTest, DraggingDownLimitsTheVerticalPosition)
{
    Open(1000);
    const TVertScroll& vert = Form->VertScroll();
    ASSERT_GT(vert.Max, vert.Page) << "the catalogue must not fit";
    const QPoint start(Stw() + 200, 100);
    Press(start);
    DragTo(start + QPoint(0, -100000));
    EXPECT_EQ(V(), vert.Max - vert.Page);
    Release(start);
}

struct SplitterCase {
    const char* Name;
    int Dx;
    int Expected;  // -1: image width - 20
};

class SignalHistoryFormSplitterTest : public SignalHistoryFormTest,
                                      public ::testing::WithParamInterface<SplitterCase> {};

TEST_P(SignalHistoryFormSplitterTest, NameColumnEdgeFollowsWithinItsLimits)
{
    const SplitterCase& c = GetParam();
    Open(1000);
    ScrollTo(100);
    // A press 2 pixels left of the edge grabs it.
    const QPoint start(Stw() - 2, 30);
    Press(start);
    DragTo(start + QPoint(c.Dx, 11));
    const int expected = c.Expected < 0 ? W() - 20 : c.Expected;
    EXPECT_EQ(Form->SignalTextWidth, expected);
    EXPECT_EQ(P(), 100);  // the view does not scroll
    // The page is recomputed from the new data width while P stays where it was.
    EXPECT_EQ(S(), (W() - expected) / 10);
    EXPECT_TRUE(Form->RedrawPending);
    Release(start + QPoint(c.Dx, 11));
    Hover(start + QPoint(c.Dx + 50, 11));
    EXPECT_EQ(Form->SignalTextWidth, expected);
}

// From the 170-pixel edge, +30 gives 200 and -70 gives 100; -160 would give 10 but stops at 20,
// and a huge move stops 20 pixels short of the image's right side.
INSTANTIATE_TEST_SUITE_P(Moves, SignalHistoryFormSplitterTest,
                         ::testing::Values(SplitterCase{"Wider", 30, 200}, SplitterCase{"Narrower", -70, 100},
                                           SplitterCase{"NotBelowTwenty", -160, 20},
                                           SplitterCase{"NotCloserThanTwentyToTheRight", 5000, -1}),
                         [](const ::testing::TestParamInfo<SplitterCase>& test) {
                             return std::string(test.param.Name);
                         });

TEST_F(SignalHistoryFormTest, PressOutsideTheSplitterZoneDragsTheView)
{
    Open(1000);
    ScrollTo(100);
    // Three pixels off the edge, and in the axis band, are not the edge.
    for (const QPoint start : {QPoint(170 + 3, 30), QPoint(170 - 3, 30), QPoint(170, H() - 50)}) {
        SCOPED_TRACE(start.x());
        Press(start);
        DragTo(start + QPoint(-30, 0));
        Release(start + QPoint(-30, 0));
        EXPECT_EQ(Form->SignalTextWidth, 170);
        // Not the edge, so the press drags the view instead: -30 pixels at zoom 10 is +3 samples,
        // and the name column keeps its 170 pixels.
        EXPECT_EQ(P(), 103);
        ScrollTo(100);
    }
}

// --- hint and events ---------------------------------------------------------

class SignalHistoryFormEventTest : public SignalHistoryFormTest {
protected:
    // The error codes give the events their captions; the marks at 130 and 150 both lie in the
    // view that starts at 100.
    void SetUp() override
    {
        Codes.InitErrorCodes();
        Log.ErrorCodes = &Codes;
        Open(1000);
        Log.AddEvent(msPhaseError, 130);
        Log.AddEvent(msCloseDoorTimeExceed, 150);
        ScrollTo(100);
    }
    TErrorCodeList Codes;
};

TEST_F(SignalHistoryFormEventTest, HintShowsAfterASecondForThreeSecondsWithTheEventText)
{
    // The real pointer is placed first because the hint is positioned from QCursor::pos; the
    // position is read back rather than assumed.
    QCursor::setPos(Form->ImageControl().mapToGlobal(QPoint(XOf(130) + 1, 50)));
    const QPoint hintAt = QCursor::pos();
    QTimer& timer = Form->HintTimer();
    ASSERT_FALSE(timer.isActive());

    // Hovering just right of the mark at 130 schedules the hint: operation hoShow, a one-second
    // timer, nothing shown yet and the arrow shape.
    Hover(QPoint(XOf(130) + 1, 50));
    EXPECT_EQ(Form->HintOperation(), THintOperation::hoShow);
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 1000);
    EXPECT_FALSE(Form->HintWindow().isVisible());
    EXPECT_EQ(Form->ImageControl().cursor().shape(), Qt::ArrowCursor);

    // The first tick shows the label with the caption and card code, 16 pixels above the pointer
    // and 6 pixels wider than its text, and rearms the timer to hide it after three seconds.
    HintTick();
    QLabel& hint = Form->HintWindow();
    EXPECT_TRUE(hint.isVisible());
    const TErrorCode* code = Codes.Lookup(msPhaseError);
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(hint.text(), QString::fromStdString(code->Caption) + QStringLiteral(" (%1)").arg(code->CardCode));
    EXPECT_EQ(hint.text(), QStringLiteral("Chyba fází (10)"));
    EXPECT_EQ(hint.geometry().topLeft(), hintAt - QPoint(0, 16));
    EXPECT_EQ(hint.width(), QFontMetrics(hint.font()).horizontalAdvance(hint.text()) + 6);
    EXPECT_EQ(Form->HintOperation(), THintOperation::hoHide);
    EXPECT_EQ(timer.interval(), 3000);
    EXPECT_TRUE(timer.isActive());

    // The second tick hides the label and stops the timer.
    HintTick();
    EXPECT_FALSE(hint.isVisible());
    EXPECT_FALSE(timer.isActive());
}

TEST_F(SignalHistoryFormEventTest, LeavingTheMarkBeforeTheHintShowsCancelsIt)
{
    // 3 pixels left of the mark still counts as on it; 4 pixels left does not, which turns the
    // pending show into a hide and gives the view-drag shape.
    Hover(QPoint(XOf(150) - 3, 50));
    ASSERT_EQ(Form->HintOperation(), THintOperation::hoShow);
    Hover(QPoint(XOf(150) - 4, 50));
    EXPECT_EQ(Form->HintOperation(), THintOperation::hoHide);
    EXPECT_EQ(Form->ImageControl().cursor().shape(), Qt::SizeAllCursor);

    HintTick();
    EXPECT_FALSE(Form->HintWindow().isVisible());
    EXPECT_FALSE(Form->HintTimer().isActive());
}

TEST_F(SignalHistoryFormEventTest, NoHintWhileEventsAreHidden)
{
    // With events hidden there are no marks to hover, so no hint is scheduled.
    Action("AMonShowEvents").trigger();
    ASSERT_FALSE(Form->ShowEvents);
    Hover(QPoint(XOf(130), 50));
    EXPECT_EQ(Form->HintOperation(), THintOperation::hoHide);
    EXPECT_FALSE(Form->HintTimer().isActive());
    EXPECT_EQ(Form->ImageControl().cursor().shape(), Qt::SizeAllCursor);
}

TEST_F(SignalHistoryFormEventTest, ClickingAMarkFocusesItsEventAndHighlightsIt)
{
    std::vector<const TDeviceEvent*> focused;
    Form->OnFocusEvent = [&](const TDeviceEvent& e) { focused.push_back(&e); };
    // The view is drawn once before the clicks.
    Form->TimerDrawTimer();

    // A click 2 pixels right of the mark at 150 selects the second event: OnFocusEvent receives it
    // and its sample becomes the highlight.
    Click(QPoint(XOf(150) + 2, 80));
    ASSERT_EQ(focused.size(), 1u);
    EXPECT_EQ(focused[0], Log.Events()[1].get());
    EXPECT_EQ(Form->HighlightedIndex, 150);
    EXPECT_TRUE(Form->RedrawPending);

    // Between marks nothing is selected.
    Click(QPoint(XOf(140), 80));
    EXPECT_EQ(focused.size(), 1u);
    EXPECT_EQ(Form->HighlightedIndex, 150);

    // With events hidden, a click on the mark at 130 selects nothing.
    Action("AMonShowEvents").trigger();
    Click(QPoint(XOf(130), 80));
    EXPECT_EQ(focused.size(), 1u);
    EXPECT_EQ(Form->HighlightedIndex, 150);
}

// --- recording ----------------------------------------------------------------

TEST_F(SignalHistoryFormTest, RecordingButtonAsksTheMainWindowWhichSetsItsState)
{
    // The action is checkable, but a trigger only calls OnStartStop; its checked state follows
    // SetRecording alone, which never calls OnStartStop.
    Form->show();
    int requests = 0;
    Form->OnStartStop = [&] { ++requests; };
    QAction& start = Action("AMonStart");
    ASSERT_TRUE(start.isCheckable());

    start.trigger();
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(start.isChecked());  // only the main window's command presses it

    Form->SetRecording(true);
    EXPECT_TRUE(start.isChecked());
    EXPECT_EQ(requests, 1);
    start.trigger();
    EXPECT_EQ(requests, 2);
    EXPECT_TRUE(start.isChecked());
    Form->SetRecording(false);
    EXPECT_FALSE(start.isChecked());
    EXPECT_EQ(requests, 2);
}

// --- jumps --------------------------------------------------------------------

class SignalHistoryFormJumpTest : public SignalHistoryFormTest {
protected:
    // Only these two rows are shown, so y picks the signal: row 0 is the machine state and row 1
    // whether the lift moves.
    SignalHistoryFormJumpTest()
    {
        // Row 0 (y 0..15): the machine state; row 1 (y 16..31): lift moving.
        Rows.AddItem(0, "Stav", dsNumber, true, sgOther, siMachineState, 256, 0x000000, sdInternal, "");
        Rows.AddItem(1, "Jízda", dsFill, true, sgPosition, siLiftMoving, 2, 0x00FF00, sdInternal, "");
        CurrentCatalogue = &Rows;
    }
    void SetUp() override
    {
        // The machine state changes at 300, 450 and 700; the lift moves over 320..329 and from
        // 1000 on; events sit at 350, 500 and 900.
        Open(2000, [](int i) {
            TCardState s = MachineStateRuns({300, 450, 700})(i);
            s.LiftMoving = (i >= 320 && i < 330) || i >= 1000;
            return s;
        });
        Log.AddEvent(msPhaseError, 350);
        Log.AddEvent(msCloseDoorTimeExceed, 500);
        Log.AddEvent(msPhaseError, 900);
        ScrollTo(0);
        ASSERT_EQ(Form->CurrentTimeIndex, 0);
    }
};

TEST_F(SignalHistoryFormJumpTest, ChangeJumpsFollowTheRowUnderThePointer)
{
    int announced = 0;
    Form->OnCurrentTimeChanged = [&] { ++announced; };
    // Over row 0, the next-change action visits the machine state's changes and then stays at 700;
    // only the three real moves call OnCurrentTimeChanged. Going back, it stops at 300, the first
    // change.
    Hover(QPoint(Stw() + 50, 5));
    for (const int expected : {300, 450, 700, 700}) {
        Action("AMonNextChange").trigger();
        EXPECT_EQ(Form->CurrentTimeIndex, expected);
    }
    EXPECT_EQ(announced, 3);
    for (const int expected : {450, 300, 300}) {
        Action("AMonPreviousChange").trigger();
        EXPECT_EQ(Form->CurrentTimeIndex, expected);
    }

    // Over row 1 the changes are the lift's edges: 320, 330 and 1000.
    Hover(QPoint(Stw() + 50, 20));
    for (const int expected : {320, 330, 1000, 1000}) {
        Form->JumpToChange(true);
        EXPECT_EQ(Form->CurrentTimeIndex, expected);
    }
    for (const int expected : {330, 320, 320}) {
        Form->JumpToChange(false);
        EXPECT_EQ(Form->CurrentTimeIndex, expected);
    }
    EXPECT_TRUE(Form->RedrawPending);
}

TEST_F(SignalHistoryFormJumpTest, ChangeJumpsFollowTheLastClickedRowOnceThePointerLeft)
{
    // Without a hovered or clicked row there is nothing to follow, and the current time stays.
    Form->JumpToChange(true);  // no row yet
    EXPECT_EQ(Form->CurrentTimeIndex, 0);

    // A click on row 1 makes it the jump signal, which still counts after the pointer has left.
    Click(QPoint(Stw() + 50, 20));
    EXPECT_EQ(Form->JumpSignal(), &Rows[1]);
    Leave();
    Form->JumpToChange(true);
    EXPECT_EQ(Form->CurrentTimeIndex, 320);

    // Below the last row there is no row: the clicked one still counts.
    Click(QPoint(Stw() + 50, 5));
    Hover(QPoint(Stw() + 50, 200));
    Form->JumpToChange(true);
    // From 320 the next change of the clicked row 0, the machine state, is 450.
    EXPECT_EQ(Form->CurrentTimeIndex, 450);
}

TEST_F(SignalHistoryFormJumpTest, ChangeJumpsSurviveAReplacedCatalogue)
{
    Click(QPoint(Stw() + 50, 20));
    Leave();
    // The options window replaces the catalogue: same signals, new entries.
    auto replaced = std::make_unique<TCardOneStateList>();
    replaced->AddItem(0, "Jízda", dsFill, true, sgPosition, siLiftMoving, 2, 0x00FF00, sdInternal, "");
    replaced->AddItem(1, "Stav", dsNumber, true, sgOther, siMachineState, 256, 0x000000, sdInternal, "");
    CurrentCatalogue = replaced.get();
    // Rows is emptied, so the old entries are gone; the jump signal is found again in the replaced
    // catalogue, where lift moving is now entry 0.
    Rows.Clear();

    Form->JumpToChange(true);
    EXPECT_EQ(Form->CurrentTimeIndex, 320);
    EXPECT_EQ(Form->JumpSignal(), &(*replaced)[0]);

    // A catalogue without the signal: nothing to follow.
    TCardOneStateList other;
    other.AddItem(0, "Stav", dsNumber, true, sgOther, siMachineState, 256, 0x000000, sdInternal, "");
    CurrentCatalogue = &other;
    replaced.reset();
    Form->JumpToChange(true);
    EXPECT_EQ(Form->CurrentTimeIndex, 320);
    // Without lift moving the jump signal is dropped, and the current time stays at 320.
    EXPECT_EQ(Form->JumpSignal(), nullptr);
    // The fixture catalogue is restored before the local one goes out of scope.
    CurrentCatalogue = &Catalogue;
}

TEST_F(SignalHistoryFormJumpTest, EventJumpsMoveTheCurrentTimeAndHighlightTheEvent)
{
    // Each event jump sets both the current time and the highlight to the event's sample, and
    // stops at the last event going forward and at the first going back.
    for (const int expected : {350, 500, 900, 900}) {
        Action("AMonNextEvent").trigger();
        EXPECT_EQ(Form->CurrentTimeIndex, expected);
        EXPECT_EQ(Form->HighlightedIndex, expected);
    }
    for (const int expected : {500, 350, 350}) {
        Action("AMonPreviousEvent").trigger();
        EXPECT_EQ(Form->CurrentTimeIndex, expected);
        EXPECT_EQ(Form->HighlightedIndex, expected);
    }
}

TEST_F(SignalHistoryFormJumpTest, ShortcutsJump)
{
    // Shortcuts need the active window with focus; the pointer over row 0 picks the machine state.
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    Form->setFocus();
    Hover(QPoint(Stw() + 50, 5));

    // Alt with an arrow jumps by change, Ctrl by event: from 0 to change 300, to event 350, to
    // change 450, back to event 350 and back to change 300.
    QTest::keyClick(Form.get(), Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(Form->CurrentTimeIndex, 300);
    QTest::keyClick(Form.get(), Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(Form->CurrentTimeIndex, 350);
    QTest::keyClick(Form.get(), Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(Form->CurrentTimeIndex, 450);
    QTest::keyClick(Form.get(), Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(Form->CurrentTimeIndex, 350);
    QTest::keyClick(Form.get(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(Form->CurrentTimeIndex, 300);
}

// Where the view cannot put the current time exactly on a sample (the first
// and last half page, where it moves two or three samples a step), jumps land
// on the nearest sample after the target and still make progress both ways.
TEST_F(SignalHistoryFormTest, JumpsNearTheStartMakeProgressBothWays)
{
    // One row, the machine state, at one sample per pixel; each of its changes also carries an
    // event.
    Rows.AddItem(0, "Stav", dsNumber, true, sgOther, siMachineState, 256, 0x000000, sdInternal, "");
    CurrentCatalogue = &Rows;
    Form->Zoom = 1.0f;
    const std::vector<int> changes{101, 151, 203, 251};
    Open(5000, MachineStateRuns(changes));
    for (const int t : changes)
        Log.AddEvent(msPhaseError, t);
    ScrollTo(0);
    Hover(QPoint(Stw() + 50, 5));

    for (const bool events : {false, true}) {
        SCOPED_TRACE(events ? "events" : "changes");
        const auto jump = [&](bool forward) {
            if (events)
                Form->JumpToEvent(forward);
            else
                Form->JumpToChange(forward);
        };
        ScrollTo(0);
        std::vector<int> landed;
        for (std::size_t k = 0; k < changes.size(); ++k) {
            jump(true);
            landed.push_back(Form->CurrentTimeIndex);
            // Forward jumps from the start land on the target or up to two samples after it.
            EXPECT_GE(landed[k], changes[k]);
            EXPECT_LE(landed[k], changes[k] + 2);
        }
        // Going back from 1000, each jump must land on exactly the sample the forward jump
        // reached.
        ScrollTo(1000);
        // k counts down from the last index to 0.
        for (std::size_t k = changes.size(); k-- > 0;) {
            jump(false);
            EXPECT_EQ(Form->CurrentTimeIndex, landed[k]) << "back to " << changes[k];
        }
        jump(false);  // nothing earlier
        // There is nothing earlier, so the current time stays on the first landing.
        EXPECT_EQ(Form->CurrentTimeIndex, landed[0]);
    }
}

// --- time cuts ----------------------------------------------------------------

TEST_F(SignalHistoryFormTest, TimeCutBeforeTheViewMovesEverythingWithTheData)
{
    // The cursor is at 1010 and the clicked event at 1020 is highlighted; the times are kept to
    // check that the same samples stay in place after the cut.
    Open(2000);
    ASSERT_TRUE(Form->AutoMove);
    ScrollTo(1000);
    Form->AddCursor(Stw() + 100);  // 1010
    Log.AddEvent(msPhaseError, 1020);
    Click(QPoint(XOf(1020), 80));
    ASSERT_EQ(Form->HighlightedIndex, 1020);
    const int current = Form->CurrentTimeIndex;
    const TDateTime firstTime = Log.TimeSamples()[1000].Time;
    const TDateTime currentTime = Log.TimeSamples()[current].Time;
    Form->TimerDrawTimer();

    // A removal before the view asks for a redraw at once; the view follows on the next
    // UpdateView, with every index after the cut one lower: P 999, cursor 1009, highlight 1019 and
    // the current time one less, each on its former time.
    Log.RemoveSample(500);
    EXPECT_TRUE(Form->RedrawPending);
    Form->UpdateView();  // as the main window does on its next tick

    EXPECT_EQ(P(), 999);
    EXPECT_EQ(Form->ScrollBarHoriz().value(), 999);
    EXPECT_EQ(Log.TimeSamples()[P()].Time, firstTime);
    EXPECT_EQ(CursorIndexes(), (std::vector<int>{1009}));
    EXPECT_EQ(Form->HighlightedIndex, 1019);
    EXPECT_EQ(Form->CurrentTimeIndex, current - 1);
    EXPECT_EQ(Log.TimeSamples()[Form->CurrentTimeIndex].Time, currentTime);

    // A cut within the view leaves the first visible sample where it is.
    Log.RemoveSample(1005);
    Form->UpdateView();
    // Sample 1005 lies after P, so P stays at 999 while the cursor and the highlight behind the
    // cut drop by one more.
    EXPECT_EQ(P(), 999);
    EXPECT_EQ(CursorIndexes(), (std::vector<int>{1008}));
    EXPECT_EQ(Form->HighlightedIndex, 1018);
}

// A view at the end is still at the end after a cut, at 1999 - S, and after 5 more samples, at
// 2004 - S.
TEST_F(SignalHistoryFormTest, TimeCutKeepsAViewAtTheEndAtTheEnd)
{
    Open(2000);
    ASSERT_EQ(P(), 2000 - S());
    Log.RemoveSample(10);
    Form->UpdateView();
    EXPECT_EQ(P(), 1999 - S());
    Append(Log, 5);
    Form->UpdateView();
    EXPECT_EQ(P(), 2004 - S());
}

TEST_F(SignalHistoryFormTest, TimeCutDuringADragKeepsTheDraggedSamples)
{
    Open(2000);
    ScrollTo(1000);
    const QPoint start(Stw() + 300, 100);
    Press(start);
    // The cut happens with the button down: the drag continues from the shifted position 999, and
    // -55 pixels add 5 samples.
    Log.RemoveSample(400);
    DragTo(start + QPoint(-55, 0));
    EXPECT_EQ(P(), 999 + 5);
    Release(start + QPoint(-55, 0));

    // At P 1004 and zoom 10, 100 pixels is sample 1014.
    Form->AddCursor(Stw() + 100);  // 1014
    ASSERT_EQ(CursorIndexes(), (std::vector<int>{1014}));
    const QPoint onCursor(XOf(1014), 60);
    Press(onCursor);
    // A cut under a grabbed cursor lowers its index at once, and the drag then moves it 3 samples
    // on from 1013.
    Log.RemoveSample(400);
    EXPECT_EQ(CursorIndexes(), (std::vector<int>{1013}));
    DragTo(onCursor + QPoint(37, 0));
    EXPECT_EQ(CursorIndexes(), (std::vector<int>{1013 + 3}));
    Release(onCursor + QPoint(37, 0));
}

// --- redraw errors ------------------------------------------------------------

TEST_F(SignalHistoryFormTest, FailedRedrawThrowsOnceAndWaitsForTheNextRecordChange)
{
    // GetStates answers no "floor" in the group of other states.
    TCardOneStateList broken;
    broken.AddItem(0, "Vadný", dsFill, true, sgOther, siFloor, 2, 0x0000FF, sdInput, "");
    CurrentCatalogue = &broken;
    Open(200);

    // The first draw throws std::runtime_error with its message and clears the pending redraw.
    try {
        Form->TimerDrawTimer();
        ADD_FAILURE() << "the redraw did not fail";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Neznámý stav.");
    }
    EXPECT_FALSE(Form->RedrawPending);

    // Requests wait; the ticks neither throw nor draw.
    const qint64 failedImage = Form->Image().cacheKey();
    ScrollTo(50);
    ASSERT_TRUE(Form->RedrawPending);
    CatalogueReads = 0;
    EXPECT_NO_THROW(Form->TimerDrawTimer());
    EXPECT_NO_THROW(Form->TimerDrawTimer());
    EXPECT_EQ(CatalogueReads, 0);
    EXPECT_EQ(Form->Image().cacheKey(), failedImage);

    // The record changed: the chart tries again (and fails again once).
    Append(Log, 1);
    EXPECT_THROW(Form->TimerDrawTimer(), std::runtime_error);
    EXPECT_NO_THROW(Form->TimerDrawTimer());

    // Fixed catalogue: still waiting for a record change, then drawn.
    CurrentCatalogue = &Catalogue;
    // A Redraw after the fix does not retry; only the next record change draws, and the new image
    // matches the control's size.
    const qint64 failedAgainImage = Form->Image().cacheKey();
    Form->Redraw();
    EXPECT_NO_THROW(Form->TimerDrawTimer());
    EXPECT_EQ(Form->Image().cacheKey(), failedAgainImage);
    Append(Log, 1);
    EXPECT_NO_THROW(Form->TimerDrawTimer());
    EXPECT_NE(Form->Image().cacheKey(), failedAgainImage);
    EXPECT_FALSE(Form->RedrawPending);
    EXPECT_EQ(Form->Image().size(), Form->ImageControl().size());
}

// A hidden form keeps the request pending and its old image; shown again, the next tick draws.
TEST_F(SignalHistoryFormTest, TimerDrawsOnlyWhileVisible)
{
    Open(100);
    Form->TimerDrawTimer();
    Form->hide();
    Form->Redraw();
    const qint64 before = Form->Image().cacheKey();
    Form->TimerDrawTimer();
    EXPECT_TRUE(Form->RedrawPending);
    EXPECT_EQ(Form->Image().cacheKey(), before);
    Form->show();
    Form->TimerDrawTimer();
    EXPECT_FALSE(Form->RedrawPending);
    EXPECT_NE(Form->Image().cacheKey(), before);
}

// --- record lifetime ------------------------------------------------------------

TEST_F(SignalHistoryFormTest, RecordSetToNothingIsNoLongerWatched)
{
    // After SetRecord(nullptr), changes to the old log no longer mark a redraw and Record returns
    // null; the log can then be destroyed while the form is still updated, drawn and finally
    // destroyed.
    Form->show();
    auto log = std::make_unique<TMonitoringLog>(StartTime);
    Append(*log, 10);
    Form->SetRecord(log.get());
    Form->UpdateView();
    Form->TimerDrawTimer();
    ASSERT_FALSE(Form->RedrawPending);
    Append(*log, 1);
    ASSERT_TRUE(Form->RedrawPending) << "the record is watched";

    Form->SetRecord(nullptr);
    Form->TimerDrawTimer();
    ASSERT_FALSE(Form->RedrawPending);
    Append(*log, 1);
    log->RemoveSample(3);
    EXPECT_FALSE(Form->RedrawPending);
    EXPECT_EQ(Form->Record(), nullptr);

    log.reset();
    Form->UpdateView();
    Form->TimerDrawTimer();
    Form.reset();
}

TEST_F(SignalHistoryFormTest, ReplacedRecordIsNoLongerWatched)
{
    // After the switch, changes to Log leave the form alone, and only the other record marks a
    // redraw.
    Open(10);
    TMonitoringLog other(StartTime);
    Append(other, 10);
    Form->SetRecord(&other);
    Form->TimerDrawTimer();
    Append(Log, 1);
    Log.RemoveSample(0);
    EXPECT_FALSE(Form->RedrawPending);
    Append(other, 1);
    EXPECT_TRUE(Form->RedrawPending);
    Form->SetRecord(nullptr);
}

TEST_F(SignalHistoryFormTest, DestroyedFormLeavesItsRecordUsable)
{
    // The form is destroyed while attached; the log still takes the append and the removal, ending
    // at 10 samples.
    Open(10);
    Form.reset();
    Append(Log, 1);
    Log.RemoveSample(0);
    EXPECT_EQ(Log.TimeSamples().Count(), 10);
}

// --- measuring and getting around ---------------------------------------

class SignalHistoryFormNavigationTest : public SignalHistoryFormTest {
protected:
    // Key events reach the form only once its window is active and it has focus.
    void Focus()
    {
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        Form->setFocus();
    }
    void ShiftMouse(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QWidget& image = Form->ImageControl();
        // The same as Mouse, but with Shift held.
        QMouseEvent e(type, QPointF(p), QPointF(image.mapToGlobal(p)), button, buttons, Qt::ShiftModifier);
        QCoreApplication::sendEvent(&image, &e);
    }
    // A row of the machine state only, so that the readout names it.
    void UseStateRow()
    {
        Rows.AddItem(0, "Stav", dsNumber, true, sgOther, siMachineState, 256, 0x000000, sdInternal, "");
        CurrentCatalogue = &Rows;
    }
};

// Arrows move a tenth of a page, the page keys a page less a tenth, End goes to 5000 - S and Home
// to 0; Left at 0 stays. Up and Down move by one row height.
TEST_F(SignalHistoryFormNavigationTest, KeysMoveTheView)
{
    Open(5000);
    Focus();
    ScrollTo(2000);
    const int s = S();
    const std::pair<Qt::Key, int> steps[] = {
        {Qt::Key_Right, 2000 + s / 10}, {Qt::Key_Left, 2000},     {Qt::Key_PageDown, 2000 + s - s / 10},
        {Qt::Key_PageUp, 2000},         {Qt::Key_End, 5000 - s},  {Qt::Key_Home, 0},
        {Qt::Key_Left, 0}};
    for (const auto& [key, expected] : steps) {
        QTest::keyClick(Form.get(), key);
        EXPECT_EQ(P(), expected) << QKeySequence(key).toString().toStdString();
    }
    QTest::keyClick(Form.get(), Qt::Key_Down);
    EXPECT_EQ(V(), SignalRowHeight);
    QTest::keyClick(Form.get(), Qt::Key_Up);
    EXPECT_EQ(V(), 0);
    // With a modifier the arrows stay the jumps' keys.
    QTest::keyClick(Form.get(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(P(), 0);
}

// Ctrl+0 fits the whole record: the zoom comes from FitRecord for the data width, P is 0 and the
// page holds all 5000 samples.
TEST_F(SignalHistoryFormNavigationTest, WholeRecordByKeyAndToolBar)
{
    Open(5000);
    Focus();
    ScrollTo(1234);
    QTest::keyClick(Form.get(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(Form->Zoom, FitRecord(5000, W() - Stw()).Zoom);
    EXPECT_EQ(P(), 0);
    EXPECT_EQ(S(), 5000);
    EXPECT_TRUE(Action("AMonZoomIn").isEnabled());
    EXPECT_TRUE(Form->findChild<QToolBar*>(QStringLiteral("ToolBar1"))->actions().contains(&Action("AMonWholeRecord")));
    EXPECT_EQ(Action("AMonWholeRecord").text(), QStringLiteral("Celý záznam"));
}

// At zoom 1 from P 1000, a Shift drag from 100 to 200 pixels draws a box in image pixels instead
// of moving the view.
TEST_F(SignalHistoryFormNavigationTest, ShiftDragZoomsToTheBox)
{
    Open(5000);
    Form->ResetZoom();
    Form->UpdateView();
    ScrollTo(1000);
    ShiftMouse(QEvent::MouseButtonPress, QPoint(Stw() + 100, 50), Qt::LeftButton, Qt::LeftButton);
    ShiftMouse(QEvent::MouseMove, QPoint(Stw() + 200, 60), Qt::NoButton, Qt::LeftButton);
    ASSERT_TRUE(Form->ImageControl().ZoomBox);
    EXPECT_EQ(*Form->ImageControl().ZoomBox, std::make_pair(Stw() + 100, Stw() + 200));
    EXPECT_EQ(P(), 1000);  // a box, not a drag of the view
    ShiftMouse(QEvent::MouseButtonRelease, QPoint(Stw() + 200, 60), Qt::LeftButton, Qt::NoButton);
    // Samples 1100 .. 1200 of its columns fill the view.
    EXPECT_EQ(P(), 1100);
    // The range 1100..1201 ends one past 1200, so both box columns are included; the page holds at
    // least 101 samples, and the box is gone after the release.
    EXPECT_EQ(Form->Zoom, FitRange(1100, 1201, W() - Stw()).Zoom);
    EXPECT_GE(S(), 101);
    EXPECT_FALSE(Form->ImageControl().ZoomBox);
}

TEST_F(SignalHistoryFormNavigationTest, ZoomToCursorsShowsThemWithRoomAround)
{
    Open(5000);
    ScrollTo(0);
    Action("AMonZoomCursors").trigger();  // no cursors: nothing happens
    EXPECT_EQ(Form->Zoom, 10.0f);
    Log.Cursors.push_back(std::make_unique<TTimeCursor>(TTimeCursor{0xFF0000, 1000}));
    Log.Cursors.push_back(std::make_unique<TTimeCursor>(TTimeCursor{0xFF0000, 2000}));
    Action("AMonZoomCursors").trigger();
    // With cursors at 1000 and 2000, P is 950, 50 samples before the first, and the zoom from
    // FitCursors keeps the second left of the right edge.
    EXPECT_EQ(P(), 950);
    EXPECT_EQ(Form->Zoom, FitCursors(1000, 2000, W() - Stw()).Zoom);
    EXPECT_GT(XOf(1000), Stw());
    EXPECT_LT(XOf(2000), W());
}

// At every width the page is the data width over 10, and a view at the end stays there, also after
// appends.
TEST_F(SignalHistoryFormNavigationTest, LiveViewAtTheEndStaysThereWhenTheWindowChangesSize)
{
    Open(1000);
    ASSERT_EQ(P(), 1000 - S());
    for (const int width : {600, 900, 500}) {
        Form->resize(width, 420);
        QCoreApplication::processEvents();
        ASSERT_EQ(S(), (W() - Stw()) / 10);
        EXPECT_EQ(P(), Form->HorizScroll().Max - S()) << width;
        Append(Log, 37);
        Form->UpdateView();
        EXPECT_EQ(P(), Log.TimeSamples().Count() - S()) << width;
    }
    // Hidden while a dock moves, shown at another size.
    Form->hide();
    Form->resize(700, 420);
    Append(Log, 10);
    Form->UpdateView();
    Form->show();
    QCoreApplication::processEvents();
    // Resized while hidden, the view is back at the end once shown.
    EXPECT_EQ(P(), Log.TimeSamples().Count() - S());
}

TEST_F(SignalHistoryFormNavigationTest, AddCursorKeyPutsItUnderThePointer)
{
    Open(1000);
    Focus();
    ScrollTo(100);
    Hover(QPoint(Stw() + 253, 20));  // sample 125.3
    QTest::keyClick(Form.get(), Qt::Key_A, Qt::ControlModifier);
    // Sample 125.3 puts the cursor at 125.
    EXPECT_EQ(CursorIndexes(), (std::vector<int>{125}));
    // Once the pointer has gone (to the tool bar, say), the middle of the view.
    Leave();
    QTest::keyClick(Form.get(), Qt::Key_A, Qt::ControlModifier);
    // After Leave the cursor goes beside the current time, one sample past it.
    EXPECT_EQ(CursorIndexes(), (std::vector<int>{125, Form->CurrentTimeIndex + 1}));
}

TEST_F(SignalHistoryFormNavigationTest, ReadoutShowsTheTimeAndValueUnderThePointer)
{
    UseStateRow();
    Open(1000, MachineStateRuns({140}));
    ScrollTo(100);
    // The readout is the sample's time, as DateTimeText writes it with the locale's decimal point,
    // then two spaces, the row's name and its value.
    const auto expected = [this](int index, const char* value) {
        const std::string time = DateTimeText(DateTimeToMilliseconds(Log.TimeSamples()[index].Time),
                                              QLocale().decimalPoint().toStdString());
        return QString::fromStdString(time + "  Stav: " + value);
    };
    // 25 pixels from P 100 is sample 102.5, read as 102; 405 pixels is sample 140, where the state
    // turns 1.
    Hover(QPoint(Stw() + 25, 5));
    EXPECT_EQ(Form->PointerReadoutText(), expected(102, "0"));
    Hover(QPoint(Stw() + 405, 5));
    EXPECT_EQ(Form->PointerReadoutText(), expected(140, "1"));
    // The view moved under a still pointer: the readout follows.
    QTest::keyClick(Form.get(), Qt::Key_Home);
    Form->TimerDrawTimer();
    // Home moves P to 0 under the same pointer; after the tick the readout is for sample 40.
    EXPECT_EQ(Form->PointerReadoutText(), expected(40, "0"));
    Leave();
    // Leaving the image clears the readout.
    EXPECT_TRUE(Form->PointerReadoutText().isEmpty());
}

TEST_F(SignalHistoryFormNavigationTest, CursorTableListsEveryShownSignalAtEachCursor)
{
    UseStateRow();
    Open(1000, MachineStateRuns({50}));
    // The cursors at 10 and 60 lie on either side of the change at 50.
    Log.Cursors.push_back(std::make_unique<TTimeCursor>(TTimeCursor{0xFF0000, 10}));
    Log.Cursors.push_back(std::make_unique<TTimeCursor>(TTimeCursor{0xFF0000, 60}));
    QTableWidget& table = Form->CursorTable();
    EXPECT_FALSE(table.isVisible());
    Action("AMonCursorTable").trigger();
    ASSERT_TRUE(table.isVisible());
    ASSERT_EQ(table.columnCount(), 2);
    // One column per cursor and three rows, the last being the state row; in row 1 the second
    // cursor reads 50 s, its 50 one-second samples after the first cursor.
    ASSERT_EQ(table.rowCount(), 3);
    EXPECT_EQ(table.horizontalHeaderItem(1)->text(), QStringLiteral("Kurzor 2"));
    EXPECT_EQ(table.verticalHeaderItem(2)->text(), QStringLiteral("Stav"));
    EXPECT_EQ(table.item(1, 1)->text(), QStringLiteral("50 s"));
    EXPECT_EQ(table.item(2, 0)->text(), QStringLiteral("0"));
    EXPECT_EQ(table.item(2, 1)->text(), QStringLiteral("1"));
    // Room for the names and both columns, without scrolling sideways.
    EXPECT_GE(table.minimumWidth(), table.verticalHeader()->sizeHint().width() + table.horizontalHeader()->length());
    // A cursor moved: the table follows with the next picture.
    Log.Cursors[1]->TimeIndex = 100;
    // After the second cursor moves to 100, the table changes only with the next picture: 90 s,
    // written as 1 min 30 s.
    Form->Redraw();
    Form->TimerDrawTimer();
    EXPECT_EQ(table.item(1, 1)->text(), QStringLiteral("1 min 30 s"));
    Action("AMonCursorTable").trigger();
    EXPECT_FALSE(table.isVisible());
}

// Every shortcut of every action is recorded by its portable text; a second action with the same
// key fails the emplace, and the message names both actions.
TEST_F(SignalHistoryFormTest, EveryKeyOfTheChartIsItsOwn)
{
    std::map<QString, QString> seen;
    for (const QAction* action : Form->findChildren<QAction*>())
        for (const QKeySequence& key : action->shortcuts()) {
            const QString text = key.toString(QKeySequence::PortableText);
            EXPECT_TRUE(seen.emplace(text, action->objectName()).second)
                << text.toStdString() << ": " << seen[text].toStdString() << ", " << action->objectName().toStdString();
        }
    EXPECT_EQ(seen[QStringLiteral("Ctrl+0")], QStringLiteral("AMonWholeRecord"));
}

}  // namespace
}  // namespace zentaro
