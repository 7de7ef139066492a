#include "core/record/monitoring_log.h"
#include "core/record/time_sample.h"

#include "record_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

namespace zentaro {
namespace {

using test::Frame;
using test::FrameOf;
using test::State;

// What the list must look like, kept without any sharing.
struct ModelSample {
    double time;
    TFrameData frame;
    bool change;
    int run;  // samples of one run share one state object
};

void ExpectMatches(const TTimeSampleList& list, const std::vector<ModelSample>& model, int step)
{
    ASSERT_EQ(list.Count(), static_cast<int>(model.size())) << "step " << step;
    for (int i = 0; i < list.Count(); ++i) {
        const auto& m = model[static_cast<std::size_t>(i)];
        ASSERT_EQ(list[i].Time, m.time) << "step " << step << " sample " << i;
        ASSERT_EQ(FrameOf(list[i]), m.frame) << "step " << step << " sample " << i;
        ASSERT_EQ(list[i].Change(), m.change) << "step " << step << " sample " << i;
        if (i > 0) {
            ASSERT_EQ(list[i].SharesStateWith(list[i - 1]), m.run == model[static_cast<std::size_t>(i) - 1].run)
                << "step " << step << " sample " << i;
        }
    }
}

// Random additions and removals in every position, including the owner of a run
// whose later samples share its state and a last sample still referenced by a
// pending one. The sanitizers report any state freed too early or never.
TEST(TimeSampleList, RandomAddAndDeleteKeepsEveryStateAndOwnership)
{
    std::mt19937 random(12345);
    TTimeSampleList list;
    std::vector<ModelSample> model;
    int nextRun = 0;
    double time = 0.0;
    for (int step = 0; step < 4000; ++step) {
        // Deletions win once the list is long, so it stays short and cheap to check.
        const int action = model.size() > 150 ? 6 + static_cast<int>(random() % 4) : static_cast<int>(random() % 10);
        time += 1.0;
        if (model.empty() || action < 3) {
            const TFrameData f = Frame(nextRun);
            list.AddChange(time, State(f));
            model.push_back({time, f, true, nextRun++});
        } else if (action < 6 || model.size() < 3) {
            list.AddUnchanged(time);
            ModelSample m = model.back();
            m.time = time;
            m.change = false;
            model.push_back(m);
        } else if (action < 9) {
            const auto k = static_cast<std::size_t>(random() % model.size());
            if (model[k].change && k + 1 < model.size() && model[k + 1].run == model[k].run)
                model[k + 1].change = true;
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(k));
            list.Delete(static_cast<int>(k));
        } else {
            // The engine's order in a time cut: the new sample shares the last
            // state, then a sample (here the last, owning or not) is removed.
            TTimeSample pending = TTimeSample::Shared(time, list.Last());
            ModelSample m = model.back();
            m.time = time;
            m.change = false;
            list.Delete(list.Count() - 1);
            model.pop_back();
            // Its run's owner is gone: the pending sample becomes the owner.
            m.change = model.empty() || model.back().run != m.run;
            list.Add(std::move(pending));
            model.push_back(m);
        }
        ExpectMatches(list, model, step);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

TEST(TimeSampleList, RemovingTheOwnerHandsItsStateToTheNextSample)
{
    TTimeSampleList list;
    list.AddChange(1.0, State(Frame(1)));
    list.AddUnchanged(2.0);
    list.AddUnchanged(3.0);
    list.Delete(0);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_TRUE(list[0].Change());
    EXPECT_FALSE(list[1].Change());
    EXPECT_EQ(FrameOf(list[0]), Frame(1));
    EXPECT_TRUE(list[1].SharesStateWith(list[0]));
    list.Delete(0);
    list.Delete(0);
    EXPECT_TRUE(list.Empty());
}

TEST(TimeSampleList, SampleHeldOutsideKeepsTheStateOfARemovedLastSample)
{
    TTimeSampleList list;
    list.AddChange(1.0, State(Frame(1)));
    list.AddChange(2.0, State(Frame(2)));
    TTimeSample pending = TTimeSample::Shared(3.0, list.Last());
    list.Delete(1);
    EXPECT_EQ(FrameOf(pending), Frame(2));
    list.Add(std::move(pending));
    EXPECT_EQ(FrameOf(list[1]), Frame(2));
    EXPECT_FALSE(list[1].SharesStateWith(list[0]));
    EXPECT_TRUE(list[1].Change());
}

TEST(TimeSampleList, DeletingAcrossChunkBordersShiftsEverySample)
{
    TTimeSampleList list;
    const int count = TTimeSampleList::ChunkSize + 10;
    for (int i = 0; i < count; ++i) {
        if (i % 1000 == 0)
            list.AddChange(i, State(Frame(i / 1000)));
        else
            list.AddUnchanged(i);
    }
    list.Delete(TTimeSampleList::ChunkSize - 1);
    list.Delete(0);
    ASSERT_EQ(list.Count(), count - 2);
    EXPECT_EQ(list[0].Time, 1.0);
    EXPECT_TRUE(list[0].Change());
    EXPECT_EQ(list[TTimeSampleList::ChunkSize - 3].Time, TTimeSampleList::ChunkSize - 2);
    EXPECT_EQ(list[TTimeSampleList::ChunkSize - 2].Time, TTimeSampleList::ChunkSize);
    EXPECT_EQ(list.Last().Time, count - 1);
    EXPECT_EQ(FrameOf(list.Last()), Frame((count - 1) / 1000));
    while (list.Count() > 5)
        list.Delete(list.Count() - 3);
    EXPECT_EQ(FrameOf(list.Last()), Frame((count - 1) / 1000));
}

TEST(TimeSampleList, RefusesSamplesWithoutAState)
{
    TTimeSampleList list;
    EXPECT_THROW(list.AddUnchanged(1.0), std::logic_error);
    EXPECT_THROW(list.Add(TTimeSample()), std::invalid_argument);
    EXPECT_THROW(list.Delete(0), std::out_of_range);
    EXPECT_TRUE(list.Empty());
}

// The states of changes live in blocks of the list's arena: a block must stay
// while any sample - in the list or held outside it - still points into it, and
// go with the last one.
TEST(TimeSampleList, StateBlocksGoWithTheirLastState)
{
    const long before = detail::TStateArena::MappedBlocks();
    auto list = std::make_unique<TTimeSampleList>();
    const int changes = 70000;  // more than two blocks of states
    for (int i = 0; i < changes; ++i)
        list->AddChange(i, State(Frame(i)));
    const long used = detail::TStateArena::MappedBlocks() - before;
    EXPECT_GE(used, 3);
    TTimeSample first = TTimeSample::Shared(-1.0, (*list)[0]);
    TTimeSample last = TTimeSample::Shared(-2.0, list->Last());
    list->Clear();
    EXPECT_EQ(detail::TStateArena::MappedBlocks() - before, 2) << "the blocks of first and last stay";
    list.reset();
    EXPECT_EQ(FrameOf(first), Frame(0));
    EXPECT_EQ(FrameOf(last), Frame(changes - 1));
    first = TTimeSample();
    EXPECT_EQ(detail::TStateArena::MappedBlocks() - before, 1);
    last = TTimeSample();
    EXPECT_EQ(detail::TStateArena::MappedBlocks(), before);
}

// The loader decodes each change into a copy of the state before it.
TEST(TimeSampleList, AddChangeFromLastStartsFromTheLastState)
{
    TTimeSampleList list;
    EXPECT_EQ(list.AddChangeFromLast(1.0), TCardState());
    list.AddChangeFromLast(2.0).SetAsFrame(Frame(7));
    list.AddUnchanged(3.0);
    TCardState& copy = list.AddChangeFromLast(4.0);
    EXPECT_EQ(copy, State(Frame(7)));
    copy.MachineState = 99;
    ASSERT_EQ(list.Count(), 4);
    EXPECT_TRUE(list[3].Change());
    EXPECT_FALSE(list[3].SharesStateWith(list[2]));
    EXPECT_EQ(list[2].CardState()->MachineState, State(Frame(7)).MachineState);
    EXPECT_EQ(list[3].CardState()->MachineState, 99);
}

// The loader adds long unchanged runs chunk by chunk: a run stops at every
// chunk end (the first chunk is smaller than the others) and goes on after one
// plain addition, with every sample sharing the run's state.
TEST(TimeSampleList, UnchangedRunsStopAtChunkEndsAndGoOnAfterThem)
{
    TTimeSampleList list;
    list.AddChange(0.0, State(Frame(3)));
    const int wanted = 3 * TTimeSampleList::ChunkSize + 17;
    int produced = 0;
    auto next = [&produced, wanted](TDateTime& time) {
        if (produced == wanted)
            return false;
        time = ++produced;
        return true;
    };
    int runs = 0;
    while (produced < wanted) {
        if (list.AddUnchangedRun(next) == 0) {
            TDateTime time = 0;
            next(time);
            list.AddUnchanged(time);
        }
        ++runs;
        ASSERT_LT(runs, 1000) << "no progress";
    }
    ASSERT_EQ(list.Count(), wanted + 1);
    EXPECT_GE(runs, 4);  // at least one stop per chunk end
    for (int i = 1; i < list.Count(); ++i) {
        ASSERT_EQ(list[i].Time, i) << i;
        ASSERT_FALSE(list[i].Change()) << i;
        ASSERT_TRUE(list[i].SharesStateWith(list[0])) << i;
    }
    // Every sample of the runs holds its reference: removing them one by one
    // never frees the state the rest still share (the sanitizers would see it).
    while (list.Count() > 2)
        list.Delete(list.Count() - 1);
    EXPECT_EQ(FrameOf(list[1]), Frame(3));
    // The shared state outlives the list for a sample held outside it.
    const TTimeSample held = list[1];
    list.Delete(0);
    EXPECT_TRUE(list[0].Change());
    list.Clear();
    EXPECT_EQ(FrameOf(held), Frame(3));
}

TEST(MonitoringLog, DeletingAnAlreadySavedSampleMovesTheSavedPositionBack)
{
    test::TempDir dir;
    TMonitoringLog log;
    for (int i = 0; i < 6; ++i)
        log.AppendChange(i, State(Frame(i)));
    ASSERT_TRUE(log.SaveToFile(dir.File("a.mon")));
    EXPECT_EQ(log.LastSaveTimeSampleIndex(), 6);
    log.RemoveSample(2);
    EXPECT_EQ(log.LastSaveTimeSampleIndex(), 5);
    log.AppendChange(6, State(Frame(6)));
    log.RemoveSample(5);  // not saved yet
    EXPECT_EQ(log.LastSaveTimeSampleIndex(), 5);
}

}  // namespace
}  // namespace zentaro
