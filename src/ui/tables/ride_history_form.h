#pragma once

#include "ui/lists/list_view_sort.h"

#include <QLocale>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <functional>

class QTableView;
class QTimer;

namespace zentaro {

class TMonitoringLog;
struct TDeviceRide;
struct TRecordChange;

// The ride history window ("Historie jízd"): one row per ride of the current
// record, newest first at first. Selecting a ride shows its start in the
// chart.
//
// While recording, new rides are inserted at their places and an ended ride
// changes its row, so the selection and the scroll position stay; a time cut
// only changes texts. The announcements of one frame batch bring the window
// up to date once, after the batch.
// Thread: the main thread.
class TRideHistoryForm : public QWidget {
    Q_OBJECT
public:
    explicit TRideHistoryForm(QWidget* parent = nullptr);
    ~TRideHistoryForm() override;

    // A row was selected: the sample index where its ride started, always one
    // that names a sample of the record.
    std::function<void(std::int32_t timeIndex)> OnShowIndex;

    // nullptr: no record, no rows. Call with nullptr before the record goes.
    void SetRecord(TMonitoringLog* log);
    TMonitoringLog* Record() const { return FLog; }

    // Takes in what changed when the window is visible; a hidden window
    // catches up when it is shown.
    void UpdateList();

    QTableView& ListView1() const { return *FListView; }
    TListViewSort& SortedList() const { return *FSortedList; }
    // The locale of the times; the system's unless set.
    void SetLocale(const QLocale& locale);

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void RecordChanged(const TRecordChange& change);
    void SelectionChanged();
    void FitTimeColumns();
    // Lists every ride of the record anew.
    void Rebuild();
    // Forgets the rows at once: their rides are gone.
    void DropRows();

    TMonitoringLog* FLog = nullptr;
    int FObserverId = 0;
    QTableView* FListView = nullptr;
    TListViewSortOf<const TDeviceRide>* FSortedList = nullptr;
    QLocale FLocale;
    // Coalesces the announcements of one frame batch into one update.
    QTimer* FUpdateTimer = nullptr;
    // The rows are not the record's rides: list them all anew. The filter
    // lists nothing meanwhile.
    bool FRebuildPending = true;
    // Rides are listed in their record order up to here.
    std::size_t FListedRides = 0;
    // A listed ride has ended since the last update.
    bool FListedRideEnded = false;
    // The ride whose start the chart was last asked to show while selected.
    const TDeviceRide* FShownRide = nullptr;
};

}  // namespace zentaro
