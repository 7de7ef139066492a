#pragma once

#include "core/card/error_codes.h"
#include "core/record/device_event.h"
#include "core/record/event_rows.h"
#include "ui/lists/list_view_sort.h"

#include <QLocale>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QAction;
class QTableView;

namespace zentaro {

class TMonitoringLog;
struct TRecordChange;

// The event list ("Události"): the events of the current record whose kind
// is switched on in the event options, with time, station, card code,
// description and the card's error number. Newest first until the user sorts
// otherwise.
//
// It follows its record: new events are inserted at their sorted places (the
// record announces a sample before its events, so an event's station is
// known when it comes), a time cut renumbers in place, a cleared or loaded
// record is listed anew; the selection and the scroll position stay.
// Thread: the main thread.
class TEventListForm : public QWidget {
    Q_OBJECT
public:
    explicit TEventListForm(const TErrorCodeList& errorCodes, QWidget* parent = nullptr);
    ~TEventListForm() override;

    // The record listed (nullptr: none). Call with nullptr before the record
    // is destroyed.
    void SetRecord(TMonitoringLog* log);
    TMonitoringLog* Record() const { return FLog; }

    // Lists the record anew: filter and sort. Changes of the record are
    // followed without it; the main window calls it after it replaced the
    // record's content by other means.
    void UpdateList();
    // The event options changed: filter and sort again, at once while the
    // window is visible, otherwise when it is shown.
    void ReloadList();
    // Selects the row of event and scrolls it to the top, without calling
    // OnShowIndex (the chart asked). False when no row shows it: its kind is
    // hidden.
    bool FocusEvent(const TDeviceEvent& event);

    // The user selected a row, or chose "Zobrazit v průbězích": show the
    // event's sample in the chart.
    std::function<void(std::int32_t timeIndex)> OnShowIndex;

    TListViewSort& SortedList() const { return *FSortedList; }
    QTableView& ListViewTime() const { return *FListView; }
    QAction& ShowInChartAction() const { return *FShowInChart; }
    // The event of a row of the list (nullptr: none).
    const TDeviceEvent* EventAt(int row) const;
    const TDeviceEvent* CurrentEvent() const;

    // 756 × 324, wider when this font needs it to show every column.
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FitColumnWidths();
    void RecordChanged(const TRecordChange& change);
    void EventInserted(std::int32_t position);
    void SampleRemoved(std::int32_t index);
    // Events whose station and error number changed under a sort by one of
    // them: the list is sorted anew when one of them left its place (true),
    // otherwise repainted.
    bool KeysChanged(const std::vector<const TDeviceEvent*>& events);
    void Insert(const std::vector<const void*>& items);
    void Filter();
    int Compare(const TDeviceEvent& a, const TDeviceEvent& b) const;
    QString Text(const TDeviceEvent& event, int column) const;
    void Selected(const TDeviceEvent* event);
    void ShowInChart();

    const TErrorCodeList& FErrorCodes;
    TMonitoringLog* FLog = nullptr;
    int FSubscription = 0;
    TListViewSortOf<const TDeviceEvent>* FSortedList;
    QTableView* FListView;
    QAction* FShowInChart;
    QLocale FLocale;
    TEventOrder FOrder;
    bool FReloadOnShow = false;
    bool FFocusing = false;
};

}  // namespace zentaro
