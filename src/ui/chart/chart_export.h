#pragma once

#include "ui/chart/chart_painter.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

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

// The largest picture: its memory and that of its encoding stay what a
// desktop can spare (a 32768 x 32768 picture took 4.3 GB).
constexpr int MaxChartExportSide = 16384;
constexpr std::int64_t MaxChartExportPixels = 64 * 1024 * 1024;

// Empty when the options are usable; otherwise what is wrong, for the user.
QString CheckChartExportOptions(const TChartExportOptions& options);

// Draws the chart of log as the window draws it for the same geometry, with
// the given catalogue and the default settings (events, current-time line and
// short pulses shown). summary must be up to date with the record.
QImage RenderChart(TMonitoringLog& log, const TCardOneStateList& catalogue, const TSignalSummary& summary,
                   const TChartExportOptions& options, TChartPainter& painter);

// The whole command: loads the record, draws it with the default catalogue
// and saves a PNG as WriteOutputFile does. Returns 0, 1 when the record
// cannot be loaded, 2 for unusable options or an output that cannot be
// written (refused before the record is read); error gets the message.
int ExportChart(const QString& recordFile, const QString& imageFile, const TChartExportOptions& options,
                QString& error);

// The files the program writes in a batch run (a chart, a screenshot, a
// report) follow the rules of every save.
//
// Why output cannot be written: empty when it can; otherwise a Czech
// sentence naming output. It must not be one of the records the run reads
// (records, empty names ignored), nor what a save refuses (a folder, a pipe,
// a device, a protected or hard-linked file). Looks without opening.
QString CheckOutputFile(const QString& output, const QStringList& records);
// Replaces output with bytes only once all of them are on the disk, after
// the checks of CheckOutputFile; a failure leaves the file as it was. Empty
// when written; otherwise the reason, naming output.
QString WriteOutputFile(const QString& output, const QByteArray& bytes, const QStringList& records);
// image as a PNG file's bytes; empty when it cannot be encoded.
QByteArray EncodePng(const QImage& image);

}  // namespace zentaro
