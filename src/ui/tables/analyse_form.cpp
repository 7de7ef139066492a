/*
 * Builds the overview table over the fixed row list and keeps it current without storing any
 * value. The sort helper's filter lists as many leading rows as debug mode allows. Its text
 * callback asks AnalyseRowValue for each cell from the record, the engine's frame receiver and its
 * port. A 100 ms timer runs only while the form is shown, and each burst of record changes posts
 * one deferred refresh; both paths end in RefreshValues.
 */
#include "ui/tables/analyse_form.h"

#include "core/engine/monitoring.h"
#include "core/comm/comm_serial_port.h"
#include "core/record/monitoring_log.h"
#include "ui/tables/analyse_rows.h"
#include "ui/lists/list_view_sort.h"

#include <QHeaderView>
#include <QTableView>
#include <QTimer>

namespace zentaro {

TAnalyseForm::TAnalyseForm(TMonitoring& engine, std::function<bool()> debugMode, QWidget* parent)
    : QWidget(parent),
      FEngine(engine),
      FDebugMode(std::move(debugMode)),
      FSort(new TListViewSortOf<const TAnalyseRow>({{QStringLiteral("Údaj"), 135}, {QStringLiteral("Hodnota"), 120}}, this)),
      FListView1(CreateTableView(this, QStringLiteral("ListView1"))),
      FTimer1(new QTimer(this))
{
    setObjectName(QStringLiteral("AnalyseFormContent"));
    setWindowTitle(QStringLiteral("Přehledy"));

    FSort->OnFilter = [this](TListViewSort& sort) {
        sort.List.clear();
        // The debug row is last, so cutting the count drops only that row: 16 rows in debug mode,
        // 15 otherwise.
        const int count = AnalyseShownRowCount(FDebugMode && FDebugMode());
        for (int row = 0; row < count; ++row)
            sort.List.push_back(&AnalyseRows()[static_cast<std::size_t>(row)]);
    };
    FSort->SetText([this](const TAnalyseRow& row, int column) {
        if (column == 0)
            return QString::fromUtf8(row.Caption);
        // The receiver and port pointers are fetched from the engine at every paint; a null one
        // leaves its rows empty.
        return AnalyseRowValue(row.Index, {FLog, FEngine.CommMonitoringFrame.get(), FEngine.CommPort.get()},
                               locale());
    });
    FSort->SetListView(FListView1);
    // The rows keep their documented order: the header does not sort.
    FListView1->horizontalHeader()->setSectionsClickable(false);
    FListView1->horizontalHeader()->setSortIndicatorShown(false);
    // The first fill runs before any record is set, so only the four station sums show, each as
    // "0".
    FSort->Refresh();

    FTimer1->setObjectName(QStringLiteral("Timer1"));
    FTimer1->setInterval(100);
    connect(FTimer1, &QTimer::timeout, this, [this] { RefreshValues(); });
}

// Unsubscribing here keeps the record from calling back into a destroyed form.
TAnalyseForm::~TAnalyseForm() { SetRecord(nullptr); }

void TAnalyseForm::SetRecord(TMonitoringLog* log)
{
    // The old record's observer is removed first, so switching records never leaves two
    // subscriptions on this form.
    if (FLog != nullptr && FObserverId != 0)
        FLog->Unsubscribe(FObserverId);
    FObserverId = 0;
    FLog = log;
    if (FLog != nullptr)
        FObserverId = FLog->Subscribe([this](const TRecordChange&) {
            // The values are read when painted, never inside the record's
            // operation; many changes make one repaint.
            if (FRefreshQueued || !isVisible())
                return;
            // The flag is set before posting, so further changes in the same operation are dropped
            // until the posted call runs.
            FRefreshQueued = true;
            // With this as the context object, Qt drops the queued call if the form is destroyed
            // first.
            QTimer::singleShot(0, this, [this] {
                FRefreshQueued = false;
                RefreshValues();
            });
        });
    // Repaints at once, even with nullptr, so the previous record's values do not linger.
    RefreshValues();
}

void TAnalyseForm::RefreshValues()
{
    // A debug mode switch changes the row count and needs a full relist; otherwise only the cells
    // are repainted.
    if (static_cast<int>(FSort->List.size()) != AnalyseShownRowCount(FDebugMode && FDebugMode()))
        FSort->Refresh();
    else
        FSort->RowsChanged();
}

void TAnalyseForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // While hidden, the form ignored record changes, so values are refreshed on showing, before
    // the timer's first tick.
    RefreshValues();
    FTimer1->start();
}

void TAnalyseForm::hideEvent(QHideEvent* event)
{
    FTimer1->stop();
    QWidget::hideEvent(event);
}

}  // namespace zentaro
