/*
 * Shows a record's events in a sortable table and keeps the table in step with the record. The
 * record's announcements reach RecordChanged, which inserts one new event at its sorted place,
 * repaints or re-sorts after a time cut, or refills the list. A refill goes through Filter, which
 * picks the listed events and rebuilds the sort order, while Compare and Text serve the sorted
 * list. Selecting a row, or choosing the action, reports the event's sample index through
 * OnShowIndex, except while FocusEvent moves the selection itself.
 */
#include "ui/tables/event_list_form.h"

#include "core/record/monitoring_log.h"
#include "ui/common/date_time_text.h"
#include "ui/lists/list_view_sort.h"

#include <QAction>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>

#include <algorithm>

namespace zentaro {

namespace {

std::vector<TListColumn> EventColumns()
{
    std::vector<TListColumn> columns;
    for (const TEventTableColumnInfo& info : EventListColumns)
        columns.push_back({QString::fromUtf8(info.Caption), info.Width});
    return columns;
}

// True for the station and error number columns, whose keys can change when a time cut moves an
// event to another sample.
bool KeysFromSamples(int column)
{
    return column == static_cast<int>(TEventColumn::Station) || column == static_cast<int>(TEventColumn::ErrorNumber);
}

}  // namespace

TEventListForm::TEventListForm(const TErrorCodeList& errorCodes, QWidget* parent)
    : QWidget(parent), FErrorCodes(errorCodes), FLocale(QLocale::system())
{
    setObjectName(QStringLiteral("EventListFormContent"));
    FListView = CreateTableView(this, QStringLiteral("ListViewTime"));
    FListView->setSelectionMode(QAbstractItemView::ExtendedSelection);

    FShowInChart = new QAction(QStringLiteral("&Zobrazit v průbězích"), this);
    FShowInChart->setObjectName(QStringLiteral("Zobrazitvgrafu1"));
    connect(FShowInChart, &QAction::triggered, this, [this] { ShowInChart(); });

    // Newest first at the start: sorted by time with soDown, which Compare turns into a negated
    // comparison.
    FSortedList = new TListViewSortOf<const TDeviceEvent>(EventColumns(), this);
    FSortedList->SetColumn(static_cast<int>(TEventColumn::Time));
    FSortedList->SetOrder(TSortOrder::soDown);
    FSortedList->OnFilter = [this](TListViewSort&) { Filter(); };
    FSortedList->SetCompare([this](const TDeviceEvent& a, const TDeviceEvent& b) { return Compare(a, b); });
    FSortedList->SetText([this](const TDeviceEvent& event, int column) { return Text(event, column); });
    FSortedList->SetSelect([this](const TDeviceEvent* event) { Selected(event); });
    FSortedList->SetListView(FListView, {FShowInChart});
    FitColumnWidths();
}

TEventListForm::~TEventListForm()
{
    if (FLog != nullptr)
        FLog->Unsubscribe(FSubscription);
}

void TEventListForm::FitColumnWidths()
{
    // The documented widths, wider where this font needs more for a caption
    // and its sort arrow, or for a date and time.
    const QHeaderView* header = FListView->horizontalHeader();
    const QStyle* style = header->style();
    // The room a header needs beside its caption: the sort arrow plus four header margins.
    const int headerExtra = style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) +
                            4 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const TDateTime widest = EncodeDateTime({2028, 12, 28, 23, 58, 58, 0});
    // The width of this date-time in the form's locale, plus focus frame margins and 4 pixels, is
    // the least the time column gets.
    const int timeWidth =
        FListView->fontMetrics().horizontalAdvance(LocalDateTimeText(FLocale, widest)) +
        4 * style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, FListView) + 4;
    for (int column = 0; column < EventListColumnCount; ++column) {
        const TEventTableColumnInfo& info = EventListColumns[column];
        int width = std::max(info.Width, header->fontMetrics().horizontalAdvance(QString::fromUtf8(info.Caption)) +
                                             headerExtra);
        if (column == static_cast<int>(TEventColumn::Time))
            width = std::max(width, timeWidth);
        FListView->setColumnWidth(column, width);
    }
}

