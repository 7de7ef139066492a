#pragma once

#include "ui/comm/comm_data_rows.h"

#include <QAbstractTableModel>
#include <QFont>

#include <initializer_list>

#include <cstddef>

class QTableView;

namespace zentaro {

class TDataRecordList;

// The monospaced font of the communication lists, where bytes line up in
// columns.
QFont CommListFont();

// A read-only list of the communication windows over model: whole-row
// selection, the list font, fixed row heights (a million rows lay out at
// once) and the given column widths.
QTableView* CreateCommListView(QWidget* parent, QAbstractItemModel* model, std::initializer_list<int> columnWidths);

// The communication monitor's rows over one record list, newest first. It
// holds no rows of its own, only a row count, and formats a cell only when the
// view asks for it.
//
// The row count follows the list only when told (SyncRowCount), so that a
// monitor receiving hundreds of blocks a second updates its view at a steady
// pace. Between two syncs, row r stays the record it was at the last sync.
// Thread: the main thread.
class TCommDataModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TCommDataModel(QObject* parent = nullptr);

    // Shows list (nullptr: nothing) with its current count.
    void SetList(const TDataRecordList* list);
    const TDataRecordList* List() const { return FList; }

    TDataDisplayType DisplayType() const { return FDisplayType; }
    // The view repaints the data column.
    void SetDisplayType(TDataDisplayType type);

    // Takes the list's count: records that came since the last sync become new
    // rows at the top; a list that shrank (it was cleared) resets the rows.
    // Returns the number of rows added at the top (0 when none or reset).
    // Costs the same whatever the list's length.
    std::size_t SyncRowCount();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The text of one cell, as the view shows it.
    QString CellText(int row, int column) const;

private:
    const TDataRecordList* FList = nullptr;
    std::size_t FRowCount = 0;
    TDataDisplayType FDisplayType = TDataDisplayType::dtHex;
};

}  // namespace zentaro
