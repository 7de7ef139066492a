#pragma once

#include "core/format/ole_date.h"
#include "ui/lists/row_list.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <type_traits>
#include <vector>

class QAction;
class QMenu;
class QTableView;
class QWidget;

namespace zentaro {

enum class TSortOrder { soNone, soUp, soDown };

// A table's column: its caption and width in pixels.
struct TListColumn {
    QString Caption;
    int Width = 100;
};

// The adapter between a table view and its owner's data: it keeps the rows
// as the owner's objects in display order (List), refills them through a
// filter or from a source, sorts them with the owner's comparison, switches
// the sort column and order on header clicks (with the toolkit's sort
// indicator), and asks the owner for every cell only when the view shows it.
// It never owns the objects; a row costs one pointer.
//
// Beyond sorting: Ctrl+C copies the selected rows as tab-separated text with
// a header line, and the context menu exports the table as CSV.
// Thread: the main thread.
class TListViewSort : public QAbstractTableModel {
    Q_OBJECT
public:
    using TItem = TRowList::TItem;

    explicit TListViewSort(std::vector<TListColumn> columns, QObject* parent = nullptr);

    // The rows in display order.
    TRowList List;
    // Copied into List by Refresh when there is no filter.
    std::function<void(std::vector<TItem>&)> Source;
    // Fills List itself.
    std::function<void(TListViewSort&)> OnFilter;
    // Ascending comparison for the current Column, its negation for soDown,
    // 0 for soNone; the adapter never looks at Order itself.
    std::function<int(TItem, TItem)> OnCompareItem;
    // The text of a cell.
    std::function<QString(TItem, int column)> OnText;
    // Tables with check boxes: the state of a row and its toggle. A toggle
    // reaches OnCheckChanged after the state was set.
    std::function<bool(TItem)> OnChecked;
    std::function<void(TItem, bool)> OnSetChecked;
    std::function<void(TItem)> OnCheckChanged;
    // The current row changed (nullptr: none).
    std::function<void(TItem)> OnSelect;

    int Column() const { return FColumn; }
    TSortOrder Order() const { return FOrder; }
    void SetColumn(int column);
    void SetOrder(TSortOrder order);

    // Attaches the view: model, header clicks, column widths, selection,
    // Ctrl+C and the context menu (extra actions come first in it).
    void SetListView(QTableView* view, const QList<QAction*>& menuActions = {});
    QTableView* ListView() const { return FView; }

    // Refills, sorts and repaints; the selected rows and the top row stay
    // selected and in view when they are still listed.
    void Refresh();
    // A header click on column k.
    void ColumnClick(int k);
    // Inserts items at their sorted places without refilling (new rows while
    // recording), each after the rows that compare equal to it and in the
    // order given among equal items; the selection and the scroll position
    // stay. Items that land next to each other arrive in the view together.
    void InsertSorted(const std::vector<TItem>& items);
    // The texts of every row changed, their order did not (a time cut).
    void RowsChanged();

    // Selects and scrolls to the row of item; false when it is not listed.
    bool FocusItem(TItem item);
    TItem CurrentItem() const;
    int RowOf(TItem item) const;

    // The selected rows as tab-separated text with a header line.
    QString SelectionAsText() const;
    // Every row as CSV (UTF-8 text, comma separated, quoted where needed).
    QString AsCsv() const;
    void ExportCsv(const QString& fileName) const;

    static int CompareTime(TDateTime time1, TDateTime time2);
    static int CompareInteger(std::int64_t value1, std::int64_t value2);
    static int CompareString(const QString& value1, const QString& value2);
    static int CompareString(const std::string& value1, const std::string& value2);
    static int CompareBoolean(bool value1, bool value2);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void Sort();
    void UpdateHeader();
    QStringList RowTexts(TItem item) const;
    void ChooseCsvFile();

    std::vector<TListColumn> FColumns;
    int FColumn = 0;
    TSortOrder FOrder = TSortOrder::soNone;
    QTableView* FView = nullptr;
};

// The adapter for one table's row type: the comparison, the texts, the check
// boxes and the selection take the table's own rows, so that converting the
// untyped rows the adapter keeps happens here and nowhere else. Rows are
// listed by their address (List.push_back(&row), Source, OnFilter) as before.
// A table whose check boxes change its rows names a mutable TRow; the others
// name a const one.
// Thread: the main thread.
template <class TRow>
class TListViewSortOf : public TListViewSort {
public:
    using TListViewSort::TListViewSort;

    // The row of an item of List (never nullptr).
    static TRow& RowOfItem(TItem item)
    {
        if constexpr (std::is_const_v<TRow>)
            return *static_cast<TRow*>(item);
        else
            return *static_cast<TRow*>(const_cast<void*>(item));  // listed mutable by its owner
    }
    TRow& Row(std::size_t index) const { return RowOfItem(List[index]); }
    // The current row, nullptr when there is none.
    TRow* CurrentRow() const
    {
        const TItem item = CurrentItem();
        return item ? &RowOfItem(item) : nullptr;
    }

    // No row (nullptr) compares equal to any and has no text.
    void SetCompare(std::function<int(const TRow&, const TRow&)> compare)
    {
        OnCompareItem = [compare = std::move(compare)](TItem a, TItem b) {
            return a == nullptr || b == nullptr ? 0 : compare(RowOfItem(a), RowOfItem(b));
        };
    }
    void SetText(std::function<QString(const TRow&, int column)> text)
    {
        OnText = [text = std::move(text)](TItem item, int column) {
            return item == nullptr ? QString() : text(RowOfItem(item), column);
        };
    }
    // The check box of a row shows checked(row); a click sets it with
    // setChecked and then reports it to changed (which may be empty).
    void SetCheckBoxes(std::function<bool(const TRow&)> checked, std::function<void(TRow&, bool)> setChecked,
                       std::function<void(TRow&)> changed = {})
    {
        OnChecked = [checked = std::move(checked)](TItem item) { return checked(RowOfItem(item)); };
        OnSetChecked = [setChecked = std::move(setChecked)](TItem item, bool value) {
            setChecked(RowOfItem(item), value);
        };
        OnCheckChanged = nullptr;
        if (changed)
            OnCheckChanged = [changed = std::move(changed)](TItem item) { changed(RowOfItem(item)); };
    }
    // The current row changed; nullptr: none.
    void SetSelect(std::function<void(TRow*)> select)
    {
        OnSelect = [select = std::move(select)](TItem item) { select(item ? &RowOfItem(item) : nullptr); };
    }
};

// A table view that fills owner, inside the margin every table window keeps.
QTableView* CreateTableView(QWidget* owner, const QString& objectName);

}  // namespace zentaro
