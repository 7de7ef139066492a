/*
 * Feeds 4000 damaged record files to TMonitoringLog::LoadFromFile. Each must either load or fail
 * with EWrongFileVersion or EFileIntegrityError, and the record left behind must be consistent
 * either way. Seeds builds three sound starting files: one saved by the record itself, and two
 * built byte by byte with FileBuilder for versions 3 and 4. Mutate applies one to four random
 * edits, and ExpectConsistent checks the record's invariants after every load. A fixed generator
 * seed gives every run the same files. Every eighth round, a non-empty record is saved and loaded
 * again to compare counts.
 */
#include "core/record/monitoring_log.h"
#include "core/record/record_file_errors.h"

#include "record_test_support.h"

#include <gtest/gtest.h>

#include <random>

namespace zentaro {
namespace {

using test::Bytes;
using test::FileBuilder;
using test::Frame;
using test::State;
using test::TempDir;

std::vector<Bytes> Seeds(const TempDir& dir)
{
    std::vector<Bytes> seeds;
    TMonitoringLog log;
    log.SetFirmware("0123456789ABCDEFG");
    for (int i = 0; i < 60; ++i) {
        if (i % 4 == 0)
            log.AppendChange(41000.0 + i, State(Frame(i)));
        else
            log.AppendUnchanged(41000.0 + i);
        if (i % 7 == 3)
            log.AddEvent(static_cast<TLiftDeviceError>(i % 49), i);
        if (i % 9 == 5) {
            log.StartRide(i - 2);
            log.EndRide(i);
        }
    }
    log.SaveToFile(dir.File("seed.mon"));
    seeds.push_back(test::ReadFile(dir.File("seed.mon")));

    const TFrameData f1 = Frame(1);
    const TFrameData f2 = Frame(2);
    FileBuilder v3(3);
    // Version 3 writes an Int32 count before the samples and before the events. Version 4
    // interleaves samples and events with no count before them.
    v3.Int32(4).Sample(1.0, &f1, false).Sample(2.0, nullptr, false).Sample(3.0, &f2, false).Sample(4.0, nullptr, false);
    v3.Int32(2).Event(1.0, 1, 5, false).Event(2.0, 3, 6, false);
    seeds.push_back(v3.Bytes);
    FileBuilder v4(4, "");
    v4.Sample(1.0, &f1).Event(1.0, 0, 9).Sample(2.0, nullptr).Byte(2).Sample(3.0, &f2).Event(3.0, 2, 1);
    seeds.push_back(v4.Bytes);
    return seeds;
}

Bytes Mutate(Bytes file, std::mt19937& random)
{
    // pick(0) returns 0 instead of dividing by zero, so empty files pass through every case.
    auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(random() % n); };
    // One to four edits per file.
    const int mutations = 1 + static_cast<int>(random() % 4);
    for (int m = 0; m < mutations; ++m) {
        switch (random() % 8) {
        case 0:  // flip bits
            if (!file.empty())
                file[pick(file.size())] ^= static_cast<std::uint8_t>(1u << (random() % 8));
            break;
        case 1: {  // a value a parser may treat specially
            static constexpr std::uint8_t special[] = {0, 1, 2, 3, 4, 5, 6, 7, 0x7F, 0x80, 0xFF};
            // Often in the version bytes, which decide how the rest is read.
            if (!file.empty())
                file[random() % 3 == 0 ? pick(std::min<std::size_t>(5, file.size())) : pick(file.size())] =
                    special[pick(sizeof special)];
            break;
        }
        case 2: {  // insert random bytes
            const std::size_t at = pick(file.size() + 1);
            Bytes extra(1 + pick(40));
            for (auto& b : extra)
                b = static_cast<std::uint8_t>(random());
            file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), extra.begin(), extra.end());
            break;
        }
        case 3: {  // delete a range
            const std::size_t at = pick(file.size());
            // n is capped at what lies past at, so the erase stays inside the file.
            const std::size_t n = std::min(file.size() - at, 1 + pick(40));
            file.erase(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at + n));
            break;
        }
        case 4:  // truncate
            file.resize(pick(file.size() + 1));
            break;
        case 5: {  // an extreme 32-bit value (counts, indexes)
            if (file.size() >= 4) {
                static constexpr std::uint32_t values[] = {0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x10000000, 65536};
                const std::uint32_t v = values[pick(5)];
                // The offset leaves room for all four bytes, which are written low byte first.
                const std::size_t at = pick(file.size() - 3);
                for (int i = 0; i < 4; ++i)
                    file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
            }
            break;
        }
        case 6: {  // duplicate a range (repeated records, shifted tags)
            if (!file.empty()) {
                const std::size_t at = pick(file.size());
                const std::size_t n = std::min(file.size() - at, 1 + pick(64));
                const Bytes copy(file.begin() + static_cast<std::ptrdiff_t>(at),
                                 file.begin() + static_cast<std::ptrdiff_t>(at + n));
                file.insert(file.begin() + static_cast<std::ptrdiff_t>(pick(file.size() + 1)), copy.begin(), copy.end());
            }
            break;
        }
        default: {  // a valid header followed by noise
            Bytes noise(800 + pick(1200));
            for (auto& b : noise)
                b = static_cast<std::uint8_t>(random() % 4 == 0 ? random() % 3 : random());
            noise[0] = 4;
            noise[4] = static_cast<std::uint8_t>(3 + random() % 3);
            file = std::move(noise);
            break;
        }
        }
    }
    return file;
}

