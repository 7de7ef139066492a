#pragma once

#include "core/format/ole_date.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <functional>

class QTableView;

namespace zentaro {

class TMonitoringLog;
struct TGroupControlFrameData;

// The rows of the group-control list, newest first, at most
// GroupControlMaxRows of them. Thread: the main thread.
class TGroupControlFrameModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Puts a row (one text per column) at the top and drops the oldest row
    // beyond the limit.
    void AddRow(QStringList texts);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::deque<QStringList> FRows;
};

// The group-control frame list ("Rámce skupinového řízení"): a rolling list of
// the last 40 group-control messages the engine decoded, newest on top.
// Thread: the main thread.
class TGroupControlFrameListForm : public QWidget {
    Q_OBJECT
public:
    explicit TGroupControlFrameListForm(QWidget* parent = nullptr);

    // Adds a row for the engine's latest group-control message (its
    // GroupDataBlock); record is the current record, whose newest sample the
    // row refers to. Does nothing without a record.
    void LogFrame(const TGroupControlFrameData& message, const TMonitoringLog* record);

    // Row times; the local clock unless a test sets its own.
    std::function<TDateTime()> Clock = &Now;

    QTableView* ListView1() const { return FListView1; }
    TGroupControlFrameModel* Model() const { return FModel; }

    QSize sizeHint() const override;

private:
    QTableView* FListView1 = nullptr;
    TGroupControlFrameModel* FModel = nullptr;
};

}  // namespace zentaro
