#include "ui/tables/floor_info_form.h"

#include "core/record/monitoring_log.h"
#include "ui/lists/list_view_sort.h"
#include "ui/tables/station_rows.h"

#include <QHeaderView>
#include <QTableView>
#include <QTimer>

#include <algorithm>

namespace zentaro {

TFloorInfoForm::TFloorInfoForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TFloorInfoForm"));
    setWindowTitle(QStringLiteral("Statistiky stanic"));

    FListView = CreateTableView(this, QStringLiteral("ListView1"));
    FListView->setShowGrid(false);

    FSortedList = new TListViewSortOf<const TFloorInfo>(StationColumns(), this);
    FSortedList->SetColumn(static_cast<int>(TStationColumn::Station));
    FSortedList->SetOrder(TSortOrder::soDown);
    FSortedList->OnFilter = [this](TListViewSort& sorted) {
        sorted.List.clear();
        if (FLog == nullptr)
            return;
        // Bottom-up, as the table shows the stations when nothing sorts them.
        const std::size_t listed = ListedStations(FLog->Parameters());
        for (std::size_t k = listed; k-- > 0;)
            sorted.List.push_back(&FLog->FloorInfo[k]);
    };
    FSortedList->SetCompare([this](const TFloorInfo& a, const TFloorInfo& b) {
        return CompareStationRows(&a, &b, FSortedList->Column(), FSortedList->Order());
    });
    FSortedList->SetText(StationText);
    FSortedList->SetListView(FListView);
    // Narrow columns show the start of their caption, as list views do.
    FListView->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    FUpdateTimer = new QTimer(this);
    FUpdateTimer->setSingleShot(true);
    FUpdateTimer->setInterval(0);
    connect(FUpdateTimer, &QTimer::timeout, this, &TFloorInfoForm::UpdateList);
}

TFloorInfoForm::~TFloorInfoForm() { SetRecord(nullptr); }

void TFloorInfoForm::SetRecord(TMonitoringLog* log)
{
    if (FLog != nullptr)
        FLog->Unsubscribe(FObserverId);
    FLog = log;
    FObserverId = 0;
    if (FLog != nullptr)
        FObserverId = FLog->Subscribe([this](const TRecordChange& change) { RecordChanged(change); });
    // The rows point into the record's statistics: drop the old ones now.
    FSortedList->Refresh();
}

void TFloorInfoForm::RecordChanged(const TRecordChange& change)
{
    switch (change.Kind) {
    case TRecordChangeKind::FloorInfoChanged:
    // The parameters name the lift's stations, so they may change the rows.
    case TRecordChangeKind::ParametersChanged:
    case TRecordChangeKind::Cleared:
    case TRecordChangeKind::Loaded:
        if (isVisible() && !FUpdateTimer->isActive())
            FUpdateTimer->start();
        break;
    default:
        break;
    }
}

void TFloorInfoForm::UpdateList()
{
    if (!isVisible())
        return;
    const std::size_t expected = FLog == nullptr ? 0 : ListedStations(FLog->Parameters());
    if (FSortedList->List.size() == expected && expected != 0) {
        // Most batches change a count or two without moving a row: repaint
        // then, so that nothing the user looks at is reset.
        std::vector<TListViewSort::TItem> sorted(FSortedList->List.begin(), FSortedList->List.end());
        std::sort(sorted.begin(), sorted.end(), [this](TListViewSort::TItem a, TListViewSort::TItem b) {
            return FSortedList->OnCompareItem(a, b) < 0;
        });
        if (std::equal(sorted.begin(), sorted.end(), FSortedList->List.begin())) {
            FSortedList->RowsChanged();
            return;
        }
    }
    FSortedList->Refresh();
}

void TFloorInfoForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    UpdateList();
}

QSize TFloorInfoForm::sizeHint() const { return {537, 298}; }

}  // namespace zentaro
