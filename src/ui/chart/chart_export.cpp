/*
 * Turns a record file into a PNG of its chart without a window. The options are checked, and the
 * scroll state the window would use is computed. The chart is painted through TChartPainter,
 * encoded, and written so that a failure leaves the old file as it was. ExportChart runs these
 * steps in order and rejects bad options or an unwritable output before the record is read. Its
 * result is 0 on success, 1 when loading fails, and 2 otherwise.
 */
#include "ui/chart/chart_export.h"

#include "core/card/error_codes.h"
#include "core/export/export_file.h"
#include "core/record/buffered_file_stream.h"
#include "core/record/monitoring_log.h"
#include "core/record/record_file_path.h"
#include "core/record/signal_summary.h"

#include <QBuffer>

#include <cmath>
#include <exception>
#include <string_view>

namespace zentaro {

namespace {
// Upper end of the zoom range the header documents.
constexpr float kMaxZoom = 80.0f;
}  // namespace

QString CheckChartExportOptions(const TChartExportOptions& o)
{
    // Written as a negation so that a NaN zoom, which fails both comparisons, is rejected too.
    if (!(o.Zoom >= MinZoom && o.Zoom <= kMaxZoom))
        return QStringLiteral("přiblížení musí být mezi 2^-14 a 80 body na vzorek");
    if (o.Width < 1 || o.Height < 1 || o.Width > MaxChartExportSide || o.Height > MaxChartExportSide)
        return QStringLiteral("rozměr obrázku musí být 1 až %1 bodů").arg(MaxChartExportSide);
    // The product is taken in 64 bits. 8192x8192 is exactly MaxChartExportPixels and passes;
    // 16384x8192 is twice that and is refused.
    if (static_cast<std::int64_t>(o.Width) * o.Height > MaxChartExportPixels)
        return QStringLiteral("obrázek %1x%2 má příliš mnoho bodů, nejvýše %3 (například 8192x8192)")
            .arg(o.Width)
            .arg(o.Height)
            .arg(MaxChartExportPixels);
    if (o.First < 0)
        return QStringLiteral("první vzorek nesmí být záporný");
    // At least one data column must remain. With Width 1920, SignalTextWidth may be at most 1919.
    if (o.SignalTextWidth < 0 || o.SignalTextWidth >= o.Width)
        return QStringLiteral("šířka sloupce názvů musí být menší než šířka obrázku");
    return {};
}

QImage RenderChart(TMonitoringLog& log, const TCardOneStateList& catalogue, const TSignalSummary& summary,
                   const TChartExportOptions& options, TChartPainter& painter)
{
    const int count = log.TimeSamples().Count();
    // The scroll bars as the window sets them: the first sample is limited
    // to the record, the rows start at the top.
    THorizScroll horiz;
    // The position is set before the update so that UpdateHorizScroll, with autoMove off, limits
    // the requested sample rather than an old one.
    horiz.Position = options.First;
    horiz = UpdateHorizScroll(horiz, count, options.Width, options.SignalTextWidth, options.Zoom, false);
    // Example: 1000 samples, Width 1920, SignalTextWidth 170 and Zoom 1 give Page 1750 clamped to
    // Max 1000, so any First becomes 0.
    horiz.Position = LimitPosition(options.First, horiz.Max, horiz.Page);
    // The page is the image height minus the axis band, and Max is the height of all signal rows.
    const TVertScroll vert = UpdateVertScroll({}, true, AllSignalHeight(catalogue), options.Height);

    TChartScene scene;
    scene.Log = &log;
    scene.Catalogue = &catalogue;
    scene.Geometry.Width = options.Width;
    scene.Geometry.Height = options.Height;
    scene.Geometry.SignalTextWidth = options.SignalTextWidth;
    scene.Geometry.Zoom = options.Zoom;
    scene.Geometry.First = horiz.Position;
    scene.Geometry.Page = horiz.Page;
    scene.Geometry.Top = vert.Position;
    scene.Geometry.VertPage = vert.Page;
    scene.Geometry.Count = count;
    scene.ShowPulses = true;
    scene.Summary = &summary;
    // The current-time line is derived from the same geometry the picture uses.
    scene.CurrentTimeIndex = ComputeCurrentTimeIndex(scene.Geometry, options.Width);
    QImage image;
    painter.Paint(image, scene);
    return image;
}

int ExportChart(const QString& recordFile, const QString& imageFile, const TChartExportOptions& options,
                QString& error)
{
    // Bad options return 2 before any file is touched.
    error = CheckChartExportOptions(options);
    if (!error.isEmpty())
        return 2;
    // A picture that cannot be written is known before the record is read.
    if (const QString reason = CheckOutputFile(imageFile, {recordFile}); !reason.isEmpty()) {
        error = QStringLiteral("obrázek nelze uložit: %1").arg(reason);
        return 2;
    }
    TErrorCodeList errorCodes;
    // errorCodes is declared before log, so it outlives the pointer that log keeps to it.
    errorCodes.InitErrorCodes();
    TMonitoringLog log;
    log.ErrorCodes = &errorCodes;
    try {
        // Any standard exception thrown while loading becomes result 1, with the record name and
        // the exception text.
        log.LoadFromFile(recordFile.toStdString());
    } catch (const std::exception& e) {
        error = QStringLiteral("záznam \"%1\" nelze načíst: %2").arg(recordFile, QString::fromUtf8(e.what()));
        return 1;
    }
    TCardOneStateList catalogue;
    InitCustomStateView(catalogue);
    TSignalSummary summary;
    // The summary is built from the loaded samples before rendering, as RenderChart requires.
    summary.Update(log.TimeSamples());
    TChartPainter painter;
    const QByteArray png = EncodePng(RenderChart(log, catalogue, summary, options, painter));
    // EncodePng signals failure with an empty array.
    if (png.isEmpty()) {
        error = QStringLiteral("obrázek pro \"%1\" nelze převést do PNG").arg(imageFile);
        return 2;
    }
    // WriteOutputFile runs CheckOutputFile again just before it writes.
    if (const QString reason = WriteOutputFile(imageFile, png, {recordFile}); !reason.isEmpty()) {
        error = QStringLiteral("obrázek nelze uložit: %1").arg(reason);
        return 2;
    }
    return 0;
}

QString CheckOutputFile(const QString& output, const QStringList& records)
{
    const std::string path = output.toStdString();
    // Empty record names are skipped. Any record that SameFile matches refuses the output.
    for (const QString& record : records)
        if (!record.isEmpty() && SameFile(path, record.toStdString()))
            return QStringLiteral("Soubor \"%1\" je týž soubor jako záznam \"%2\".").arg(output, record);
    try {
        // A refusal arrives as an EFOpenError, and its message becomes the reason.
        CheckReplaceable(ResolveWriteTarget(path), path);
    } catch (const EFOpenError& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

QString WriteOutputFile(const QString& output, const QByteArray& bytes, const QStringList& records)
{
    if (QString reason = CheckOutputFile(output, records); !reason.isEmpty())
        return reason;
    try {
        TExportFile file(output.toStdString());
        file.Write(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        // Commit comes only after the whole write. An exception from opening, writing or
        // committing is returned as the reason.
        file.Commit();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

QByteArray EncodePng(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // An open failure or a save failure both give an empty array.
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

}  // namespace zentaro
