#pragma once

#include "ui/chart/chart_painter.h"

#include <QImage>
#include <QString>

#include <cstdint>

namespace zentaro {

class TMonitoringLog;
class TSignalSummary;

// A picture of a record's chart made without a window.
struct TChartExportOptions {
    std::int32_t First = 0;  // the first visible sample (limited as the scroll bar limits it)
    float Zoom = 1.0f;       // pixels per sample, 2^-14 .. 80
    int Width = 1920;
    int Height = 1080;
    int SignalTextWidth = 170;
};

// Empty when the options are usable; otherwise what is wrong, for the user.
QString CheckChartExportOptions(const TChartExportOptions& options);

// Draws the chart of log as the window draws it for the same geometry, with
// the given catalogue and the default settings (events, current-time line and
// short pulses shown). summary must be up to date with the record.
QImage RenderChart(TMonitoringLog& log, const TCardOneStateList& catalogue, const TSignalSummary& summary,
                   const TChartExportOptions& options, TChartPainter& painter);

// The whole command: loads the record, draws it with the default catalogue
// and saves a PNG. Returns 0, 1 when the record cannot be loaded (or the
// picture saved), 2 for unusable options; error gets the message.
int ExportChart(const QString& recordFile, const QString& imageFile, const TChartExportOptions& options,
                QString& error);

}  // namespace zentaro
