/*
 * Tests that TSignalSlots gives each (group, index) pair answered by TCardState::GetStates one
 * slot and reads the same values, and that TSignalSummary's per-slot min and max over any sample
 * range equal a plain fold over every sample. The reference side works in steps: AnsweredPairs
 * probes GetStates, RowOf reads one state into a row, and BruteForce keeps a row per sample and
 * folds ranges directly. Records are built through TMonitoringLog by AppendRandomRuns, which mixes
 * changes with unchanged samples, and RandomRanges picks ranges at several scales. The summary
 * tests run Update after appends, InvalidateFrom after RemoveSample, Clear, and cancelled updates,
 * then compare every Range result with the reference.
 */
#include "core/record/signal_summary.h"
#include "core/record/monitoring_log.h"

#include "record_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zentaro {
namespace {

using Row = std::vector<std::uint8_t>;
using TPair = std::pair<TCardStateGroup, TCardStateIndex>;

// Each level spans LevelFactor spans of the level below, so Level3 covers LevelFactor cubed
// blocks; the tests place edges and lengths by these spans.
constexpr int Block = TSignalSummary::BlockSize;
constexpr int Level1 = Block * TSignalSummary::LevelFactor;
constexpr int Level2 = Level1 * TSignalSummary::LevelFactor;
constexpr int Level3 = Level2 * TSignalSummary::LevelFactor;

// Every pair GetStates answers, found the plain way.
const std::vector<TPair>& AnsweredPairs()
{
    // Built once, on the first call, and kept in group-major order, so every later RowOf walks the
    // same list.
    static const std::vector<TPair> pairs = [] {
        std::vector<TPair> found;
        const TCardState state;
        for (int g = 0; g < CardStateGroupCount; ++g)
            for (int i = 0; i < CardStateIndexCount; ++i) {
                const auto group = static_cast<TCardStateGroup>(g);
                const auto index = static_cast<TCardStateIndex>(i);
                // Only ECardStateError marks a pair as having no value; any other exception leaves
                // this builder.
                try {
                    (void)state.GetStates(group, index);
                    found.emplace_back(group, index);
                } catch (const ECardStateError&) {
                }
            }
        return found;
    }();
    return pairs;
}

// A state's values in slot order, read one GetStates call at a time.
Row RowOf(const TCardState& state)
{
    // Relies on each answered pair having its own slot below Count, which
    // NumberEveryAnsweredPairOnce checks; with that, every element is written.
    Row row(static_cast<std::size_t>(TSignalSlots::Count()));
    for (const auto& [group, index] : AnsweredPairs())
        row[static_cast<std::size_t>(TSignalSlots::Of(group, index))] = state.GetStates(group, index);
    return row;
}

// An empty Min means nothing has been folded yet, so the first row is copied whole; each later row
// only widens each slot's bounds. All rows must be the same size.
void FoldRow(TSlotRanges& ranges, const Row& row)
{
    if (ranges.Min.empty()) {
        ranges.Min = row;
        ranges.Max = row;
        return;
    }
    for (std::size_t s = 0; s < row.size(); ++s) {
        ranges.Min[s] = std::min(ranges.Min[s], row[s]);
        ranges.Max[s] = std::max(ranges.Max[s], row[s]);
    }
}

// Every sample's values, read from its own state without any sharing trick.
class BruteForce {
public:
    // Rows go end to end, so sample i's row starts at i * TSignalSlots::Count().
    explicit BruteForce(const TTimeSampleList& samples)
    {
        for (int i = 0; i < samples.Count(); ++i) {
            const Row row = RowOf(*samples[i].CardState());
            FRows.insert(FRows.end(), row.begin(), row.end());
        }
    }
    // Folds the half-open range [first, last). Starting at 0xFF and 0x00 lets any row narrow both
    // bounds: rows holding 3 and 7 in a slot give [3, 7].
    TSlotRanges Range(int first, int last) const
    {
        const auto count = static_cast<std::size_t>(TSignalSlots::Count());
        TSlotRanges ranges{Row(count, 0xFF), Row(count, 0x00)};
        std::uint8_t* min = ranges.Min.data();
        std::uint8_t* max = ranges.Max.data();
        // Steps one whole row at a time, from the row of sample first to the row of sample last.
        for (const std::uint8_t* row = FRows.data() + static_cast<std::size_t>(first) * count;
             row != FRows.data() + static_cast<std::size_t>(last) * count; row += count)
            for (std::size_t s = 0; s < count; ++s) {
                min[s] = row[s] < min[s] ? row[s] : min[s];
                max[s] = row[s] > max[s] ? row[s] : max[s];
            }
        return ranges;
    }

private:
    Row FRows;  // one row after another
};

// Names the slots that differ, so a failure says which signal went missing.
std::string Differences(const TSlotRanges& actual, const TSlotRanges& expected)
{
    // A size mismatch, such as an actual left empty, is reported before any slot is indexed.
    if (actual.Min.size() != expected.Min.size() || actual.Max.size() != expected.Max.size())
        return "sizes differ";
    std::string text;
    for (std::size_t s = 0; s < expected.Min.size(); ++s)
        if (actual.Min[s] != expected.Min[s] || actual.Max[s] != expected.Max[s])
            text += " slot " + std::to_string(s) + ": [" + std::to_string(actual.Min[s]) + ", " +
                    std::to_string(actual.Max[s]) + "] instead of [" + std::to_string(expected.Min[s]) + ", " +
                    std::to_string(expected.Max[s]) + "]";
    // An empty text means every slot matched, so callers compare the result with "".
    return text;
}

void ExpectRange(const TSignalSummary& summary, const TTimeSampleList& samples, const BruteForce& reference,
                 int first, int last)
{
    // Range fills actual through its out parameter; reference.Range computes the same range from
    // the stored rows.
    TSlotRanges actual;
    summary.Range(samples, first, last, actual);
    EXPECT_EQ(Differences(actual, reference.Range(first, last)), "") << "range [" << first << ", " << last << ")";
}

TCardState RandomState(std::mt19937& random)
{
    // Every frame byte is random, so the states cover whatever test::State decodes from arbitrary
    // bytes.
    TFrameData frame{};
    for (auto& byte : frame)
        byte = static_cast<std::uint8_t>(random());
    // Error numbers from 200 on are left for the tests to mark a sample with.
    frame[19] = static_cast<std::uint8_t>(frame[19] % 200);
    return test::State(frame);
}

// Runs of random states: many one-sample runs, some a few blocks long, and
// now and then a new state object equal to the one before.
void AppendRandomRuns(TMonitoringLog& log, std::mt19937& random, int samples)
{
    // The state carries over between runs: 7 runs in 8 get a new random state, and the rest append
    // the previous state again as a change.
    TCardState state = RandomState(random);
    // One time step per sample, continuing from the samples already in the log.
    double time = 45000.0 + log.TimeSamples().Count();
    for (int added = 0; added < samples;) {
        const int kind = static_cast<int>(random() % 10);
        // kind 0 to 2 (3 in 10) gives one-sample runs, 3 to 7 runs of 1 to 40, and 8 to 9 runs of
        // 1 to 700.
        const int length = kind < 3 ? 1 : kind < 8 ? 1 + static_cast<int>(random() % 40)
                                                   : 1 + static_cast<int>(random() % 700);
        if (random() % 8 != 0)
            state = RandomState(random);
        log.AppendChange(time++, state);
        // The run is cut short at the target, so exactly samples are added: the loop starts with
        // added below samples, and the unchanged samples stop at samples.
        for (int i = 1; i < length && added + i < samples; ++i)
            log.AppendUnchanged(time++);
        added += length;
    }
}

// Ranges of all kinds over a record of count samples.
std::vector<std::pair<int, int>> RandomRanges(std::mt19937& random, int count, int how_many)
{
    std::vector<std::pair<int, int>> ranges;
    for (int n = 0; n < how_many; ++n) {
        // first is uniform over [0, count), so count must be positive.
        const int first = static_cast<int>(random() % static_cast<unsigned>(count));
        // The four limits give a few samples, about one block, a few level-1 blocks, or up to the
        // record's end.
        const int limits[] = {4, Block + 2, 3 * Level1, count};
        // Clipped so the range ends by count. With count 6000, first 5990 and limit Block + 2, the
        // limit is 10 and the length 1 to 10, so every range is non-empty.
        const int limit = std::min(count - first, limits[random() % 4]);
        const int length = 1 + static_cast<int>(random() % static_cast<unsigned>(limit));
        ranges.emplace_back(first, first + length);
    }
    return ranges;
}

// Answered pairs must get distinct slots in [0, Count) and all other pairs -1. With seen reaching
// Count, the slots are exactly 0 to Count - 1.
TEST(SignalSlots, NumberEveryAnsweredPairOnce)
{
    const auto& answered = AnsweredPairs();
    ASSERT_EQ(TSignalSlots::Count(), static_cast<int>(answered.size()));
    const std::set<TPair> valid(answered.begin(), answered.end());
    std::set<int> seen;
    for (int g = 0; g < CardStateGroupCount; ++g)
        for (int i = 0; i < CardStateIndexCount; ++i) {
            const TPair pair{static_cast<TCardStateGroup>(g), static_cast<TCardStateIndex>(i)};
            const int slot = TSignalSlots::Of(pair.first, pair.second);
            if (valid.count(pair) == 0) {
                EXPECT_EQ(slot, -1) << "group " << g << " index " << i;
                continue;
            }
            EXPECT_GE(slot, 0);
            EXPECT_LT(slot, TSignalSlots::Count());
            EXPECT_TRUE(seen.insert(slot).second) << "slot " << slot << " given twice";
        }
    EXPECT_EQ(static_cast<int>(seen.size()), TSignalSlots::Count());
}

// Also checks group and index values at or past the table counts, including 255, which must give
// no slot.
TEST(SignalSlots, KnownPairsAndPairsOutsideTheTables)
{
    const struct {
        int group;
        int index;
        bool answered;
    } cases[] = {
        {sgOther, siMachineState, true},     {sgOther, siFloor, false},
        {sgPosition, siFloor, true},         {sgReleOutputs, siGong, true},
        {sgCabinSignalization, siGong, false}, {sgInfoLed, siBit7, true},
        {sgInfoLed, siBit8, false},          {sgCabinChoices, siBit23, true},
        {sgExternalChoicesDownward, siBit0, true}, {sgExternalChoicesUpward, siPhaseFailure0, false},
        {CardStateGroupCount, siBit0, false}, {255, siMachineState, false},
        {sgOther, CardStateIndexCount, false}, {sgOther, 255, false},
    };
    for (const auto& c : cases) {
        const int slot = TSignalSlots::Of(static_cast<TCardStateGroup>(c.group), static_cast<TCardStateIndex>(c.index));
        EXPECT_EQ(slot >= 0, c.answered) << "group " << c.group << " index " << c.index;
    }
}

// Covers the default state, 50 random states, and one with every choice bit, every info LED error
// bit and floor 23 set.
TEST(SignalSlots, ValuesAgreeWithGetStatesForEverySlot)
{
    std::mt19937 random(7);
    std::vector<TCardState> states{TCardState{}};
    for (int n = 0; n < 50; ++n)
        states.push_back(RandomState(random));
    TCardState everything = RandomState(random);
    everything.CabinChoices = everything.ExternalChoicesUpward = everything.ExternalChoicesDownward = 0xFFFFFF;
    everything.InfoLedError = 0xFF;
    everything.Position.Floor = 23;
    states.push_back(everything);
    for (const TCardState& state : states) {
        // Prefilled with 0xAA, so a slot Values leaves unwritten shows up as a difference from
        // RowOf.
        Row values(static_cast<std::size_t>(TSignalSlots::Count()), 0xAA);
        TSignalSlots::Values(state, values.data());
        EXPECT_EQ(values, RowOf(state));
    }
}

// States decoded one frame after another, each from the one before, with one
// to three frame bytes changed at a time: the way a record's changes come.
TEST(SignalSlots, RefreshReadsWhatChangedLikeValuesReadsEverything)
{
    // Refresh gets the old and new state and updates the buffer that holds the old state's values;
    // after each step it must equal a full read of the new state.
    std::mt19937 random(11);
    TCardState before = RandomState(random);
    Row values(static_cast<std::size_t>(TSignalSlots::Count()));
    TSignalSlots::Values(before, values.data());
    TFrameData frame = before.GetAsFrame();
    for (int step = 0; step < 3000; ++step) {
        // One to three random bytes change per step, as between a record's changes; the last frame
        // byte is left as it is.
        const int bytes = 1 + static_cast<int>(random() % 3);
        for (int b = 0; b < bytes; ++b)
            frame[random() % (FrameDataSize - 1)] = static_cast<std::uint8_t>(random());
        TCardState now = before;
        now.SetAsFrame(frame);
        TSignalSlots::Refresh(before, now, values.data());
        ASSERT_EQ(values, RowOf(now)) << "step " << step;
        // The next Refresh compares against this state, whose values the buffer now holds.
        before = now;
    }
}

// The access of every pair, listed or not, reads what GetStates reads and
// refuses what it refuses.
TEST(SignalSlots, AccessReadsWhatGetStatesReads)
{
    // Every pair is checked, including pairs with no slot, whose access must throw as GetStates
    // does; states[1] is the first random state.
    std::mt19937 random(13);
    std::vector<TCardState> states{TCardState{}};
    for (int n = 0; n < 200; ++n)
        states.push_back(RandomState(random));
    for (int g = 0; g < CardStateGroupCount; ++g)
        for (int i = 0; i < CardStateIndexCount; ++i) {
            const auto group = static_cast<TCardStateGroup>(g);
            const auto index = static_cast<TCardStateIndex>(i);
            const TSignalAccess access = TSignalAccess::Of(group, index);
            if (TSignalSlots::Of(group, index) < 0) {
                EXPECT_THROW((void)access.Read(states[1]), ECardStateError) << "group " << g << " index " << i;
                continue;
            }
            for (const TCardState& state : states)
                ASSERT_EQ(access.Read(state), state.GetStates(group, index)) << "group " << g << " index " << i;
        }
    // The signals a record scan reads most are read in place, not decoded.
    for (const TPair& pair : {TPair{sgPosition, siFloor}, TPair{sgCabinChoices, siBit17}, TPair{sgInfoLed, siBit3},
                             TPair{sgReleOutputs, siOpenDoor}, TPair{sgOther, siMachineState}})
        EXPECT_TRUE(TSignalAccess::Of(pair.first, pair.second).Direct()) << pair.first << " " << pair.second;
}

// A long run of one state with one-sample pulses at block and level edges:
// each pulse sets its own cabin choice bit and some shared signals, so a
// column shows exactly the pulses inside it at every zoom.
TEST(SignalSummary, OneSamplePulseShowsInExactlyTheColumnsHoldingIt)
{
    // The length reaches past two level-3 spans with a ragged end, and the pulses sit at block,
    // level-2 and level-3 edges, on both sides of them and on the last sample.
    const int count = 2 * Level3 + Level2 / 2 + 77;
    const std::vector<int> pulses{0,          Block - 1,  Block,          Level2 - 1,    Level2 + 5000,
                                  Level3 - 1, Level3,     Level3 + 3 * Level1 + 1000, count - 1};
    TCardState base;
    base.MachineState = 9;
    base.Position.Floor = 5;
    base.ReleOutputs.Light = true;
    std::vector<TCardState> pulseStates;
    for (std::size_t k = 0; k < pulses.size(); ++k) {
        TCardState pulse = base;
        // Pulse k sets only cabin choice bit k (bits 0 to 8 here), so each column's choice bits
        // show which pulses it holds.
        pulse.CabinChoices = 1u << k;
        // Alternating 200 and 1 pushes the machine state above and below the base's 9, so both
        // bounds show the pulses.
        pulse.MachineState = static_cast<std::uint8_t>(k % 2 == 0 ? 200 : 1);
        pulse.Position.Floor = 23;
        pulse.ReleOutputs.Light = false;
        pulse.ReleOutputs.Gong = true;
        pulseStates.push_back(pulse);
    }

    TMonitoringLog log(45000.0);
    std::size_t next = 0;
    // A pulse index appends its pulse state. The sample right after a pulse goes back to base with
    // a new change, and every other sample repeats the state before. Pulses at Block - 1 and
    // Block, and at Level3 - 1 and Level3, follow each other with no base sample between.
    for (int i = 0; i < count; ++i) {
        if (next < pulses.size() && pulses[next] == i) {
            log.AppendChange(i, pulseStates[next++]);
        } else if (i == 0 || (next > 0 && pulses[next - 1] == i - 1)) {
            log.AppendChange(i, base);
        } else {
            log.AppendUnchanged(i);
        }
    }
    const TTimeSampleList& samples = log.TimeSamples();
    TSignalSummary summary;
    ASSERT_TRUE(summary.Update(samples));
    ASSERT_EQ(summary.Count(), count);

    // What a column must show, from the record's own layout.
    const Row baseRow = RowOf(base);
    // Folds every pulse inside the column, and base only if some sample in it is not a pulse. For
    // [Block - 1, Block + 1) both samples are pulses, so base's machine state 9 must not show.
    auto expected = [&](int first, int last) {
        TSlotRanges ranges;
        int inside = 0;
        for (std::size_t k = 0; k < pulses.size(); ++k)
            if (pulses[k] >= first && pulses[k] < last) {
                FoldRow(ranges, RowOf(pulseStates[k]));
                ++inside;
            }
        if (inside < last - first)
            FoldRow(ranges, baseRow);
        return ranges;
    };

    // Column widths aligned to blocks and levels and widths that are not; each pass covers the
    // whole record, and its last column may be shorter.
    const int widths[] = {1 << 14, count / 1920, Block, 5001, Level3, count};
    for (const int width : widths) {
        TSlotRanges actual;
        for (int first = 0; first < count; first += width) {
            const int last = std::min(count, first + width);
            summary.Range(samples, first, last, actual);
            const std::string differences = Differences(actual, expected(first, last));
            ASSERT_EQ(differences, "") << "width " << width << " column [" << first << ", " << last << ")";
        }
    }
}

// One record whose length is not a whole number of blocks, and ranges chosen
// to start and end on and around every kind of edge.
TEST(SignalSummary, RangesAcrossBlockAndLevelEdgesMatchEverySample)
{
    std::mt19937 random(31);
    TMonitoringLog log(45000.0);
    // AppendRandomRuns adds exactly this many samples, and the extra 77 keeps the length off a
    // block boundary.
    AppendRandomRuns(log, random, Level2 + 3 * Level1 + 5 * Block + 77);
    const TTimeSampleList& samples = log.TimeSamples();
    const int count = samples.Count();
    ASSERT_NE(count % Block, 0);
    TSignalSummary summary;
    ASSERT_TRUE(summary.Update(samples));
    const BruteForce reference(samples);

    const struct {
        const char* what;
        int first;
        int last;
    } cases[] = {
        {"first sample", 0, 1},
        {"last sample", count - 1, count},
        {"inside one block", 3, 200},
        {"exactly one block", Block, 2 * Block},
        {"one block and a sample either side", Block - 1, 2 * Block + 1},
        {"across one block edge", Block - 10, Block + 10},
        {"exactly one level-1 block", Level1, 2 * Level1},
        {"level-1 block less a sample each end", Level1 + 1, 2 * Level1 - 1},
        {"level-1 block and a sample each end", Level1 - 1, 2 * Level1 + 1},
        {"whole blocks either side of a level-1 edge", Level1 - 3 * Block, Level1 + 2 * Block},
        {"exactly one level-2 block", 0, Level2},
        {"level-2 block with ragged ends", 17, Level2 + Level1 + 3 * Block + 9},
        {"ragged ends around a level-2 edge", Level2 - Level1 - 100, Level2 + 100},
        {"the last partial block", count / Block * Block, count},
        {"into the last partial block", count / Block * Block - 3, count},
        {"whole record", 0, count},
        {"whole record less the ends", 1, count - 1},
    };
    // SCOPED_TRACE names the case in any failure from ExpectRange.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectRange(summary, samples, reference, c.first, c.last);
    }
}

