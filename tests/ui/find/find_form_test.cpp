#include "ui/find/find_form.h"
#include "../ui_test_support.h"

#include "core/card/signal_catalogue.h"
#include "core/find/condition.h"
#include "core/record/monitoring_log.h"
#include "ui/chart/chart_geometry.h"
#include "ui/chart/signal_history_form.h"
#include "ui/find/condition_input.h"
#include "ui/lists/list_view_sort.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStringListModel>
#include <QTableView>
#include <QTest>
#include <QScrollBar>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zentaro {
namespace {

using test::Q;
using test::S;

constexpr TDateTime kStart = 45000.25;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kShade = 0xFFFFF0B8;
constexpr QRgb kStripMark = 0xFFE09000;

// The door's contact open during a fast ride: what the technician looks for.
const char* const kDoorOpenFast = "\"Dveřní doteky\" = 0 and Rychle = 1";

// A run of samples [From, To) with the door contact open; Fast says whether
// the car rides fast meanwhile.
struct TDoorOpening {
    int From;
    int To;
    bool Fast;
};

TCardState StateAt(int i, const std::vector<TDoorOpening>& openings)
{
    TCardState s;
    s.SafetyCircuit.Main = true;
    s.SafetyCircuit.SchaftSeals = true;
    s.SafetyCircuit.DoorSeals = true;
    s.Position.Floor = static_cast<TFloor>(1 + i / 500);
    for (const TDoorOpening& o : openings) {
        if (i >= o.From && i < o.To) {
            s.SafetyCircuit.SchaftSeals = false;
            s.ReleOutputs.Fast = o.Fast;
        }
    }
    return s;
}

// Appends count samples, one a second, shaped by openings.
void Append(TMonitoringLog& log, int count, const std::vector<TDoorOpening>& openings)
{
    for (int k = 0; k < count; ++k) {
        const int i = log.TimeSamples().Count();
        const TDateTime time = kStart + i / SecsPerDay;
        const TCardState s = StateAt(i, openings);
        if (i > 0 && s == *log.TimeSamples()[i - 1].CardState())
            log.AppendUnchanged(time);
        else
            log.AppendChange(time, s);
    }
}

// Three matches: near the record's start, and two in its middle; one opening
// at slow speed that is none.
const std::vector<TDoorOpening> kOpenings = {{10, 13, true}, {1000, 1005, true}, {1500, 1510, false}, {2000, 2002, true}};

// Types text as keys: each character is the text of a key press, as an input
// method delivers Czech letters.
void Type(QWidget& widget, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(&widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(&widget, &release);
    }
}

class FindFormTest : public ::testing::Test {
protected:
    FindFormTest()
    {
        InitCustomStateView(Catalogue);
        Chart = std::make_unique<TSignalHistoryForm>([this] { return &Catalogue; });
        Chart->resize(800, 420);
        Find = std::make_unique<TFindForm>(*Chart);
        Find->resize(500, 300);
    }
    ~FindFormTest() override
    {
        Find->SetRecord(nullptr);
        Chart->SetRecord(nullptr);
    }

    // The record shown in the chart from its start, and searched by the form.
    void Open(int samples, const std::vector<TDoorOpening>& openings = kOpenings)
    {
        Append(Log, samples, openings);
        Chart->show();
        Find->show();
        QCoreApplication::processEvents();
        Chart->SetRecord(&Log);
        Chart->AutoMove = false;
        Chart->UpdateView();
        Chart->ScrollBarVertUpdate();
        Chart->ScrollBarHorizUpdate();
        Chart->ScrollBarHoriz().setValue(0);
        Find->SetRecord(&Log);
    }

    QLineEdit& Field() const { return *Find->ConditionBox().lineEdit(); }

    // Types the condition as the user does and presses Enter: keys go to
    // the box, which holds the focus for its field.
    void TypeAndSearch(const QString& condition)
    {
        Field().clear();
        Type(Find->ConditionBox(), condition);
        Find->Completer().popup()->hide();
        QTest::keyClick(&Find->ConditionBox(), Qt::Key_Return);
    }

