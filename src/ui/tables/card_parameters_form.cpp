/*
 * Shows the card parameter list in a sortable table that follows the shown record. Record changes
 * are sorted by kind into forced or conditional refresh requests, and RequestRefresh folds them
 * into one posted call. PendingRefresh then refills only when forced, or when the record has
 * gained its first sample or lost its last. It detects that by comparing with FDecodedWithSamples,
 * which is set at each fill.
 */
#include "ui/tables/card_parameters_form.h"

#include "core/record/monitoring_log.h"
#include "ui/tables/card_parameter_rows.h"
#include "ui/lists/list_view_sort.h"

#include <QHeaderView>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zentaro {

namespace {

// Room beside a cell's text for the cell's margins.
constexpr int kCellPadding = 12;

}  // namespace

TCardParametersForm::TCardParametersForm(QWidget* parent)
    : QWidget(parent),
      FSort(new TListViewSortOf<const TCardParameter>(CardParameterColumns(), this)),
      FListViewParameters(new QTableView(this))
{
    setObjectName(QStringLiteral("CardParametersFormContent"));
    setWindowTitle(QStringLiteral("Parametry karty"));
    FListViewParameters->setObjectName(QStringLiteral("ListViewParameters"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FListViewParameters);

    // The list must be initialised before the width loop below measures its names.
    FParameterList.InitParameterList();
    FSort->OnFilter = [this](TListViewSort& sort) {
        FillCardParameterRows(FParameterList, FLog, sort.List);
        // Records what this fill decoded with, so PendingRefresh can tell when samples appear or
        // vanish.
        FDecodedWithSamples = FLog != nullptr && !FLog->TimeSamples().Empty();
    };
    FSort->SetCompare([this](const TCardParameter& a, const TCardParameter& b) {
        return CompareCardParameters(&a, &b, FSort->Column(), FSort->Order());
    });
    FSort->SetText(CardParameterText);
    FSort->SetListView(FListViewParameters);
    // The documented width suits a small font; a name is never cut short.
    const QFontMetrics metrics = FListViewParameters->fontMetrics();
    // Column 1 widens to the longest name plus padding and never shrinks below its set width; a
    // 180-pixel name gives 192.
    int nameWidth = FListViewParameters->columnWidth(1);
    for (std::size_t i = 0; i < FParameterList.Count(); ++i)
        nameWidth = std::max(nameWidth, metrics.horizontalAdvance(QString::fromStdString(FParameterList[i].Name)) +
                                            kCellPadding);
    FListViewParameters->setColumnWidth(1, nameWidth);
    // The caption column must still show "Index" beside the sort arrow.
    FListViewParameters->setColumnWidth(
        0, std::max(FListViewParameters->columnWidth(0), FListViewParameters->horizontalHeader()->sectionSizeHint(0)));
    // Sorting starts by caption, ascending; this Refresh runs with no record, so the table starts
    // empty.
    FSort->SetColumn(0);
    FSort->SetOrder(TSortOrder::soUp);
    FSort->Refresh();
}

// Unsubscribing here keeps the record from calling back into a destroyed form.
TCardParametersForm::~TCardParametersForm() { SetRecord(nullptr); }

void TCardParametersForm::SetRecord(TMonitoringLog* log)
{
    // The old record's observer is removed before switching, so only one subscription exists at a
    // time.
    if (FLog != nullptr && FObserverId != 0)
        FLog->Unsubscribe(FObserverId);
    FObserverId = 0;
    FLog = log;
    if (FLog != nullptr)
        FObserverId = FLog->Subscribe([this](const TRecordChange& change) { OnRecordChange(change); });
    // The refresh is direct, not posted, so the new record's rows show at once.
    FSort->Refresh();
}

void TCardParametersForm::OnRecordChange(const TRecordChange& change)
{
    switch (change.Kind) {
    case TRecordChangeKind::ParametersChanged:
    case TRecordChangeKind::Loaded:
    case TRecordChangeKind::Cleared:
        // These kinds change the decoded values themselves, so the refill is forced.
        RequestRefresh(false);
        break;
    case TRecordChangeKind::SamplesAppended:
    case TRecordChangeKind::SampleRemoved:
        // Sample changes matter only when they move the record between empty and non-empty, since
        // only that alters the decoded values.
        RequestRefresh(true);
        break;
    default:
        // The firmware block is the status bar's; events and rides show nowhere here.
        break;
    }
}

void TCardParametersForm::RequestRefresh(bool onlyWhenSamplesAppearOrVanish)
{
    if (!onlyWhenSamplesAppearOrVanish)
        FRefreshForced = true;
    // One posted call serves every request made before the event loop runs again.
    if (FRefreshQueued)
        return;
    FRefreshQueued = true;
    QTimer::singleShot(0, this, [this] { PendingRefresh(); });
}

void TCardParametersForm::PendingRefresh()
{
    // The flags are read and cleared before Refresh, so any request arriving during the refill
    // queues a new call.
    const bool forced = FRefreshForced;
    FRefreshQueued = false;
    FRefreshForced = false;
    const bool hasSamples = FLog != nullptr && !FLog->TimeSamples().Empty();
    // For example, SamplesAppended on a record that already has samples leaves both values true
    // and skips the refill.
    if (forced || hasSamples != FDecodedWithSamples)
        FSort->Refresh();
}

}  // namespace zentaro
