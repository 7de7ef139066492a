/*
 * Checks the record file format end to end: saving a TMonitoringLog as a fixed header, a
 * per-station block and tagged records, loading hand-built files through FileBuilder, appending
 * new data to the file a record is tied to, and what cancelling, cutting, tampering or a failed
 * write leave in both file and record. Fill gives a record every kind of content and
 * ExpectSameContent compares two records field by field, so most tests are save or build, then
 * load, then compare. Appends are measured against what the last save or append wrote, which the
 * LastSave indices expose, so the tests follow the order save, change the record, append.
 */
#include "core/record/buffered_file_stream.h"
#include "core/record/monitoring_log.h"
#include "core/record/record_file_errors.h"

#include "record_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <fstream>
#include <functional>
#include <tuple>
#include <limits>
#include <sys/resource.h>

namespace zentaro {
namespace {

using test::Bytes;
using test::CancelAt;
using test::FileBuilder;
using test::Frame;
using test::FrameOf;
using test::ReadFile;
using test::State;
using test::TempDir;
using test::WriteFile;

// Bytes of the per-station block after the firmware; the append test finds station 1's StopCount
// at 32 + 8, so each station takes 32 bytes and 768 holds 24 of them.
constexpr std::size_t FloorBlock = 768;

// Samples in runs of three, events (two on one index) and rides, one still running.
void Fill(TMonitoringLog& log, int samples)
{
    // Fill adds to whatever the record already holds. Samples are one second (1/86400 day) apart
    // from 41000.25 with a change every third index; for samples = 10, events land on 1, 5 and 9
    // with a second, time-cut event on 9, one ride runs 2 to 5 and a ride started on 9 is left
    // running.
    log.SetFirmware("M320 v1.07 ABCDEF");
    TCardParameters parameters;
    // Each position gets a distinct value, so a shifted or swapped parameter byte shows in the
    // comparison.
    for (std::size_t i = 0; i < parameters.size(); ++i)
        parameters[i] = static_cast<std::uint8_t>(i * 13 + 1);
    log.SetParameters(parameters);
    for (TFloorInfo& f : log.FloorInfo) {
        // Values differ per station, and CrossCount is negative, so station entries read in the
        // wrong order or with the wrong sign would not compare equal.
        f.EventCount = f.Station;
        f.CrossCount = -f.Station;
        f.FrameCaptured = 1000000 + f.Station;
    }
    for (int i = 0; i < samples; ++i) {
        const double time = 41000.25 + i / 86400.0;
        if (i % 3 == 0)
            log.AppendChange(time, State(Frame(i)));
        else
            log.AppendUnchanged(time);
    }
    for (int i = 1; i < samples; i += 4) {
        log.AddEvent(static_cast<TLiftDeviceError>(i % LiftDeviceErrorCount), i).Time = 41000.5 + i;
        if (i % 3 == 0)
            log.AddEvent(msTimeCut, i).Time = 41000.75 + i;
    }
    for (int i = 2; i + 3 < samples; i += 6) {
        log.StartRide(i);
        log.EndRide(i + 3);
    }
    if (samples > 0)
        log.StartRide(samples - 1);
    // Set so tests can see a save or append clear it.
    log.Modified = true;
}

// Compares every station entry, each sample's time, change flag and state, each event, whose
// Parent must point at the record holding it, and each ride, whose Index must equal its position;
// the ASSERTs stop at the first differing sample so a broken load reports one line, not thousands.
void ExpectSameContent(TMonitoringLog& expected, TMonitoringLog& actual)
{
    EXPECT_EQ(actual.Firmware(), expected.Firmware());
    EXPECT_EQ(actual.Parameters(), expected.Parameters());
    for (std::size_t s = 0; s < actual.FloorInfo.size(); ++s) {
        const TFloorInfo& a = actual.FloorInfo[s];
        const TFloorInfo& e = expected.FloorInfo[s];
        EXPECT_EQ(a.Station, static_cast<std::int32_t>(s));
        EXPECT_EQ(std::tie(a.EventCount, a.CrossCount, a.StopCount, a.ChoiceCabin, a.ChoiceExternalUp,
                           a.ChoiceExternalDown, a.FrameChanged, a.FrameCaptured),
                  std::tie(e.EventCount, e.CrossCount, e.StopCount, e.ChoiceCabin, e.ChoiceExternalUp,
                           e.ChoiceExternalDown, e.FrameChanged, e.FrameCaptured));
    }
    ASSERT_EQ(actual.TimeSamples().Count(), expected.TimeSamples().Count());
    for (int i = 0; i < actual.TimeSamples().Count(); ++i) {
        ASSERT_EQ(actual.TimeSamples()[i].Time, expected.TimeSamples()[i].Time) << i;
        ASSERT_EQ(actual.TimeSamples()[i].Change(), expected.TimeSamples()[i].Change()) << i;
        ASSERT_EQ(*actual.TimeSamples()[i].CardState(), *expected.TimeSamples()[i].CardState()) << i;
    }
    ASSERT_EQ(actual.Events().size(), expected.Events().size());
    for (std::size_t i = 0; i < actual.Events().size(); ++i) {
        EXPECT_EQ(actual.Events()[i]->Parent, &actual);
        EXPECT_EQ(actual.Events()[i]->Time, expected.Events()[i]->Time) << i;
        EXPECT_EQ(actual.Events()[i]->TimeIndex, expected.Events()[i]->TimeIndex) << i;
        EXPECT_EQ(actual.Events()[i]->Error, expected.Events()[i]->Error) << i;
    }
    ASSERT_EQ(actual.RideHistory().size(), expected.RideHistory().size());
    for (std::size_t i = 0; i < actual.RideHistory().size(); ++i) {
        EXPECT_EQ(actual.RideHistory()[i]->Index, static_cast<std::int32_t>(i));
        EXPECT_EQ(actual.RideHistory()[i]->StartIndex, expected.RideHistory()[i]->StartIndex) << i;
        EXPECT_EQ(actual.RideHistory()[i]->EndIndex, expected.RideHistory()[i]->EndIndex) << i;
    }
}

// ---- Writing ---------------------------------------------------------------

TEST(RecordFile, SavedFileStartsWithTheVersionBytesAndParameters)
{
    TempDir dir;
    TMonitoringLog log;
    Fill(log, 0);
    // The save creates the missing nested folders.
    const std::string name = dir.File("nested/deeper/empty.mon");
    ASSERT_TRUE(log.SaveToFile(name));

    const Bytes bytes = ReadFile(name);
    const std::size_t n = log.Firmware().size();
    // Fill(0) adds no records, so the file is exactly header, firmware and station block: 24 + 17
    // + 768 = 809 bytes for the firmware set in Fill.
    ASSERT_EQ(bytes.size(), 24 + n + FloorBlock);
    // Five fixed bytes open the file, the parameters follow from byte 5, byte 23 holds the
    // firmware length and the firmware text follows it.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 5), (Bytes{0x04, 0x01, 0x01, 0x0E, 0x05}));
    EXPECT_TRUE(std::equal(log.Parameters().begin(), log.Parameters().end(), bytes.begin() + 5));
    EXPECT_EQ(bytes[23], n);
    EXPECT_EQ(std::string(bytes.begin() + 24, bytes.begin() + 24 + static_cast<std::ptrdiff_t>(n)), log.Firmware());
    // FileFloorInfoPosition remembers where the station block starts, 24 + 17 = 41 here, for
    // appends that rewrite that block in place.
    EXPECT_EQ(log.FileFloorInfoPosition, static_cast<std::int32_t>(24 + n));
    EXPECT_FALSE(log.Modified);

    TMonitoringLog loaded;
    ASSERT_TRUE(loaded.LoadFromFile(name));
    ExpectSameContent(log, loaded);
    EXPECT_EQ(loaded.FloorInfo[5].FrameCaptured, 1000005);
}

TEST(RecordFile, SaveWritesEventsAndRidesAfterTheSampleTheyBelongTo)
{
    TempDir dir;
    TMonitoringLog log;
    log.AppendChange(1.0, State(Frame(1)));
    log.AppendUnchanged(2.0);
    log.AppendChange(3.0, State(Frame(3)));
    log.AddEvent(msReset, 1);
    log.AddEvent(msPhaseError, 7);  // beyond the last sample: written at the end
    log.StartRide(0);
    log.EndRide(2);
    // The ride started here is still running at save time and is written all the same.
    log.StartRide(2);
    ASSERT_TRUE(log.SaveToFile(dir.File("order.mon")));

    const Bytes bytes = ReadFile(dir.File("order.mon"));
    std::string tags;
    std::size_t p = 24 + log.Firmware().size() + FloorBlock;
    while (p < bytes.size()) {
        const std::uint8_t tag = bytes[p];
        tags += static_cast<char>('0' + tag);
        // Each record is skipped by its length: a sample takes 10 bytes, or 30 when its byte at
        // offset 9 is nonzero; an event takes 14 and a ride 9, and landing exactly on the end
        // confirms these lengths.
        p += tag == 0 ? (bytes[p + 9] ? 30 : 10) : (tag == 1 ? 14 : 9);
    }
    EXPECT_EQ(p, bytes.size());
    // sample 0, sample 1 + its event, sample 2 + both rides, the late event.
    EXPECT_EQ(tags, "0010221");
}

TEST(RecordFile, SaveAndLoadRoundTripKeepsTheWholeRecord)
{
    TempDir dir;
    TMonitoringLog log;
    Fill(log, 500);
    // A "station unknown" report keeps the last known station in memory; the
    // file cannot say which, so the loader must decode the same way.
    TFrameData unknown = Frame(500);
    unknown[1] = 0x1F;
    // The new state starts from the last known one and takes the altered frame, so it keeps the
    // earlier station while UnknownFloor is set, as the assert below checks.
    TCardState lastKnown = *log.TimeSamples().Last().CardState();
    lastKnown.SetAsFrame(unknown);
    log.AppendChange(41001.0, lastKnown);
    ASSERT_TRUE(log.TimeSamples().Last().CardState()->Position.UnknownFloor);

    const std::string name = dir.File("round.mon");
    ASSERT_TRUE(log.SaveToFile(name));
    EXPECT_FALSE(log.Modified);
    // 500 samples from Fill plus the one just added.
    EXPECT_EQ(log.LastSaveTimeSampleIndex(), 501);
    EXPECT_EQ(log.LastSaveEventIndex(), static_cast<std::int32_t>(log.Events().size()));
    EXPECT_EQ(log.LastSaveRideIndex(), static_cast<std::int32_t>(log.RideHistory().size()));

    TMonitoringLog loaded;
    // Set before loading so the check below shows that a successful load clears it.
    loaded.Modified = true;
    ASSERT_TRUE(loaded.LoadFromFile(name));
    ExpectSameContent(log, loaded);
    EXPECT_EQ(loaded.Identification, 1);
    EXPECT_EQ(loaded.MajorVersion, 1);
    EXPECT_EQ(loaded.MinorVersion, 14);
    EXPECT_FALSE(loaded.Modified);
    EXPECT_EQ(loaded.ChangesCount(), log.ChangesCount());
    EXPECT_EQ(loaded.LastSaveTimeSampleIndex(), 501);
    EXPECT_EQ(loaded.LastSaveRideIndex(), static_cast<std::int32_t>(log.RideHistory().size()));

    // Saving the loaded record gives the same bytes.
    ASSERT_TRUE(loaded.SaveToFile(dir.File("again.mon")));
    // A byte-identical second save shows the load keeps everything the saver writes, the
    // unknown-floor sample included.
    EXPECT_EQ(ReadFile(dir.File("again.mon")), ReadFile(name));
}

// ---- Reading crafted files -------------------------------------------------

enum class Outcome { Loads, WrongVersion, Integrity };

// One crafted file: its bytes, how the load must end, the sample, event and ride counts left in
// the record afterwards whatever the outcome, and an optional extra check.
struct LoadCase {
    const char* name;
    std::function<Bytes()> file;
    Outcome outcome;
    int samples;
    int events;
    int rides;
    std::function<void(TMonitoringLog&)> check;
};

// Two distinct frames; a sample given nullptr instead carries no payload and shares the previous
// sample's state.
const TFrameData F1 = Frame(1);
const TFrameData F2 = Frame(2);

std::vector<LoadCase> CraftedFiles()
{
    // In version 3 files Int32 writes the sample and event counts and records go untagged (last
    // argument false); versions 4 and 5 use tagged records with no counts.
    return {
        {"version 3 counts samples and events",
         [] {
             FileBuilder b(3);
             b.Int32(3).Sample(40000.5, &F1, false).Sample(40000.6, nullptr, false).Sample(40000.7, &F2, false);
             // Events go in at sample 2 and then sample 0; the checks expect them sorted by index.
             b.Int32(2).Event(40000.5, 2, 7, false).Event(40000.6, 0, 60, false);
             return b.Bytes;
         },
         Outcome::Loads, 3, 2, 0,
         [](TMonitoringLog& log) {
             EXPECT_EQ(log.Identification, 7);
             EXPECT_EQ(log.MajorVersion, 2);
             EXPECT_EQ(log.MinorVersion, 9);
             EXPECT_EQ(log.Firmware(), "FW");
             EXPECT_EQ(log.Parameters()[17], 0xA0 + 17);
             // The station block starts at 26: 24 header bytes plus the two firmware characters.
             EXPECT_EQ(log.FileFloorInfoPosition, 26);
             EXPECT_EQ(log.FloorInfo[23].FrameCaptured, 2307);
             EXPECT_TRUE(log.TimeSamples()[1].SharesStateWith(log.TimeSamples()[0]));
             EXPECT_EQ(FrameOf(log.TimeSamples()[2]), F2);
             EXPECT_EQ(log.Events()[0]->TimeIndex, 0);  // sorted
             EXPECT_EQ(log.Events()[0]->Error, msNone);  // kind 60
             EXPECT_EQ(log.Events()[1]->Error, 7);
             EXPECT_EQ(log.LastSaveTimeSampleIndex(), 3);
         }},
        {"version 3 with a sample count far beyond the file",
         [] {
             FileBuilder b(3);
             // The count promises far more samples than follow; the one complete sample is kept
             // and counts as saved, and the load fails on integrity.
             b.Int32(std::numeric_limits<std::int32_t>::max()).Sample(40000.5, &F1, false);
             return b.Bytes;
         },
         Outcome::Integrity, 1, 0, 0, [](TMonitoringLog& log) { EXPECT_EQ(log.LastSaveTimeSampleIndex(), 1); }},
        {"version 3 with negative counts",
         [] {
             FileBuilder b(3);
             // Negative counts read as none, so the file loads empty instead of failing.
             b.Int32(-5).Int32(-1);
             return b.Bytes;
         },
         Outcome::Loads, 0, 0, 0, nullptr},
        {"version 3 without the event count", [] { return FileBuilder(3).Int32(0).Bytes; }, Outcome::Integrity, 0, 0, 0,
         nullptr},
        {"version 4 skips a ride tag like any unknown byte",
         [] {
             FileBuilder b(4);
             // In version 4 a byte of 2 is skipped like any unknown byte, so neither of them
             // becomes a ride.
             b.Sample(40000.5, &F1).Byte(2).Event(40000.5, 0, 3).Byte(2);
             return b.Bytes;
         },
         Outcome::Loads, 1, 1, 0, [](TMonitoringLog& log) { EXPECT_EQ(log.LastSaveRideIndex(), 0); }},
        {"version 5 skips unknown tags between records",
         [] {
             FileBuilder b(5);
             // Unknown tag bytes, skipped one byte at a time, may sit before, between and after
             // records; event kind 49 is not a known error and loads as msNone while 48 is kept.
             b.Byte(7).Sample(40000.5, &F1).Byte(7).Byte(255).Sample(40000.6, nullptr).Byte(3);
             b.Event(40000.6, 1, 48).Byte(200).Ride(0, 1).Event(40000.6, 1, 49).Byte(9);
             return b.Bytes;
         },
         Outcome::Loads, 2, 2, 1,
         [](TMonitoringLog& log) {
             EXPECT_EQ(log.Events()[0]->Error, 48);
             EXPECT_EQ(log.Events()[1]->Error, msNone);
             EXPECT_EQ(log.RideHistory()[0]->StartIndex, 0);
             EXPECT_EQ(log.RideHistory()[0]->EndIndex, 1);
             EXPECT_TRUE(log.RideHistoryModified);
             EXPECT_EQ(log.LastSaveRideIndex(), 1);
         }},
        {"appended chunks put events out of order; loading sorts them stably",
         [] {
             FileBuilder b(5);
             b.Sample(1.0, &F1).Sample(2.0, nullptr).Event(10.0, 1, 4).Event(11.0, 1, 5);
             b.Sample(3.0, nullptr).Sample(4.0, &F2).Event(12.0, 0, 6).Event(13.0, 3, 7).Event(14.0, 1, 8);
             return b.Bytes;
         },
         Outcome::Loads, 4, 5, 0,
         [](TMonitoringLog& log) {
             // A stable sort by sample index: stored order 4@1, 5@1, 6@0, 7@3, 8@1 becomes 6, 4,
             // 5, 8, 7, with ties in file order.
             const int errors[] = {6, 4, 5, 8, 7};
             for (std::size_t i = 0; i < 5; ++i)
                 EXPECT_EQ(log.Events()[i]->Error, errors[i]) << i;
         }},
        {"an event naming a sample that does not exist is kept as stored",
         [] { return FileBuilder(5).Event(1.0, 1000, 2).Event(1.0, -4, 2).Bytes; }, Outcome::Loads, 0, 2, 0,
         [](TMonitoringLog& log) {
             // Out-of-range indices are neither dropped nor clamped; they only take part in the
             // sort, so -4 comes first.
             EXPECT_EQ(log.Events()[0]->TimeIndex, -4);
             EXPECT_EQ(log.Events()[1]->TimeIndex, 1000);
         }},
        {"first sample without payload", [] { return FileBuilder(5).Sample(1.0, nullptr).Sample(2.0, &F1).Bytes; },
         Outcome::Integrity, 0, 0, 0, nullptr},
        {"sample cut inside its payload",
         [] {
             Bytes b = FileBuilder(5).Sample(1.0, &F1).Sample(2.0, &F2).Bytes;
             // Cutting five bytes leaves the second sample's state incomplete; the first sample
             // stays, counts as saved and leaves the record unmodified.
             b.resize(b.size() - 5);
             return b;
         },
         Outcome::Integrity, 1, 0, 0,
         [](TMonitoringLog& log) {
             EXPECT_EQ(log.LastSaveTimeSampleIndex(), 1);
             EXPECT_FALSE(log.Modified);
         }},
        {"first byte 3", [] { return FileBuilder(5, "FW", 3).Sample(1.0, &F1).Bytes; }, Outcome::WrongVersion, 0, 0, 0,
         nullptr},
        {"format version 2", [] { return FileBuilder(2).Bytes; }, Outcome::WrongVersion, 0, 0, 0, nullptr},
        {"format version 6", [] { return FileBuilder(6).Bytes; }, Outcome::WrongVersion, 0, 0, 0, nullptr},
        {"empty file", [] { return Bytes{}; }, Outcome::WrongVersion, 0, 0, 0, nullptr},
        {"version bytes cut short", [] { return Bytes{4, 1, 1, 14}; }, Outcome::Integrity, 0, 0, 0, nullptr},
        {"station block cut short",
         [] {
             // One byte short in the station block fails on integrity even with no records after
             // it.
             Bytes b = FileBuilder(5).Bytes;
             b.resize(b.size() - 1);
             return b;
         },
         Outcome::Integrity, 0, 0, 0, nullptr},
        {"long firmware", [] { return FileBuilder(5, std::string(255, 'x')).Sample(1.0, &F1).Bytes; }, Outcome::Loads, 1,
         0, 0, [](TMonitoringLog& log) { EXPECT_EQ(log.Firmware().size(), 255u); }},
    };
}

TEST(RecordFile, CraftedFilesLoadOrFailAsTheFormatSays)
{
    TempDir dir;
    for (const LoadCase& c : CraftedFiles()) {
        SCOPED_TRACE(c.name);
        const std::string name = dir.File("crafted.mon");
        WriteFile(name, c.file());
        TMonitoringLog log;
        // This sample must be gone after every load, failed ones included, so the counts below
        // reflect only the file.
        log.AppendChange(1.0, State(Frame(99)));  // replaced by the load
        switch (c.outcome) {
        case Outcome::Loads: EXPECT_TRUE(log.LoadFromFile(name)); break;
        case Outcome::WrongVersion:
            try {
                log.LoadFromFile(name);
                ADD_FAILURE() << "loaded";
            } catch (const EWrongFileVersion& e) {
                EXPECT_STREQ(e.what(), "Nepodporovaná verze souboru.");
            }
            break;
        case Outcome::Integrity:
            try {
                log.LoadFromFile(name);
                ADD_FAILURE() << "loaded";
            } catch (const EFileIntegrityError& e) {
                EXPECT_STREQ(e.what(), "Chyba integrity souboru.");
            }
            break;
        }
        // Counts are checked whatever the outcome: a load that fails on integrity keeps the
        // records read before the failure.
        EXPECT_EQ(log.TimeSamples().Count(), c.samples);
        EXPECT_EQ(static_cast<int>(log.Events().size()), c.events);
        EXPECT_EQ(static_cast<int>(log.RideHistory().size()), c.rides);
        if (c.check)
            c.check(log);
    }
}

TEST(RecordFile, DatesOutsideTheCalendarLoadAsZero)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each stored time and what it must load as: values inside the accepted range keep their
    // value, negative ones included, while NaN, both infinities and values just past either end of
    // the range load as 0.
    const struct {
        double stored;
        double loaded;
    } cases[] = {{41000.5, 41000.5}, {3.0e6, 0.0},          {nan, 0.0},         {inf, 0.0},         {-inf, 0.0},
                 {-657434.0, -657434.0}, {-657434.5, 0.0}, {2958465.99, 2958465.99}, {2958466.0, 0.0}, {-1.5, -1.5}};
    TempDir dir;
    // The counted (version 3) and tagged (version 5) readers must apply the same rule to sample
    // and event times.
    for (int version : {3, 5}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(version) + ": " + std::to_string(c.stored));
            FileBuilder b(static_cast<std::uint8_t>(version));
            const bool tagged = version != 3;
            if (!tagged)
                b.Int32(1);
            b.Sample(c.stored, &F1, tagged);
            if (!tagged)
                b.Int32(1);
            b.Event(c.stored, 0, 1, tagged);
            WriteFile(dir.File("dates.mon"), b.Bytes);
            TMonitoringLog log;
            ASSERT_TRUE(log.LoadFromFile(dir.File("dates.mon")));
            EXPECT_EQ(log.TimeSamples()[0].Time, c.loaded);
            EXPECT_EQ(log.Events()[0]->Time, c.loaded);
        }
    }
}

