/*
 * Lists a record's rides in a sortable table and follows the record while it records. Record
 * announcements arrive in RecordChanged, which mostly notes what changed and starts a
 * zero-interval single-shot timer, so a batch of announcements ends in a single UpdateList.
 * UpdateList then rebuilds, refills, or appends the new rides. The filter, compare and text
 * callbacks read the record through FLog, and a selected row sends its ride's start sample through
 * OnShowIndex once per ride.
 */
#include "ui/tables/ride_history_form.h"

#include "core/record/monitoring_log.h"
#include "ui/lists/list_view_sort.h"
#include "ui/tables/ride_rows.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace zentaro {

TRideHistoryForm::TRideHistoryForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TRideHistoryForm"));
    setWindowTitle(QStringLiteral("Historie jízd"));

    FListView = CreateTableView(this, QStringLiteral("ListView1"));
    FListView->setShowGrid(false);

    FSortedList = new TListViewSortOf<const TDeviceRide>(RideColumns(), this);
    FSortedList->SetColumn(static_cast<int>(TRideColumn::Index));
    FSortedList->SetOrder(TSortOrder::soDown);
    // Lists nothing while a rebuild is pending; otherwise every ride in record order, and
    // FListedRides counts them for later appends.
    FSortedList->OnFilter = [this](TListViewSort& sorted) {
        sorted.List.clear();
        FListedRides = 0;
        if (FLog == nullptr || FRebuildPending)
            return;
        for (const auto& ride : FLog->RideHistory())
            sorted.List.push_back(ride.get());
        FListedRides = sorted.List.size();
    };
    FSortedList->SetCompare([this](const TDeviceRide& a, const TDeviceRide& b) {
        if (FLog == nullptr)
            return 0;
        return CompareRides(*FLog, &a, &b, FSortedList->Column(), FSortedList->Order());
    });
    FSortedList->SetText([this](const TDeviceRide& ride, int column) {
        if (FLog == nullptr)
            return QString();
        return RideText(*FLog, ride, column, FLocale);
    });
    // Both the sorted list's select callback and the selection model lead to SelectionChanged;
    // FShownRide keeps the two from moving the chart twice for one ride.
    FSortedList->SetSelect([this](const TDeviceRide*) { SelectionChanged(); });
    FSortedList->SetListView(FListView);
    // Narrow columns show the start of their caption, as list views do.
    FListView->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FitTimeColumns();
    // A click on the row that is already current (a view that gains focus
    // makes its first row current without selecting it) changes only the
    // selection.
    connect(FListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TRideHistoryForm::SelectionChanged);

    // Zero interval and single shot: the update runs after the pending events are handled, however
    // many announcements came.
    FUpdateTimer = new QTimer(this);
    FUpdateTimer->setSingleShot(true);
    FUpdateTimer->setInterval(0);
    connect(FUpdateTimer, &QTimer::timeout, this, &TRideHistoryForm::UpdateList);
}

TRideHistoryForm::~TRideHistoryForm() { SetRecord(nullptr); }

void TRideHistoryForm::SetRecord(TMonitoringLog* log)
{
    if (FLog != nullptr)
        FLog->Unsubscribe(FObserverId);
    FLog = log;
    FObserverId = 0;
    if (FLog != nullptr)
        FObserverId = FLog->Subscribe([this](const TRecordChange& change) { RecordChanged(change); });
    // Drops the old record's rows first; UpdateList lists the new ones at once when the window is
    // visible.
    DropRows();
    UpdateList();
}

void TRideHistoryForm::SelectionChanged()
{
    // Only a ride the user selected moves the chart: a current row that is
    // not selected is the view's focus, and the same ride once is enough.
    const QItemSelectionModel& selection = *FListView->selectionModel();
    const QModelIndex current = selection.currentIndex();
    const TDeviceRide* ride = FSortedList->CurrentRow();
    if (ride == nullptr || !current.isValid() || !selection.isRowSelected(current.row(), {})) {
        FShownRide = nullptr;
        return;
    }
    if (ride == FShownRide)
        return;
    FShownRide = ride;
    // Only a start index that names a sample of the record is reported.
    if (FLog != nullptr && OnShowIndex && RideSample(*FLog, ride->StartIndex) != nullptr)
        OnShowIndex(ride->StartIndex);
}

