/*
 * Presents a record list as a newest-first table for Qt views and builds the view that shows it.
 * The model keeps only a list pointer and a row count. SyncRowCount moves that count toward the
 * list's and tells the view which rows appeared. CellText reads one record per requested cell,
 * counting from the oldest, and formats it with the comm_data_rows helpers.
 */
#include "ui/comm/comm_data_model.h"

#include "ui/comm/data_record_list.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <climits>

namespace zentaro {

namespace {

// A line break or NUL inside an ASCII text would cut or wrap the row: show the
// control characters as their pictures (U+2400 ...) instead.
QString ShowControls(QString text)
{
    // Control characters become their pictures: 0x0A shows as U+240A, and DEL as U+2421.
    for (QChar& c : text) {
        if (c.unicode() < 0x20)
            c = QChar(static_cast<char16_t>(0x2400 + c.unicode()));
        else if (c.unicode() == 0x7F)
            c = QChar(static_cast<char16_t>(0x2421));
    }
    return text;
}

}  // namespace

QFont CommListFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

TCommDataModel::TCommDataModel(QObject* parent) : QAbstractTableModel(parent) {}

void TCommDataModel::SetList(const TDataRecordList* list)
{
    // The reset makes the view drop every row and every selection of the old list.
    beginResetModel();
    FList = list;
    FRowCount = list == nullptr ? 0 : list->Count();
    endResetModel();
}

void TCommDataModel::SetDisplayType(TDataDisplayType type)
{
    FDisplayType = type;
    // Only the data column's display text depends on the type.
    if (FRowCount > 0)
        emit dataChanged(index(0, static_cast<int>(TCommDataColumn::Data)),
                         index(rowCount() - 1, static_cast<int>(TCommDataColumn::Data)), {Qt::DisplayRole});
}

std::size_t TCommDataModel::SyncRowCount()
{
    const std::size_t count = FList == nullptr ? 0 : FList->Count();
    if (count == FRowCount)
        return 0;
    // Shrinking cannot be expressed as inserts at the top, so the view is reset; the same happens
    // at INT_MAX rows, past which rowCount cannot grow.
    if (count < FRowCount || FRowCount >= static_cast<std::size_t>(INT_MAX)) {
        beginResetModel();
        FRowCount = count;
        endResetModel();
        return 0;
    }
    // Example: 10 rows and 13 records add 3, inserted as rows 0 to 2, so the older rows move down
    // by 3.
    const std::size_t added = std::min(count, static_cast<std::size_t>(INT_MAX)) - FRowCount;
    beginInsertRows({}, 0, static_cast<int>(added) - 1);
    FRowCount += added;
    endInsertRows();
    return added;
}

int TCommDataModel::rowCount(const QModelIndex& parent) const
{
    // Clamped because Qt counts rows in int.
    return parent.isValid() ? 0 : static_cast<int>(std::min(FRowCount, static_cast<std::size_t>(INT_MAX)));
}

int TCommDataModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : CommDataColumnCount; }

QString TCommDataModel::CellText(int row, int column) const
{
    if (FList == nullptr || row < 0 || static_cast<std::size_t>(row) >= FRowCount)
        return {};
    QString text;
    // Row 0 is the newest record as of the last sync: with FRowCount 10, row 0 reads record 9 and
    // row 9 reads record 0, whatever came in since.
    FList->ReadArrived(FRowCount - 1 - static_cast<std::size_t>(row), [&](const TDataRecord& record) {
        switch (static_cast<TCommDataColumn>(column)) {
        case TCommDataColumn::Time: text = QString::fromStdString(RecordTimeText(record.Time)); break;
        case TCommDataColumn::Direction: text = QString::fromLatin1(DirectionText(record.Direction)); break;
        case TCommDataColumn::Data:
            text = ShowControls(QString::fromStdString(FormatDataText(record.Stream, FDisplayType)));
            break;
        }
    });
    return text;
}

QVariant TCommDataModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return CellText(index.row(), index.column());
}

QVariant TCommDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (static_cast<TCommDataColumn>(section)) {
    case TCommDataColumn::Time: return QStringLiteral("Čas");
    case TCommDataColumn::Direction: return QStringLiteral("Směr");
    case TCommDataColumn::Data: return QStringLiteral("Data");
    }
    return {};
}

Qt::ItemFlags TCommDataModel::flags(const QModelIndex& index) const
{
    // Rows can be selected but not edited.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QTableView* CreateCommListView(QWidget* parent, QAbstractItemModel* model, std::initializer_list<int> columnWidths)
{
    auto* view = new QTableView(parent);
    view->setObjectName(QStringLiteral("ListView1"));
    view->setFont(CommListFont());
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setShowGrid(false);
    view->setWordWrap(false);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The row height is the font's line height plus 4 pixels.
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 4);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    view->horizontalHeader()->setHighlightSections(false);
    int column = 0;
    // Widths go to the columns in order; columns beyond the given widths keep the default.
    for (int width : columnWidths)
        view->setColumnWidth(column++, width);
    return view;
}

}  // namespace zentaro
