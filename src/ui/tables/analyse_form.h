#pragma once

#include "core/record/record_change.h"
#include "ui/lists/list_view_sort.h"

#include <QWidget>

#include <functional>

class QTableView;
class QTimer;

namespace zentaro {

struct TAnalyseRow;
class TMonitoring;
class TMonitoringLog;

// The overview window's content ("Přehledy"): counters of the link and of
// the record in two columns. It keeps no data: every value is read from the
// record, the engine's frame receiver and its serial port when its row is
// painted, and the rows are repainted every 100 ms while the window is
// visible and soon after the record changes. The input buffer's row is
// listed only in debug mode.
// Thread: the main thread.
class TAnalyseForm : public QWidget {
    Q_OBJECT
public:
    // debugMode is asked at every refresh.
    TAnalyseForm(TMonitoring& engine, std::function<bool()> debugMode, QWidget* parent = nullptr);
    ~TAnalyseForm() override;

    // The record shown (nullptr: none); call with nullptr before the record
    // is destroyed.
    void SetRecord(TMonitoringLog* log);
    TMonitoringLog* Record() const { return FLog; }

    // Lists the rows debug mode allows and repaints every value.
    void RefreshValues();

    TListViewSort& Sort() const { return *FSort; }
    QTableView& ListView1() const { return *FListView1; }
    const QTimer& Timer1() const { return *FTimer1; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    TMonitoring& FEngine;
    std::function<bool()> FDebugMode;
    TListViewSortOf<const TAnalyseRow>* FSort;
    QTableView* FListView1;
    QTimer* FTimer1;
    TMonitoringLog* FLog = nullptr;
    int FObserverId = 0;
    bool FRefreshQueued = false;
};

}  // namespace zentaro
