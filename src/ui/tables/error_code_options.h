#pragma once

#include "core/card/error_codes.h"
#include "ui/lists/list_view_sort.h"

#include <QWidget>

#include <functional>

class QTableView;

namespace zentaro {

class TMonitoringLog;
struct TRecordChange;

// The event options ("Nastavení událostí"): every entry of the engine's error
// code table with a check box that shows or hides its events in the event
// list, its card code, how often it occurs in the current record and its
// description. It keeps the entries' Occurence counts current as events
// arrive; a toggle changes the entry's VisibleInList.
// Thread: the main thread.
class TErrorCodeOptions : public QWidget {
    Q_OBJECT
public:
    explicit TErrorCodeOptions(TErrorCodeList& errorCodes, QWidget* parent = nullptr);
    ~TErrorCodeOptions() override;

    // The record whose events are counted (nullptr: none). Call with nullptr
    // before the record is destroyed.
    void SetRecord(TMonitoringLog* log);
    TMonitoringLog* Record() const { return FLog; }

    // Counts anew and lists the table's entries again; call it after the
    // table was rebuilt or loaded.
    void Refresh();

    // After a check box was toggled: the event list reloads.
    std::function<void()> OnChanged;

    TListViewSort& SortedList() const { return *FSortedList; }
    QTableView& ListViewSum() const { return *FListView; }

    // 383 × 267, wider when this font needs it to show every column.
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void RecordChanged(const TRecordChange& change);
    // Occurrences changed: sorted anew when they are the sort key.
    void CountsChanged();
    int Compare(const TErrorCode& a, const TErrorCode& b) const;

    TErrorCodeList& FErrorCodes;
    TMonitoringLog* FLog = nullptr;
    int FSubscription = 0;
    TListViewSortOf<TErrorCode>* FSortedList;
    QTableView* FListView;
};

}  // namespace zentaro