void TEventListForm::SetRecord(TMonitoringLog* log)
{
    // Leaves the old record before switching and refreshes at once, so no row keeps pointing at
    // the old record's events.
    if (FLog != nullptr)
        FLog->Unsubscribe(FSubscription);
    FLog = log;
    FSubscription = 0;
    if (FLog != nullptr)
        FSubscription = FLog->Subscribe([this](const TRecordChange& change) { RecordChanged(change); });
    FSortedList->Refresh();
}

void TEventListForm::UpdateList()
{
    if (FLog == nullptr)
        return;
    FSortedList->Refresh();
}

void TEventListForm::ReloadList()
{
    // A hidden form only remembers the change; showEvent refills the list, and Filter clears the
    // flag again.
    if (isVisible())
        FSortedList->Refresh();
    else
        FReloadOnShow = true;
}

void TEventListForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (FReloadOnShow)
        FSortedList->Refresh();
}

bool TEventListForm::FocusEvent(const TDeviceEvent& event)
{
    if (FLog == nullptr)
        return false;
    const int row = FSortedList->RowOf(&event);
    if (row < 0)
        return false;
    {
        // Keeps Selected quiet while the list moves its selection, so the chart that asked is not
        // sent back to the same sample; the rollback restores the flag before the scroll.
        const QScopedValueRollback focusing(FFocusing, true);
        FSortedList->FocusItem(&event);
    }
    FListView->scrollTo(FSortedList->index(row, 0), QAbstractItemView::PositionAtTop);
    return true;
}

const TDeviceEvent* TEventListForm::EventAt(int row) const
{
    // A negative row or one past the list gives nullptr instead of reading past the list.
    if (row < 0 || static_cast<std::size_t>(row) >= FSortedList->List.size())
        return nullptr;
    return &FSortedList->Row(static_cast<std::size_t>(row));
}

const TDeviceEvent* TEventListForm::CurrentEvent() const
{
    return FSortedList->CurrentRow();
}

QSize TEventListForm::sizeHint() const
{
    // Header length plus the scroll bar, both frames and 8 pixels of margin; never below 756
    // pixels wide.
    const int columns = FListView->horizontalHeader()->length() + FListView->verticalScrollBar()->sizeHint().width() +
                        2 * FListView->frameWidth() + 8;
    return {std::max(756, columns), 324};
}

void TEventListForm::RecordChanged(const TRecordChange& change)
{
    switch (change.Kind) {
    case TRecordChangeKind::EventInserted:
        EventInserted(change.First);
        break;
    case TRecordChangeKind::SampleRemoved:
        SampleRemoved(change.First);
        break;
    case TRecordChangeKind::Cleared:
    case TRecordChangeKind::Loaded:
        FSortedList->Refresh();
        break;
    // Other announcements leave the list as it is.
    default:
        break;
    }
}

void TEventListForm::EventInserted(std::int32_t position)
{
    // position indexes the record's events; an event whose kind the options hide is not inserted.
    const TDeviceEvent* event = FLog->Events()[static_cast<std::size_t>(position)].get();
    if (EventListed(FErrorCodes, *event))
        Insert({event});
}

void TEventListForm::SampleRemoved(std::int32_t index)
{
    // The record renumbered the events past the cut. Those at the cut now
    // stand at the sample after it, and one at the very end may have lost its
    // sample: their stations and error numbers may differ.
    const auto& events = FLog->Events();
    const std::int32_t samples = FLog->TimeSamples().Count();
    std::vector<const TDeviceEvent*> changed;
    // lower_bound needs the events in ascending TimeIndex order; this finds the first event at the
    // cut.
    const auto at = std::lower_bound(events.begin(), events.end(), index,
                                     [](const auto& event, std::int32_t i) { return event->TimeIndex < i; });
    for (auto it = at; it != events.end() && (*it)->TimeIndex == index; ++it)
        changed.push_back(it->get());
    // From the end, events whose TimeIndex is at or past the sample count; those at the cut are
    // already collected. Example: a cut at 4 with 10 samples left collects the events at 4 and
    // those at 10 or more.
    for (auto it = events.rbegin(); it != events.rend() && (*it)->TimeIndex >= samples; ++it)
        if ((*it)->TimeIndex != index)
            changed.push_back(it->get());
    // No event moved to another sample: only the renumbered texts need repainting.
    if (changed.empty())
        FSortedList->RowsChanged();
    else
        KeysChanged(changed);
}

