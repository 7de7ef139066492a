/*
 * Keeps the search window's matches in step with the record and turns them into table cells, sort
 * results, chart spans and F3 / Shift+F3 targets. TMatchList holds complete matches in start
 * order, followed by at most one pending match. Spans feeds StepMatch, which picks a position in
 * that same order. A time cut goes through SampleRemoved, which shifts or shrinks every match
 * after the cut and the shown match with them, so that spans and Shown stay in step with the
 * shortened record.
 */
#include "ui/find/match_list.h"

#include "ui/common/date_time_text.h"

#include <algorithm>

namespace zentaro {

std::vector<TListColumn> MatchColumns()
{
    // The entries follow the order of TMatchColumn's enumerators; widths are in pixels.
    return {{QStringLiteral("Začátek"), 150},
            {QStringLiteral("Konec"), 150},
            {QStringLiteral("Trvání"), 80},
            {QStringLiteral("Stanice"), 60}};
}

QString MatchText(const TFindMatch& match, TMatchColumn column, const QLocale& locale)
{
    switch (column) {
    case TMatchColumn::Start:
        return LocalDateTimeText(locale, match.Start);
    case TMatchColumn::End:
        return LocalDateTimeText(locale, match.End);
    case TMatchColumn::Duration: {
        // The locale's decimal separator is passed in, so the duration uses the same separator as
        // the times beside it.
        const TPrefixMultiplier prefix(locale.decimalPoint().toStdString());
        return QString::fromStdString(prefix.Add(MatchSeconds(match), TimeUnitTable, "", 3));
    }
    case TMatchColumn::Station:
        return QString::number(match.Station);
    }
    return {};
}

int CompareMatches(const TFindMatch& a, const TFindMatch& b, TMatchColumn column, TSortOrder order)
{
    // With soNone every pair ties, so the list keeps its unsorted order.
    if (order == TSortOrder::soNone)
        return 0;
    int result = 0;
    switch (column) {
    case TMatchColumn::Start:
        // Start leaves result at 0, so the tie-break on First below does the sorting: a match's
        // first sample orders it by its start.
        break;
    case TMatchColumn::End:
        result = TListViewSort::CompareTime(a.End, b.End);
        break;
    case TMatchColumn::Duration: {
        const double x = MatchSeconds(a);
        const double y = MatchSeconds(b);
        // Spelled out rather than subtracted, so that fractional seconds are not truncated to an
        // int.
        result = x < y ? -1 : (y < x ? 1 : 0);
        break;
    }
    case TMatchColumn::Station:
        result = TListViewSort::CompareInteger(a.Station, b.Station);
        break;
    }
    // Ties fall back to the first sample index, so the order is total and stays the same between
    // sorts; it is negated with the rest for soDown.
    if (result == 0)
        result = TListViewSort::CompareInteger(static_cast<std::int64_t>(a.First), static_cast<std::int64_t>(b.First));
    return order == TSortOrder::soDown ? -result : result;
}

TSampleSpan MatchSpan(const TFindMatch& match)
{
    return {static_cast<std::int64_t>(match.First), static_cast<std::int64_t>(match.Last)};
}

std::optional<std::size_t> StepMatch(const std::vector<TSampleSpan>& spans, std::int64_t currentTime,
                                     const std::optional<TShownMatch>& shown, bool forward)
{
    // Example: if the last shown match starts at 40 and the current time is still the one recorded
    // then, the search goes on from 40, even when the view had to put the current time somewhere
    // else.
    const std::int64_t reference = shown && shown->CurrentTime == currentTime ? shown->First : currentTime;
    if (forward) {
        // Spans must ascend by First. With starts 10, 20, 30 and reference 20, the forward search
        // stops at index 2 (start 30), skipping the match that starts at the reference itself.
        const auto it = std::partition_point(spans.begin(), spans.end(),
                                             [reference](const TSampleSpan& s) { return s.First <= reference; });
        if (it == spans.end())
            return std::nullopt;
        return static_cast<std::size_t>(it - spans.begin());
    }
    const auto it = std::partition_point(spans.begin(), spans.end(),
                                         [reference](const TSampleSpan& s) { return s.First < reference; });
    if (it == spans.begin())
        return std::nullopt;
    // Backward, with the same starts and reference 20, the partition point is index 1, so index 0
    // (start 10) is returned; a reference at or before 10 gives nothing.
    return static_cast<std::size_t>(it - spans.begin() - 1);
}

std::vector<TSampleSpan> TMatchList::Spans() const
{
    std::vector<TSampleSpan> spans;
    // Count already includes the pending match, so a single allocation covers both parts.
    spans.reserve(Count());
    for (const TFindMatch& match : FComplete)
        spans.push_back(MatchSpan(match));
    if (FPending)
        spans.push_back(MatchSpan(*FPending));
    return spans;
}

void TMatchList::Append(const std::vector<TFindMatch>& found, std::optional<TFindMatch> pending)
{
    FComplete.insert(FComplete.end(), found.begin(), found.end());
    // A nullopt pending drops the previous pending match, because each call replaces it.
    FPending = std::move(pending);
}

void TMatchList::Clear()
{
    FComplete.clear();
    FPending.reset();
    // Shown is reset as well, so that F3 after a new search starts from the current time.
    Shown.reset();
}

bool TMatchList::Remove(TFindMatch& match, std::size_t k, const TTimeSampleList& samples)
{
    // A cut before the match shifts both ends down, since every later index moves by one.
    if (k < match.First) {
        --match.First;
        --match.Last;
        return false;
    }
    if (k > match.Last)
        return false;
    // A single-sample match that loses its only sample is removed by the caller.
    if (match.First == match.Last)
        return true;
    --match.Last;
    // The removed sample was the first: the next one, now at First, starts it.
    if (k == match.First && match.First < static_cast<std::size_t>(samples.Count()))
        match.Start = samples[static_cast<std::int32_t>(match.First)].Time;
    return false;
}

bool TMatchList::SampleRemoved(std::size_t k, const TTimeSampleList& samples)
{
    // Matches ending before the cut stay as they are; at most one holds it.
    bool gone = false;
    // The search relies on complete matches having ascending Last. Every match from the first that
    // reaches k onwards must be visited, because all of them either shrink or shift.
    auto it = std::partition_point(FComplete.begin(), FComplete.end(),
                                   [k](const TFindMatch& match) { return match.Last < k; });
    while (it != FComplete.end()) {
        if (Remove(*it, k, samples)) {
            it = FComplete.erase(it);
            gone = true;
        } else {
            ++it;
        }
    }
    if (FPending && Remove(*FPending, k, samples)) {
        FPending.reset();
        gone = true;
    }
    if (Shown) {
        // Positions after k move down by one; a position equal to k stays where it is.
        if (static_cast<std::int64_t>(k) < Shown->First)
            --Shown->First;
        if (static_cast<std::int64_t>(k) < Shown->CurrentTime)
            --Shown->CurrentTime;
    }
    return gone;
}

}  // namespace zentaro
