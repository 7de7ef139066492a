/*
 * Draws a chart scene into an RGB32 image in layers. Each row gets its name column and frame, then
 * either segments from the change cache or, below one pixel per sample with pulses on, per-column
 * value ranges from the signal summary. After the rows come the match shade, the time axis, events
 * as lines or a density strip, the match strip, the cursors with their times and dimension lines,
 * and the current-time line last. Positions come from the TChartGeometry functions; lines and
 * single pixels go through TPixelCanvas, and text goes through a QPainter on the same image. Each
 * layer covers the ones before it, so the order of steps in Paint decides what stays visible.
 */
#include "ui/chart/chart_painter.h"

#include "ui/chart/chart_colors.h"
#include "ui/chart/time_axis.h"
#include "ui/common/pixel_canvas.h"

#include "core/record/monitoring_log.h"
#include "core/record/signal_summary.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace zentaro {

namespace {

// Opaque colours. ShadeSpan compares pixels against kWhite exactly, so the background must be
// filled with this same value.
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kSeparator = 0xFFDFDFDF;
constexpr QRgb kGuide = 0xFFE8E8E8;
constexpr QRgb kGrey = 0xFF7F7F7F;
constexpr QRgb kLightRed = 0xFFFF8989;
constexpr QRgb kGreen = 0xFF008000;
constexpr QRgb kMatchShade = 0xFFFFF0B8;
constexpr QRgb kMatchMark = 0xFFE09000;

// Plain events and receive breaks share the light red; only time cuts are grey.
QRgb EventColor(TEventKind kind) { return kind == TEventKind::TimeCut ? kGrey : kLightRed; }

QString Text(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A text with its top-left corner at (x, y).
void DrawText(QPainter& painter, const QFontMetrics& metrics, int x, int y, const QString& text, QRgb color)
{
    painter.setPen(QColor::fromRgb(color));
    // drawText places text on its baseline, so adding the ascent turns the top edge y into that
    // baseline.
    painter.drawText(x, y + metrics.ascent(), text);
}

// Geometry of a row's values: where value v lies, and the white strip that
// cuts the caption at the name column.
struct TRowLevels {
    int Top = 0;
    int StateCount = 2;
    double Step = 0;
    double Step0 = 0;
    // Level puts value 0 lowest and StateCount - 1 highest, two pixels below Top. Example: with
    // two states Step is 12, so Level(1) is Top + 2 and Level(0) is Top + 14, the same edges the
    // fill and number rows use.
    int Level(int value) const { return Top + RoundHalfEven((StateCount - 1 - value) * Step) + 2; }
};

TRowLevels LevelsOf(const TSignalLine& line)
{
    const TCardOneState& signal = *line.SignalDef;
    TRowLevels levels;
    levels.Top = line.VertPos;
    // At least two states, so the divisions by StateCount - 1 below never divide by zero.
    levels.StateCount = std::max(signal.StateCount, 2);
    // Step0 is the spacing of the name-column layout and sets the white strip's height. Example:
    // three states give (32 - 4) / 2 = 14. Only staircase rows with more than two states space
    // their levels by the row height instead.
    levels.Step0 = ((levels.StateCount - 1) * 16.0 - 4) / (levels.StateCount - 1);
    levels.Step = levels.Step0;
    if (signal.DrawStyle == dsStaircase && levels.StateCount > 2)
        levels.Step = (signal.GetHeight() - 4) / (levels.StateCount - 1);
    return levels;
}

// The name column and the row frame: direction box and letter, caption,
// the strip that cuts the caption, the separator and the staircase guides.
void DrawRowFrame(TPixelCanvas& canvas, QPainter& painter, const QFontMetrics& metrics, const TSignalLine& line,
                  const TChartGeometry& g)
{
    const TCardOneState& signal = *line.SignalDef;
    const TRowLevels levels = LevelsOf(line);
    const int y = line.VertPos;
    // A box at the left of the name column that holds the direction letter, centred on x 8.
    canvas.HLine(2, 13, y + 2, kBlue);
    canvas.HLine(2, 13, y + 14, kBlue);
    canvas.VLine(2, y + 2, y + 15, kBlue);
    canvas.VLine(12, y + 2, y + 15, kBlue);
    QString letter;
    switch (signal.Direction) {
    case sdInput: letter = QStringLiteral("I"); break;
    case sdOutput: letter = QStringLiteral("O"); break;
    case sdInternal: letter = QStringLiteral(" "); break;
    default: letter = QStringLiteral("?"); break;
    }
    DrawText(painter, metrics, 8 - metrics.horizontalAdvance(letter) / 2, y + 1, letter, 0xFF000000);
    DrawText(painter, metrics, 16, y + 1, Text(signal.Caption), 0xFF000000);
    // Drawn after the caption so that the part of a long caption reaching past the name column is
    // wiped over the height of the row's values.
    canvas.FillRect(g.SignalTextWidth, y, g.Width, RoundHalfEven(y + levels.Step0 + 2), kWhite);
    // The separator is drawn after the white strip, because the strip starts at y and would
    // otherwise erase it.
    canvas.HLine(0, g.Width, y, kSeparator);
    if (signal.DrawStyle == dsStaircase && levels.StateCount > 2)
        for (int k = 0; k < levels.StateCount; ++k)
            canvas.HLine(g.SignalTextWidth, g.Width, levels.Level(k), kGuide);
}

// The segments between the cached changes, as the documented picture has them.
void DrawSegments(TPixelCanvas& canvas, QPainter& painter, const QFontMetrics& metrics, const TSignalLine& line,
                  const TChartGeometry& g)
{
    const TCardOneState& signal = *line.SignalDef;
    const TRowLevels levels = LevelsOf(line);
    const int y = line.VertPos;
    const QRgb color = ResolveColor(signal.Color);
    // prevV of -1 means that no value has been seen yet. Each segment is drawn when the next
    // change arrives, from prevX to the change's x, using the value that held before that change.
    int prevX = g.SignalTextWidth;
    int prevV = -1;
    bool levelSet = false;
    int ys = 0;
    int penX = g.SignalTextWidth;
    int penY = y + 1;
    const std::size_t count = line.Items.size();
    for (std::size_t k = 0; k < count; ++k) {
        const TValueChange& item = line.Items[k];
        const int v = item.Value;
        // Unchanged values are skipped, except for the first item, which sets the start, and the
        // last item, which closes the final segment at its column.
        if (v == prevV && k != 0 && k + 1 != count)
            continue;
        const int x = g.XRound(item.TimeIndex);
        // Items outside the record draw nothing but still move prevX and prevV, so the next
        // segment starts at their column.
        if (item.TimeIndex >= 0 && item.TimeIndex < g.Count) {
            switch (signal.DrawStyle) {
            case dsFill:
                // A fill segment shows only when its value is nonzero; any value above 0 gives the
                // same full fill.
                if (prevV > 0)
                    canvas.FillRect(prevX, y + 2, x, y + 15, color);
                break;
            case dsNumber: {
                const QString text = QString::number(prevV);
                const int width = metrics.horizontalAdvance(text);
                // The number is written only where it fits with 4 pixels to spare, centred between
                // the two changes; the outline (top, right edge, bottom) is drawn either way.
                if (width + 4 < x - prevX)
                    DrawText(painter, metrics, static_cast<int>(std::trunc((x - prevX - width) / 2.0 + prevX)), y + 2,
                             text, 0xFF000000);
                canvas.Line(prevX, y + 2, x, y + 2, color);
                canvas.Line(x, y + 2, x, y + 14, color);
                canvas.Line(x, y + 14, prevX, y + 14, color);
                break;
            }
            case dsStaircase:
                // The first item in the record only sets the pen at its level. Each later item
                // draws a horizontal run at the old level up to its x, then a vertical step to its
                // own level.
                if (!levelSet) {
                    levelSet = true;
                    ys = levels.Level(v);
                    penX = x;
                    penY = ys;
                } else {
                    canvas.Line(penX, penY, x, ys, color);
                    const int next = levels.Level(v);
                    canvas.Line(x, ys, x, next, color);
                    ys = next;
                    penX = x;
                    penY = ys;
                }
                break;
            }
        }
        prevX = x;
        prevV = v;
    }
    (void)penY;
}

// A fill row's column in which the signal was both set and clear: a full
// fill would hide a drop of a signal that is usually set, an empty column a
// pulse of one that is usually clear. The row's colour alternates with white
// down the column, and the mark stands a pixel above and below the fill, so
// it shows against a run of either level.
void DrawBothFillLevels(TPixelCanvas& canvas, int col, int y, QRgb color)
{
    // Pixels go at odd offsets 1 .. 15 from the row top, so they stand one pixel above and below
    // the fill, which covers y + 2 .. y + 14.
    for (int row = y + 1; row <= y + 15; row += 2)
        canvas.Pixel(col, row, color);
}

// What one pixel column covers when many samples share it.
struct TColumnValues {
    int Low = 0;
    int High = 0;
    int First = 0;
    int Last = 0;
};

// Every value each signal took within each column, from the record's summary.
void DrawPulses(TPixelCanvas& canvas, QPainter& painter, const QFontMetrics& metrics, const std::vector<TSignalLine>& lines,
                const TChartGeometry& g, const TTimeSampleList& samples, const TSignalSummary& summary)
{
    // Only samples that the summary already covers are read.
    const int count = std::min(samples.Count(), summary.Count());
    std::vector<int> rowSlots;
    std::vector<TSignalAccess> rowAccess;
    for (const TSignalLine& line : lines) {
        // A negative slot means the summary holds no range for the signal. Low and High then stay
        // 0, and First and Last are read from the samples.
        rowSlots.push_back(TSignalSlots::Of(line.SignalDef->StateGroup, line.SignalDef->StateIndex));
        rowAccess.push_back(TSignalAccess::Of(line.SignalDef->StateGroup, line.SignalDef->StateIndex));
    }
    // Columns with samples, each with its values per visible row.
    std::vector<int> columns;
    // Flattened per column, one entry per row: a row's value in column c is at c * rows + r.
    std::vector<TColumnValues> values;  // columns x rows
    TSlotRanges ranges;
    // Columns wider than a summary block start at a block's start, so that
    // a column is read from whole blocks; every sample still falls in exactly
    // one column, at most one column away from its own.
    const bool snap = 1.0 / static_cast<double>(g.Zoom) >= TSignalSummary::BlockSize;
    // A column's first sample, held to 0 .. count. With snapping it is moved down to its block's
    // start, unless it is count, which marks the end of the record.
    const auto start = [&](int col) {
        std::int64_t i = std::clamp<std::int64_t>(g.SampleAt(col), 0, count);
        if (snap && i < count)
            i -= i % TSignalSummary::BlockSize;
        return i;
    };
    for (int col = g.SignalTextWidth; col < g.Width; ++col) {
        const std::int64_t a = start(col);
        const std::int64_t b = start(col + 1);
        // No sample starts in this column, either because the view is zoomed in or because the
        // column lies past the record. The column is left out, so columns holds only the columns
        // that have samples.
        if (a >= b)
            continue;
        // Fills Min and Max per slot over samples a .. b - 1; the first and last samples give the
        // values at the column's edges.
        summary.Range(samples, static_cast<int>(a), static_cast<int>(b), ranges);
        const TCardState& first = *samples[static_cast<int>(a)].CardState();
        const TCardState& last = *samples[static_cast<int>(b - 1)].CardState();
        columns.push_back(col);
        for (std::size_t r = 0; r < lines.size(); ++r) {
            TColumnValues v;
            if (rowSlots[r] >= 0) {
                v.Low = ranges.Min[static_cast<std::size_t>(rowSlots[r])];
                v.High = ranges.Max[static_cast<std::size_t>(rowSlots[r])];
            }
            // A signal that kept one value over the column needs no lookup.
            if (rowSlots[r] >= 0 && v.Low == v.High) {
                v.First = v.Last = v.Low;
            } else {
                v.First = rowAccess[r].Read(first);
                v.Last = rowAccess[r].Read(last);
            }
            values.push_back(v);
        }
    }
    const std::size_t rows = lines.size();
    for (std::size_t r = 0; r < rows; ++r) {
        const TSignalLine& line = lines[r];
        const TCardOneState& signal = *line.SignalDef;
        const TRowLevels levels = LevelsOf(line);
        const int y = line.VertPos;
        const QRgb color = ResolveColor(signal.Color);
        int segmentStart = columns.empty() ? 0 : columns.front();
        int segmentValue = -1;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const int col = columns[c];
            const TColumnValues& v = values[c * rows + r];
            // A column counts as a change when the value moved inside it, or when its first value
            // differs from the last value of the previous column that has samples.
            const bool changed = v.Low != v.High || (c > 0 && values[(c - 1) * rows + r].Last != v.First);
            switch (signal.DrawStyle) {
            case dsFill:
                // Low 0 with High above 0 means the column held both levels, which gets the
                // alternating mark; a column that is all nonzero gets a full fill.
                if (v.Low == 0 && v.High > 0)
                    DrawBothFillLevels(canvas, col, y, color);
                else if (v.High > 0)
                    canvas.FillRect(col, y + 2, col + 1, y + 15, color);
                break;
            case dsNumber: {
                canvas.Pixel(col, y + 2, color);
                canvas.Pixel(col, y + 14, color);
                // A change or the last column closes a segment with a vertical edge. Its number is
                // the value that the columns before it held, written only when it was a single
                // value and fits with 4 pixels to spare.
                const bool closes = changed || c + 1 == columns.size();
                if (closes) {
                    canvas.VLine(col, y + 2, y + 15, color);
                    const QString text = QString::number(segmentValue);
                    const int width = metrics.horizontalAdvance(text);
                    if (segmentValue >= 0 && width + 4 < col - segmentStart)
                        DrawText(painter, metrics, (col - segmentStart - width) / 2 + segmentStart, y + 2, text,
                                 0xFF000000);
                    segmentStart = col;
                }
                // A column that held more than one value gives -1, so no number is written for the
                // segment that contains it.
                segmentValue = v.Low == v.High ? v.Last : -1;
                break;
            }
            case dsStaircase: {
                // Level grows downward as the value falls, so the High level is the upper end. The
                // span is widened to reach the previous column's last level and this column's
                // first, so the steps between columns join up.
                int top = levels.Level(v.High);
                int bottom = levels.Level(v.Low);
                if (c > 0) {
                    const int before = levels.Level(values[(c - 1) * rows + r].Last);
                    top = std::min({top, before, levels.Level(v.First)});
                    bottom = std::max({bottom, before, levels.Level(v.First)});
                }
                canvas.VLine(col, top, bottom + 1, color);
                break;
            }
            }
        }
    }
}

// The chosen match: the background of its columns, down to the time axis,
// takes the shade; what is drawn there stays as it is.
void ShadeSpan(TPixelCanvas& canvas, const QImage& image, const TChartGeometry& g, const TSampleSpan& span)
{
    const auto columns = SpanColumns(g, span);
    if (!columns)
        return;
    const int bottom = std::min(g.Height - AxisBandHeight, image.height());
    for (int y = 0; y < bottom; ++y) {
        // The image is read directly, and only pixels that are still plain white get the shade.
        // Lines and text already drawn keep their colours, while later layers draw over the shade.
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = columns->first; x < columns->second; ++x)
            if (line[x] == kWhite)
                canvas.Pixel(x, y, kMatchShade);
    }
}

