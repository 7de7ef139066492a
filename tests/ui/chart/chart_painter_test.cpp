/*
 * Tests a chart painter that renders a monitoring record into a QImage, checking the result pixel
 * by pixel. The fixture builds a catalogue of signal rows and a synthetic record from runs of
 * machine state. It sets up a scene at 10 px per sample with a 170 px name column, so sample i of
 * the view lands at x 170 + 10 * (i - First). Paint renders the scene and checks that the image
 * matches the geometry's size. The parameterized tests and the short-pulse and many-events
 * fixtures build on that fixture. The order of calls matters: geometry first, then rows, then
 * UseRecord, then scene flags and Paint, because SetZoom recomputes Page from Width and
 * SignalTextWidth.
 */
#include "ui/chart/chart_painter.h"
#include "ui/chart/time_axis.h"
#include "../ui_test_support.h"

#include "core/format/ole_date.h"
#include "core/record/monitoring_log.h"
#include "core/record/signal_summary.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QPalette>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace zentaro {
namespace {

using test::TCaseName;

// A plain, comparable colour, so assertions can compare pixels with == and report them readably.
struct TRgb {
    int R = 0;
    int G = 0;
    int B = 0;
    bool operator==(const TRgb&) const = default;
};

// Found by googletest through argument-dependent lookup, so failures print colours as (R, G, B)
// instead of raw bytes.
void PrintTo(const TRgb& c, std::ostream* os) { *os << "(" << c.R << ", " << c.G << ", " << c.B << ")"; }

// Colours as they should appear in the image. The separator marks row tops, the guide marks
// staircase levels, grey marks edges, axis lines and time cuts, light red marks events and green
// edges the current time line.
constexpr TRgb kWhite{255, 255, 255};
constexpr TRgb kBlue{0, 0, 255};
constexpr TRgb kRed{255, 0, 0};
constexpr TRgb kSeparator{223, 223, 223};
constexpr TRgb kGuide{232, 232, 232};
constexpr TRgb kGrey{127, 127, 127};
constexpr TRgb kLightRed{255, 137, 137};
constexpr TRgb kGreen{0, 128, 0};

// Signal colours are stored with red in the low byte.
constexpr TColor kFillColor = 0x00336699;
// kFillColor read with red in the low byte: 0x99 red, 0x66 green, 0x33 blue.
constexpr TRgb kFill{0x99, 0x66, 0x33};
// 0x00804000 splits the same way into red 0x00, green 0x40 and blue 0x80, which is kBus.
constexpr TColor kBusColor = 0x00804000;
constexpr TRgb kBus{0x00, 0x40, 0x80};
// Only the low byte is set, so this draws pure red (kRed). By the same rule 0xFF0000, used for
// cursors below, draws pure blue.
constexpr TColor kRedColor = 0x000000FF;

// With the 170 px name column at zoom 10, SetZoom gives a page of (400 - 170) / 10 = 23 samples.
constexpr int kWidth = 400;
constexpr int kHeight = 200;
// Date and time counted in days, so the 0.25 fraction puts the first sample at 6:00:00. The
// time-axis test relies on this.
constexpr TDateTime kStart = 45000.25;

// Drops alpha, so comparisons only see the visible colour.
TRgb At(const QImage& image, int x, int y)
{
    const QRgb p = image.pixel(x, y);
    return {qRed(p), qGreen(p), qBlue(p)};
}

// Black or grey text, antialiased: neutral and darker than the light lines.
bool IsInk(const TRgb& c) { return c.R == c.G && c.G == c.B && c.R < 200; }

// The rectangle is inclusive on all sides; the scan stops at the first ink pixel.
bool HasInk(const QImage& image, int left, int top, int right, int bottom)
{
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            if (IsInk(At(image, x, y)))
                return true;
    return false;
}

// Inclusive rectangle; any pixel that is not exactly white fails it.
bool AllWhite(const QImage& image, int left, int top, int right, int bottom)
{
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            if (At(image, x, y) != kWhite)
                return false;
    return true;
}

// A vertical line from y0 to y1 inclusive: solid, or dotted with period 3
// (one pixel in colour, two white).
void ExpectVLine(const QImage& image, int x, int y0, int y1, const TRgb& color, bool dotted)
{
    // For a dotted line each pixel must be the colour or white, and must equal the pixel three
    // below it, which proves the pattern has period 3.
    for (int y = y0; y <= y1; ++y) {
        const TRgb p = At(image, x, y);
        if (!dotted) {
            ASSERT_EQ(p, color) << "x " << x << " y " << y;
            continue;
        }
        ASSERT_TRUE(p == color || p == kWhite) << "x " << x << " y " << y;
        if (y + 3 <= y1) {
            ASSERT_EQ(p, At(image, x, y + 3)) << "x " << x << " y " << y;
        }
    }
    if (dotted) {
        // Exactly one coloured pixel in the first period rules out a solid line, an all-white
        // column and a two-on pattern.
        int colored = 0;
        for (int y = y0; y < y0 + 3; ++y)
            colored += At(image, x, y) == color ? 1 : 0;
        EXPECT_EQ(colored, 1) << "x " << x;
    }
}

// A half-open range [From, To) of sample indices that holds machine state Value.
struct TRun {
    int From;
    int To;
    int Value;
};

// A record of count samples a second apart (or secondsApart) whose machine
// state follows runs (0 elsewhere).
std::unique_ptr<TMonitoringLog> Record(int count, const std::vector<TRun>& runs = {}, double secondsApart = 1.0)
{
    // The log starts at kStart; each appended sample carries its own time after that.
    auto log = std::make_unique<TMonitoringLog>(kStart);
    // Holds the previous sample's state so repeated states can be stored as unchanged.
    TCardState previous;
    for (int i = 0; i < count; ++i) {
        TCardState state;
        for (const TRun& run : runs)
            if (i >= run.From && i < run.To)
                state.MachineState = static_cast<std::uint8_t>(run.Value);
        // Seconds are divided by SecsPerDay because TDateTime counts days. Sample 10 at one second
        // apart lands 10 / 86400 of a day after kStart.
        const TDateTime time = kStart + i * secondsApart / SecsPerDay;
        // Sample 0 is always appended as a change, so the log opens with a full state. After that,
        // only differing states are stored as changes.
        if (i > 0 && state == previous)
            log->AppendUnchanged(time);
        else
            log->AppendChange(time, state);
        previous = state;
    }
    return log;
}

class ChartPainterTest : public ::testing::Test {
protected:
    ChartPainterTest()
    {
        // The scene only points at the fixture's catalogue, so the catalogue must live as long as
        // the scene is painted.
        Scene.Catalogue = &Catalogue;
        Scene.ShowCurrentTime = false;  // kept out of the way unless a test looks at it
        TChartGeometry& g = Scene.Geometry;
        g.Width = kWidth;
        g.Height = kHeight;
        // A 170 px name column: the view's first sample is drawn at x 170.
        g.SignalTextWidth = 170;
        // This comes after Width and SignalTextWidth because SetZoom derives Page from them.
        SetZoom(10.0f);
        // The signal area ends at y 150. The axis band below runs between the grey lines at
        // kHeight - 50 and kHeight - 30.
        g.VertPage = kHeight - 50;
    }