// A file cut at any byte either loads (the cut fell between two tagged records)
// or fails with one of the two errors, keeping the samples before the cut.
TEST(RecordFile, FileCutAtEveryByteKeepsWhatCameBefore)
{
    TempDir dir;
    FileBuilder v5(5);
    // Size of header and station block alone; a v5 file cut exactly there loads with no records.
    const std::size_t body5 = v5.Bytes.size();
    // The stray Byte(9) after the third sample means a cut one byte later still ends on a skipped
    // tag and loads.
    v5.Sample(1.0, &F1).Sample(2.0, nullptr).Event(2.0, 1, 3).Ride(0, 1).Sample(3.0, &F2).Byte(9).Event(3.0, 2, 4);
    FileBuilder v3(3);
    const std::size_t body3 = v3.Bytes.size();
    v3.Int32(3).Sample(1.0, &F1, false).Sample(2.0, nullptr, false).Sample(3.0, &F2, false);
    v3.Int32(1).Event(2.0, 1, 3, false);

    for (const FileBuilder* file : {&v5, &v3}) {
        const bool tagged = file == &v5;
        const std::size_t body = tagged ? body5 : body3;
        for (std::size_t cut = 0; cut <= file->Bytes.size(); ++cut) {
            SCOPED_TRACE((tagged ? "v5 cut at " : "v3 cut at ") + std::to_string(cut));
            WriteFile(dir.File("cut.mon"), Bytes(file->Bytes.begin(), file->Bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
            // Samples complete before the cut: the first three records of both files.
            int complete = 0;
            // Boundaries holds the end offset of each sample, event and ride; in the v5 file the
            // third sample is record 4, after an event and a ride, while the v3 file's first three
            // records are its samples.
            for (std::size_t i = 0; i < 3; ++i)
                if (file->Boundaries[tagged && i == 2 ? 4 : i] <= cut)
                    ++complete;
            // A v3 file loads only when whole, since its counts promise more; a v5 file also loads
            // when cut after the station block, at any record end or just after the stray tag.
            const bool atBoundary = cut == file->Bytes.size() ||
                                    (tagged && (cut == body || std::find(file->Boundaries.begin(), file->Boundaries.end(),
                                                                         cut) != file->Boundaries.end() ||
                                                cut == file->Boundaries[4] + 1));
            TMonitoringLog log;
            // An empty file fails on its version rather than on integrity, as in the crafted
            // cases.
            if (cut == 0) {
                EXPECT_THROW(log.LoadFromFile(dir.File("cut.mon")), EWrongFileVersion);
            } else if (atBoundary) {
                EXPECT_TRUE(log.LoadFromFile(dir.File("cut.mon")));
            } else {
                EXPECT_THROW(log.LoadFromFile(dir.File("cut.mon")), EFileIntegrityError);
            }
            EXPECT_EQ(log.TimeSamples().Count(), complete);
            // The kept samples are also what the record counts as saved.
            EXPECT_EQ(log.LastSaveTimeSampleIndex(), complete);
        }
    }
}

// ---- Appending -------------------------------------------------------------

TEST(RecordFile, AppendWithoutNewDataRewritesOnlyTheStationBlock)
{
    TempDir dir;
    TMonitoringLog log;
    Fill(log, 40);
    const std::string name = dir.File("append.mon");
    ASSERT_TRUE(log.SaveToFile(name));
    const Bytes saved = ReadFile(name);

    // Set by hand: an append with no new data still clears it without changing a byte of the file.
    log.Modified = true;
    log.AppendToFile(name);
    EXPECT_FALSE(log.Modified);
    EXPECT_EQ(ReadFile(name), saved);

    log.FloorInfo[1].StopCount = 0x01020304;
    log.AppendToFile(name);
    const Bytes after = ReadFile(name);
    ASSERT_EQ(after.size(), saved.size());
    std::vector<std::size_t> differing;
    for (std::size_t i = 0; i < after.size(); ++i)
        if (after[i] != saved[i])
            differing.push_back(i);
    // Station 1's entry starts 32 bytes into the block and StopCount sits 8 bytes into it;
    // 0x01020304 stored little endian puts 0x04 first, so exactly these four bytes change.
    const std::size_t stopCount = static_cast<std::size_t>(log.FileFloorInfoPosition) + 32 + 8;
    EXPECT_EQ(differing, (std::vector<std::size_t>{stopCount, stopCount + 1, stopCount + 2, stopCount + 3}));
    EXPECT_EQ(after[stopCount], 0x04);
}

TEST(RecordFile, AppendAddsOnlyWhatIsNewAndTheFileLoadsAsTheRecord)
{
    TempDir dir;
    TMonitoringLog log;
    Fill(log, 30);
    const std::string name = dir.File("grow.mon");
    ASSERT_TRUE(log.SaveToFile(name));
    // Counts the ride Fill left running: rides 2 to 5, 8 to 11, 14 to 17, 20 to 23, 26 to 29 and
    // one started on 29, six in all.
    const auto ridesSaved = log.RideHistory().size();

    // New samples (the first shares the last saved state), the end of the ride
    // saved as running, a finished ride, an event among the new samples and a
    // time cut before events already saved.
    log.AppendUnchanged(50000.0);
    log.AppendChange(50000.1, State(Frame(77)));
    // Ends the ride that was still running when the file was saved; the append must carry its end.
    log.EndRide(30);
    log.StartRide(30);
    log.EndRide(31);
    log.AddEvent(msReset, 31).Time = 50000.2;
    // A time cut on sample 2 lands among events already in the file; the loader's sort by index
    // puts it back in place, so the loaded record still matches.
    log.AddEvent(msTimeCut, 2).Time = 50000.3;
    log.AppendToFile(name);
    EXPECT_EQ(log.LastSaveTimeSampleIndex(), 32);
    // 30 samples plus two new gives 32 saved; seven rides, all ended, are one more than the six
    // saved.
    EXPECT_EQ(log.LastSaveRideIndex(), static_cast<std::int32_t>(ridesSaved + 1));

    TMonitoringLog loaded;
    ASSERT_TRUE(loaded.LoadFromFile(name));
    ExpectSameContent(log, loaded);

    // A second append without news adds nothing.
    const auto size = ReadFile(name).size();
    log.AppendToFile(name);
    EXPECT_EQ(ReadFile(name).size(), size);
}

TEST(RecordFile, AppendAfterSamplesWereCutRewritesTheFileAsTheRecord)
{
    TempDir dir;
    TMonitoringLog log;
    for (int i = 0; i < 10; ++i)
        log.AppendChange(i, State(Frame(i)));
    const std::string name = dir.File("cut.mon");
    ASSERT_TRUE(log.SaveToFile(name));
    // Samples already in the file go: appending alone cannot express that.
    log.RemoveSample(3);
    // Removing 3 and then 0 leaves frames 1, 2 and 4 to 9; three new samples make 11, all of which
    // the append must save.
    log.RemoveSample(0);
    for (int i = 10; i < 13; ++i)
        log.AppendChange(i, State(Frame(i)));
    log.AppendToFile(name);
    EXPECT_FALSE(log.Modified);
    EXPECT_EQ(log.LastSaveTimeSampleIndex(), 11);

    TMonitoringLog loaded;
    ASSERT_TRUE(loaded.LoadFromFile(name));
    const std::vector<int> kept{1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ASSERT_EQ(loaded.TimeSamples().Count(), static_cast<int>(kept.size()));
    for (std::size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(FrameOf(loaded.TimeSamples()[static_cast<int>(i)]), Frame(kept[i])) << i;

    // With nothing cut since, the next append only adds.
    log.AppendChange(13, State(Frame(13)));
    const auto before = std::filesystem::file_size(name);
    log.AppendToFile(name);
    // The file grows without a rewrite: 11 saved plus one appended loads as 12.
    EXPECT_GT(std::filesystem::file_size(name), before);
    ASSERT_TRUE(loaded.LoadFromFile(name));
    EXPECT_EQ(loaded.TimeSamples().Count(), 12);
}

TEST(RecordFile, AppendRewritesWhenTheHeaderBlocksChanged)
{
    TempDir dir;
    TMonitoringLog log;
    Fill(log, 4);
    const std::string name = dir.File("header.mon");
    ASSERT_TRUE(log.SaveToFile(name));
    // The firmware changes length, so the station block and everything after it sit at other
    // offsets; the appended file must still load with the new firmware, the new parameter and all
    // four samples.
    log.SetFirmware("M320 V3.12");
    TCardParameters parameters = log.Parameters();
    parameters[0] = 8;
    log.SetParameters(parameters);
    log.AppendToFile(name);
    TMonitoringLog loaded;
    ASSERT_TRUE(loaded.LoadFromFile(name));
    EXPECT_EQ(loaded.Firmware(), "M320 V3.12");
    EXPECT_EQ(loaded.Parameters()[0], 8);
    EXPECT_EQ(loaded.TimeSamples().Count(), 4);
}

TEST(RecordFile, ARunningRideIsAppendedOnceItHasEnded)
{
    TempDir dir;
    TMonitoringLog log;
    for (int i = 0; i < 4; ++i)
        log.AppendChange(i, State(Frame(i)));
    const std::string name = dir.File("rides.mon");
    ASSERT_TRUE(log.SaveToFile(name));
    log.StartRide(2);
    // A ride still running is not appended, so the file holds none yet.
    log.AppendToFile(name);
    TMonitoringLog loaded;
    ASSERT_TRUE(loaded.LoadFromFile(name));
    EXPECT_TRUE(loaded.RideHistory().empty());

    log.EndRide(3);
    // Once ended, the same ride is appended.
    log.AppendToFile(name);
    ASSERT_TRUE(loaded.LoadFromFile(name));
    ASSERT_EQ(loaded.RideHistory().size(), 1u);
    EXPECT_EQ(loaded.RideHistory()[0]->StartIndex, 2);
    EXPECT_EQ(loaded.RideHistory()[0]->EndIndex, 3);

    // A whole save holds the running ride; its end later makes the append rewrite.
    log.StartRide(3);
    ASSERT_TRUE(log.SaveToFile(name));
    log.EndRide(3);
    log.AppendToFile(name);
    ASSERT_TRUE(loaded.LoadFromFile(name));
    // The rewritten file keeps the first ride and holds the second with its end.
    ASSERT_EQ(loaded.RideHistory().size(), 2u);
    EXPECT_EQ(loaded.RideHistory()[1]->EndIndex, 3);
}

// A file deleted, replaced, cut or grown by someone else while the record
// grows: the append writes nothing and says which it is, so that nothing is
// added to a cut or foreign file; a whole write starts the file anew.
TEST(RecordFile, AppendWritesNothingIntoAFileThatIsNotAsItLeftIt)
{
    using Tamper = std::function<void(const std::string&)>;
    // Each way of changing the file between two appends, paired with the result the append must
    // report: a missing file or folder gives Vanished, any other change, including a same-size
    // edit or growth by another writer, gives Foreign.
    const std::tuple<const char*, Tamper, TAppendResult> cases[] = {
        {"deleted", [](const std::string& name) { std::filesystem::remove(name); }, TAppendResult::Vanished},
        {"folder deleted",
         [](const std::string& name) { std::filesystem::remove_all(std::filesystem::path(name).parent_path()); },
         TAppendResult::Vanished},
        {"replaced by a rename",
         [](const std::string& name) {
             WriteFile(name + ".other", Bytes(3000, 0x55));
             std::filesystem::rename(name + ".other", name);
         },
         TAppendResult::Foreign},
        {"emptied in place", [](const std::string& name) { std::filesystem::resize_file(name, 0); },
         TAppendResult::Foreign},
        {"cut by 15 bytes",
         [](const std::string& name) { std::filesystem::resize_file(name, std::filesystem::file_size(name) - 15); },
         TAppendResult::Foreign},
        {"overwritten in place, same size",
         [](const std::string& name) {
             Bytes bytes = ReadFile(name);
             bytes.back() ^= 0xFF;
             std::ofstream(name, std::ios::binary | std::ios::in)
                 .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
         },
         TAppendResult::Foreign},
        {"grown by another writer",
         [](const std::string& name) { std::ofstream(name, std::ios::binary | std::ios::app) << "xyz"; },
         TAppendResult::Foreign},
    };
    for (const auto& [what, tamper, expected] : cases) {
        SCOPED_TRACE(what);
        TempDir dir;
        TMonitoringLog log;
        Fill(log, 5);
        const std::string name = dir.File("sub/gone.mon");
        ASSERT_TRUE(log.SaveToFile(name));
        log.AppendUnchanged(42000.0);
        // A first append confirms the record is tied to the file before it is tampered with.
        ASSERT_EQ(log.AppendToFile(name), TAppendResult::Appended);
        tamper(name);
        const bool there = std::filesystem::exists(name);
        // Whatever the tampering left must survive the refused append byte for byte.
        const Bytes left = there ? ReadFile(name) : Bytes{};
        log.AppendChange(42000.1, State(Frame(9)));
        log.EndRide(6);

        EXPECT_EQ(log.AppendToFile(name), expected);
        // Six samples were saved, five from Fill and one appended; the refused append counts none
        // of the new ones as saved.
        EXPECT_EQ(log.LastSaveTimeSampleIndex(), 6);
        EXPECT_EQ(std::filesystem::exists(name), there);
        if (there) {
            EXPECT_EQ(ReadFile(name), left);
        }

        // Written whole, the record is tied to the new file and grows by
        // appends again.
        const std::string fresh = dir.File("sub/fresh.mon");
        // In the folder-deleted case this also has to create the sub folder again.
        log.WriteWholeFile(fresh, TAppendScope::Settled, false);
        EXPECT_FALSE(log.Modified);
        TMonitoringLog loaded;
        ASSERT_TRUE(loaded.LoadFromFile(fresh));
        ExpectSameContent(log, loaded);
        log.AppendUnchanged(42000.2);
        EXPECT_EQ(log.AppendToFile(fresh), TAppendResult::Appended);
        ASSERT_TRUE(loaded.LoadFromFile(fresh));
        // Five from Fill, two added before the whole write and one appended: 8 samples.
        EXPECT_EQ(loaded.TimeSamples().Count(), 8);
        // Never over a file that is there.
        EXPECT_THROW(log.WriteWholeFile(fresh, TAppendScope::Settled, false), EFileExists);
        ASSERT_TRUE(loaded.LoadFromFile(fresh));
        EXPECT_EQ(loaded.TimeSamples().Count(), 8);
    }

    TempDir dir;
    TMonitoringLog never;
    Fill(never, 3);
    WriteFile(dir.File("other.mon"), {1, 2, 3});
    // A record never saved is tied to no file, so the append leaves an unrelated file alone and
    // keeps the record modified.
    EXPECT_EQ(never.AppendToFile(dir.File("other.mon")), TAppendResult::NotTied);
    EXPECT_EQ(ReadFile(dir.File("other.mon")), (Bytes{1, 2, 3}));
    EXPECT_TRUE(never.Modified);
}

// Records added to a file of an older version would not load back from it:
// version 3 files end after their counted events, version 4 files read a ride
// record as stray bytes.
TEST(RecordFile, AppendToAFileOfAnOlderVersionRewritesItInTheCurrentOne)
{
    TempDir dir;
    const TFrameData frame = Frame(1);
    FileBuilder v3(3);
    // The v3 file ends with its event count, 0 here; the v4 file holds only tagged samples.
    v3.Int32(2).Sample(45658.5, &frame, false).Sample(45658.6, nullptr, false).Int32(0);
    FileBuilder v4(4);
    v4.Sample(45658.5, &frame).Sample(45658.6, nullptr);
    for (const FileBuilder* file : {&v3, &v4}) {
        SCOPED_TRACE(file == &v3 ? "version 3" : "version 4");
        const std::string name = dir.File("old.mon");
        WriteFile(name, file->Bytes);
        TMonitoringLog log;
        ASSERT_TRUE(log.LoadFromFile(name));
        log.AppendChange(45658.7, State(Frame(2)));
        log.StartRide(1);
        log.EndRide(2);
        // Rewritten rather than Appended: the whole record goes out in the current format, byte 4
        // becoming 5.
        EXPECT_EQ(log.AppendToFile(name), TAppendResult::Rewritten);
        EXPECT_EQ(ReadFile(name)[4], 5);
        TMonitoringLog loaded;
        ASSERT_TRUE(loaded.LoadFromFile(name));
        ExpectSameContent(log, loaded);
    }
}

// ---- Cancelling and failing --------------------------------------------------

TEST(RecordFile, CancelledSaveKeepsThePreviousFileAndTheRecordModified)
{
    TempDir dir;
    const std::string name = dir.File("keep.mon");
    WriteFile(name, {4, 5, 6});
    TMonitoringLog log;
    Fill(log, 40000);
    CancelAt job(0.2);
    // The checks below expect several progress reports before the save stops, with progress still
    // under 0.5.
    EXPECT_FALSE(log.SaveToFile(name, &job));
    EXPECT_GT(job.Reports, 1);
    EXPECT_LT(job.GetProgress(), 0.5);
    // The old contents are untouched and no other file remains in the folder.
    EXPECT_EQ(ReadFile(name), (Bytes{4, 5, 6}));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"keep.mon"});
    EXPECT_TRUE(log.Modified);
    // Nothing counts as saved after the cancelled save.
    EXPECT_EQ(log.LastSaveTimeSampleIndex(), 0);

    TJobProgress uncancelled;
    // An uncancelled job ends at full progress and leaves only the one file.
    EXPECT_TRUE(log.SaveToFile(name, &uncancelled));
    EXPECT_EQ(uncancelled.GetProgress(), 1.0);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"keep.mon"});
}