// Matches along the inner edge of the event strip, top and bottom, so that
// they are found at every zoom, beside the events' counts.
void DrawSpanStrip(TPixelCanvas& canvas, const TChartGeometry& g, const std::vector<TSampleSpan>& spans, int bottom)
{
    constexpr int Thickness = 2;
    for (const auto& [left, right] : SpanStrip(g, spans)) {
        // Bars two pixels thick: at the top they end where the event strip ends, and at the bottom
        // they start where the bottom strip begins.
        canvas.FillRect(left, EventStripHeight - Thickness, right, EventStripHeight, kMatchMark);
        canvas.FillRect(left, bottom - EventStripHeight, right, bottom - EventStripHeight + Thickness, kMatchMark);
    }
}

}  // namespace

QFont ChartFont()
{
    QFont font = QApplication::font();
    // A fixed pixel size keeps the text heights used in the layout the same on every screen.
    font.setPixelSize(11);
    return font;
}

TChartPainter::TChartPainter(QLocale locale, QFont font)
    : FLocale(std::move(locale)), FFont(std::move(font))
{
}

void TChartPainter::Paint(QImage& image, TChartScene& scene)
{
    TChartGeometry& g = scene.Geometry;
    // An image of no size is left as it was.
    if (g.Width < 1 || g.Height < 1)
        return;
    // A new image is made only when the size or format changed; otherwise the old buffer is reused
    // and cleared to white.
    if (image.size() != QSize(g.Width, g.Height) || image.format() != QImage::Format_RGB32)
        image = QImage(g.Width, g.Height, QImage::Format_RGB32);
    image.fill(kWhite);
    TPixelCanvas canvas(image);
    QPainter painter(&image);
    painter.setFont(FFont);
    const QFontMetrics metrics(FFont);
    const int w = g.Width;
    const int h = g.Height;

    // Cleared on every call, so that a paint without a record or catalogue leaves no rows from
    // before.
    FDrawBuffer.clear();
    // Without a record the picture is the bare background.
    if (scene.Log == nullptr)
        return;
    const TTimeSampleList& samples = scene.Log->TimeSamples();
    // Written back into the scene's geometry, so the layout calls below and later callers work
    // with the record's current sample count.
    g.Count = samples.Count();
    if (scene.Catalogue != nullptr) {
        // Pulses are used only when a column holds more than one sample and a summary exists.
        const bool pulses = scene.ShowPulses && scene.Summary != nullptr && g.Zoom < 1.0f;
        // Short pulses are drawn from the summary; the rows are still placed.
        FillDrawBuffer(FDrawBuffer, *scene.Catalogue, samples, g, !pulses);
        for (const TSignalLine& line : FDrawBuffer) {
            DrawRowFrame(canvas, painter, metrics, line, g);
            if (!pulses)
                DrawSegments(canvas, painter, metrics, line, g);
        }
        if (pulses)
            DrawPulses(canvas, painter, metrics, FDrawBuffer, g, samples, *scene.Summary);
    }
    if (scene.ShadedSpan)
        ShadeSpan(canvas, image, g, *scene.ShadedSpan);
    canvas.VLine(g.SignalTextWidth, 0, h - TimeLabelBandHeight, kGrey);

    // Time axis.
    canvas.FillRect(0, h - AxisBandHeight, w, h, kWhite);
    canvas.HLine(0, w, h - TimeLabelBandHeight, kGrey);
    canvas.HLine(0, w, h - AxisBandHeight, kGrey);
    const std::string decimalPoint = FLocale.decimalPoint().toStdString();
    // The axis layout gets each sample's time in milliseconds and the pixel width of a text
    // through callbacks, so it does no drawing of its own.
    const TTimeAxis axis = LayoutTimeAxis(
        g, [&](std::int32_t i) { return DateTimeToMilliseconds(samples[i].Time); },
        [&](const std::string& text) { return metrics.horizontalAdvance(Text(text)); }, decimalPoint);
    for (const TTimeTick& tick : axis.Ticks) {
        if (!tick.DateText.empty())
            DrawText(painter, metrics, tick.DateLeft, h - 14, Text(tick.DateText), kGrey);
        // The time line sits above the date line, and the tick runs from the band's top edge down
        // to the time text.
        DrawText(painter, metrics, tick.TimeLeft, h - 26, Text(tick.TimeText), kGrey);
        canvas.VLine(tick.Column, h - TimeLabelBandHeight, h - 26, kGrey);
    }

    // Events: lines where they stay apart, a strip along both edges where
    // they would cover the rows.
    if (scene.ShowEvents) {
        const int bottom = h - AxisBandHeight;
        const TEventLayout events = LayoutEvents(g, scene.Log->Events(), scene.HighlightedIndex);
        for (const TEventStripColumn& column : events.Strip) {
            const auto bar = EventStripBar(column);
            int top = 0;
            int base = bottom;
            for (std::size_t k = 0; k < EventKindCount; ++k) {
                const QRgb color = EventColor(static_cast<TEventKind>(k));
                // Kinds are stacked in enum order from each outer edge inward: downward from the
                // top and upward from the bottom, each bar as long as EventStripBar gives.
                canvas.FillRect(column.X, top, column.X + 1, top + bar[k], color);
                canvas.FillRect(column.X, base - bar[k], column.X + 1, base, color);
                top += bar[k];
                base -= bar[k];
            }
        }
        for (const TEventMark& mark : events.Marks) {
            const QRgb color = EventColor(EventKindOf(mark.Event->Error));
            const auto line = [&](int x) {
                if (mark.Highlighted)
                    canvas.DottedVLine(x, 0, bottom, color, kWhite);
                else
                    canvas.VLine(x, 0, bottom, color);
            };
            // A gap is a double line with two white columns between the lines, drawn over x - 2 ..
            // x + 1.
            if (mark.Gap) {
                canvas.VLine(mark.X, 0, bottom, kWhite);
                canvas.VLine(mark.X - 1, 0, bottom, kWhite);
                line(mark.X - 2);
                line(mark.X + 1);
            } else {
                line(mark.X);
            }
        }
    }

    if (scene.MarkedSpans != nullptr)
        DrawSpanStrip(canvas, g, *scene.MarkedSpans, h - AxisBandHeight);

    // Cursors.
    for (const TCursorMark& mark : PlaceCursors(g, scene.Log->Cursors, samples)) {
        const QRgb color = ResolveColor(mark.Color);
        if (mark.LineVisible) {
            canvas.VLine(mark.X, 0, h - 31, color);
            // The cursor's own time at the top of its line, on the right
            // side unless the picture ends there.
            const QString text = Text(TimeOfDayText(DateTimeToMilliseconds(samples[mark.Index].Time),
                                                    TTimePrecision::Milliseconds, decimalPoint));
            const int width = metrics.horizontalAdvance(text) + 4;
            // The time goes to the right of the line when its padded box fits within the width,
            // and to the left otherwise. A white box behind it keeps the text readable over the
            // rows.
            const int left = mark.X + 2 + width <= w ? mark.X + 2 : mark.X - 1 - width;
            canvas.FillRect(left, 0, left + width, metrics.height() + 1, kWhite);
            DrawText(painter, metrics, left + 2, 0, text, color);
        }
        if (!mark.HasDimension)
            continue;
        const int x = mark.DimensionRight;
        const int xp = mark.DimensionLeft;
        const int y = h - 35;
        // The dimension line at h - 35 gets an arrowhead at each end pointing outward, drawn one
        // pixel inside the cursor lines.
        canvas.Line(x, y, xp, y, color);
        canvas.Line(xp + 1, y, xp + 1 + CursorArrowSize, y - CursorArrowSize, color);
        canvas.Line(xp + 1, y, xp + 1 + CursorArrowSize, y + CursorArrowSize, color);
        canvas.Line(x - 1, y, x - 1 - CursorArrowSize, y - CursorArrowSize, color);
        canvas.Line(x - 1, y, x - 1 - CursorArrowSize, y + CursorArrowSize, color);
        if (samples.Count() >= 1) {
            const QString text = Text(DurationText(mark.Seconds, decimalPoint));
            const int width = metrics.horizontalAdvance(text);
            // The duration is written centred above the line at h - 49 only when it is narrower
            // than the gap between the cursors.
            if (width < x - xp)
                DrawText(painter, metrics, static_cast<int>(std::trunc((x - xp - width) / 2.0 + xp)), h - 49, text,
                         0xFF000000);
        }
    }

    // Current time.
    if (scene.ShowCurrentTime) {
        const int x = g.XTrunc(scene.CurrentTimeIndex);
        // Drawn last so that it lies over everything else: the same white-gapped double line as a
        // gap mark, in green. Its span x - 2 .. x + 1 is what CursorClearance keeps new cursors
        // away from.
        canvas.VLine(x, 0, h - 31, kWhite);
        canvas.VLine(x - 1, 0, h - 31, kWhite);
        canvas.VLine(x - 2, 0, h - 31, kGreen);
        canvas.VLine(x + 1, 0, h - 31, kGreen);
    }
}

}  // namespace zentaro
