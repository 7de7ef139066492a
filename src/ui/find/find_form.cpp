/*
 * Builds the search panel and searches a monitoring record for a parsed condition. Search parses
 * the field, adds the text to the history and feeds the record up to FeedEnd to a new TFinder
 * through RunJob. The finder is then kept, and the feed timer, started by appended samples, hands
 * it each later batch. Matches go into FMatches, which the sorted list reads by pointer and the
 * chart marks as spans; ShowMatch and Step move the chart to one match and shade it. ForgetSearch
 * drops all of this on a new, cleared or loaded record and before every search.
 */
#include "ui/find/find_form.h"

#include "core/record/monitoring_log.h"
#include "ui/chart/signal_history_form.h"
#include "ui/find/condition_input.h"
#include "ui/lists/list_view_sort.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringListModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zentaro {

namespace {

// How long new samples wait to be searched together: a recording adds one
// at a time, many a second.
constexpr int FeedDelayMs = 200;

}  // namespace

TFindForm::TFindForm(TSignalHistoryForm& chart, QWidget* parent)
    : QWidget(parent), FChart(chart), FLocale(QLocale::system()), FVocabulary(ConditionVocabulary())
{
    setObjectName(QStringLiteral("FindFormContent"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);

    auto* row = new QHBoxLayout;
    FConditionBox = new QComboBox(this);
    FConditionBox->setObjectName(QStringLiteral("ConditionBox"));
    FConditionBox->setEditable(true);
    // The box never adds typed text itself; its items come only from the history, through
    // HistoryChanged.
    FConditionBox->setInsertPolicy(QComboBox::NoInsert);
    FConditionBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The box's own completion would complete the whole text from the last
    // conditions; words are completed instead.
    FConditionBox->setCompleter(nullptr);
    FConditionBox->lineEdit()->setPlaceholderText(QStringLiteral("např. \"Dveřní kontakty\" = 0 and Rychlá = 1"));
    row->addWidget(FConditionBox);
    FSearchButton = new QPushButton(QStringLiteral("&Hledat"), this);
    FSearchButton->setObjectName(QStringLiteral("SearchButton"));
    row->addWidget(FSearchButton);
    layout->addLayout(row);

    FErrorLabel = new QLabel(this);
    FErrorLabel->setObjectName(QStringLiteral("ErrorLabel"));
    FErrorLabel->setStyleSheet(QStringLiteral("color: #c00000"));
    FErrorLabel->setWordWrap(true);
    FErrorLabel->hide();
    layout->addWidget(FErrorLabel);

    FListView = new QTableView(this);
    FListView->setObjectName(QStringLiteral("MatchList"));
    FListView->setShowGrid(false);
    layout->addWidget(FListView, 1);

    FStatusLabel = new QLabel(this);
    FStatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    layout->addWidget(FStatusLabel);

    FSortedList = new TListViewSortOf<const TFindMatch>(MatchColumns(), this);
    FSortedList->SetColumn(static_cast<int>(TMatchColumn::Start));
    FSortedList->SetOrder(TSortOrder::soUp);
    // The list holds pointers into FMatches, so every change to the matches in this class is
    // followed by Refresh, RowsChanged or InsertSorted.
    FSortedList->Source = [this](std::vector<TListViewSort::TItem>& items) {
        items.clear();
        items.reserve(FMatches.Count());
        for (std::size_t k = 0; k < FMatches.Count(); ++k)
            items.push_back(&FMatches[k]);
    };
    FSortedList->SetCompare([this](const TFindMatch& a, const TFindMatch& b) {
        return CompareMatches(a, b, static_cast<TMatchColumn>(FSortedList->Column()), FSortedList->Order());
    });
    FSortedList->SetText([this](const TFindMatch& match, int column) {
        return MatchText(match, static_cast<TMatchColumn>(column), FLocale);
    });
    // A chosen row is found among the spans by its first sample with a binary search, which needs
    // the spans ordered by First. FShowing stops the selection that ShowMatch makes through
    // FocusItem from calling ShowMatch again.
    FSortedList->SetSelect([this](const TFindMatch* match) {
        if (match == nullptr || FShowing)
            return;
        const std::vector<TSampleSpan> spans = FMatches.Spans();
        const auto first = static_cast<std::int64_t>(match->First);
        const auto it = std::partition_point(spans.begin(), spans.end(),
                                             [first](const TSampleSpan& s) { return s.First < first; });
        if (it != spans.end() && it->First == first)
            ShowMatch(static_cast<std::size_t>(it - spans.begin()));
    });
    FSortedList->SetListView(FListView);
    FListView->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FListView->setSelectionMode(QAbstractItemView::SingleSelection);

    FCompletions = new QStringListModel(this);
    FCompleter = new QCompleter(FCompletions, this);
    FCompleter->setObjectName(QStringLiteral("ConditionCompleter"));
    FCompleter->setWidget(FConditionBox->lineEdit());
    // Unfiltered, because ConditionEdited already fills the model with only the words that match
    // the typed prefix.
    FCompleter->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    FCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    connect(FCompleter, qOverload<const QString&>(&QCompleter::activated), this, &TFindForm::CompletionChosen);
    connect(FConditionBox->lineEdit(), &QLineEdit::textEdited, this, &TFindForm::ConditionEdited);
    // Enter searches. The box holds the focus for its field and hands keys
    // to it directly; a key sent to the field itself comes back through the
    // box. Either way it is taken once, here.
    FConditionBox->installEventFilter(this);
    FConditionBox->lineEdit()->installEventFilter(this);
    connect(FSearchButton, &QPushButton::clicked, this, [this] { Search(); });

    FFeedTimer = new QTimer(this);
    // Single-shot and not restarted by later appends, so a burst of samples waits at most
    // FeedDelayMs from the first one and is searched as one batch.
    FFeedTimer->setSingleShot(true);
    FFeedTimer->setInterval(FeedDelayMs);
    connect(FFeedTimer, &QTimer::timeout, this, &TFindForm::FeedNewSamples);
}

// SetRecord(nullptr) hands the subscription a null log and clears the search before the members
// are destroyed.
TFindForm::~TFindForm() { SetRecord(nullptr); }

void TFindForm::SetRecord(TMonitoringLog* log)
{
    // The subscription changes before FLog does, and ForgetSearch then drops the finder and
    // matches of the old record.
    FFollowed.Follow(log, [this](const TRecordChange& change) { RecordChanged(change); });
    FLog = log;
    ForgetSearch({});
}

void TFindForm::ForgetSearch(const QString& status)
{
    // Afterwards HasSearch is false, so UpdateStatus and Step leave the status given here in place
    // until the next search.
    FFeedTimer->stop();
    FCondition.reset();
    FFinder.reset();
    FFedCount = 0;
    FLiveStopped = false;
    FCancelled = false;
    FMatches.Clear();
    FSortedList->Refresh();
    UpdateChartMarks();
    FStatusLabel->setText(status);
}

bool TFindForm::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == FConditionBox || watched == FConditionBox->lineEdit()) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Search();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFindForm::HistoryChanged()
{
    // clear() also empties the edit text, so the typed text is saved and put back.
    const QString typed = FConditionBox->currentText();
    FConditionBox->clear();
    for (const std::string& condition : FHistory.Items())
        FConditionBox->addItem(QString::fromStdString(condition));
    FConditionBox->setEditText(typed);
}

