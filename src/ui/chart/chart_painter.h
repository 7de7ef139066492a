#pragma once

#include "core/format/ole_date.h"
#include "ui/chart/chart_geometry.h"

#include <QFont>
#include <QImage>
#include <QLocale>
#include <QString>

#include <optional>
#include <vector>

namespace zentaro {

class TMonitoringLog;
class TSignalSummary;

// Everything one picture of the chart depends on.
struct TChartScene {
    // Nullptr: no record, a white picture. The record's cursors are limited
    // to its samples as they are drawn.
    TMonitoringLog* Log = nullptr;
    const TCardOneStateList* Catalogue = nullptr;
    TChartGeometry Geometry;
    bool ShowEvents = true;
    bool ShowCurrentTime = true;
    // Below one pixel per sample, every value a signal took within a column
    // shows (needs Summary, brought up to date with the record).
    bool ShowPulses = false;
    const TSignalSummary* Summary = nullptr;
    std::int32_t CurrentTimeIndex = 0;
    std::int32_t HighlightedIndex = 0;
    // A search's matches (sorted, apart) marked along the event strip, and
    // the chosen one shaded behind the rows.
    const std::vector<TSampleSpan>* MarkedSpans = nullptr;
    std::optional<TSampleSpan> ShadedSpan;
};

// The chart's font, the same for the window and for pictures made without it.
QFont ChartFont();

// Draws the whole chart into an RGB32 image of the geometry's size.
// Thread: the main thread (or any thread that owns the scene's record).
class TChartPainter {
public:
    explicit TChartPainter(QLocale locale = QLocale::system(), QFont font = ChartFont());

    void Paint(QImage& image, TChartScene& scene);

    // The change cache of the last picture.
    const std::vector<TSignalLine>& DrawBuffer() const { return FDrawBuffer; }

private:
    QLocale FLocale;
    QFont FFont;
    std::vector<TSignalLine> FDrawBuffer;
};

}  // namespace zentaro
