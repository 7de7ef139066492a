#pragma once

// What the search window shows and does, without widgets: the matches of the
// search in step with the record, their rows, their spans in the chart and
// which one F3 / Shift+F3 picks. Tested without pixels.

#include "core/find/find_matches.h"
#include "core/format/prefix_multiplier.h"
#include "core/record/time_sample.h"
#include "ui/chart/chart_geometry.h"
#include "ui/lists/list_view_sort.h"

#include <QLocale>
#include <QString>

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace zentaro {

enum class TMatchColumn { Start, End, Duration, Station };
std::vector<TListColumn> MatchColumns();

// The text of a cell: times as the tables write them (the system's short date
// and long time), the duration with a unit ("2,5 s"), the station as a number.
QString MatchText(const TFindMatch& match, TMatchColumn column, const QLocale& locale);
// A column's values ascending, negated for soDown, 0 for soNone; equal values
// keep the order of their starts.
int CompareMatches(const TFindMatch& a, const TFindMatch& b, TMatchColumn column, TSortOrder order);

// The samples the chart shades for a match: from its first sample to its last.
TSampleSpan MatchSpan(const TFindMatch& match);

// The match shown last and where the chart's current time stood once it was
// shown: while the current time stays there, F3 goes on from the match (near
// the record's ends the view cannot centre a match, so the current time is not
// its start).
struct TShownMatch {
    std::int64_t First = 0;
    std::int64_t CurrentTime = 0;
};

// The position (in spans, which are in order) of the match F3 (forward) or
// Shift+F3 shows: the first one starting after the reference, or the last one
// starting before it; nothing when there is none that way. The reference is
// the shown match's start while the current time has not moved since, the
// current time otherwise.
std::optional<std::size_t> StepMatch(const std::vector<TSampleSpan>& spans, std::int64_t currentTime,
                                     const std::optional<TShownMatch>& shown, bool forward);

// The matches of one search in one record, in the order of their starts: the
// complete ones, then the one still holding at the end of data (pending).
// Complete matches never move in memory until Clear or a time cut removes one,
// so a table may list them by address.
// Thread: the main thread.
class TMatchList {
public:
    const std::deque<TFindMatch>& Complete() const { return FComplete; }
    const std::optional<TFindMatch>& Pending() const { return FPending; }
    std::size_t Count() const { return FComplete.size() + (FPending ? 1 : 0); }
    // Position k in order, the pending match last.
    const TFindMatch& operator[](std::size_t k) const { return k < FComplete.size() ? FComplete[k] : *FPending; }
    std::vector<TSampleSpan> Spans() const;

    // Matches found after every one held; the pending match is replaced.
    void Append(const std::vector<TFindMatch>& found, std::optional<TFindMatch> pending);
    void Clear();

    // A time cut removed sample k: later indexes move down by one, a match
    // that held it loses it (and starts at the next sample's time when it was
    // its first), and one made of it alone goes. Returns whether a match went.
    bool SampleRemoved(std::size_t k, const TTimeSampleList& samples);

    std::optional<TShownMatch> Shown;

private:
    static bool Remove(TFindMatch& match, std::size_t k, const TTimeSampleList& samples);

    std::deque<TFindMatch> FComplete;
    std::optional<TFindMatch> FPending;
};

}  // namespace zentaro