bool TEventListForm::KeysChanged(const std::vector<const TDeviceEvent*>& events)
{
    // Under any other sort column the order stays and only texts change.
    if (KeysFromSamples(FSortedList->Column())) {
        // Only these rows changed keys: the list is still sorted when each of
        // them is in order with its neighbours.
        const std::size_t rows = FSortedList->List.size();
        for (const TDeviceEvent* event : events) {
            const int row = FSortedList->RowOf(event);
            if (row < 0)
                continue;
            const auto r = static_cast<std::size_t>(row);
            // Example: rows A, B, C with B changed; if A sorts after B or B after C, the whole
            // list is sorted anew. A changed event that is not listed is skipped.
            if ((r > 0 && Compare(FSortedList->Row(r - 1), *event) > 0) ||
                (r + 1 < rows && Compare(*event, FSortedList->Row(r + 1)) > 0)) {
                FSortedList->Refresh();
                return true;
            }
        }
    }
    FSortedList->RowsChanged();
    return false;
}

void TEventListForm::Insert(const std::vector<const void*>& items)
{
    FSortedList->InsertSorted(items);
}

void TEventListForm::Filter()
{
    FReloadOnShow = false;
    // Rebuilt at each filter from the current error code table, comparing strings the way the
    // sorted list does.
    FOrder = TEventOrder(FErrorCodes, [](const std::string& x, const std::string& y) { return TListViewSort::CompareString(x, y); });
    // Without a record the rows' memory goes with them.
    std::vector<const void*> rows = FSortedList->List.Release();
    // Without a record the list stays empty.
    if (FLog == nullptr)
        return;
    FilterEvents(*FLog, FErrorCodes, rows);
    FSortedList->List.Assign(std::move(rows));
}

int TEventListForm::Compare(const TDeviceEvent& a, const TDeviceEvent& b) const
{
    const TSortOrder order = FSortedList->Order();
    const int column = FSortedList->Column();
    // No record, no sort, or a column outside the table: every pair compares equal.
    if (FLog == nullptr || order == TSortOrder::soNone || column < 0 ||
        column >= EventListColumnCount)
        return 0;
    const int result = FOrder.Compare(*FLog, a, b, static_cast<TEventColumn>(column));
    // soDown negates the result, reversing the order FOrder gives.
    return order == TSortOrder::soDown ? -result : result;
}

QString TEventListForm::Text(const TDeviceEvent& event, int column) const
{
    if (FLog == nullptr || column < 0 || column >= EventListColumnCount)
        return {};
    // Times are shown in the form's locale.
    const auto timeText = [this](TDateTime time) {
        return LocalDateTimeText(FLocale, time).toStdString();
    };
    return QString::fromStdString(
        EventText(*FLog, FErrorCodes, event, static_cast<TEventColumn>(column), timeText));
}

void TEventListForm::Selected(const TDeviceEvent* event)
{
    // No call while FocusEvent moves the selection, for a cleared selection, or when nobody
    // listens.
    if (FFocusing || event == nullptr || !OnShowIndex)
        return;
    OnShowIndex(event->TimeIndex);
}

void TEventListForm::ShowInChart()
{
    // Acts on the current row, which is nullptr when there is none.
    const TDeviceEvent* event = CurrentEvent();
    if (event != nullptr && OnShowIndex)
        OnShowIndex(event->TimeIndex);
}

}  // namespace zentaro