TEST(RecordFile, CancelledLoadLeavesAnEmptyRecord)
{
    TempDir dir;
    const std::string name = dir.File("big.mon");
    {
        TMonitoringLog log;
        Fill(log, 40000);
        ASSERT_TRUE(log.SaveToFile(name));
    }
    TMonitoringLog log;
    CancelAt job(0.2);
    // Unlike a load that fails on integrity, a cancelled load drops even the records it had read.
    EXPECT_FALSE(log.LoadFromFile(name, &job));
    EXPECT_EQ(log.TimeSamples().Count(), 0);
    EXPECT_TRUE(log.Events().empty());
    EXPECT_TRUE(log.RideHistory().empty());
    EXPECT_EQ(log.LastSaveTimeSampleIndex(), 0);
    EXPECT_EQ(log.LastSaveRideIndex(), 0);
}

// Records over several sample chunks: the loader maps their memory ahead and
// pages it in on a helper thread; whatever way the load ends, the record holds
// exactly what the file said and no reserved memory stays mapped.
TEST(RecordFile, LongRecordsLoadWholeOrFailAndReleaseTheMemoryReservedAhead)
{
    // Two full chunks plus 100 samples, so the record spans three chunks.
    constexpr int Samples = 2 * TTimeSampleList::ChunkSize + 100;
    // A change every seventh sample and on the last one, so a cut inside the last frame loses
    // exactly one sample.
    const auto isChange = [](int i) { return i % 7 == 0 || i == Samples - 1; };
    FileBuilder v5(5);
    FileBuilder v3(3);
    v3.Int32(Samples);
    for (int i = 0; i < Samples; ++i) {
        const TFrameData frame = Frame(i);
        v5.Sample(41000.0 + i, isChange(i) ? &frame : nullptr);
        v3.Sample(41000.0 + i, isChange(i) ? &frame : nullptr, false);
    }
    v3.Int32(0);

    // The state blocks a record with these changes needs, built by appends.
    const long baseline = detail::TStateArena::MappedBlocks();
    long needed = 0;
    {
        TTimeSampleList appended;
        for (int i = 0; i < Samples; ++i) {
            if (isChange(i))
                appended.AddChange(41000.0 + i, State(Frame(i)));
            else
                appended.AddUnchanged(41000.0 + i);
        }
        needed = detail::TStateArena::MappedBlocks() - baseline;
    }
    // More than one block is needed, so loading must reserve memory across several blocks.
    ASSERT_GT(needed, 1);

    enum class TEnd { Whole, CutInLastFrame, Cancelled };
    TempDir dir;
    for (const FileBuilder* file : {&v5, &v3}) {
        for (const TEnd end : {TEnd::Whole, TEnd::CutInLastFrame, TEnd::Cancelled}) {
            SCOPED_TRACE(std::string(file == &v5 ? "v5 " : "v3 ") + std::to_string(static_cast<int>(end)));
            Bytes bytes = file->Bytes;
            if (end == TEnd::CutInLastFrame)  // the v3 file also loses its event count
                bytes.resize(file->Boundaries.back() - 5);
            WriteFile(dir.File("long.mon"), bytes);
            {
                TMonitoringLog log;
                // Only the Cancelled case passes this job to the load.
                CancelAt job(0.5);
                switch (end) {
                case TEnd::Whole:
                    ASSERT_TRUE(log.LoadFromFile(dir.File("long.mon")));
                    ASSERT_EQ(log.TimeSamples().Count(), Samples);
                    // A whole load maps exactly the blocks appends would, so nothing reserved
                    // ahead is left over.
                    EXPECT_EQ(detail::TStateArena::MappedBlocks() - baseline, needed);
                    break;
                case TEnd::CutInLastFrame:
                    EXPECT_THROW(log.LoadFromFile(dir.File("long.mon")), EFileIntegrityError);
                    ASSERT_EQ(log.TimeSamples().Count(), Samples - 1);
                    // A cut load keeps Samples - 1 samples and maps no more than the whole record
                    // needs.
                    EXPECT_LE(detail::TStateArena::MappedBlocks() - baseline, needed);
                    break;
                case TEnd::Cancelled:
                    EXPECT_FALSE(log.LoadFromFile(dir.File("long.mon"), &job));
                    EXPECT_GT(job.Reports, 1);
                    EXPECT_EQ(log.TimeSamples().Count(), 0);
                    // A cancelled load releases every block it reserved while the record still
                    // exists.
                    EXPECT_EQ(detail::TStateArena::MappedBlocks(), baseline);
                    break;
                }
                // Each sample's state must be the frame of the latest change at or before it.
                int owner = 0;
                int changes = 0;
                for (int i = 0; i < log.TimeSamples().Count(); ++i) {
                    const TTimeSample& sample = log.TimeSamples()[i];
                    ASSERT_EQ(sample.Time, 41000.0 + i) << i;
                    ASSERT_EQ(sample.Change(), isChange(i)) << i;
                    if (isChange(i)) {
                        owner = i;
                        ++changes;
                    }
                    ASSERT_EQ(FrameOf(sample), Frame(owner)) << i;
                }
                EXPECT_EQ(log.ChangesCount(), changes);
            }
            // With the record destroyed, all its blocks are unmapped too.
            EXPECT_EQ(detail::TStateArena::MappedBlocks(), baseline);
        }
    }
}