void TRideHistoryForm::FitTimeColumns()
{
    // The designed widths leave the captions short so that every column fits
    // the window; a locale's longer dates still get room.
    const TDateTime widest = EncodeDateTime({2088, 12, 28, 23, 58, 58, 0});
    // The width of this time in the current locale plus 12 pixels; each time column keeps its
    // designed width when that is wider.
    const int needed = FListView->fontMetrics().horizontalAdvance(RideTimeText(FLocale, widest)) + 12;
    const std::vector<TListColumn> columns = RideColumns();
    for (const TRideColumn column : {TRideColumn::StartTime, TRideColumn::EndTime}) {
        const int c = static_cast<int>(column);
        FListView->setColumnWidth(c, std::max(columns[static_cast<std::size_t>(c)].Width, needed));
    }
}

void TRideHistoryForm::SetLocale(const QLocale& locale)
{
    FLocale = locale;
    FitTimeColumns();
    // Repaints the texts in the new locale; the order stays.
    FSortedList->RowsChanged();
}

void TRideHistoryForm::RecordChanged(const TRecordChange& change)
{
    switch (change.Kind) {
    case TRecordChangeKind::RideStarted:
        break;
    case TRecordChangeKind::RideEnded:
        // Rides past FListedRides are appended whole later, so only a listed ride's end is noted.
        if (change.First >= 0 && static_cast<std::size_t>(change.First) < FListedRides)
            FListedRideEnded = true;
        break;
    case TRecordChangeKind::SampleRemoved:
        // The record renumbered the rides' indexes; the order stays.
        FSortedList->RowsChanged();
        // Repainted at once, without the timer.
        return;
    case TRecordChangeKind::Cleared:
    case TRecordChangeKind::Loaded:
        DropRows();
        break;
    default:
        // Other announcements start no update.
        return;
    }
    // A hidden window starts no timer: showEvent catches up.
    if (isVisible() && !FUpdateTimer->isActive())
        FUpdateTimer->start();
}

void TRideHistoryForm::UpdateList()
{
    if (!isVisible() || FLog == nullptr)
        return;
    const auto& rides = FLog->RideHistory();
    // Fewer rides than listed means the history was replaced: with 5 listed and 4 now, every row
    // is listed anew.
    if (FRebuildPending || rides.size() < FListedRides) {
        Rebuild();
    } else if (FListedRideEnded && RideEndColumn(FSortedList->Column()) &&
               FSortedList->Order() != TSortOrder::soNone) {
        // An ended ride moves in these columns; the refill keeps the
        // selection and the top row.
        FListedRideEnded = false;
        FSortedList->Refresh();
    } else {
        // Example: 5 listed and 7 in the record: rides 5 and 6 are inserted at their sorted places
        // and FListedRides becomes 7.
        if (rides.size() > FListedRides) {
            std::vector<TListViewSort::TItem> added;
            added.reserve(rides.size() - FListedRides);
            for (std::size_t i = FListedRides; i < rides.size(); ++i)
                added.push_back(rides[i].get());
            FListedRides = rides.size();
            FSortedList->InsertSorted(added);
        }
        // An ended ride that cannot move under this sort only needs its texts repainted.
        if (FListedRideEnded)
            FSortedList->RowsChanged();
        FListedRideEnded = false;
    }
    // Marks the record's ride history as taken in.
    FLog->RideHistoryModified = false;
}

void TRideHistoryForm::Rebuild()
{
    // Cleared before the refresh, so the filter lists the rides again.
    FRebuildPending = false;
    FListedRideEnded = false;
    FSortedList->Refresh();
}

void TRideHistoryForm::DropRows()
{
    // Set before the refresh, so the filter lists nothing and no row keeps a ride that is gone.
    FRebuildPending = true;
    FShownRide = nullptr;
    FListedRideEnded = false;
    FSortedList->Refresh();
}

void TRideHistoryForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    UpdateList();
}

QSize TRideHistoryForm::sizeHint() const { return {510, 286}; }

}  // namespace zentaro
