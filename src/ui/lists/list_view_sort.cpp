/*
 * Implements a table model that lists an owner's objects by pointer and asks callbacks for their
 * order, text and check state. SetListView attaches a QTableView, header clicks, Ctrl+C copying
 * and a context menu with CSV export. Refresh rebuilds the rows through OnFilter or Source, sorts
 * them and restores the selection, the current row and the top row by object. InsertSorted adds
 * new rows in place with row-insert notifications instead of a reset. SetColumn and SetOrder
 * change only the state and the header, so a caller must call Refresh for the rows to follow.
 */
#include "ui/lists/list_view_sort.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

namespace zentaro {

namespace {

// Above this many places that take new rows (each shifts rows and makes the
// view move its own bookkeeping) one refill is cheaper.
constexpr std::size_t kInsertLimit = 256;

// A field is quoted only if it holds a comma, a quote or a line break, and its quotes are doubled:
// a"b becomes "a""b" and plain text passes through unchanged.
QString CsvField(const QString& text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Tabs and line breaks inside a cell would split it when pasted.
QString TsvField(QString text)
{
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

}  // namespace

TListViewSort::TListViewSort(std::vector<TListColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), FColumns(std::move(columns))
{
}

void TListViewSort::SetColumn(int column)
{
    // The rows are not re-sorted here; the next Refresh applies the new column through
    // OnCompareItem.
    FColumn = column;
    UpdateHeader();
}

void TListViewSort::SetOrder(TSortOrder order)
{
    FOrder = order;
    UpdateHeader();
}

void TListViewSort::SetListView(QTableView* view, const QList<QAction*>& menuActions)
{
    FView = view;
    view->setModel(this);
    // Whole-row selection lets selectedRows, which Refresh and SelectionAsText read, see every
    // selected line.
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    // The row height is the font height plus 4 pixels of padding.
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 4);
    view->setWordWrap(false);
    QHeaderView* header = view->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setHighlightSections(false);
    // A caption is never cut: a column is at least as wide as its header
    // needs in the font shown, with the sort arrow.
    for (std::size_t i = 0; i < FColumns.size(); ++i)
        view->setColumnWidth(static_cast<int>(i),
                             std::max(FColumns[i].Width, header->sectionSizeHint(static_cast<int>(i))));
    connect(header, &QHeaderView::sectionClicked, this, [this](int section) { ColumnClick(section); });
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (OnSelect)
                    OnSelect(current.isValid() ? List[static_cast<std::size_t>(current.row())] : nullptr);
            });

    auto* copy = new QAction(QStringLiteral("Kopírovat"), view);
    copy->setObjectName(QStringLiteral("ACopyRows"));
    copy->setShortcut(QKeySequence::Copy);
    // WidgetWithChildrenShortcut limits Ctrl+C to this table, so several tables in one window do
    // not clash over the key.
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    view->addAction(copy);
    connect(copy, &QAction::triggered, this, [this] { QApplication::clipboard()->setText(SelectionAsText()); });
    // The export action is not added to the view, so it has no shortcut and is reached only from
    // the context menu.
    auto* exportCsv = new QAction(QStringLiteral("Exportovat do CSV..."), view);
    exportCsv->setObjectName(QStringLiteral("AExportCsv"));
    connect(exportCsv, &QAction::triggered, this, [this] { ChooseCsvFile(); });

    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is built on the stack for each request, with the caller's actions first, then a
    // separator, then copy and export; exec blocks until it closes.
    connect(view, &QWidget::customContextMenuRequested, this, [view, menuActions, copy, exportCsv](const QPoint& p) {
        QMenu menu(view);
        for (QAction* action : menuActions)
            menu.addAction(action);
        if (!menuActions.isEmpty())
            menu.addSeparator();
        menu.addAction(copy);
        menu.addAction(exportCsv);
        menu.exec(view->viewport()->mapToGlobal(p));
    });
    // Shows the initial column and order in the header.
    UpdateHeader();
}

