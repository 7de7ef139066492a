#pragma once

#include "ui/lists/list_view_sort.h"

#include <QWidget>

class QTableView;
class QTimer;

namespace zentaro {

struct TFloorInfo;
class TMonitoringLog;
struct TRecordChange;

// The station statistics window ("Statistiky stanic"): one row per station
// with the counts the engine keeps in the record. The highest station is on
// the top row at first, like the floors of a building.
//
// It follows the record's announcements of the counts (once per frame at
// most) and of the parameters, which name the stations; the announcements of
// one frame batch bring it up to date once, after the batch.
// Thread: the main thread.
class TFloorInfoForm : public QWidget {
    Q_OBJECT
public:
    explicit TFloorInfoForm(QWidget* parent = nullptr);
    ~TFloorInfoForm() override;

    // nullptr: no record, no rows. Call with nullptr before the record goes.
    void SetRecord(TMonitoringLog* log);
    TMonitoringLog* Record() const { return FLog; }

    // Brings the counts up to date when the window is visible; a hidden
    // window catches up when it is shown. Changes of the record are followed
    // without it.
    void UpdateList();

    QTableView& ListView1() const { return *FListView; }
    TListViewSort& SortedList() const { return *FSortedList; }

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void RecordChanged(const TRecordChange& change);

    TMonitoringLog* FLog = nullptr;
    int FObserverId = 0;
    QTableView* FListView = nullptr;
    TListViewSortOf<const TFloorInfo>* FSortedList = nullptr;
    // Coalesces the announcements of one frame batch into one update.
    QTimer* FUpdateTimer = nullptr;
};

}  // namespace zentaro