void ExpectConsistent(TMonitoringLog& log)
{
    for (int i = 0; i < log.TimeSamples().Count(); ++i) {
        const TTimeSample& s = log.TimeSamples()[i];
        ASSERT_NE(s.CardState(), nullptr);
        ASSERT_TRUE(s.Time == 0.0 || (s.Time >= -657434.0 && s.Time < 2958466.0));
    }
    for (std::size_t i = 0; i < log.Events().size(); ++i) {
        ASSERT_LT(log.Events()[i]->Error, LiftDeviceErrorCount);
        ASSERT_EQ(log.Events()[i]->Parent, &log);
        if (i > 0) {
            ASSERT_LE(log.Events()[i - 1]->TimeIndex, log.Events()[i]->TimeIndex);
        }
    }
    for (std::size_t i = 0; i < log.RideHistory().size(); ++i)
        ASSERT_EQ(log.RideHistory()[i]->Index, static_cast<std::int32_t>(i));
    ASSERT_EQ(log.LastSaveTimeSampleIndex(), log.TimeSamples().Count());
    ASSERT_LE(log.Firmware().size(), 255u);
}

// Thousands of damaged files: each loads or fails with one of the two record
// file errors, and the record is consistent either way. The sanitizers catch
// crashes and leaks; a hang would stop the test.
TEST(RecordFileFuzz, DamagedFilesLoadOrFailCleanly)
{
    TempDir dir;
    const std::vector<Bytes> seeds = Seeds(dir);
    // A fixed seed makes any failing round reproducible from its number.
    std::mt19937 random(20240611);
    int loaded = 0;
    int wrongVersion = 0;
    int integrity = 0;
    const std::string name = dir.File("fuzz.mon");
    for (int round = 0; round < 4000; ++round) {
        const Bytes file = Mutate(seeds[random() % seeds.size()], random);
        test::WriteFile(name, file);
        TMonitoringLog log;
        try {
            log.LoadFromFile(name);
            ++loaded;
        } catch (const EWrongFileVersion&) {
            ++wrongVersion;
        } catch (const EFileIntegrityError&) {
            ++integrity;
        } catch (const std::exception& e) {
            // Any other exception type fails the round.
            FAIL() << "round " << round << ": unexpected " << e.what();
        }
        ExpectConsistent(log);
        // A failing ASSERT inside ExpectConsistent returns only from that function. Checking here
        // stops the test and names the round.
        if (HasFatalFailure())
            FAIL() << "round " << round;

        // What loads, saves and loads again unchanged in size.
        if (round % 8 == 0 && log.TimeSamples().Count() + log.Events().size() > 0) {
            ASSERT_TRUE(log.SaveToFile(dir.File("again.mon")));
            TMonitoringLog again;
            ASSERT_TRUE(again.LoadFromFile(dir.File("again.mon"))) << round;
            ASSERT_EQ(again.TimeSamples().Count(), log.TimeSamples().Count());
            ASSERT_EQ(again.Events().size(), log.Events().size());
            ASSERT_EQ(again.RideHistory().size(), log.RideHistory().size());
        }
    }
    // The outcome counts go into the test report, so the spread of outcomes can be seen.
    RecordProperty("loaded", loaded);
    RecordProperty("wrongVersion", wrongVersion);
    RecordProperty("integrity", integrity);
    // The mutations must reach every outcome, or the test proves little.
    EXPECT_GT(loaded, 100);
    EXPECT_GT(wrongVersion, 100);
    EXPECT_GT(integrity, 100);
}

}  // namespace
}  // namespace zentaro