bool TFindForm::Search()
{
    // A second call while the job runs returns false without touching the finder the job is using.
    if (FSearching)
        return false;
    FCompleter->popup()->hide();
    const QString text = FConditionBox->currentText();
    std::optional<TCondition> condition;
    try {
        // On a syntax error the previous search, its matches and the history all stay as they
        // were.
        condition = TCondition::Parse(text.toStdString());
    } catch (const EConditionSyntax& error) {
        ShowSyntaxError(error);
        return false;
    }
    ClearSyntaxError();
    // The condition enters the history even when there is no record to search.
    FHistory.Add(text.toStdString());
    HistoryChanged();
    if (FLog == nullptr) {
        ForgetSearch(QStringLiteral("Není otevřen žádný záznam"));
        return false;
    }
    ForgetSearch({});
    FCondition = condition;
    FFinder.emplace(*condition);

    // The job reads the record on its own thread; nothing here touches the
    // finder until it has ended.
    std::vector<TFindMatch> found;
    bool cancelled = false;
    const TMonitoringLog& log = *FLog;
    TFinder& finder = *FFinder;
    // Asked before the job pauses a recording.
    const int end = FeedEnd();
    // The job writes its results into these locals by reference; they are read only after RunJob
    // has returned.
    const auto work = [&](TJobProgress& progress) {
        found = finder.Feed(log, &progress, end);
        cancelled = progress.GetTerminate();
    };
    // The job's window takes the focus; the user goes on where he was.
    const QPointer<QWidget> focused = QApplication::focusWidget();
    FSearching = true;
    try {
        if (RunJob) {
            RunJob(work);
        } else {
            TJobProgress progress;
            work(progress);
        }
    } catch (...) {
        FSearching = false;
        ForgetSearch({});
        throw;
    }
    FSearching = false;
    if (focused)
        focused->setFocus(Qt::OtherFocusReason);
    // Everything up to end has now been read, so later feeds go on from there.
    FFedCount = end;
    // A cancelled search keeps what it found; the rest of the record and new
    // samples stay unsearched, and a match holding where it stopped has no end.
    FCancelled = cancelled;
    FMatches.Append(found, cancelled ? std::nullopt : FFinder->Pending());
    if (cancelled)
        FFinder.reset();
    // The whole list is refilled, since ForgetSearch emptied it and the job's matches arrive in
    // one batch.
    MatchesChanged(true, 0);
    // Samples that came while the job ran (none while recording pauses) are
    // searched next.
    if (FFinder && FeedEnd() > FFedCount)
        FFeedTimer->start();
    return true;
}

