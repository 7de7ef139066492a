#include "ui/chart/chart_export.h"

#include "core/card/error_codes.h"
#include "core/record/monitoring_log.h"
#include "core/record/signal_summary.h"

#include <cmath>
#include <exception>

namespace zentaro {

namespace {
constexpr int kMaxImageSide = 32768;
constexpr float kMaxZoom = 80.0f;
}  // namespace

QString CheckChartExportOptions(const TChartExportOptions& o)
{
    if (!(o.Zoom >= MinZoom && o.Zoom <= kMaxZoom))
        return QStringLiteral("přiblížení musí být mezi 2^-14 a 80 body na vzorek");
    if (o.Width < 1 || o.Height < 1 || o.Width > kMaxImageSide || o.Height > kMaxImageSide)
        return QStringLiteral("rozměr obrázku musí být 1 až %1 bodů").arg(kMaxImageSide);
    if (o.First < 0)
        return QStringLiteral("první vzorek nesmí být záporný");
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
    horiz.Position = options.First;
    horiz = UpdateHorizScroll(horiz, count, options.Width, options.SignalTextWidth, options.Zoom, false);
    horiz.Position = LimitPosition(options.First, horiz.Max, horiz.Page);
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
    scene.CurrentTimeIndex = ComputeCurrentTimeIndex(scene.Geometry, options.Width);
    QImage image;
    painter.Paint(image, scene);
    return image;
}

int ExportChart(const QString& recordFile, const QString& imageFile, const TChartExportOptions& options,
                QString& error)
{
    error = CheckChartExportOptions(options);
    if (!error.isEmpty())
        return 2;
    TErrorCodeList errorCodes;
    errorCodes.InitErrorCodes();
    TMonitoringLog log;
    log.ErrorCodes = &errorCodes;
    try {
        log.LoadFromFile(recordFile.toStdString());
    } catch (const std::exception& e) {
        error = QStringLiteral("záznam \"%1\" nelze načíst: %2").arg(recordFile, QString::fromUtf8(e.what()));
        return 1;
    }
    TCardOneStateList catalogue;
    InitCustomStateView(catalogue);
    TSignalSummary summary;
    summary.Update(log.TimeSamples());
    TChartPainter painter;
    const QImage image = RenderChart(log, catalogue, summary, options, painter);
    if (!image.save(imageFile, "PNG")) {
        error = QStringLiteral("obrázek nelze uložit do \"%1\"").arg(imageFile);
        return 1;
    }
    return 0;
}

}  // namespace zentaro
