#pragma once

#include "core/base/job_progress.h"
#include "core/find/condition.h"
#include "core/find/find_matches.h"
#include "core/record/record_subscription.h"
#include "ui/find/condition_history.h"
#include "ui/find/match_list.h"
#include "ui/lists/list_view_sort.h"

#include <QLocale>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QCompleter;
class QLabel;
class QPushButton;
class QStringListModel;
class QTableView;
class QTimer;

namespace zentaro {

class TMonitoringLog;
class TSignalHistoryForm;
struct TRecordChange;

// The search window's content ("Hledat"): the condition field with its last
// conditions and the completion of captions and words, the syntax error with
// its place marked in the field, and the list of matches. A chosen match is
// shown in the chart, shaded, with the current time (and so the graphic
// model) at its start; every match is marked in the chart's event strip.
//
// The whole record is searched as a job (RunJob); afterwards new samples of a
// recording are searched as they arrive, a little later, in the batch the
// record holds by then.
// Thread: the main thread.
class TFindForm : public QWidget {
    Q_OBJECT
public:
    explicit TFindForm(TSignalHistoryForm& chart, QWidget* parent = nullptr);
    ~TFindForm() override;

    // The record searched (nullptr: none); call with nullptr before it goes.
    void SetRecord(TMonitoringLog* log);

    // Runs work as a job with progress and cancel and returns when it ended;
    // without it the work runs at once.
    std::function<void(const std::function<void(TJobProgress&)>& work)> RunJob;
    // Whether the engine is filling the record now; it may then still cut
    // its newest samples, which wait until they are settled. Without it,
    // never: every sample is searched.
    std::function<bool()> Recording;

    // Parses the field's condition and searches the record for it; false on
    // a syntax error (shown) or without a record.
    bool Search();
    // Shows the next (F3) or previous (Shift+F3) match from the chart's
    // current time; false when there is none that way.
    bool Step(bool forward);
    // Shows the match at a position of Matches() in the chart and the list.
    void ShowMatch(std::size_t position);
    // Whether a search has been made whose matches F3 can step through.
    bool HasSearch() const { return FCondition.has_value(); }

    TConditionHistory& History() { return FHistory; }
    // Fills the field's drop-down from the history (after it was loaded).
    void HistoryChanged();

    const TMatchList& Matches() const { return FMatches; }
    QComboBox& ConditionBox() const { return *FConditionBox; }
    QLabel& ErrorLabel() const { return *FErrorLabel; }
    QLabel& StatusLabel() const { return *FStatusLabel; }
    QTableView& ListView() const { return *FListView; }
    TListViewSort& SortedList() const { return *FSortedList; }
    QCompleter& Completer() const { return *FCompleter; }
    // Searches what arrived since the last search or feed, as the timer does.
    void FeedNewSamples();
    QTimer& FeedTimer() const { return *FFeedTimer; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RecordChanged(const TRecordChange& change);
    void ShowSyntaxError(const EConditionSyntax& error);
    void ClearSyntaxError();
    void ConditionEdited(const QString& text);
    void CompletionChosen(const QString& completion);
    // The list and the chart after the matches changed; refill when rows
    // went or moved, else only the new ones are inserted.
    void MatchesChanged(bool refill, std::size_t completeBefore);
    void UpdateChartMarks();
    void UpdateStatus();
    void ForgetSearch(const QString& status);
    // Where the finder may read to: the settled samples while recording,
    // all of them otherwise.
    int FeedEnd() const;

    TSignalHistoryForm& FChart;
    TMonitoringLog* FLog = nullptr;
    TRecordSubscription FFollowed;
    QLocale FLocale;
    TConditionHistory FHistory;
    std::vector<std::string> FVocabulary;

    std::optional<TCondition> FCondition;
    // Present while new samples are searched as they arrive.
    std::optional<TFinder> FFinder;
    // Samples the finder has read.
    std::int64_t FFedCount = 0;
    bool FSearching = false;
    bool FCancelled = false;
    // A time cut took a sample the finder had read: new samples are no
    // longer searched.
    bool FLiveStopped = false;
    bool FShowing = false;
    TMatchList FMatches;

    QComboBox* FConditionBox = nullptr;
    QPushButton* FSearchButton = nullptr;
    QLabel* FErrorLabel = nullptr;
    QLabel* FStatusLabel = nullptr;
    QTableView* FListView = nullptr;
    TListViewSortOf<const TFindMatch>* FSortedList = nullptr;
    QCompleter* FCompleter = nullptr;
    QStringListModel* FCompletions = nullptr;
    QTimer* FFeedTimer = nullptr;
};

}  // namespace zentaro