int TFindForm::FeedEnd() const
{
    // Without a Recording callback every sample counts as settled. FLog must be set here; every
    // caller checks it first.
    const bool filling = Recording && Recording();
    return filling ? FLog->SettledSampleCount() : FLog->TimeSamples().Count();
}

void TFindForm::FeedNewSamples()
{
    // Nothing is fed during a job, after a cancel or a cut (both leave no finder), or without a
    // record.
    if (FSearching || !FFinder || FLog == nullptr)
        return;
    const std::size_t before = FMatches.Complete().size();
    const bool hadPending = FMatches.Pending().has_value();
    // The end never drops below what was already read. For example, when a recording starts into a
    // record searched at rest, fewer samples may be settled than were read.
    const int end = std::max<int>(FeedEnd(), static_cast<int>(FFedCount));
    const std::vector<TFindMatch> found = FFinder->Feed(*FLog, nullptr, end);
    FFedCount = end;
    FMatches.Append(found, FFinder->Pending());
    // A pending match before or after this feed may have grown or closed, which changes an
    // existing row, so the list is refilled. Otherwise only the new complete matches are inserted.
    MatchesChanged(hadPending || FMatches.Pending().has_value(), before);
}

void TFindForm::RecordChanged(const TRecordChange& change)
{
    switch (change.Kind) {
    case TRecordChangeKind::SamplesAppended:
        // A running timer is not restarted, so steady appends do not keep postponing the feed.
        if (FFinder && !FFeedTimer->isActive())
            FFeedTimer->start();
        break;
    case TRecordChangeKind::SampleRemoved: {
        // While recording the finder reads only samples no time cut can
        // touch. A record searched at rest may be cut once a recording goes
        // on into it: the finder has then read a sample that is gone, and new
        // samples are no longer searched. The matches and the chart's current
        // time they are stepped from move with the cut.
        const auto k = static_cast<std::size_t>(change.First);
        if (FFinder && static_cast<std::int64_t>(k) < FFedCount) {
            FFinder.reset();
            FFeedTimer->stop();
            FLiveStopped = true;
        }
        // True when a match went with the cut, and the list is refilled. Otherwise the same rows
        // remain and RowsChanged updates them.
        const bool gone = FMatches.SampleRemoved(k, FLog->TimeSamples());
        if (gone)
            FSortedList->Refresh();
        else
            FSortedList->RowsChanged();
        UpdateChartMarks();
        UpdateStatus();
        break;
    }
    case TRecordChangeKind::Cleared:
    case TRecordChangeKind::Loaded:
        ForgetSearch({});
        break;
    default:
        break;
    }
}

// completeBefore is the number of complete matches the list already shows: with 3 before and 5
// now, matches 3 and 4 are inserted at their sorted places.
void TFindForm::MatchesChanged(bool refill, std::size_t completeBefore)
{
    if (refill) {
        FSortedList->Refresh();
    } else if (FMatches.Complete().size() > completeBefore) {
        std::vector<TListViewSort::TItem> added;
        for (std::size_t k = completeBefore; k < FMatches.Complete().size(); ++k)
            added.push_back(&FMatches.Complete()[k]);
        FSortedList->InsertSorted(added);
    }
    UpdateChartMarks();
    UpdateStatus();
}