void TListViewSort::Refresh()
{
    // What the user looks at stays selected and in view.
    std::unordered_set<TItem> selected;
    TItem current = nullptr;
    TItem top = nullptr;
    if (FView != nullptr) {
        // The selection is kept as objects rather than row numbers, because the reset renumbers
        // every row.
        for (const QModelIndex& index : FView->selectionModel()->selectedRows())
            selected.insert(List[static_cast<std::size_t>(index.row())]);
        current = CurrentItem();
        const int topRow = FView->rowAt(0);
        if (topRow >= 0 && static_cast<std::size_t>(topRow) < List.size())
            top = List[static_cast<std::size_t>(topRow)];
    }
    beginResetModel();
    // OnFilter takes precedence over Source; with neither, the table ends up empty.
    if (OnFilter)
        OnFilter(*this);
    else if (Source) {
        // List's vector is taken out and emptied so that Source fills a fresh sequence, which is
        // then put back.
        std::vector<TItem> items = List.Release();
        items.clear();
        Source(items);
        List.Assign(std::move(items));
    } else
        List.clear();
    Sort();
    endResetModel();
    UpdateHeader();
    if (FView == nullptr)
        return;
    QItemSelectionModel* selection = FView->selectionModel();
    // The blocker keeps the restored current row from reaching OnSelect as though the user had
    // moved it.
    const QSignalBlocker blocker(selection);
    if (!selected.empty()) {
        QItemSelection rows;
        for (std::size_t row = 0; row < List.size(); ++row)
            if (selected.count(List[row]) != 0)
                rows.select(index(static_cast<int>(row), 0), index(static_cast<int>(row), columnCount() - 1));
        selection->select(rows, QItemSelectionModel::Select);
    }
    if (current != nullptr) {
        const int row = RowOf(current);
        if (row >= 0)
            selection->setCurrentIndex(index(row, 0), QItemSelectionModel::NoUpdate);
    }
    if (top != nullptr) {
        const int row = RowOf(top);
        if (row >= 0)
            FView->scrollTo(index(row, 0), QAbstractItemView::PositionAtTop);
    }
}

void TListViewSort::Sort()
{
    if (!OnCompareItem || List.empty())
        return;
    // std::sort does not keep the order of equal items, so a comparison that must give the same
    // order every time needs its own tie-break.
    std::sort(List.begin(), List.end(), [this](TItem a, TItem b) { return OnCompareItem(a, b) < 0; });
}

void TListViewSort::ColumnClick(int k)
{
    // Clicking the sorted column flips between soUp and soDown, and soNone becomes soUp. A new
    // column keeps the current order, so under soNone it still sorts nothing.
    if (k == FColumn)
        FOrder = FOrder == TSortOrder::soUp ? TSortOrder::soDown : TSortOrder::soUp;
    else
        FColumn = k;
    Refresh();
    UpdateHeader();
}

void TListViewSort::InsertSorted(const std::vector<TItem>& items)
{
    const auto less = [this](TItem a, TItem b) { return OnCompareItem(a, b) < 0; };
    std::vector<TItem> sorted = items;
    // The stable sort keeps the given order among equal items; without a comparison they keep the
    // order in which they came.
    if (OnCompareItem)
        std::stable_sort(sorted.begin(), sorted.end(), less);
    // Items that fall between the same two rows form a run: one shift and one
    // notification. Places are found among the rows listed before.
    struct TRun {
        std::size_t At;
        std::size_t First;
        std::size_t Count;
    };
    std::vector<TRun> runs;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        // upper_bound needs List sorted by the same comparison, and it places an item after every
        // row equal to it. Without a comparison, every item goes to the end in one run.
        const std::size_t at =
            OnCompareItem ? static_cast<std::size_t>(std::upper_bound(List.begin(), List.end(), sorted[i], less) -
                                                     List.begin())
                          : List.size();
        if (!runs.empty() && runs.back().At == at)
            ++runs.back().Count;
        else
            runs.push_back({at, i, 1});
    }
    // Refresh rebuilds from OnFilter or Source, so the new items must already be among what those
    // produce.
    if (runs.size() > kInsertLimit) {
        Refresh();
        return;
    }
    std::size_t inserted = 0;
    for (const TRun& run : runs) {
        // Example: rows 10, 20, 30 and items 15, 17, 35 give runs at 1 (two items) and 3 (one
        // item). The second run lands at row 3 + 2 = 5, because the earlier insert pushed it down.
        const int row = static_cast<int>(run.At + inserted);
        beginInsertRows({}, row, row + static_cast<int>(run.Count) - 1);
        List.insert(List.begin() + row, sorted.data() + run.First, sorted.data() + run.First + run.Count);
        endInsertRows();
        inserted += run.Count;
    }
}

