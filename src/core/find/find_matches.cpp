#include "core/find/find_matches.h"

namespace zentaro {

struct TFinderState {
};

double MatchSeconds(const TFindMatch& match)
{
    return (match.End - match.Start) * 86400.0;
}

TFinder::TFinder(TCondition condition) : FCondition(std::move(condition)), FState(std::make_unique<TFinderState>()) {}
TFinder::~TFinder() = default;
TFinder::TFinder(TFinder&&) noexcept = default;
TFinder& TFinder::operator=(TFinder&&) noexcept = default;

std::vector<TFindMatch> TFinder::Feed(const TMonitoringLog&, TJobProgress*)
{
    return {};
}

std::optional<TFindMatch> TFinder::Pending() const
{
    return std::nullopt;
}

void TFinder::Reset()
{
    FState = std::make_unique<TFinderState>();
}

std::vector<TFindMatch> FindMatches(const TMonitoringLog& log, const TCondition& condition, TJobProgress* progress)
{
    TFinder finder(condition);
    return finder.Feed(log, progress);
}

}  // namespace zentaro