TEST(SignalSummary, RandomRangesMatchEverySample)
{
    // A fixed seed makes the record and the ranges the same on every run.
    std::mt19937 random(20240611);
    TMonitoringLog log(45000.0);
    AppendRandomRuns(log, random, 6000);
    const TTimeSampleList& samples = log.TimeSamples();
    TSignalSummary summary;
    ASSERT_TRUE(summary.Update(samples));
    const BruteForce reference(samples);
    for (const auto& [first, last] : RandomRanges(random, samples.Count(), 1500))
        ExpectRange(summary, samples, reference, first, last);
}

// Samples arriving one at a time and in batches, with an update after each:
// the partial blocks of every level must take in what the new samples add,
// including a run that began before the update and goes on after it.
TEST(SignalSummary, AppendsAfterAnUpdateExtendThePartialBlocks)
{
    std::mt19937 random(5);
    TMonitoringLog log(45000.0);
    TSignalSummary summary;
    // whole and block are the reference: each new sample is folded by hand, and block starts over
    // at each block's first sample.
    TSlotRanges whole;  // everything so far, folded sample by sample
    TSlotRanges block;  // the same for the last block
    TSlotRanges actual;
    const TTimeSampleList& samples = log.TimeSamples();
    for (int step = 0; step < 2 * Level1 + 300; ++step) {
        const int i = samples.Count();
        // Sample 0 is always a change, so it has a state of its own; later samples change one time
        // in four.
        if (i == 0 || random() % 4 == 0)
            log.AppendChange(i, RandomState(random));
        else
            log.AppendUnchanged(i);
        const Row row = RowOf(*samples[i].CardState());
        FoldRow(whole, row);
        if (i % Block == 0)
            block = TSlotRanges{};
        FoldRow(block, row);
        // An Update after every single sample must carry the summary one sample further each time.
        ASSERT_TRUE(summary.Update(samples));
        ASSERT_EQ(summary.Count(), i + 1);
        summary.Range(samples, 0, i + 1, actual);
        ASSERT_EQ(Differences(actual, whole), "") << "after sample " << i;
        // The range from the current block's start covers only the growing last block, which
        // compares with block.
        summary.Range(samples, i / Block * Block, i + 1, actual);
        ASSERT_EQ(Differences(actual, block), "") << "partial block after sample " << i;
    }

    // Batch sizes just below, at and past block and level-1 spans, so the partial blocks fill,
    // close and begin again.
    for (const int batch : {1, Block - 1, Block, Block + 1, Level1 - 5, 3 * Level1 + 7, 2}) {
        AppendRandomRuns(log, random, batch);
        ASSERT_TRUE(summary.Update(samples));
        ASSERT_EQ(summary.Count(), samples.Count());
    }
    const BruteForce reference(samples);
    for (const auto& [first, last] : RandomRanges(random, samples.Count(), 300))
        ExpectRange(summary, samples, reference, first, last);
}