void TListViewSort::RowsChanged()
{
    // An empty list has no valid corner indexes, so it sends no signal.
    if (!List.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

bool TListViewSort::FocusItem(TItem item)
{
    const int row = RowOf(item);
    if (row < 0 || FView == nullptr)
        return false;
    // selectRow also makes the row current, so OnSelect fires for it.
    FView->selectRow(row);
    FView->scrollTo(index(row, 0));
    return true;
}

TListViewSort::TItem TListViewSort::CurrentItem() const
{
    if (FView == nullptr)
        return nullptr;
    const QModelIndex current = FView->selectionModel()->currentIndex();
    // The bounds check returns nullptr for a current index that has run past List.
    if (!current.isValid() || static_cast<std::size_t>(current.row()) >= List.size())
        return nullptr;
    return List[static_cast<std::size_t>(current.row())];
}

int TListViewSort::RowOf(TItem item) const
{
    // A linear search, so Refresh's restore steps each cost one pass over the rows.
    const auto it = std::find(List.begin(), List.end(), item);
    return it == List.end() ? -1 : static_cast<int>(it - List.begin());
}

QStringList TListViewSort::RowTexts(TItem item) const
{
    QStringList texts;
    // Without OnText, every cell is an empty string, so the columns still line up.
    for (int column = 0; column < columnCount(); ++column)
        texts << (OnText ? OnText(item, column) : QString());
    return texts;
}

QString TListViewSort::SelectionAsText() const
{
    if (FView == nullptr)
        return {};
    QStringList header;
    for (const TListColumn& column : FColumns)
        header << TsvField(column.Caption);
    QString text = header.join(QLatin1Char('\t')) + QLatin1Char('\n');
    QModelIndexList rows = FView->selectionModel()->selectedRows();
    // selectedRows need not arrive in row order, so the copied text is put back into display
    // order.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& row : rows) {
        QStringList cells;
        for (const QString& cell : RowTexts(List[static_cast<std::size_t>(row.row())]))
            cells << TsvField(cell);
        text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return text;
}

QString TListViewSort::AsCsv() const
{
    QStringList header;
    for (const TListColumn& column : FColumns)
        header << CsvField(column.Caption);
    QString text = header.join(QLatin1Char(',')) + QLatin1Char('\n');
    // Every listed row is exported in display order, not just the selected ones, with a header
    // line and a \n after each row.
    for (TItem item : List) {
        QStringList cells;
        for (const QString& cell : RowTexts(item))
            cells << CsvField(cell);
        text += cells.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    return text;
}

void TListViewSort::ExportCsv(const QString& fileName) const
{
    QFile file(fileName);
    const QByteArray bytes = AsCsv().toUtf8();
    // A failed open, a short write or a failed flush throws runtime_error, so whoever triggers the
    // export must handle it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
        !file.flush())
        throw std::runtime_error(
            QStringLiteral("Tabulku se nepodařilo uložit do souboru \"%1\"").arg(fileName).toStdString());
}

void TListViewSort::ChooseCsvFile()
{
    QString fileName = QFileDialog::getSaveFileName(FView, QStringLiteral("Exportovat do CSV"), QString(),
                                                    QStringLiteral("Soubory CSV (*.csv)"));
    // An empty name means the dialog was cancelled.
    if (fileName.isEmpty())
        return;
    // The extension check ignores case: "data" becomes "data.csv", and "DATA.CSV" stays as it is.
    if (!fileName.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
        fileName += QStringLiteral(".csv");
    ExportCsv(fileName);
}

void TListViewSort::UpdateHeader()
{
    if (FView == nullptr)
        return;
    QHeaderView* header = FView->horizontalHeader();
    // Section -1 hides the arrow, both for an unset column and for soNone.
    if (FColumn < 0 || FOrder == TSortOrder::soNone)
        header->setSortIndicator(-1, Qt::AscendingOrder);
    else
        header->setSortIndicator(FColumn, FOrder == TSortOrder::soUp ? Qt::AscendingOrder : Qt::DescendingOrder);
}

int TListViewSort::CompareTime(TDateTime time1, TDateTime time2)
{
    // Returns -1, 0 or 1.
    return time1 < time2 ? -1 : (time1 > time2 ? 1 : 0);
}

int TListViewSort::CompareInteger(std::int64_t value1, std::int64_t value2)
{
    return value1 < value2 ? -1 : (value1 > value2 ? 1 : 0);
}

int TListViewSort::CompareString(const QString& value1, const QString& value2)
{
    // localeAwareCompare may return any magnitude; the result is narrowed to -1, 0 or 1 like the
    // other comparisons.
    const int result = QString::localeAwareCompare(value1, value2);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

int TListViewSort::CompareString(const std::string& value1, const std::string& value2)
{
    // fromStdString reads the bytes as UTF-8.
    return CompareString(QString::fromStdString(value1), QString::fromStdString(value2));
}

// false sorts before true.
int TListViewSort::CompareBoolean(bool value1, bool value2) { return CompareInteger(value1 ? 1 : 0, value2 ? 1 : 0); }

int TListViewSort::rowCount(const QModelIndex& parent) const
{
    // A flat table: no index has children.
    return parent.isValid() ? 0 : static_cast<int>(List.size());
}

int TListViewSort::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(FColumns.size());
}

QVariant TListViewSort::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= List.size())
        return {};
    const TItem item = List[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole)
        return OnText ? OnText(item, index.column()) : QString();
    // Only column 0 carries a check box, and only when OnChecked is set.
    if (role == Qt::CheckStateRole && index.column() == 0 && OnChecked)
        return OnChecked(item) ? Qt::Checked : Qt::Unchecked;
    return {};
}

bool TListViewSort::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Edits other than a column-0 check on a listed row are refused, so nothing but the check box
    // can be changed.
    if (role != Qt::CheckStateRole || index.column() != 0 || !OnSetChecked || !index.isValid() ||
        static_cast<std::size_t>(index.row()) >= List.size())
        return false;
    const TItem item = List[static_cast<std::size_t>(index.row())];
    OnSetChecked(item, value.toInt() == Qt::Checked);
    // The whole row is repainted, because a new check state may change the other cells' texts;
    // OnCheckChanged follows, once the state is set.
    emit dataChanged(index, this->index(index.row(), columnCount() - 1));
    if (OnCheckChanged)
        OnCheckChanged(item);
    return true;
}

Qt::ItemFlags TListViewSort::flags(const QModelIndex& index) const
{
    // No edit flag is ever set, so cells cannot be typed into.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0 && OnChecked)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant TListViewSort::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and out-of-range sections get no data.
    if (orientation != Qt::Horizontal || section < 0 || static_cast<std::size_t>(section) >= FColumns.size())
        return {};
    if (role == Qt::DisplayRole)
        return FColumns[static_cast<std::size_t>(section)].Caption;
    return {};
}

QTableView* CreateTableView(QWidget* owner, const QString& objectName)
{
    auto* view = new QTableView(owner);
    view->setObjectName(objectName);
    // Constructing the layout with owner installs it as owner's layout, so owner should not have
    // one yet.
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(view);
    return view;
}

}  // namespace zentaro