void TFindForm::UpdateChartMarks()
{
    std::vector<TSampleSpan> spans = FMatches.Spans();
    std::optional<TSampleSpan> shaded;
    // The shown match is shaded only while a span with its first sample still exists. After a cut
    // removes it, the marks stay but nothing is shaded.
    if (FMatches.Shown) {
        const std::int64_t first = FMatches.Shown->First;
        const auto it = std::partition_point(spans.begin(), spans.end(),
                                             [first](const TSampleSpan& s) { return s.First < first; });
        if (it != spans.end() && it->First == first)
            shaded = *it;
    }
    FChart.SetMarkedSpans(std::move(spans), shaded);
}

void TFindForm::UpdateStatus()
{
    // Without a search, the status set by ForgetSearch or Step stays.
    if (!FCondition)
        return;
    QString text = QStringLiteral("Nalezeno shod: %1").arg(FMatches.Count());
    if (FCancelled)
        text += QStringLiteral(" (hledání zrušeno, zbytek záznamu neprohledán)");
    else if (FLiveStopped)
        text += QStringLiteral(" (záznam byl zkrácen v prohledané části, nová data se neprohledávají)");
    FStatusLabel->setText(text);
}

bool TFindForm::Step(bool forward)
{
    if (FMatches.Count() == 0) {
        if (FCondition)
            FStatusLabel->setText(QStringLiteral("Nalezeno shod: 0"));
        return false;
    }
    const auto position = StepMatch(FMatches.Spans(), FChart.CurrentTimeIndex, FMatches.Shown, forward);
    if (!position) {
        // The base status is written first, so repeated presses add the suffix to it once rather
        // than piling it up.
        UpdateStatus();
        FStatusLabel->setText(FStatusLabel->text() +
                              (forward ? QStringLiteral(" – za aktuálním časem už žádná není")
                                       : QStringLiteral(" – před aktuálním časem žádná není")));
        return false;
    }
    ShowMatch(*position);
    return true;
}

void TFindForm::ShowMatch(std::size_t position)
{
    if (position >= FMatches.Count())
        return;
    const TFindMatch& match = FMatches[position];
    FChart.ShowIndex(static_cast<std::int32_t>(match.First));
    // The time index is read after ShowIndex, so Shown records where the chart stands after the
    // move.
    FMatches.Shown = TShownMatch{static_cast<std::int64_t>(match.First), FChart.CurrentTimeIndex};
    UpdateChartMarks();
    UpdateStatus();
    if (!FShowing) {
        FShowing = true;
        FSortedList->FocusItem(&match);
        FShowing = false;
    }
}

void TFindForm::ShowSyntaxError(const EConditionSyntax& error)
{
    FErrorLabel->setText(QString::fromUtf8(error.what()));
    FErrorLabel->show();
    QLineEdit& field = *FConditionBox->lineEdit();
    field.setStyleSheet(QStringLiteral("background-color: #ffe4e4"));
    field.setFocus(Qt::OtherFocusReason);
    // The error counts code points while the field counts UTF-16 units, so each surrogate pair
    // before the error moves it one place further.
    const int at = FieldPosition(field.text(), error.Position());
    // The character where the problem is stands selected; past the end of
    // the text the cursor stands there.
    if (at < field.text().size())
        field.setSelection(at, 1);
    else
        field.setCursorPosition(at);
}

void TFindForm::ClearSyntaxError()
{
    FErrorLabel->clear();
    FErrorLabel->hide();
    FConditionBox->lineEdit()->setStyleSheet(QString());
}

void TFindForm::ConditionEdited(const QString& text)
{
    // textEdited comes only from the user's typing, so the setText in CompletionChosen does not
    // reopen the popup.
    if (!FErrorLabel->isHidden())
        ClearSyntaxError();
    const TTypedWord word = TypedWord(text, FConditionBox->lineEdit()->cursorPosition());
    const QStringList completions = Completions(word.Prefix, FVocabulary);
    FCompletions->setStringList(completions);
    if (completions.isEmpty()) {
        FCompleter->popup()->hide();
        return;
    }
    FCompleter->complete();
}

void TFindForm::CompletionChosen(const QString& completion)
{
    QLineEdit& field = *FConditionBox->lineEdit();
    // Complete replaces the word before the cursor, including a leading quote, and keeps the text
    // after the cursor.
    const TCompleted completed = Complete(field.text(), field.cursorPosition(), completion);
    field.setText(completed.Text);
    field.setCursorPosition(completed.Cursor);
}

}  // namespace zentaro