    // A row showing the machine state.
    TCardOneState& AddRow(TSignalDrawStyle style, TColor color, int stateCount = 2,
                          TStateDirection direction = sdInternal, const std::string& caption = "")
    {
        // Ids are Count() + 1, so they start at 1 and never repeat. Each row shows the machine
        // state that Record's runs set.
        return Catalogue.AddItem(static_cast<std::int32_t>(Catalogue.Count()) + 1, caption, style, true, sgOther,
                                 siMachineState, stateCount, color, direction, "");
    }
    // A row of a value that stays 0 in these records, to move the next row down.
    void AddQuietRow()
    {
        // Record only sets MachineState, so an error-code row stays 0 and draws as a white 16 px
        // row. The next row then starts at y 16.
        Catalogue.AddItem(static_cast<std::int32_t>(Catalogue.Count()) + 1, "", dsFill, true, sgOther, siErrorCode, 2,
                          kRedColor, sdInternal, "");
    }
    void UseRecord(int count, const std::vector<TRun>& runs = {}, double secondsApart = 1.0)
    {
        // Replaces any earlier log, so Scene.Log must be repointed every time or it would dangle.
        Log = Record(count, runs, secondsApart);
        Scene.Log = Log.get();
    }
    // The page follows the zoom as the scroll bar computes it.
    void SetZoom(float zoom)
    {
        TChartGeometry& g = Scene.Geometry;
        g.Zoom = zoom;
        // Page is trunc((Width - SignalTextWidth) / zoom). For example, (400 - 170) / 10 = 23, and
        // at zoom 1/1024 it is 235520.
        g.Page = static_cast<int>((g.Width - g.SignalTextWidth) / static_cast<double>(zoom));
    }
    QImage Paint()
    {
        QImage image;
        // The painter produces the image; the size check ties its dimensions to the geometry.
        Painter.Paint(image, Scene);
        EXPECT_EQ(image.size(), QSize(Scene.Geometry.Width, Scene.Geometry.Height));
        return image;
    }