// A time cut removes one sample; the summary is told and catches up. A pulse
// that is cut away must vanish from every range.
TEST(SignalSummary, TimeCutInvalidatesFromTheRemovedSampleOn)
{
    const int count = Level2 + 2 * Level1 + 3 * Block + 40;
    // The pulse sits just past a level-1 edge inside the second level-2 span.
    const int pulse = Level2 + Level1 + 7;
    const struct {
        const char* what;
        int index;
    } cuts[] = {
        {"the pulse", pulse},
        {"the first sample", 0},
        {"the last sample", count - 1},
        {"a block's first sample", 5 * Block},
        {"a level-2 block's first sample", Level2},
        {"in the last partial block", count - 20},
        {"mid-block", Level1 + 100},
    };
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.what);
        // The same seed for each cut builds the same record every time, so only the cut differs.
        std::mt19937 random(77);
        TMonitoringLog log(45000.0);
        // Exactly pulse samples come first, so the marked change lands at index pulse and the
        // record has count samples in all.
        AppendRandomRuns(log, random, pulse);
        TCardState marked = RandomState(random);
        // RandomState keeps error numbers below 200, so 0xFF in the error slot can only come from
        // this sample.
        marked.ErrorNumber = 0xFF;
        log.AppendChange(pulse, marked);
        AppendRandomRuns(log, random, count - pulse - 1);
        const TTimeSampleList& samples = log.TimeSamples();
        TSignalSummary summary;
        ASSERT_TRUE(summary.Update(samples));
        const auto errorSlot = static_cast<std::size_t>(TSignalSlots::Of(sgOther, siErrorCode));
        TSlotRanges all;
        summary.Range(samples, 0, count, all);
        ASSERT_EQ(all.Max[errorSlot], 0xFF);

        log.RemoveSample(cut.index);
        summary.InvalidateFrom(cut.index);
        // What comes before the cut's block is kept: catching up starts there.
        EXPECT_EQ(summary.Count(), cut.index / Block * Block);
        ASSERT_TRUE(summary.Update(samples));
        ASSERT_EQ(summary.Count(), count - 1);

        const BruteForce reference(samples);
        ExpectRange(summary, samples, reference, 0, count - 1);
        const int around = std::max(0, cut.index - Level1);
        ExpectRange(summary, samples, reference, around, std::min(count - 1, cut.index + Level1));
        for (const auto& [first, last] : RandomRanges(random, count - 1, 50))
            ExpectRange(summary, samples, reference, first, last);
        summary.Range(samples, 0, count - 1, all);
        // The sample after the pulse is a new change, so once the pulse is removed nothing in the
        // record can carry 0xFF.
        EXPECT_EQ(all.Max[errorSlot] == 0xFF, cut.index != pulse);
    }
}

