// The record's own operations keep its indexes consistent and tell observers
// exactly what changed.
#include "core/record/monitoring_log.h"
#include "core/record/record_file_errors.h"

#include "record_test_support.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace zentaro {
namespace {

using test::Frame;
using test::State;
using K = TRecordChangeKind;
using Changes = std::vector<TRecordChange>;

// The fixture subscribes once, at construction, and collects every announced change into heard.
// heard is declared before id, so it exists when the subscription is made.
class RecordChanges : public ::testing::Test {
protected:
    TMonitoringLog log{45658.0};
    Changes heard;
    int id = log.Subscribe([this](const TRecordChange& change) { heard.push_back(change); });

    // Start and end sample index of the i-th ride.
    std::pair<int, int> Ride(std::size_t i) const
    {
        return {log.RideHistory()[i]->StartIndex, log.RideHistory()[i]->EndIndex};
    }
};

TEST_F(RecordChanges, EveryOperationAnnouncesWhatItChanged)
{
    log.AppendChange(1.0, State(Frame(1)));
    log.AppendUnchanged(2.0);
    log.AddEvent(msReset, 1);
    log.AddEvent(msPhaseError, 0);  // before the first: position 0
    log.StartRide(0);
    log.EndRide(1);
    log.SetFirmware("M320");
    // Cleared here so the check below shows that SetParameters sets the flag again.
    log.ParametersModified = false;
    log.SetParameters(TCardParameters{1});
    log.AnnounceFloorInfo(2, 3);
    log.Clear();
    EXPECT_EQ(heard, (Changes{{K::SamplesAppended, 0, 1},
                              {K::SamplesAppended, 1, 1},
                              {K::EventInserted, 0, 1},
                              {K::EventInserted, 0, 1},
                              {K::RideStarted, 0, 1},
                              {K::RideEnded, 0, 1},
                              {K::FirmwareChanged, 0, 0},
                              {K::ParametersChanged, 0, 0},
                              {K::FloorInfoChanged, 2, 3},
                              {K::Cleared, 0, 0}}));
    EXPECT_TRUE(log.ParametersModified);
    // Clear announced itself, but the firmware survives it.
    EXPECT_EQ(log.Firmware(), "M320");
}

TEST_F(RecordChanges, RemovingASampleRenumbersEverythingAboveIt)
{
    for (int i = 0; i < 6; ++i)
        log.AppendChange(i, State(Frame(i)));
    log.AddEvent(msReset, 1);
    log.AddEvent(msReset, 2);
    log.AddEvent(msReset, 4);
    log.StartRide(1);
    log.EndRide(2);
    log.StartRide(3);
    log.EndRide(5);
    log.StartRide(5);  // still running
    for (std::int32_t index : {1, 2, 4})
        log.Cursors.push_back(std::make_unique<TTimeCursor>(TTimeCursor{0, index}));
    heard.clear();

    // Every index above 2 drops by one; an index equal to 2 stays. So the ride 3-5 becomes 2-4 and
    // the running ride keeps its -1 end.
    log.RemoveSample(2);
    EXPECT_EQ(heard, (Changes{{K::SampleRemoved, 2, 1}}));
    EXPECT_EQ(log.TimeSamples().Count(), 5);
    std::vector<std::int32_t> events, cursors;
    for (const auto& e : log.Events())
        events.push_back(e->TimeIndex);
    for (const auto& c : log.Cursors)
        cursors.push_back(c->TimeIndex);
    // An index on the removed sample stays and now names its successor.
    EXPECT_EQ(events, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(cursors, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(Ride(0), (std::pair<int, int>{1, 2}));
    EXPECT_EQ(Ride(1), (std::pair<int, int>{2, 4}));
    EXPECT_EQ(Ride(2), (std::pair<int, int>{4, -1}));
}

TEST_F(RecordChanges, LoadingAnnouncesTheNewContentOnce)
{
    test::TempDir dir;
    TMonitoringLog saved;
    for (int i = 0; i < 5; ++i)
        saved.AppendChange(i, State(Frame(i)));
    saved.AddEvent(msReset, 3);
    ASSERT_TRUE(saved.SaveToFile(dir.File("a.mon")));

    ASSERT_TRUE(log.LoadFromFile(dir.File("a.mon")));
    EXPECT_EQ(heard, (Changes{{K::Loaded, 0, 5}}));

    // A failed load announces what it kept.
    test::Bytes bytes = test::ReadFile(dir.File("a.mon"));
    // Cutting 20 bytes from the end makes the load fail with EFileIntegrityError. It still
    // announces Loaded with the number of samples that were kept.
    bytes.resize(bytes.size() - 20);
    test::WriteFile(dir.File("cut.mon"), bytes);
    heard.clear();
    EXPECT_THROW(log.LoadFromFile(dir.File("cut.mon")), EFileIntegrityError);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].Kind, K::Loaded);
    EXPECT_EQ(heard[0].Count, log.TimeSamples().Count());
    EXPECT_GT(heard[0].Count, 0);
}

TEST_F(RecordChanges, ObserversCanLeaveEvenWhileBeingTold)
{
    int second = 0;
    // Declared before Subscribe and captured by reference, so the callback sees the id that
    // Subscribe returned.
    int secondId = 0;
    secondId = log.Subscribe([&](const TRecordChange&) {
        ++second;
        log.Unsubscribe(secondId);
    });
    log.AppendChange(1.0, State(Frame(1)));
    log.AppendUnchanged(2.0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(heard.size(), 2u);
    // After unsubscribing, no further change reaches heard.
    log.Unsubscribe(id);
    log.AppendUnchanged(3.0);
    EXPECT_EQ(heard.size(), 2u);
}

}  // namespace
}  // namespace zentaro