    TCardOneStateList Catalogue;
    std::unique_ptr<TMonitoringLog> Log;
    // Declared before Painter so it is already built when Painter is initialised from it.
    QLocale Locale{QLocale::Czech};
    TChartPainter Painter{Locale};
    TChartScene Scene;
};

// Rows and a shown current time still draw nothing while the scene has no record.
TEST_F(ChartPainterTest, WithoutRecordThePictureIsPlainWhite)
{
    AddRow(dsFill, kFillColor, 2, sdInput, "Signál");
    Scene.ShowCurrentTime = true;
    const QImage image = Paint();
    EXPECT_TRUE(AllWhite(image, 0, 0, kWidth - 1, kHeight - 1));
}

// Letter says whether a direction letter is expected inside the row's box.
struct TDirectionCase {
    const char* Name;
    TStateDirection Direction;
    bool Letter;
};

class DirectionBoxTest : public ChartPainterTest, public ::testing::WithParamInterface<TDirectionCase> {};

TEST_P(DirectionBoxTest, BlueFrameElevenByThirteen)
{
    // The quiet internal row takes y 0, so the row under test starts at y 16.
    AddQuietRow();
    AddRow(dsFill, kFillColor, 2, GetParam().Direction);
    UseRecord(50);
    const QImage image = Paint();
    // The letter is drawn over the box, so its antialiased edge may darken
    // the frame: any shade of blue counts there.
    const auto isFrame = [&](int x, int y) {
        const TRgb p = At(image, x, y);
        // In the second row's box (y 16 and below) the letter's antialiasing may darken the frame.
        // There, any pure-blue hue passes, and exact kBlue is required only when there is no
        // letter.
        return p.R == 0 && p.G == 0 && p.B > 0 && (y < 16 || GetParam().Letter || p == kBlue);
    };
    // Each box spans x 2..12 and y top+2..top+14, which makes it 11 by 13 px.
    for (int y : {0, 16}) {
        for (int x = 2; x <= 12; ++x) {
            EXPECT_TRUE(isFrame(x, y + 2)) << x << "," << y;
            EXPECT_TRUE(isFrame(x, y + 14)) << x << "," << y;
        }
        for (int yy = y + 2; yy <= y + 14; ++yy) {
            EXPECT_TRUE(isFrame(2, yy)) << yy;
            EXPECT_TRUE(isFrame(12, yy)) << yy;
        }
        // One pixel just outside each side of the frame must not be blue.
        EXPECT_NE(At(image, 13, y + 2), kBlue);
        EXPECT_NE(At(image, 2, y + 15), kBlue);
        EXPECT_NE(At(image, 1, y + 8), kBlue);
        EXPECT_NE(At(image, 6, y + 1), kBlue);
    }
    // The quiet row is internal: its box is empty and its frame pure blue.
    for (int x = 2; x <= 12; ++x) {
        EXPECT_EQ(At(image, x, 2), kBlue) << x;
        EXPECT_EQ(At(image, x, 14), kBlue) << x;
    }
    for (int y = 2; y <= 14; ++y) {
        EXPECT_EQ(At(image, 2, y), kBlue) << y;
        EXPECT_EQ(At(image, 12, y), kBlue) << y;
    }
    EXPECT_TRUE(AllWhite(image, 3, 3, 11, 13));
    // Ink inside the second box's interior appears only for input and output rows.
    EXPECT_EQ(HasInk(image, 3, 19, 11, 29), GetParam().Letter);
}

INSTANTIATE_TEST_SUITE_P(Chart, DirectionBoxTest,
                         ::testing::Values(TDirectionCase{"Input", sdInput, true},
                                           TDirectionCase{"Output", sdOutput, true},
                                           TDirectionCase{"Internal", sdInternal, false}),
                         TCaseName());

// Separators cross the full width, name column included, at each row top.
TEST_F(ChartPainterTest, RowSeparatorsAtEveryRowTop)
{
    AddRow(dsFill, kFillColor);            // 0
    AddRow(dsStaircase, kRedColor, 2);     // 16, 20 high
    AddRow(dsNumber, kBusColor, 24);       // 36
    UseRecord(50);
    const QImage image = Paint();
    for (int y : {0, 16, 36})
        for (int x : {0, 14, 100, 300, kWidth - 1})
            EXPECT_EQ(At(image, x, y), kSeparator) << x << "," << y;
    // Row interiors and the area below the last row stay white.
    EXPECT_EQ(At(image, 300, 10), kWhite);
    EXPECT_EQ(At(image, 300, 52), kWhite);  // below the last row
}

// Samples 5..7 start at x 220, 230 and 240, and each covers 10 px, so the fill spans 220..249 and
// rows top+2..top+14.
TEST_F(ChartPainterTest, FillRowIsFilledOverThePulse)
{
    AddQuietRow();
    AddRow(dsFill, kFillColor);  // y 16
    UseRecord(100, {{5, 8, 1}});  // samples 5..7 at x 220..249
    const QImage image = Paint();
    for (int x = 220; x <= 249; ++x)
        for (int y = 18; y <= 30; ++y)
            ASSERT_EQ(At(image, x, y), kFill) << x << "," << y;
    // One pixel past each end, and one above and below the fill, must be white.
    EXPECT_EQ(At(image, 219, 24), kWhite);
    EXPECT_EQ(At(image, 250, 24), kWhite);
    EXPECT_EQ(At(image, 235, 17), kWhite);
    EXPECT_EQ(At(image, 235, 31), kWhite);
    EXPECT_EQ(At(image, 300, 24), kWhite);  // a zero value leaves the row white
}

TEST_F(ChartPainterTest, NumberRowDrawsABusWithABarAtEveryChange)
{
    // A wider image gives a page of 43 samples, so both changes, at samples 10 and 30, are on
    // screen.
    Scene.Geometry.Width = 600;
    SetZoom(10.0f);
    AddRow(dsNumber, kBusColor, 24);  // y 0
    UseRecord(100, {{10, 30, 7}});    // x 270 .. 470
    const QImage image = Paint();
    // The bus's top and bottom lines at y 2 and y 14 run across every value, before, during and
    // after the run.
    for (int x : {171, 220, 269, 270, 300, 469, 470, 500, 599}) {
        EXPECT_EQ(At(image, x, 2), kBus) << x;
        EXPECT_EQ(At(image, x, 14), kBus) << x;
    }
    // A full-height bar at x 270 and x 470, where the value changes.
    for (int y = 2; y <= 14; ++y) {
        EXPECT_EQ(At(image, 270, y), kBus) << y;
        EXPECT_EQ(At(image, 470, y), kBus) << y;
    }
    // Between the bus lines the row stays white.
    EXPECT_EQ(At(image, 320, 8), kWhite);
    EXPECT_EQ(At(image, 420, 8), kWhite);
    EXPECT_EQ(At(image, 300, 1), kWhite);
    EXPECT_EQ(At(image, 300, 15), kWhite);
    // Each value is written within its box.
    EXPECT_TRUE(HasInk(image, 340, 3, 400, 13));  // 7
    EXPECT_TRUE(HasInk(image, 190, 3, 250, 13));  // 0
}

TEST_F(ChartPainterTest, NumberIsWrittenOnlyWhereWiderThanTextPlusFour)
{
    // The width of one digit in the painter's font sets the threshold the test probes.
    const int textWidth = QFontMetrics(ChartFont()).horizontalAdvance(QStringLiteral("8"));
    ASSERT_GT(textWidth, 0);
    // At zoom 1 a run of length samples spans length pixels.
    SetZoom(1.0f);
    AddRow(dsNumber, kBusColor, 24);
    for (int length : {textWidth + 4, textWidth + 5}) {
        // A fresh record each time: value 8 over samples 50..50+length, drawn at x
        // 220..220+length.
        UseRecord(300, {{50, 50 + length, 8}});  // x 220 .. 220 + length
        const QImage image = Paint();
        EXPECT_EQ(At(image, 220, 8), kBus);
        EXPECT_EQ(At(image, 220 + length, 8), kBus);
        // Text appears only when the span exceeds textWidth + 4. With textWidth 7, a length of 11
        // shows no digit and 12 shows one.
        EXPECT_EQ(HasInk(image, 210, 3, 230 + length, 13), length > textWidth + 4) << "length " << length;
    }
}

TEST_F(ChartPainterTest, StaircaseStepsBetweenLevelsOverGuideLines)
{
    AddQuietRow();
    AddRow(dsStaircase, kRedColor, 4);      // y 16, levels 36 (0), 30, 24, 18 (3)
    UseRecord(100, {{10, 20, 2}, {20, 100, 3}});  // 0 until x 270, 2 until 370, then 3
    const QImage image = Paint();
    // Level 0 sits at y 36 until the step at x 270.
    for (int x : {171, 200, 269})
        EXPECT_EQ(At(image, x, 36), kRed) << x;
    // The step up to level 2 fills the column from the old level to the new one.
    for (int y = 25; y <= 36; ++y)
        EXPECT_EQ(At(image, 270, y), kRed) << y;
    for (int x : {270, 300, 369})
        EXPECT_EQ(At(image, x, 24), kRed) << x;
    for (int y = 19; y <= 24; ++y)
        EXPECT_EQ(At(image, 370, y), kRed) << y;
    for (int x : {370, 380, 399})
        EXPECT_EQ(At(image, x, 18), kRed) << x;
    // Guide lines at every level where the signal is not.
    for (int y : {18, 24, 30})
        EXPECT_EQ(At(image, 200, y), kGuide) << y;
    for (int y : {18, 30, 36})
        EXPECT_EQ(At(image, 300, y), kGuide) << y;
    EXPECT_EQ(At(image, 200, 27), kWhite);
    EXPECT_EQ(At(image, 271, 30), kGuide);  // the step leaves no trace beside it
    EXPECT_EQ(At(image, 100, 24), kWhite);  // guides stay out of the name column
}

// With two states the levels are the row's full height, y 2 and y 14, and no guides are drawn.
TEST_F(ChartPainterTest, TwoStateStaircaseHasNoGuidesAndFullHeight)
{
    AddRow(dsStaircase, kRedColor, 2);  // y 0, value 1 at y 2, value 0 at y 14
    UseRecord(100, {{10, 100, 1}});
    const QImage image = Paint();
    EXPECT_EQ(At(image, 200, 14), kRed);
    EXPECT_EQ(At(image, 300, 2), kRed);
    for (int y = 3; y <= 14; ++y)
        EXPECT_EQ(At(image, 270, y), kRed) << y;
    EXPECT_EQ(At(image, 200, 2), kWhite);
    EXPECT_EQ(At(image, 300, 14), kWhite);
    // Scans the whole data part of the row for any guide pixel.
    for (int y = 1; y < 20; ++y)
        for (int x = 171; x < kWidth; ++x)
            ASSERT_NE(At(image, x, y), kGuide) << x << "," << y;
}

// The name column's grey edge is drawn at x = SignalTextWidth and is one pixel wide.
TEST_F(ChartPainterTest, NameColumnEdgeAndAxisLines)
{
    Scene.Geometry.SignalTextWidth = 120;
    SetZoom(10.0f);
    AddRow(dsFill, kFillColor);
    UseRecord(100);
    const QImage image = Paint();
    // The edge runs from the top down to the axis band's upper line, inclusive.
    for (int y = 0; y <= kHeight - 50; ++y)
        ASSERT_EQ(At(image, 120, y), kGrey) << y;
    EXPECT_EQ(At(image, 121, 100), kWhite);
    EXPECT_EQ(At(image, 119, 100), kWhite);
    // The axis band is cleared, so the edge stops at it.
    EXPECT_EQ(At(image, 120, kHeight - 49), kWhite);
    EXPECT_EQ(At(image, 120, kHeight - 31), kWhite);
    // Both axis band borders span the full width, name column included.
    for (int x = 0; x < kWidth; ++x) {
        ASSERT_EQ(At(image, x, kHeight - 30), kGrey) << x;
        ASSERT_EQ(At(image, x, kHeight - 50), kGrey) << x;
    }
    // Above and below the lower border the band is white.
    EXPECT_EQ(At(image, 50, kHeight - 40), kWhite);
    EXPECT_EQ(At(image, 50, kHeight - 10), kWhite);
}

TEST_F(ChartPainterTest, TicksAtRoundTimesAndTheDateOnlyUnderTheFirstLabel)
{
    AddRow(dsFill, kFillColor);
    UseRecord(100);
    const QImage image = Paint();
    // The same font as the painter, so the measured text widths match its layout.
    const QFontMetrics metrics(ChartFont());
    const TTimeSampleList& samples = Log->TimeSamples();
    // A copy with the record's sample count, so the layout is computed for this record.
    TChartGeometry g = Scene.Geometry;
    g.Count = samples.Count();
    // Maps a sample to milliseconds and measures text the way the painter's font does, so the
    // ticks found here are the painter's own.
    const TTimeAxis axis = LayoutTimeAxis(
        g, [&](std::int32_t i) { return DateTimeToMilliseconds(samples[i].Time); },
        [&](const std::string& text) { return metrics.horizontalAdvance(QString::fromStdString(text)); }, ",");
    // A sample a second from 6:00:00 at 10 px a sample: whole seconds,
    // each tick on its second's sample.
    ASSERT_GE(axis.Ticks.size(), 2u);
    // At 10 px per sample the chosen step is a whole number of seconds.
    EXPECT_EQ(axis.Step % 1000, 0);
    std::set<int> columns;
    for (const TTimeTick& tick : axis.Ticks) {
        // Samples are a second apart, so a tick's second offset is also its sample index.
        const std::int64_t second = (tick.Time - DateTimeToMilliseconds(kStart)) / 1000;
        // Second 3 should land on column 170 + 3 * 10 = 200.
        EXPECT_EQ(tick.Column, g.XTrunc(static_cast<double>(second))) << tick.TimeText;
        columns.insert(tick.Column);
    }
    // The two tick rows just under the band's lower line are grey only at tick columns.
    for (int x = 0; x < kWidth; ++x) {
        const TRgb expected = columns.count(x) != 0 ? kGrey : kWhite;
        EXPECT_EQ(At(image, x, kHeight - 28), expected) << x;
        EXPECT_EQ(At(image, x, kHeight - 27), expected) << x;
    }
    // Time above, the date below only the first label.
    const TTimeTick& first = axis.Ticks.front();
    const TTimeTick& second = axis.Ticks[1];
    // The date is written only under the first label.
    EXPECT_EQ(first.DateText, "15.3.2023");
    EXPECT_TRUE(second.DateText.empty());
    EXPECT_TRUE(HasInk(image, first.DateLeft, kHeight - 14, first.Column + 10, kHeight - 1));
    EXPECT_TRUE(HasInk(image, first.TimeLeft, kHeight - 26, first.Column + 10, kHeight - 15));
    EXPECT_TRUE(HasInk(image, second.TimeLeft, kHeight - 26, second.Column + 10, kHeight - 15));
    // Below the second label's time, to the right edge, no date text is drawn.
    EXPECT_TRUE(AllWhite(image, second.TimeLeft, kHeight - 14, kWidth - 1, kHeight - 1));
    // The left part of the name column stays empty in the axis band.
    EXPECT_TRUE(AllWhite(image, 0, kHeight - 29, g.SignalTextWidth - 40, kHeight - 1));
}

// With an empty record, rows, boxes and separators are still drawn, but there are no ticks, values
// or labels.
TEST_F(ChartPainterTest, EmptyRecordShowsRowsWithoutLabels)
{
    AddRow(dsFill, kFillColor);
    AddRow(dsNumber, kBusColor, 24);
    UseRecord(0);
    Scene.ShowCurrentTime = true;
    Scene.CurrentTimeIndex = 0;
    const QImage image = Paint();
    EXPECT_EQ(At(image, 300, 16), kSeparator);
    // The second row's box frame starts at x 2, y 18.
    EXPECT_EQ(At(image, 2, 18), kBlue);
    for (int x = 0; x < kWidth; ++x)
        ASSERT_NE(At(image, x, kHeight - 28), kGrey) << x;
    EXPECT_EQ(At(image, 300, 8), kWhite);
    EXPECT_EQ(At(image, 171, 60), kGreen);  // the current time at sample 0
    // The current time line occupies x 169..170, with green edges at 168 and 171, as in the
    // current-time test.
    EXPECT_EQ(At(image, 168, 60), kGreen);
}

// Gap means a two-line mark with a white gap at the event's pixels. Highlighted means the mark is
// dotted.
struct TEventCase {
    const char* Name;
    TLiftDeviceError Error;
    bool Highlighted;
    bool Gap;
    TRgb Color;
};

class EventMarkTest : public ChartPainterTest, public ::testing::WithParamInterface<TEventCase> {};

TEST_P(EventMarkTest, MarkFromTopToAxisBand)
{
    const TEventCase& c = GetParam();
    AddRow(dsFill, kFillColor);
    // The row is filled across the record, so white mark pixels and gaps stand out against the
    // fill.
    UseRecord(100, {{0, 100, 1}});
    Log->AddEvent(c.Error, 12);  // x 290
    // Index 13 carries no event, so that case leaves the mark unhighlighted.
    Scene.HighlightedIndex = c.Highlighted ? 12 : 13;
    const QImage image = Paint();
    // Marks run from the top down to one pixel above the axis band's upper line.
    const int bottom = kHeight - 51;
    // Gap marks leave x 289..290 white and draw at 288 and 291. Plain marks draw a single line at
    // 290.
    if (c.Gap) {
        ExpectVLine(image, 290, 0, bottom, kWhite, false);
        ExpectVLine(image, 289, 0, bottom, kWhite, false);
        ExpectVLine(image, 288, 0, bottom, c.Color, c.Highlighted);
        ExpectVLine(image, 291, 0, bottom, c.Color, c.Highlighted);
        EXPECT_EQ(At(image, 287, 8), kFill);
        EXPECT_EQ(At(image, 292, 8), kFill);
        EXPECT_EQ(At(image, 288, kHeight - 49), kWhite);
    } else {
        ExpectVLine(image, 290, 0, bottom, c.Color, c.Highlighted);
        EXPECT_EQ(At(image, 289, 8), kFill);
        EXPECT_EQ(At(image, 291, 8), kFill);
        EXPECT_EQ(At(image, 290, kHeight - 49), kWhite);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Chart, EventMarkTest,
    ::testing::Values(TEventCase{"Plain", msReset, false, false, kLightRed},
                      TEventCase{"PlainHighlighted", msReset, true, false, kLightRed},
                      TEventCase{"TimeCut", msTimeCut, false, true, kGrey},
                      TEventCase{"TimeCutHighlighted", msTimeCut, true, true, kGrey},
                      TEventCase{"ReceiveBreak", msDataFrameReceiveBreak, false, true, kLightRed},
                      TEventCase{"ReceiveBreakHighlighted", msDataFrameReceiveBreak, true, true, kLightRed}),
    TCaseName());

TEST_F(ChartPainterTest, HiddenEventsAndEventsOutsideTheViewLeaveNoMark)
{
    AddRow(dsFill, kFillColor);
    UseRecord(100, {{0, 100, 1}});
    Scene.Geometry.Page = 20;     // fewer samples than the image shows
    Log->AddEvent(msReset, 0);    // at the first visible sample: x 170
    Log->AddEvent(msReset, 20);   // at P + S: x 370
    Log->AddEvent(msTimeCut, 12);  // x 290
    // With events hidden, the time cut leaves the fill untouched.
    Scene.ShowEvents = false;
    QImage image = Paint();
    EXPECT_EQ(At(image, 290, 8), kFill);
    EXPECT_EQ(At(image, 288, 8), kFill);
    EXPECT_EQ(At(image, 288, 100), kWhite);

    Scene.ShowEvents = true;
    image = Paint();
    // Shown again, the time cut's left line appears at x 288.
    EXPECT_EQ(At(image, 288, 100), kGrey);
    EXPECT_EQ(At(image, 170, 100), kGrey);  // the edge, not a mark
    EXPECT_EQ(At(image, 171, 8), kFill);
    EXPECT_EQ(At(image, 370, 8), kFill);
    // The event at sample 20 is past the 20-sample page, so it has no mark.
    EXPECT_EQ(At(image, 370, 100), kWhite);
}

TEST_F(ChartPainterTest, CursorLinesAndTheDimensionBetweenThem)
{
    AddRow(dsFill, kFillColor);
    UseRecord(100);
    // 0xFF0000 has blue in the low byte's place for Qt, so this cursor is blue. Index 10 is x 270.
    Log->Cursors.push_back(std::make_unique<TTimeCursor>(TTimeCursor{0xFF0000, 10}));     // blue, x 270
    Log->Cursors.push_back(std::make_unique<TTimeCursor>(TTimeCursor{kRedColor, 20}));   // red, x 370
    const QImage image = Paint();
    // Cursor lines stop at kHeight - 32, above the band's lower line.
    ExpectVLine(image, 270, 0, kHeight - 32, kBlue, false);
    ExpectVLine(image, 370, 0, kHeight - 32, kRed, false);
    EXPECT_EQ(At(image, 270, kHeight - 31), kWhite);
    EXPECT_EQ(At(image, 370, kHeight - 31), kWhite);

    // The dimension line lies at kHeight - 35, between the two cursor lines, in the second
    // cursor's colour.
    const int y = kHeight - 35;
    for (int x = 271; x <= 369; ++x)
        ASSERT_EQ(At(image, x, y), kRed) << x;
    EXPECT_EQ(At(image, 270, y), kBlue);  // the line leaves its end pixel to the first cursor
    // Arrowheads point outward at both ends.
    for (int d = 1; d <= 3; ++d) {
        EXPECT_EQ(At(image, 271 + d, y - d), kRed) << d;
        EXPECT_EQ(At(image, 271 + d, y + d), kRed) << d;
        EXPECT_EQ(At(image, 369 - d, y - d), kRed) << d;
        EXPECT_EQ(At(image, 369 - d, y + d), kRed) << d;
    }
    // Away from the ends, one pixel above the line is white, so the arrowheads sit only near the
    // cursors.
    EXPECT_EQ(At(image, 320, y - 1), kWhite);
    // "10 s" between them, above the dimension line.
    EXPECT_TRUE(HasInk(image, 271, kHeight - 49, 369, kHeight - 37));
}

// Cursors 10 px apart leave no room for the duration text, but the dimension line is still drawn.
TEST_F(ChartPainterTest, DurationOnlyWhereItFitsBetweenCursors)
{
    AddRow(dsFill, kFillColor);
    UseRecord(100);
    Log->Cursors.push_back(std::make_unique<TTimeCursor>(TTimeCursor{0xFF0000, 10}));  // x 270
    Log->Cursors.push_back(std::make_unique<TTimeCursor>(TTimeCursor{0xFF0000, 11}));  // x 280
    const QImage image = Paint();
    EXPECT_EQ(At(image, 275, kHeight - 35), kBlue);
    EXPECT_FALSE(HasInk(image, 250, kHeight - 49, 300, kHeight - 40));
}

TEST_F(ChartPainterTest, CursorBeyondTheRecordMovesToTheLastSample)
{
    AddRow(dsFill, kFillColor);
    UseRecord(100);
    Log->Cursors.push_back(std::make_unique<TTimeCursor>(TTimeCursor{kRedColor, 20}));   // x 370
    Log->Cursors.push_back(std::make_unique<TTimeCursor>(TTimeCursor{0xFF0000, 500}));  // beyond the view
    const QImage image = Paint();
    // Paint writes the clamped index back into the cursor, so index 500 becomes the last sample,
    // 99.
    EXPECT_EQ(Log->Cursors[1]->TimeIndex, 99);
    // Sample 99 is at x 1160, off the image, so the dimension runs to x 399 and no blue line is
    // drawn.
    EXPECT_EQ(At(image, 399, kHeight - 35), kBlue);  // the dimension runs to the image's edge
    EXPECT_EQ(At(image, 371, kHeight - 35), kBlue);
    EXPECT_EQ(At(image, 370, kHeight - 35), kRed);
    for (int x = 371; x < kWidth; ++x)
        ASSERT_NE(At(image, x, 100), kBlue) << x;
}

// Cursor 0 lies left of the first visible sample, 20.
TEST_F(ChartPainterTest, DimensionFromACursorLeftOfTheViewStartsAtTheEdge)
{
    AddRow(dsFill, kFillColor);
    UseRecord(100);
    Scene.Geometry.First = 20;
    Log->Cursors.push_back(std::make_unique<TTimeCursor>(TTimeCursor{kRedColor, 0}));   // left of the view
    Log->Cursors.push_back(std::make_unique<TTimeCursor>(TTimeCursor{0xFF0000, 30}));  // x 270
    const QImage image = Paint();
    for (int x = 0; x < kWidth; ++x)
        ASSERT_NE(At(image, x, 100), kRed) << x;
    ExpectVLine(image, 270, 0, kHeight - 32, kBlue, false);
    // The dimension starts at the data area's first column, x 171, and ends at the cursor at x
    // 270.
    for (int x = 171; x <= 270; ++x)
        ASSERT_EQ(At(image, x, kHeight - 35), kBlue) << x;
    EXPECT_EQ(At(image, 170, kHeight - 35), kWhite);
}

TEST_F(ChartPainterTest, RecordShorterThanTheViewEndsAtItsLastSample)
{
    AddRow(dsFill, kFillColor);
    // The last of 10 samples starts at x 260; the fill ends at 259.
    UseRecord(10, {{0, 10, 1}});  // the last sample at x 260
    const QImage image = Paint();
    EXPECT_EQ(At(image, 171, 8), kFill);
    EXPECT_EQ(At(image, 259, 8), kFill);
    EXPECT_EQ(At(image, 260, 8), kWhite);
    EXPECT_EQ(At(image, 300, 8), kWhite);
}

// Index 15 puts the line at x 170 + 15 * 10 = 320. It is drawn as white pixels 319..320 with green
// edges at 318 and 321.
TEST_F(ChartPainterTest, CurrentTimeLineWhiteWithGreenEdges)
{
    AddRow(dsFill, kFillColor);
    UseRecord(100, {{0, 100, 1}});
    Scene.CurrentTimeIndex = 15;  // x 320
    Scene.ShowCurrentTime = true;
    QImage image = Paint();
    ExpectVLine(image, 320, 0, kHeight - 32, kWhite, false);
    ExpectVLine(image, 319, 0, kHeight - 32, kWhite, false);
    ExpectVLine(image, 318, 0, kHeight - 32, kGreen, false);
    ExpectVLine(image, 321, 0, kHeight - 32, kGreen, false);
    // The current time line also stops above the band's lower line.
    EXPECT_EQ(At(image, 318, kHeight - 31), kWhite);
    EXPECT_EQ(At(image, 317, 8), kFill);
    EXPECT_EQ(At(image, 322, 8), kFill);

    // Hidden, the line leaves the fill and the empty area untouched.
    Scene.ShowCurrentTime = false;
    image = Paint();
    EXPECT_EQ(At(image, 320, 8), kFill);
    EXPECT_EQ(At(image, 318, 100), kWhite);
}

// A caption of 40 W's is much wider than the 60 px name column.
TEST_F(ChartPainterTest, LongCaptionIsCutAtTheNameColumn)
{
    Scene.Geometry.SignalTextWidth = 60;
    SetZoom(10.0f);
    AddRow(dsFill, kFillColor, 2, sdInternal, std::string(40, 'W'));
    UseRecord(100);
    const QImage image = Paint();
    EXPECT_TRUE(HasInk(image, 16, 1, 59, 13));
    // No caption ink past the column's edge.
    EXPECT_TRUE(AllWhite(image, 61, 1, kWidth - 1, 13));
}

// One sample of a long record set, far from the columns' first samples.
constexpr int kLongCount = 100000;
constexpr int kPulseAt = 50007;  // column 170 + 50007 / 1024 = 218

// One pulse sample among 100000, drawn at 1024 samples a column. At that zoom the column holding
// it does not sample it directly.
class ShortPulseTest : public ChartPainterTest {
protected:
    ShortPulseTest()
    {
        AddRow(dsFill, kFillColor);
        UseRecord(kLongCount, {{kPulseAt, kPulseAt + 1, 1}});
        // The summary is built from the record's samples before the scene is pointed at it.
        Summary.Update(Log->TimeSamples());
        Scene.Summary = &Summary;
        SetZoom(1.0f / 1024.0f);
        // Set after SetZoom, which would otherwise recompute Page; the page covers the whole
        // record.
        Scene.Geometry.Page = kLongCount;
    }
    TSignalSummary Summary;
};

// A fill row's column where the signal took both levels: a mark one pixel
// taller than the fill at both ends, the row's colour and white alternating
// down it, so either level shows against a run of the other.
void ExpectBothLevels(const QImage& image, int x, int rowTop, const TRgb& color)
{
    // Odd offsets from the row top are coloured, even ones white. With row top 0, y 1 is coloured,
    // y 2 white, and so on up to y 15, coloured.
    for (int y = rowTop + 1; y <= rowTop + 15; ++y)
        ASSERT_EQ(At(image, x, y), (y - rowTop) % 2 == 1 ? color : kWhite) << "x " << x << " y " << y;
}

// With pulses shown, only column 218 marks the pulse; its neighbours stay white.
TEST_F(ShortPulseTest, VisibleWithPulsesShown)
{
    Scene.ShowPulses = true;
    const QImage image = Paint();
    ExpectBothLevels(image, 218, 0, kFill);
    EXPECT_TRUE(AllWhite(image, 171, 1, 217, 15));
    EXPECT_TRUE(AllWhite(image, 219, 1, kWidth - 1, 15));
}

// A normally set signal that drops for 1.5 s, and a normally clear one set for
// as long, ten samples a second, seen at 32 samples a column: the column of
// samples 1984 .. 2015 holds the whole pulse and must show both levels
// whichever one is the usual.
struct TPulseLevelCase {
    const char* Name;
    // The value the signal keeps outside the pulse: 1 for a set signal, 0 for a clear one.
    int Usual;
};
class PulseLevelTest : public ChartPainterTest, public ::testing::WithParamInterface<TPulseLevelCase> {};

TEST_P(PulseLevelTest, TheColumnOfAShortPulseShowsBothLevels)
{
    constexpr int kCount = 4000;
    // 2000 / 32 truncates to 62, giving column 232, which holds samples 1984..2015.
    constexpr int kPulseColumn = 170 + 2000 / 32;
    const int usual = GetParam().Usual;
    AddQuietRow();
    AddRow(dsFill, kFillColor);  // y 16
    // Ten samples a second; the pulse covers samples 2000..2014, which is 1.5 s.
    UseRecord(kCount, {{0, 2000, usual}, {2000, 2015, 1 - usual}, {2015, kCount, usual}}, 0.1);
    TSignalSummary summary;
    summary.Update(Log->TimeSamples());
    Scene.Summary = &summary;
    Scene.ShowPulses = true;
    SetZoom(1.0f / 32.0f);
    const QImage image = Paint();

    ExpectBothLevels(image, kPulseColumn, 16, kFill);
    // The last sample, 3999, falls in column 170 + 124 = 294.
    const int lastColumn = 170 + (kCount - 1) / 32;
    // Neighbouring and edge columns show only the usual level, filled or white.
    for (int x : {171, kPulseColumn - 1, kPulseColumn + 1, lastColumn})
        for (int y = 18; y <= 30; ++y)
            ASSERT_EQ(At(image, x, y), usual != 0 ? kFill : kWhite) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Levels, PulseLevelTest,
                         ::testing::Values(TPulseLevelCase{"DropOfASetSignal", 1},
                                           TPulseLevelCase{"PulseOfAClearSignal", 0}),
                         TCaseName());

// Without pulses the column misses the single sample, so the whole row stays white.
TEST_F(ShortPulseTest, LostBetweenSampledColumnsOtherwise)
{
    Scene.ShowPulses = false;
    const QImage image = Paint();
    EXPECT_TRUE(AllWhite(image, 171, 1, kWidth - 1, 15));
}

// Fifty thousand events over the long record seen whole, as an exported
// picture draws it: an event every other sample, every hundredth sample a
// time cut. 512 samples a column, the record ends at column 365.
class ManyEventsTest : public ChartPainterTest {
protected:
    static constexpr int kRows = 8;  // fill rows at y 0, 16 .. 112, on all the time

    ManyEventsTest()
    {
        // Eight fill rows, all at value 1 for the whole record.
        for (int k = 0; k < kRows; ++k)
            AddRow(dsFill, kFillColor);
        UseRecord(kLongCount, {{0, kLongCount, 1}});
        // 50000 events, one on each even sample; each hundredth sample's event is a time cut.
        for (int i = 0; i < kLongCount; i += 2)
            Log->AddEvent(i % 100 == 0 ? msTimeCut : msReset, i);
        Summary.Update(Log->TimeSamples());
        Scene.Summary = &Summary;
        Scene.ShowPulses = true;
        // 512 samples per column: 100000 / 512 truncates to 195, so the record ends at column 365.
        SetZoom(1.0f / 512.0f);
        Scene.Geometry.Page = kLongCount;
    }
    TSignalSummary Summary;
};

TEST_F(ManyEventsTest, RowsStayVisibleBetweenTheStrips)
{
    const QImage image = Paint();
    // Each row's fill must remain from its top+2, or from the event strip's height if that is
    // lower, down to top+14.
    for (int x = 171; x <= 365; ++x)
        for (int row = 0; row < kRows; ++row)
            for (int y = std::max(16 * row + 2, EventStripHeight); y <= 16 * row + 14; ++y)
                ASSERT_EQ(At(image, x, y), kFill) << x << "," << y;

    // Column 200 holds samples 15360 .. 15871: 251 events and 5 time cuts.
    const int bottom = kHeight - 51;
    // Events give the top and bottom four pixels of the column light red. The time cuts add one
    // grey pixel below and above those strips.
    for (int y = 0; y <= 3; ++y) {
        EXPECT_EQ(At(image, 200, y), kLightRed) << y;
        EXPECT_EQ(At(image, 200, bottom - y), kLightRed) << y;
    }
    EXPECT_EQ(At(image, 200, 4), kGrey);
    EXPECT_EQ(At(image, 200, bottom - 4), kGrey);
    // Under the bottom strips there are no rows, so the area is white.
    EXPECT_EQ(At(image, 200, bottom - 5), kWhite);
    // Every column with events has its bars; past the record there are none.
    for (int x = 171; x <= 365; ++x) {
        ASSERT_EQ(At(image, x, 0), kLightRed) << x;
        ASSERT_EQ(At(image, x, bottom), kLightRed) << x;
    }
    // Past the record, the top pixel shows the first row's separator and the bottom shows nothing.
    EXPECT_EQ(At(image, 380, 0), kSeparator);
    EXPECT_EQ(At(image, 380, bottom), kWhite);
}

TEST_F(ManyEventsTest, ZoomedInTheLinesReturn)
{
    SetZoom(10.0f);
    // Event 50002 lands at x 190, and later even samples every 20 px. Event 50000 sits on the name
    // column's edge.
    Scene.Geometry.First = 50000;  // an event every 20 pixels from x 190
    const QImage image = Paint();
    for (int x : {190, 210, 390})
        ExpectVLine(image, x, 0, kHeight - 51, kLightRed, false);
    // Odd samples have no event, so x 200 shows the fill and the separator as usual.
    EXPECT_EQ(At(image, 200, 8), kFill);
    EXPECT_EQ(At(image, 200, 0), kSeparator);
    EXPECT_EQ(At(image, 200, kHeight - 51), kWhite);
}

// At one pixel per sample or more, each sample has its own column, so showing pulses must not
// change a pixel.
TEST_F(ChartPainterTest, PulsesChangeNothingFromOnePixelPerSample)
{
    AddRow(dsFill, kFillColor);
    AddRow(dsNumber, kBusColor, 24);
    AddRow(dsStaircase, kRedColor, 4);
    UseRecord(500, {{3, 4, 1}, {7, 9, 3}, {30, 31, 2}, {200, 260, 1}});
    TSignalSummary summary;
    summary.Update(Log->TimeSamples());
    Scene.Summary = &summary;
    for (float zoom : {1.0f, 10.0f}) {
        SetZoom(zoom);
        Scene.ShowPulses = false;
        const QImage plain = Paint();
        Scene.ShowPulses = true;
        const QImage withPulses = Paint();
        // QImage equality compares the image contents.
        EXPECT_TRUE(plain == withPulses) << "zoom " << zoom;
    }
}

TEST_F(ChartPainterTest, SystemColourIsResolved)
{
    AddRow(dsFill, clHotLight);
    UseRecord(100, {{0, 100, 1}});
    const QImage image = Paint();
    // The expected colour is the active palette's link colour, the one clHotLight resolves to
    // here.
    const QColor link = QGuiApplication::palette().color(QPalette::Active, QPalette::Link);
    EXPECT_EQ(At(image, 200, 8), (TRgb{link.red(), link.green(), link.blue()}));
}

}  // namespace
}  // namespace zentaro