// While recording, cuts land near the end between appends, sometimes two
// before the summary hears of either.
TEST(SignalSummary, CutsBetweenAppendsWhileRecording)
{
    std::mt19937 random(99);
    TMonitoringLog log(45000.0);
    const TTimeSampleList& samples = log.TimeSamples();
    TSignalSummary summary;
    for (int step = 0; step < 300; ++step) {
        AppendRandomRuns(log, random, 1 + static_cast<int>(random() % 60));
        if (random() % 3 == 0) {
            const int cuts = 1 + static_cast<int>(random() % 2);
            // Each cut falls within the last 300 samples, clamped at 0; InvalidateFrom follows
            // each removal in order, sometimes twice before an Update.
            for (int c = 0; c < cuts && samples.Count() > 1; ++c) {
                const int back = 1 + static_cast<int>(random() % 300);
                // When back is larger than the record, the cut falls on sample 0.
                const int index = std::max(0, samples.Count() - back);
                log.RemoveSample(index);
                summary.InvalidateFrom(index);
            }
        }
        ASSERT_TRUE(summary.Update(samples));
        ASSERT_EQ(summary.Count(), samples.Count());
    }
    const BruteForce reference(samples);
    ExpectRange(summary, samples, reference, 0, samples.Count());
    for (const auto& [first, last] : RandomRanges(random, samples.Count(), 500))
        ExpectRange(summary, samples, reference, first, last);
}

