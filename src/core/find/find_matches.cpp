#include "core/find/find_matches.h"

#include "core/find/condition_tree.h"

#include <algorithm>
#include <thread>

namespace zentaro {

namespace {

// The values one sample gives the condition's signals.
using TValues = std::vector<std::uint8_t>;

bool Evaluate(const TConditionTree& tree, const TValues& now, const TValues& before, bool hasBefore,
              const TEventKindSet& events, std::vector<char>& results)
{
    const std::size_t count = tree.Nodes.size();
    for (std::size_t n = 0; n < count; ++n) {
        const TConditionNode& node = tree.Nodes[n];
        bool result = false;
        const auto signal = static_cast<std::size_t>(node.Signal);
        switch (node.Kind) {
        case TConditionNode::TKind::And:
            result = results[static_cast<std::size_t>(node.Left)] && results[static_cast<std::size_t>(node.Right)];
            break;
        case TConditionNode::TKind::Or:
            result = results[static_cast<std::size_t>(node.Left)] || results[static_cast<std::size_t>(node.Right)];
            break;
        case TConditionNode::TKind::Not:
            result = !results[static_cast<std::size_t>(node.Left)];
            break;
        case TConditionNode::TKind::Compare:
            result = CompareBy<int>(node.Op, now[signal],
                                    node.Other < 0 ? node.Value : now[static_cast<std::size_t>(node.Other)]);
            break;
        case TConditionNode::TKind::Truth: result = now[signal] != 0; break;
        case TConditionNode::TKind::Rise: result = hasBefore && now[signal] > before[signal]; break;
        case TConditionNode::TKind::Fall: result = hasBefore && now[signal] < before[signal]; break;
        case TConditionNode::TKind::Change: result = hasBefore && now[signal] != before[signal]; break;
        case TConditionNode::TKind::Event: result = Intersects(node.Kinds, events); break;
        }
        results[n] = result;
    }
    return count != 0 && results[count - 1];
}

// The first index in [from, to) whose sample gives the signals other values
// than values, or to; state follows the last state object looked at, so that
// a run sharing one is read once. Kept apart from the search's loop so that
// its few variables stay in registers: it runs over every sample.
[[gnu::noinline]] int EndOfSameValues(const TTimeSampleList& samples, int from, int to, const TCardState*& state,
                                      const std::vector<TConditionSignal>& signals, const TValues& values)
{
    const TCardState* known = state;
    while (from < to) {
        // Within one chunk the samples lie side by side.
        const int chunkEnd = std::min(to, (from | (TTimeSampleList::ChunkSize - 1)) + 1);
        const TTimeSample* sample = &samples[from];
        const TTimeSample* const last = sample + (chunkEnd - from);
        for (;;) {
            while (sample != last && sample->CardState() == known)
                ++sample;
            if (sample == last)
                break;
            const TCardState* other = sample->CardState();
            for (std::size_t n = 0; n < signals.size(); ++n) {
                if (signals[n].Access.Read(*other) != values[n]) {
                    state = known;
                    return chunkEnd - static_cast<int>(last - sample);
                }
            }
            known = other;
            ++sample;
        }
        from = chunkEnd;
    }
    state = known;
    return to;
}

constexpr int PollEvery = 1 << 16;
// A search is split over the cores in parts of at least this many samples.
constexpr int MinPartSamples = 1 << 20;
constexpr unsigned MaxParts = 8;

}  // namespace

struct TFinderState {
    int Next = 0;  // the first sample not searched yet
    const TCardState* LastState = nullptr;  // the state object of the last sample searched
    TValues Before;       // the signals' values there
    bool Known = false;   // whether Before holds values yet
    bool Steady = false;  // the condition at a sample repeating those values, without events
    bool Open = false;
    TFindMatch Run;  // while open, End is the time of its last sample
    std::vector<char> Results;
};

double MatchSeconds(const TFindMatch& match)
{
    return static_cast<double>(DateTimeToMilliseconds(match.End) - DateTimeToMilliseconds(match.Start)) / 1000.0;
}

TFinder::TFinder(TCondition condition) : FCondition(std::move(condition)), FState(std::make_unique<TFinderState>()) {}
TFinder::~TFinder() = default;
TFinder::TFinder(TFinder&&) noexcept = default;
TFinder& TFinder::operator=(TFinder&&) noexcept = default;

namespace {

bool LongEnough(const TConditionTree& tree, const TFindMatch& match)
{
    if (!tree.Duration)
        return true;
    return CompareBy<std::int64_t>(tree.Duration->Op,
                                   DateTimeToMilliseconds(match.End) - DateTimeToMilliseconds(match.Start),
                                   tree.Duration->Milliseconds);
}

// Searches samples [s.Next, end) and returns the runs that ended there, those
// not long enough left out when filter is set; a run still holding at end
// stays open in s. Polls progress for a stop, and reports to it when report.
std::vector<TFindMatch> Scan(const TConditionTree& tree, TFinderState& s, const TMonitoringLog& log, int end,
                             TJobProgress* progress, bool report, bool filter)
{
    std::vector<TFindMatch> found;
    const TTimeSampleList& samples = log.TimeSamples();
    if (s.Next >= end)
        return found;
    const auto& events = log.Events();
    auto event = std::lower_bound(events.begin(), events.end(), s.Next,
                                  [](const std::unique_ptr<TDeviceEvent>& e, int index) { return e->TimeIndex < index; });
    const std::size_t signalCount = tree.Signals.size();
    TValues now(signalCount);
    if (s.Before.size() != signalCount)
        s.Before.assign(signalCount, 0);
    s.Results.resize(tree.Nodes.size());
    const TEventKindSet noEvents{};

    auto close = [&](TDateTime endTime) {
        s.Run.End = endTime;
        if (!filter || LongEnough(tree, s.Run))
            found.push_back(s.Run);
        s.Open = false;
    };

    int i = s.Next;
    int nextPoll = (i / PollEvery + 1) * PollEvery;
    while (i < end) {
        if (i >= nextPoll) {
            nextPoll = (i / PollEvery + 1) * PollEvery;
            if (progress != nullptr) {
                if (progress->GetTerminate())
                    break;
                if (report)
                    progress->SetProgress(static_cast<double>(i) / end);
            }
        }
        const TTimeSample& sample = samples[i];
        const TCardState* state = sample.CardState();

        // The events at this sample: their kinds, and whether data is missing before it.
        TEventKindSet kinds{};
        bool eventsHere = false;
        bool gap = false;
        while (event != events.end() && (*event)->TimeIndex <= i) {
            if ((*event)->TimeIndex == i) {
                const auto kind = static_cast<std::uint8_t>((*event)->Error);
                Insert(kinds, kind);
                eventsHere = true;
                gap = gap || kind == msDataFrameReceiveBreak || kind == msTimeCut;
            }
            ++event;
        }
        const bool start = i == 0 || gap;
        // Data are missing before it: a match ends at its last sample.
        if (start && s.Open)
            close(s.Run.End);

        bool same = s.Known && state == s.LastState;
        if (!same) {
            for (std::size_t k = 0; k < signalCount; ++k)
                now[k] = tree.Signals[k].Access.Read(*state);
            same = s.Known && now == s.Before;
        }
        const bool holds = same && !start && !eventsHere ? s.Steady
                                                         : Evaluate(tree, same ? s.Before : now, s.Before, !start,
                                                                    kinds, s.Results);
        if (!same) {
            // What holds at a sample that repeats these values without events.
            s.Steady = tree.HasEdges || eventsHere ? Evaluate(tree, now, now, true, noEvents, s.Results) : holds;
            s.Before.swap(now);
            s.Known = true;
        }
        s.LastState = state;
        if (holds) {
            if (!s.Open) {
                s.Open = true;
                s.Run.First = static_cast<std::size_t>(i);
                s.Run.Start = sample.Time;
                s.Run.Station = state->Position.Floor;
            }
            s.Run.Last = static_cast<std::size_t>(i);
            s.Run.End = sample.Time;
        } else if (s.Open) {
            close(sample.Time);
        }
        ++i;

        // The samples after it up to the next event that give the signals the
        // same values: the condition is the same at each, so they are skipped at once.
        const int limit = std::min(end, event != events.end() ? std::max((*event)->TimeIndex, i) : end);
        const int runEnd = EndOfSameValues(samples, i, limit, s.LastState, tree.Signals, s.Before);
        if (runEnd > i) {
            if (s.Steady) {
                if (!s.Open) {
                    s.Open = true;
                    s.Run.First = static_cast<std::size_t>(i);
                    s.Run.Start = samples[i].Time;
                    s.Run.Station = samples[i].CardState()->Position.Floor;
                }
                s.Run.Last = static_cast<std::size_t>(runEnd - 1);
                s.Run.End = samples[runEnd - 1].Time;
            } else if (s.Open) {
                close(samples[i].Time);
            }
            i = runEnd;
        }
    }
    s.Next = i;
    if (report && progress != nullptr && i >= end)
        progress->SetProgress(1.0);
    return found;
}

}  // namespace

std::vector<TFindMatch> TFinder::Feed(const TMonitoringLog& log, TJobProgress* progress)
{
    // Samples a time cut may still remove wait until they are settled.
    return Feed(log, progress, log.SettledSampleCount());
}

std::vector<TFindMatch> TFinder::Feed(const TMonitoringLog& log, TJobProgress* progress, int end)
{
    return Scan(FCondition.Tree(), *FState, log, std::min(end, log.TimeSamples().Count()), progress, true, true);
}

std::optional<TFindMatch> TFinder::Pending() const
{
    // Until the run ends, the data end at its last sample (End says so).
    const TFinderState& s = *FState;
    if (!s.Open)
        return std::nullopt;
    const TFindMatch& match = s.Run;
    if (!LongEnough(FCondition.Tree(), match))
        return std::nullopt;
    return match;
}

void TFinder::Reset()
{
    FState = std::make_unique<TFinderState>();
}

std::vector<TFindMatch> FindMatches(const TMonitoringLog& log, const TCondition& condition, TJobProgress* progress)
{
    // Below a few chunks of samples a thread costs more than it saves.
    const int samples = log.TimeSamples().Count();
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const auto parts = std::min<unsigned>({cores, MaxParts, static_cast<unsigned>(samples / MinPartSamples) + 1});
    return FindMatches(log, condition, progress, parts);
}

std::vector<TFindMatch> FindMatches(const TMonitoringLog& log, const TCondition& condition, TJobProgress* progress,
                                    unsigned parts)
{
    const TConditionTree& tree = condition.Tree();
    const int end = log.TimeSamples().Count();
    parts = std::clamp(parts, 1u, static_cast<unsigned>(std::max(end, 1)));
    // Part k searches samples [bounds[k], bounds[k + 1]), each on its own
    // thread but the first, which is this one; its finder starts knowing the
    // sample before, so edges are seen across the bounds.
    std::vector<int> bounds(parts + 1);
    for (unsigned k = 0; k <= parts; ++k)
        bounds[k] = static_cast<int>(static_cast<std::int64_t>(end) * k / parts);
    std::vector<TFinderState> states(parts);
    std::vector<std::vector<TFindMatch>> ended(parts);
    for (unsigned k = 1; k < parts; ++k) {
        TFinderState& s = states[k];
        s.Next = bounds[k];
        s.LastState = log.TimeSamples()[bounds[k] - 1].CardState();
        for (const TConditionSignal& signal : tree.Signals)
            s.Before.push_back(signal.Access.Read(*s.LastState));
        s.Known = true;
        s.Results.resize(tree.Nodes.size());
        s.Steady = Evaluate(tree, s.Before, s.Before, true, TEventKindSet{}, s.Results);
    }
    {
        std::vector<std::jthread> helpers;
        for (unsigned k = 1; k < parts; ++k)
            helpers.emplace_back([&, k] { ended[k] = Scan(tree, states[k], log, bounds[k + 1], progress, false, false); });
        ended[0] = Scan(tree, states[0], log, bounds[1], progress, true, parts == 1);
    }
    if (progress != nullptr && progress->GetTerminate()) {
        // What was found for certain: the runs the first part saw end.
        std::erase_if(ended[0], [&tree](const TFindMatch& match) { return !LongEnough(tree, match); });
        return ended[0];
    }
    if (parts == 1) {
        if (states[0].Open && LongEnough(tree, states[0].Run))
            ended[0].push_back(states[0].Run);
        return ended[0];
    }

    // A run still holding at the end of a part goes on into the next when
    // that part's first run starts at its first sample with no data missing
    // before it; otherwise it ended there.
    const TTimeSampleList& samples = log.TimeSamples();
    const auto& events = log.Events();
    auto gapAt = [&events](int index) {
        auto e = std::lower_bound(events.begin(), events.end(), index,
                                  [](const std::unique_ptr<TDeviceEvent>& event, int i) { return event->TimeIndex < i; });
        for (; e != events.end() && (*e)->TimeIndex == index; ++e)
            if ((*e)->Error == msDataFrameReceiveBreak || (*e)->Error == msTimeCut)
                return true;
        return false;
    };
    std::vector<TFindMatch> found;
    auto add = [&](const TFindMatch& match) {
        if (LongEnough(tree, match))
            found.push_back(match);
    };
    std::optional<TFindMatch> carried;
    for (unsigned k = 0; k < parts; ++k) {
        std::vector<TFindMatch>& runs = ended[k];
        std::optional<TFindMatch> open;
        if (states[k].Open)
            open = states[k].Run;
        if (carried) {
            const auto bound = static_cast<std::size_t>(bounds[k]);
            const bool gap = gapAt(bounds[k]);
            TFindMatch* next = !runs.empty() ? &runs.front() : open ? &*open : nullptr;
            if (!gap && next != nullptr && next->First == bound) {
                next->First = carried->First;
                next->Start = carried->Start;
                next->Station = carried->Station;
            } else {
                if (!gap)
                    carried->End = samples[bounds[k]].Time;
                add(*carried);
            }
            carried.reset();
        }
        for (const TFindMatch& run : runs)
            add(run);
        carried = open;
    }
    if (carried)
        add(*carried);
    return found;
}

}  // namespace zentaro
