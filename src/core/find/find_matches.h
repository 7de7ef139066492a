#pragma once

#include "core/base/job_progress.h"
#include "core/find/condition.h"
#include "core/format/ole_date.h"
#include "core/record/monitoring_log.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace zentaro {

struct TFindMatch {
    std::size_t First = 0;   // index of the first sample at which the condition holds
    std::size_t Last = 0;    // index of the last sample of the match (inclusive)
    TDateTime Start = 0.0;   // time of sample First
    // The time the condition stopped holding: the time of the sample after
    // Last, or Last's own time at the end of data or before a break.
    TDateTime End = 0.0;
    int Station = 0;         // the car's station at Start, as the tables show it
};
double MatchSeconds(const TFindMatch& match);  // End - Start in seconds

struct TFinderState;

// Live search: keeps its state between calls so that samples appended to the
// record are searched as they arrive, without rescanning. Feed searches the
// samples from where the previous call stopped up to the record's current
// end; it returns matches that are complete; a match still holding at the end
// of data is reported once it ends (or by Pending()). The returned matches
// and Pending() together are what FindMatches finds in the same samples.
// Feed stops before the samples a time cut may still remove (see
// SettledSampleCount), and reads a sample's events as it passes it: the
// engine adds them right after the sample, so feed after the frame was
// handled (a timer), not from inside the record's notification of the sample.
// Thread: whichever thread owns the record it is fed.
class TFinder {
public:
    explicit TFinder(TCondition condition);
    ~TFinder();
    TFinder(TFinder&&) noexcept;
    TFinder& operator=(TFinder&&) noexcept;

    std::vector<TFindMatch> Feed(const TMonitoringLog& log, TJobProgress* progress = nullptr);
    // The same up to sample end (at most the record's count). For a record the
    // engine is tied to but not filling: it counts a loaded record's samples
    // as unsettled in its cutting record modes, as a recording that went on
    // into it would cut them.
    std::vector<TFindMatch> Feed(const TMonitoringLog& log, TJobProgress* progress, int end);
    std::optional<TFindMatch> Pending() const;  // a match still holding at the end of data
    void Reset();                               // the record was cleared or replaced

private:
    TCondition FCondition;
    std::unique_ptr<TFinderState> FState;
};

// Searches a whole record as it stands, unsettled samples too; polls
// progress->GetTerminate() and returns what it found so far when asked to
// stop; progress may be null.
//
// What a match is: the condition is worked out at every sample from the
// signal values there (and, for rise/fall/change, at the sample before) and
// the events at it; a match is a longest run of samples where it holds. Data
// are missing before a sample that carries a reception break or a time cut:
// a run never crosses one, and there, as at the first sample, no edge is
// seen. A run lasts from its first sample to the sample where it stopped
// holding, or to its own last sample where the data end or go missing; the
// duration (for) is compared in whole milliseconds.
// A long record is searched in parts on all cores at once; the record must
// not change meanwhile.
std::vector<TFindMatch> FindMatches(const TMonitoringLog& log, const TCondition& condition,
                                    TJobProgress* progress = nullptr);
// The same in so many parts, each on a thread of its own (1: on this thread
// alone, for callers that already keep every core busy). Progress is reported
// from this thread only.
std::vector<TFindMatch> FindMatches(const TMonitoringLog& log, const TCondition& condition, TJobProgress* progress,
                                    unsigned parts);

}  // namespace zentaro