TEST(SignalSummary, ClearForgetsTheRecordBefore)
{
    // The first record holds high values everywhere: machine state 250 and every cabin choice bit
    // set.
    TMonitoringLog first(45000.0);
    TCardState high;
    high.MachineState = 250;
    high.CabinChoices = 0xFFFFFF;
    first.AppendChange(0, high);
    for (int i = 1; i < 3 * Level1; ++i)
        first.AppendUnchanged(i);
    TSignalSummary summary;
    ASSERT_TRUE(summary.Update(first.TimeSamples()));

    summary.Clear();
    EXPECT_EQ(summary.Count(), 0);
    // After Clear nothing is kept, and no range is covered, so even [0, 1) throws.
    EXPECT_EQ(summary.MemoryBytes(), 0u);
    TSlotRanges ranges;
    EXPECT_THROW(summary.Range(first.TimeSamples(), 0, 1, ranges), std::out_of_range);

    std::mt19937 random(3);
    TMonitoringLog second(45000.0);
    AppendRandomRuns(second, random, Level1 + 300);
    ASSERT_TRUE(summary.Update(second.TimeSamples()));
    ASSERT_EQ(summary.Count(), Level1 + 300);
    const BruteForce reference(second.TimeSamples());
    // Exact ranges over the second record show nothing of the first record's high values was kept.
    ExpectRange(summary, second.TimeSamples(), reference, 0, Level1 + 300);
    ExpectRange(summary, second.TimeSamples(), reference, Block, Level1);
}

