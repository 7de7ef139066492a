// Pictures made without a window are the window's pictures.
#include "ui/chart/chart_export.h"

#include "core/card/error_codes.h"
#include "core/card/signal_catalogue.h"
#include "core/record/monitoring_log.h"
#include "ui/chart/signal_history_form.h"

#include "../../core/record/record_test_support.h"

#include <QApplication>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace zentaro {
namespace {

// A long record with a pulse, a few changes and events, saved to a file.
std::string MakeRecord(const test::TempDir& dir)
{
    // Builds 20000 samples, a tenth of a second apart; a change is written on every 97th sample
    // and on samples 7001 and 7002, all others are appended as unchanged.
    TMonitoringLog log;
    TCardState state;
    for (int i = 0; i < 20000; ++i) {
        // TDateTime counts days, so 0.1 / 86400 is a tenth of a second.
        const TDateTime time = 46000.0 + i * 0.1 / 86400.0;
        if (i % 97 == 0 || i == 7001 || i == 7002) {
            state.LiftMoving = (i / 97) % 2 == 1;
            state.Position.Floor = static_cast<TFloor>((i / 500) % 6);
            // The main safety circuit is off on sample 7001 only and back on at 7002, which gives
            // the one-sample pulse.
            state.SafetyCircuit.Main = i != 7001;
            log.AppendChange(time, state);
        } else {
            log.AppendUnchanged(time);
        }
    }
    // Two events give the chart event marks to draw as well as rows.
    log.AddEvent(msSchaftSealsOpen, 5000, 46000.1);
    log.AddEvent(msTimeCut, 9000, 46000.2);
    const std::string path = (dir.Path() / "record.mon").string();
    // EXPECT instead of ASSERT because gtest's fatal assertions can only be used in functions
    // returning void.
    EXPECT_TRUE(log.SaveToFile(path));
    return path;
}

// First is the first sample shown and Zoom the pixels per sample; the same pair goes to the window
// and to the export.
struct TExportCase {
    std::int32_t First;
    float Zoom;
};

class ChartExportTest : public ::testing::TestWithParam<TExportCase> {};

TEST_P(ChartExportTest, DrawsWhatTheWindowDraws)
{
    const TExportCase c = GetParam();
    test::TempDir dir;
    const std::string file = MakeRecord(dir);

    TErrorCodeList codes;
    codes.InitErrorCodes();
    TMonitoringLog log;
    log.ErrorCodes = &codes;
    ASSERT_TRUE(log.LoadFromFile(file));
    TCardOneStateList catalogue;
    InitCustomStateView(catalogue);
    // The form gets the catalogue through a function that returns it, not the list itself.
    TSignalHistoryForm form([&catalogue] { return &catalogue; });
    form.resize(900, 500);
    form.show();
    QApplication::processEvents();
    form.SetRecord(&log);
    form.Zoom = c.Zoom;
    // A Qt scroll bar clamps setValue to its range, so the range is first set for this record and
    // zoom; otherwise a first sample of 4000 or 6000 could be cut down.
    form.ScrollBarHorizUpdate();
    form.ScrollBarHoriz().setValue(c.First);
    // Draws now, before Image is read, instead of waiting for the form's timer.
    form.TimerDrawTimer();
    const QImage shown = form.Image();
    ASSERT_FALSE(shown.isNull());

    TChartExportOptions options;
    options.First = c.First;
    options.Zoom = c.Zoom;
    // The export is given the window's image size so the two pictures can be compared pixel for
    // pixel; the name column width keeps the options' default, which has to equal the form's for
    // them to match.
    options.Width = shown.width();
    options.Height = shown.height();
    const QString png = QString::fromStdString((dir.Path() / "chart.png").string());
    QString error;
    ASSERT_EQ(ExportChart(QString::fromStdString(file), png, options, error), 0) << error.toStdString();
    // QImage equality also compares the format, so both sides are brought to RGB32 before the
    // comparison.
    const QImage exported = QImage(png).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(exported.size(), shown.size());
    EXPECT_TRUE(exported == shown.convertToFormat(QImage::Format_RGB32));
    form.SetRecord(nullptr);
}

// Covers a zoom in to 10 pixels per sample down to 1024 samples per pixel, at several first
// samples.
INSTANTIATE_TEST_SUITE_P(Zooms, ChartExportTest,
                         ::testing::Values(TExportCase{4000, 10.0f}, TExportCase{100, 1.0f},
                                           TExportCase{0, 1.0f / 1024.0f}, TExportCase{6000, 1.0f / 16.0f}));

// Status 0 means drawn, 2 rejected options and 1 a record that cannot be read; the error text is
// filled exactly when the status is not 0.
TEST(ChartExportStatusTest, BadOptionsAndUnreadableRecords)
{
    test::TempDir dir;
    const std::string file = MakeRecord(dir);
    const QString png = QString::fromStdString((dir.Path() / "out.png").string());
    const QString record = QString::fromStdString(file);
    struct TCase {
        const char* Name;
        TChartExportOptions Options;
        QString Record;
        int Status;
    };
    // Options are {first sample, zoom, width, height, name column width}; zoom must lie between
    // 2^-14 and 80, and a name column as wide as the 400 pixel picture leaves no data area.
    const TCase cases[] = {
        {"usable", {0, 1.0f, 400, 300, 170}, record, 0},
        {"zoom above 80", {0, 81.0f, 400, 300, 170}, record, 2},
        {"zoom below 2^-14", {0, 1.0f / 32768.0f, 400, 300, 170}, record, 2},
        {"no width", {0, 1.0f, 0, 300, 170}, record, 2},
        {"negative first sample", {-1, 1.0f, 400, 300, 170}, record, 2},
        {"name column wider than the picture", {0, 1.0f, 400, 300, 400}, record, 2},
        {"missing record", {0, 1.0f, 400, 300, 170}, QString::fromStdString((dir.Path() / "none.mon").string()), 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QString error;
        EXPECT_EQ(ExportChart(c.Record, png, c.Options, error), c.Status);
        EXPECT_EQ(error.isEmpty(), c.Status == 0);
    }
    // A damaged record is not drawn.
    const std::string damaged = (dir.Path() / "damaged.mon").string();
    // Five bytes are no readable record, so loading fails with the same status as a missing file.
    test::WriteFile(damaged, test::Bytes{1, 2, 3, 4, 5});
    QString error;
    EXPECT_EQ(ExportChart(QString::fromStdString(damaged), png, {0, 1.0f, 400, 300, 170}, error), 1);
}

}  // namespace
}  // namespace zentaro
