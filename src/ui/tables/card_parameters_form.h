#pragma once

#include "core/card/card_parameters.h"
#include "core/record/record_change.h"
#include "ui/lists/list_view_sort.h"

#include <QWidget>

class QTableView;

namespace zentaro {

class TMonitoringLog;

// The card parameters window's content ("Parametry karty"): the card's 26
// named parameters decoded from the record's parameter block, sortable by
// caption, name or value.
//
// It follows the record: a new parameter block, a load, a clear and the
// first sample (before it every value shows 0) refill the rows, once the
// record's operation has returned; the selection stays.
// Thread: the main thread.
class TCardParametersForm : public QWidget {
    Q_OBJECT
public:
    explicit TCardParametersForm(QWidget* parent = nullptr);
    ~TCardParametersForm() override;

    // The record shown (nullptr: none); call with nullptr before the record
    // is destroyed.
    void SetRecord(TMonitoringLog* log);
    TMonitoringLog* Record() const { return FLog; }

    const TCardParameterList& ParameterList() const { return FParameterList; }
    TListViewSort& Sort() const { return *FSort; }
    QTableView& ListViewParameters() const { return *FListViewParameters; }

private:
    void OnRecordChange(const TRecordChange& change);
    // Refills once the event loop runs again; several requests make one.
    void RequestRefresh(bool onlyWhenSamplesAppearOrVanish);
    void PendingRefresh();

    TCardParameterList FParameterList;
    TListViewSortOf<const TCardParameter>* FSort;
    QTableView* FListViewParameters;
    TMonitoringLog* FLog = nullptr;
    int FObserverId = 0;
    // What the values were decoded with: "no sample yet" shows every value 0.
    bool FDecodedWithSamples = false;
    bool FRefreshQueued = false;
    bool FRefreshForced = false;
};

}  // namespace zentaro