TEST(SignalSummary, CancelledUpdateKeepsWhatItSummarised)
{
    std::mt19937 random(11);
    TMonitoringLog log(45000.0);
    AppendRandomRuns(log, random, 100000);
    const TTimeSampleList& samples = log.TimeSamples();
    const BruteForce reference(samples);
    TSignalSummary summary;

    // The cancel object from the test support stops the update partway; Update returns false but
    // keeps the prefix it finished.
    test::CancelAt cancel(0.3);
    EXPECT_FALSE(summary.Update(samples, &cancel));
    // Progress was reported before the update stopped.
    EXPECT_GT(cancel.Reports, 0);
    const int covered = summary.Count();
    EXPECT_GT(covered, 0);
    EXPECT_LT(covered, samples.Count());
    // Ranges inside the covered prefix must be exact.
    ExpectRange(summary, samples, reference, 0, covered);
    for (const auto& [first, last] : RandomRanges(random, covered, 200))
        ExpectRange(summary, samples, reference, first, last);
    TSlotRanges ranges;
    // A range reaching one sample past the covered prefix throws.
    EXPECT_THROW(summary.Range(samples, covered - 1, covered + 1, ranges), std::out_of_range);

    // A job stopped before it starts changes nothing.
    EXPECT_FALSE(summary.Update(samples, &cancel));
    EXPECT_EQ(summary.Count(), covered);

    // A job that is never cancelled runs to the end and leaves its progress at 1.0.
    TJobProgress job;
    EXPECT_TRUE(summary.Update(samples, &job));
    EXPECT_EQ(job.GetProgress(), 1.0);
    ASSERT_EQ(summary.Count(), samples.Count());
    ExpectRange(summary, samples, reference, 0, samples.Count());
    for (const auto& [first, last] : RandomRanges(random, samples.Count(), 200))
        ExpectRange(summary, samples, reference, first, last);
}