TEST(RecordFile, SaveThatRunsOutOfSpaceKeepsTheOldFileAndTheRecordModified)
{
    TempDir dir;
    const std::string name = dir.File("full.mon");
    TMonitoringLog log;
    Fill(log, 20);
    ASSERT_TRUE(log.SaveToFile(name));
    const Bytes before = ReadFile(name);
    // Fill appends 5000 samples to the 20 already saved, so the new file needs far more than the
    // limit set below.
    Fill(log, 5000);
    const auto savedSamples = log.LastSaveTimeSampleIndex();

    // A file size limit stands in for a full disk: writes past it fail.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, a write past the size limit fails with an error instead of ending the
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // 8192 bytes is enough for the 20-sample file already written but far short of what 5020
    // samples need.
    small.rlim_cur = 8192;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool threw = false;
    try {
        log.SaveToFile(name);
    } catch (const EFileStreamError&) {
        threw = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(threw);
    EXPECT_EQ(ReadFile(name), before);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"full.mon"});
    EXPECT_TRUE(log.Modified);
    // The saved-sample index keeps the value from the earlier save.
    EXPECT_EQ(log.LastSaveTimeSampleIndex(), savedSamples);
}

TEST(RecordFile, SaveIntoAFolderThatCannotExistFails)
{
    TempDir dir;
    WriteFile(dir.File("plain"), {1});
    TMonitoringLog log;
    Fill(log, 3);
    // plain is a file, so the folder plain/sub cannot be made and the save throws an open error.
    EXPECT_THROW(log.SaveToFile(dir.File("plain/sub/x.mon")), EFOpenError);
    EXPECT_TRUE(log.Modified);
}

TEST(RecordFile, LoadingAMissingFileReportsThatItCannotBeOpened)
{
    TempDir dir;
    TMonitoringLog log;
    // A missing file gives the open error, not the version error an empty file gives.
    EXPECT_THROW(log.LoadFromFile(dir.File("missing.mon")), EFOpenError);
}

}  // namespace
}  // namespace zentaro