    QString Cell(int row, TMatchColumn column) const
    {
        const QAbstractItemModel& model = *Find->ListView().model();
        return model.data(model.index(row, static_cast<int>(column)), Qt::DisplayRole).toString();
    }
    int Rows() const { return Find->ListView().model()->rowCount(); }
    std::vector<std::size_t> Starts() const
    {
        std::vector<std::size_t> starts;
        for (std::size_t k = 0; k < Find->Matches().Count(); ++k)
            starts.push_back(Find->Matches()[k].First);
        return starts;
    }

    TCardOneStateList Catalogue;
    TMonitoringLog Log{kStart};
    std::unique_ptr<TSignalHistoryForm> Chart;
    std::unique_ptr<TFindForm> Find;
};

using ::testing::ElementsAre;

TEST_F(FindFormTest, ATypedConditionListsItsMatchesAndIsRemembered)
{
    Open(3000);
    TypeAndSearch(QString::fromUtf8(kDoorOpenFast));
    EXPECT_TRUE(Find->ErrorLabel().isHidden());
    EXPECT_THAT(Starts(), ElementsAre(10u, 1000u, 2000u));
    ASSERT_EQ(Rows(), 3);
    // Start, end, duration and the station at the start.
    const QLocale locale = QLocale::system();
    EXPECT_EQ(Cell(1, TMatchColumn::Start), MatchText(Find->Matches()[1], TMatchColumn::Start, locale));
    EXPECT_EQ(Cell(1, TMatchColumn::Duration), MatchText(Find->Matches()[1], TMatchColumn::Duration, locale));
    EXPECT_DOUBLE_EQ(MatchSeconds(Find->Matches()[1]), 5.0);
    EXPECT_EQ(Cell(1, TMatchColumn::Station), QStringLiteral("3"));
    EXPECT_EQ(Cell(2, TMatchColumn::Station), QStringLiteral("5"));
    EXPECT_EQ(Find->StatusLabel().text(), QStringLiteral("Nalezeno shod: 3"));
    // Every match is marked in the chart's strip.
    EXPECT_THAT(Chart->MarkedSpans(), ElementsAre(TSampleSpan{10, 12}, TSampleSpan{1000, 1004}, TSampleSpan{2000, 2001}));

    // The drop-down offers the last conditions, the latest first.
    TypeAndSearch(QStringLiteral("Rychle = 1"));
    ASSERT_EQ(Find->ConditionBox().count(), 2);
    EXPECT_EQ(Find->ConditionBox().itemText(0), QStringLiteral("Rychle = 1"));
    EXPECT_EQ(Find->ConditionBox().itemText(1), QString::fromUtf8(kDoorOpenFast));
    EXPECT_THAT(Find->History().Items(), ElementsAre("Rychle = 1", kDoorOpenFast));
}

TEST_F(FindFormTest, ASyntaxErrorIsShownInCzechWithItsPlaceMarkedInTheField)
{
    Open(3000);
    TypeAndSearch(QString::fromUtf8(kDoorOpenFast));
    ASSERT_EQ(Rows(), 3);

    struct TCase {
        const char* Text;
        int Marked;  // the field's character at the error
    };
    for (const TCase& c : {TCase{"\"Dveřní doteky\" = = 1", 18}, TCase{"Rychle = 1 and \"Šachetní\" = 0", 15},
                           TCase{"Rychle = 1 for >= 2 parsecs", 20}}) {
        SCOPED_TRACE(c.Text);
        const QString text = QString::fromUtf8(c.Text);
        std::size_t position = 0;
        std::string message;
        try {
            TCondition::Parse(c.Text);
            FAIL() << "parsed";
        } catch (const EConditionSyntax& e) {
            position = e.Position();
            message = e.what();
        }
        EXPECT_EQ(FieldPosition(text, position), c.Marked);
        TypeAndSearch(text);
        EXPECT_FALSE(Find->ErrorLabel().isHidden());
        EXPECT_EQ(S(Find->ErrorLabel().text()), message);
        EXPECT_THAT(message, ::testing::StartsWith("Na pozici " + std::to_string(position + 1) + " "));
        EXPECT_TRUE(Field().hasSelectedText());
        EXPECT_EQ(Field().selectionStart(), c.Marked);
        // A condition that cannot be read searches nothing and is not kept.
        EXPECT_EQ(Rows(), 3);
        EXPECT_EQ(Find->History().Items().size(), 1u);
    }
    // Typing again clears the error.
    QTest::keyClicks(&Find->ConditionBox(), QStringLiteral("x"));
    EXPECT_TRUE(Find->ErrorLabel().isHidden());
}

TEST_F(FindFormTest, F3AndShiftF3StepFromTheChartsCurrentTime)
{
    Open(3000);
    TypeAndSearch(QString::fromUtf8(kDoorOpenFast));
    ASSERT_THAT(Starts(), ElementsAre(10u, 1000u, 2000u));
    ASSERT_LT(Chart->CurrentTimeIndex, 10);

    // The first match lies too near the start to be centred: the current
    // time stops short of it, and the next F3 still goes on to the second.
    ASSERT_TRUE(Find->Step(true));
    ASSERT_TRUE(Find->Matches().Shown);
    EXPECT_EQ(Find->Matches().Shown->First, 10);
    EXPECT_EQ(Chart->ShadedSpan(), (TSampleSpan{10, 12}));
    ASSERT_TRUE(Find->Step(true));
    EXPECT_EQ(Chart->CurrentTimeIndex, 1000);
    EXPECT_EQ(Find->SortedList().CurrentItem(), &Find->Matches()[1]);
    ASSERT_TRUE(Find->Step(true));
    EXPECT_EQ(Chart->CurrentTimeIndex, 2000);
    EXPECT_FALSE(Find->Step(true));
    EXPECT_EQ(Chart->CurrentTimeIndex, 2000);
    EXPECT_THAT(S(Find->StatusLabel().text()), ::testing::HasSubstr("za aktuálním časem už žádná není"));

    ASSERT_TRUE(Find->Step(false));
    EXPECT_EQ(Chart->CurrentTimeIndex, 1000);
    ASSERT_TRUE(Find->Step(false));
    EXPECT_EQ(Find->Matches().Shown->First, 10);
    EXPECT_FALSE(Find->Step(false));

    // From a time the user scrolled to, F3 goes to the first match after it.
    Chart->ScrollBarHoriz().setValue(1500 - Chart->HorizScroll().Page / 2);
    ASSERT_GT(Chart->CurrentTimeIndex, 1000);
    ASSERT_LT(Chart->CurrentTimeIndex, 2000);
    ASSERT_TRUE(Find->Step(true));
    EXPECT_EQ(Chart->CurrentTimeIndex, 2000);
    Chart->ScrollBarHoriz().setValue(1500 - Chart->HorizScroll().Page / 2);
    ASSERT_TRUE(Find->Step(false));
    EXPECT_EQ(Chart->CurrentTimeIndex, 1000);
}

TEST_F(FindFormTest, AChosenMatchIsShadedInTheChartWithTheCurrentTimeAtItsStart)
{
    Open(3000);
    TypeAndSearch(QString::fromUtf8(kDoorOpenFast));
    ASSERT_EQ(Rows(), 3);
    // The user picks the second row.
    QTableView& view = Find->ListView();
    view.selectionModel()->setCurrentIndex(view.model()->index(1, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(Chart->CurrentTimeIndex, 1000);
    EXPECT_EQ(Chart->ShadedSpan(), (TSampleSpan{1000, 1004}));

    Chart->TimerDrawTimer();
    const QImage& image = Chart->Image();
    const TChartGeometry& g = Chart->Geometry();
    const int inside = g.XTrunc(1002.5);
    const int before = g.XTrunc(995);
    const int after = g.XTrunc(1006);
    const int bottom = g.Height - AxisBandHeight;
    ASSERT_GT(before, g.SignalTextWidth);
    ASSERT_LT(after, g.Width);
    // No background is left white within the match, and beside it none is
    // shaded.
    int shaded = 0;
    for (int y = 0; y < bottom; ++y) {
        EXPECT_NE(image.pixel(inside, y), kWhite) << "y " << y;
        shaded += image.pixel(inside, y) == kShade ? 1 : 0;
        EXPECT_NE(image.pixel(before, y), kShade) << "y " << y;
        EXPECT_NE(image.pixel(after, y), kShade) << "y " << y;
    }
    EXPECT_GT(shaded, bottom / 2);
    // The strip marks the match at its inner edge, top and bottom, and
    // nothing beside it.
    EXPECT_EQ(image.pixel(inside, EventStripHeight - 1), kStripMark);
    EXPECT_EQ(image.pixel(inside, bottom - EventStripHeight), kStripMark);
    EXPECT_NE(image.pixel(before, EventStripHeight - 1), kStripMark);
    EXPECT_NE(image.pixel(after, bottom - EventStripHeight), kStripMark);
    // The time axis below is not shaded.
    EXPECT_NE(image.pixel(inside, bottom + 10), kShade);
}

TEST_F(FindFormTest, ZoomedOutEveryMatchStaysMarkedInTheStrip)
{
    Open(3000);
    TypeAndSearch(QString::fromUtf8(kDoorOpenFast));
    Chart->ResetZoom();
    while (Chart->HorizScroll().Page < 3000 && Chart->Action(QStringLiteral("AMonZoomOut"))->isEnabled())
        Chart->ZoomOut();
    Chart->ScrollBarHoriz().setValue(0);
    Chart->TimerDrawTimer();
    const QImage& image = Chart->Image();
    const TChartGeometry& g = Chart->Geometry();
    ASSERT_LT(g.Zoom, 1.0f);
    for (const std::int64_t first : {10, 1000, 2000}) {
        SCOPED_TRACE(first);
        EXPECT_EQ(image.pixel(g.XTrunc(static_cast<double>(first)), EventStripHeight - 1), kStripMark);
    }
    EXPECT_NE(image.pixel(g.XTrunc(1500.0), EventStripHeight - 1), kStripMark);
}

TEST_F(FindFormTest, NewSamplesAreSearchedAsTheyArrive)
{
    const std::vector<TDoorOpening> openings = {{100, 104, true}, {3100, 3103, true}, {3500, 3600, true}};
    Open(3000, openings);
    TypeAndSearch(QString::fromUtf8(kDoorOpenFast));
    ASSERT_THAT(Starts(), ElementsAre(100u));

    // Recording goes on: a complete match arrives, then one still holding.
    Append(Log, 550, openings);
    EXPECT_TRUE(Find->FeedTimer().isActive());
    ASSERT_TRUE(test::WaitFor([this] { return Find->Matches().Count() == 3; }));
    EXPECT_THAT(Starts(), ElementsAre(100u, 3100u, 3500u));
    ASSERT_TRUE(Find->Matches().Pending());
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(Chart->MarkedSpans().size(), 3u);

    // It ends; the row it had becomes a complete match.
    Append(Log, 200, openings);
    Find->FeedNewSamples();
    EXPECT_FALSE(Find->Matches().Pending());
    EXPECT_EQ(Find->Matches().Complete().size(), 3u);
    EXPECT_EQ(Find->Matches()[2].Last, 3599u);
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(Find->StatusLabel().text(), QStringLiteral("Nalezeno shod: 3"));
}

TEST_F(FindFormTest, ASearchRunsAsAJobAndACancelledOneKeepsWhatItFound)
{
    // Long enough that the search looks for a cancel before its end.
    std::vector<TDoorOpening> openings = kOpenings;
    openings.push_back({150000, 150003, true});
    Open(200000, openings);
    int jobs = 0;
    Find->RunJob = [&jobs](const std::function<void(TJobProgress&)>& work) {
        ++jobs;
        TJobProgress progress;
        progress.Stop();  // the user cancels at once
        work(progress);
    };
    TypeAndSearch(QString::fromUtf8(kDoorOpenFast));
    EXPECT_EQ(jobs, 1);
    const std::vector<std::size_t> partial = Starts();
    EXPECT_LT(partial.size(), 4u);
    EXPECT_EQ(std::count(partial.begin(), partial.end(), 150000u), 0);
    EXPECT_THAT(S(Find->StatusLabel().text()), ::testing::HasSubstr("hledání zrušeno"));
    // The rest stays unsearched: new samples too.
    Append(Log, 1000, {{200100, 200103, true}});
    EXPECT_FALSE(Find->FeedTimer().isActive());
    Find->FeedNewSamples();
    EXPECT_EQ(Starts(), partial);

    Find->RunJob = [&jobs](const std::function<void(TJobProgress&)>& work) {
        ++jobs;
        TJobProgress progress;
        work(progress);
        EXPECT_DOUBLE_EQ(progress.GetProgress(), 1.0);
    };
    TypeAndSearch(QString::fromUtf8(kDoorOpenFast));
    EXPECT_EQ(jobs, 2);
    EXPECT_THAT(Starts(), ElementsAre(10u, 1000u, 2000u, 150000u, 200100u));
}

TEST_F(FindFormTest, WhileRecordingOnlySettledSamplesAreSearchedAtRestAllOfThem)
{
    const std::vector<TDoorOpening> openings = {{100, 104, true}, {2900, 2903, true}};
    Open(3000, openings);
    bool recording = true;
    Find->Recording = [&recording] { return recording; };
    // The engine may still cut the newest samples of a recording.
    Log.SetUnsettledFrom(2500);
    TypeAndSearch(QString::fromUtf8(kDoorOpenFast));
    EXPECT_THAT(Starts(), ElementsAre(100u));
    Log.SetUnsettledFrom(3000);
    Append(Log, 10, openings);
    Find->FeedNewSamples();
    EXPECT_THAT(Starts(), ElementsAre(100u, 2900u));

    // A record at rest is searched whole, whatever the engine says of it.
    recording = false;
    Log.SetUnsettledFrom(0);
    TypeAndSearch(QString::fromUtf8(kDoorOpenFast));
    EXPECT_THAT(Starts(), ElementsAre(100u, 2900u));
    EXPECT_EQ(Find->StatusLabel().text(), QStringLiteral("Nalezeno shod: 2"));

    // A recording that goes on into it cuts a sample the search has read:
    // the matches move with the cut, new samples are no longer searched.
    recording = true;
    Log.RemoveSample(50);
    EXPECT_THAT(Starts(), ElementsAre(99u, 2899u));
    EXPECT_THAT(S(Find->StatusLabel().text()), ::testing::HasSubstr("nová data se neprohledávají"));
    Append(Log, 10, {{3010, 3014, true}});
    EXPECT_FALSE(Find->FeedTimer().isActive());
    Find->FeedNewSamples();
    EXPECT_EQ(Find->Matches().Count(), 2u);
}

TEST_F(FindFormTest, AClearedRecordForgetsTheSearch)
{
    Open(3000);
    TypeAndSearch(QString::fromUtf8(kDoorOpenFast));
    ASSERT_TRUE(Find->Step(true));
    Log.Clear();
    EXPECT_EQ(Find->Matches().Count(), 0u);
    EXPECT_EQ(Rows(), 0);
    EXPECT_TRUE(Chart->MarkedSpans().empty());
    EXPECT_FALSE(Chart->ShadedSpan());
    EXPECT_FALSE(Find->HasSearch());
    EXPECT_FALSE(Find->Step(true));
}

TEST_F(FindFormTest, TheFieldCompletesCaptionsAndWords)
{
    Open(10);
    Field().clear();
    QTest::keyClicks(&Find->ConditionBox(), QStringLiteral("Rychle = 1 an"));
    auto* model = qobject_cast<QStringListModel*>(Find->Completer().model());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->stringList(), QStringList({QStringLiteral("and"), QStringLiteral("any")}));
    EXPECT_TRUE(Find->Completer().popup()->isVisible());
    Find->Completer().popup()->hide();
    emit Find->Completer().activated(QStringLiteral("and"));
    Type(Find->ConditionBox(), QStringLiteral(" \"dveřní d"));
    EXPECT_EQ(model->stringList(), QStringList({QStringLiteral("\"Dveřní doteky\"")}));
    Find->Completer().popup()->hide();
    emit Find->Completer().activated(QStringLiteral("\"Dveřní doteky\""));
    EXPECT_EQ(Field().text(), QStringLiteral("Rychle = 1 and \"Dveřní doteky\""));
    EXPECT_EQ(Field().cursorPosition(), Field().text().size());
}

}  // namespace
}  // namespace zentaro