TEST(SignalSummary, RangesOutsideWhatIsCoveredThrow)
{
    TMonitoringLog log(45000.0);
    log.AppendChange(0, TCardState{});
    for (int i = 1; i < 600; ++i)
        log.AppendUnchanged(i);
    TSignalSummary summary;
    TSlotRanges ranges;
    // Before any Update nothing is covered, so even the first sample throws.
    EXPECT_THROW(summary.Range(log.TimeSamples(), 0, 1, ranges), std::out_of_range);
    ASSERT_TRUE(summary.Update(log.TimeSamples()));
    log.AppendUnchanged(600);  // in the list, not yet summarised

    // Rejected: a negative start, an end past the list, an empty range, a reversed range, and
    // ranges reaching sample 600, which is in the list but not summarised.
    const std::pair<int, int> invalid[] = {{-1, 5}, {0, 601}, {10, 10}, {20, 10}, {599, 601}, {600, 601}};
    for (const auto& [first, last] : invalid)
        EXPECT_THROW(summary.Range(log.TimeSamples(), first, last, ranges), std::out_of_range)
            << "[" << first << ", " << last << ")";
    // The last summarised sample alone is a valid range.
    EXPECT_NO_THROW(summary.Range(log.TimeSamples(), 599, 600, ranges));
}

}  // namespace
}  // namespace zentaro
