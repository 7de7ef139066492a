/*
 * Lists the shared error code table, with a visibility checkbox per entry and each code's
 * occurrence count in the shown record. The sort helper reads the table's entries directly, so
 * ticking a box writes VisibleInList on the entry and then calls OnChanged. Counts are rebuilt on
 * a record switch, load or clear, and bumped by one for each inserted event. CountsChanged then
 * re-sorts only when the order depends on counts. Sorting goes through Compare, which reads the
 * helper's current column and order.
 */
#include "ui/tables/error_code_options.h"

#include "core/record/event_rows.h"
#include "core/record/monitoring_log.h"
#include "ui/lists/list_view_sort.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>

#include <algorithm>

namespace zentaro {

namespace {

std::vector<TListColumn> OptionColumns()
{
    // The captions and widths come from the shared column table, so these columns line up with
    // ErrorCodeText's column numbering.
    std::vector<TListColumn> columns;
    for (const TEventTableColumnInfo& info : ErrorCodeOptionsColumns)
        columns.push_back({QString::fromUtf8(info.Caption), info.Width});
    return columns;
}

}  // namespace

TErrorCodeOptions::TErrorCodeOptions(TErrorCodeList& errorCodes, QWidget* parent)
    : QWidget(parent), FErrorCodes(errorCodes)
{
    setObjectName(QStringLiteral("ErrorCodeOptionsContent"));
    FListView = CreateTableView(this, QStringLiteral("ListViewSum"));
    FListView->setSelectionMode(QAbstractItemView::ExtendedSelection);

    FSortedList = new TListViewSortOf<TErrorCode>(OptionColumns(), this);
    // The default order is card code, ascending.
    FSortedList->SetColumn(static_cast<int>(TErrorCodeColumn::CardCode));
    FSortedList->SetOrder(TSortOrder::soUp);
    // The rows point at the table's own entries, not copies, so checkbox edits land in
    // FErrorCodes.
    FSortedList->Source = [this](std::vector<const void*>& list) {
        list.reserve(FErrorCodes.Count());
        for (std::size_t i = 0; i < FErrorCodes.Count(); ++i)
            list.push_back(&FErrorCodes[i]);
    };
    FSortedList->SetCompare([this](const TErrorCode& a, const TErrorCode& b) { return Compare(a, b); });
    FSortedList->SetText([](const TErrorCode& code, int column) {
        // Out-of-range columns give empty text before the cast to TErrorCodeColumn can be reached.
        if (column < 0 || column >= ErrorCodeOptionsColumnCount)
            return QString();
        return QString::fromStdString(ErrorCodeText(code, static_cast<TErrorCodeColumn>(column)));
    });
    // The rows are the table's own entries, which this window changes.
    FSortedList->SetCheckBoxes([](const TErrorCode& code) { return code.VisibleInList; },
                               [](TErrorCode& code, bool checked) { code.VisibleInList = checked; },
                               [this](TErrorCode&) {
                                   // OnChanged may be unset; the edit is then kept without any
                                   // notification.
                                   if (OnChanged)
                                       OnChanged();
                               });
    FSortedList->SetListView(FListView);
    // The documented widths, wider where this font needs more for a caption
    // and its sort arrow.
    const QHeaderView* header = FListView->horizontalHeader();
    const QStyle* style = header->style();
    // Each column fits its caption plus the sort arrow and the header margins. For example, a
    // 60-pixel caption with a 10-pixel arrow and a 3-pixel margin needs 60 + 10 + 12 = 82, which
    // is used when it exceeds the set width.
    const int headerExtra = style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) +
                            4 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int column = 0; column < ErrorCodeOptionsColumnCount; ++column) {
        const TEventTableColumnInfo& info = ErrorCodeOptionsColumns[column];
        FListView->setColumnWidth(
            column, std::max(info.Width, header->fontMetrics().horizontalAdvance(QString::fromUtf8(info.Caption)) +
                                             headerExtra));
    }
    // Counts against no record, since FLog is still null here.
    Refresh();
}

TErrorCodeOptions::~TErrorCodeOptions()
{
    // Unsubscribing here keeps the record from calling into a destroyed widget.
    if (FLog != nullptr)
        FLog->Unsubscribe(FSubscription);
}

void TErrorCodeOptions::SetRecord(TMonitoringLog* log)
{
    if (FLog != nullptr)
        FLog->Unsubscribe(FSubscription);
    FLog = log;
    FSubscription = 0;
    if (FLog != nullptr)
        FSubscription = FLog->Subscribe([this](const TRecordChange& change) { RecordChanged(change); });
    // The counts are recomputed against the new record before the rows are refilled.
    Refresh();
}

void TErrorCodeOptions::Refresh()
{
    CountOccurrences(FErrorCodes, FLog);
    FSortedList->Refresh();
}

QSize TErrorCodeOptions::sizeHint() const
{
    // The width fits every column, the vertical scrollbar, both frame sides and an 8-pixel margin,
    // and is never below 383.
    const int columns = FListView->horizontalHeader()->length() + FListView->verticalScrollBar()->sizeHint().width() +
                        2 * FListView->frameWidth() + 8;
    return {std::max(383, columns), 267};
}

void TErrorCodeOptions::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FSortedList->Refresh();
}

void TErrorCodeOptions::RecordChanged(const TRecordChange& change)
{
    switch (change.Kind) {
    case TRecordChangeKind::EventInserted: {
        // change.First indexes the inserted event in the record's event list; an event whose code
        // is not in the table changes nothing.
        const TDeviceEvent& event = *FLog->Events()[static_cast<std::size_t>(change.First)];
        if (TErrorCode* entry = ErrorCodeOf(FErrorCodes, event.Error)) {
            ++entry->Occurence;
            CountsChanged();
        }
        break;
    }
    case TRecordChangeKind::Cleared:
    case TRecordChangeKind::Loaded:
        // A load or a clear replaces all events, so the counts are rebuilt from scratch.
        CountOccurrences(FErrorCodes, FLog);
        CountsChanged();
        break;
    default:
        break;
    }
}

void TErrorCodeOptions::CountsChanged()
{
    // When the list is sorted by occurrence, a count change can move rows, so a full re-sort is
    // needed; otherwise repainting the cells is enough.
    if (FSortedList->Column() == static_cast<int>(TErrorCodeColumn::Occurence))
        FSortedList->Refresh();
    else
        FSortedList->RowsChanged();
}

int TErrorCodeOptions::Compare(const TErrorCode& a, const TErrorCode& b) const
{
    const TSortOrder order = FSortedList->Order();
    const int column = FSortedList->Column();
    // soNone or an out-of-range column makes every pair equal, which keeps the source order.
    if (order == TSortOrder::soNone || column < 0 ||
        column >= ErrorCodeOptionsColumnCount)
        return 0;
    // String columns use the sort helper's own string comparison.
    const int result = CompareErrorCodes(a, b, static_cast<TErrorCodeColumn>(column), [](const std::string& x, const std::string& y) { return TListViewSort::CompareString(x, y); });
    // Negated for soDown, so a descending sort reverses the ascending result.
    return order == TSortOrder::soDown ? -result : result;
}

}  // namespace zentaro
