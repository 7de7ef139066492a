// The CSV tables of samples, events and rides: exact texts, quoting, the time
// format, and a cancelled job.
#include "core/export/csv_export.h"

#include "../record/record_test_support.h"
#include "core/card/error_codes.h"
#include "core/card/signal_catalogue.h"
#include "core/export/export_file.h"
#include "core/record/monitoring_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace zentaro {
namespace {

using test::TempDir;

// 2025-01-01 23:59:59.500: the second sample is on the next day.
const TDateTime Start = EncodeDateTime({2025, 1, 1, 23, 59, 59, 500});

// Moves Start by whole milliseconds, so After(501) is 2025-01-02T00:00:00.001, just past midnight.
TDateTime After(std::int64_t milliseconds) { return IncMilliSecond(Start, milliseconds); }

// Builds a card state in which only the floor, next floor and error number are set; every other
// field keeps the value TCardState gives it by default.
TCardState StateOf(std::uint8_t floor, std::uint8_t nextFloor = 0, std::uint8_t errorNumber = 0)
{
    TCardState state;
    state.Position.Floor = floor;
    state.Position.NextFloor = nextFloor;
    state.ErrorNumber = errorNumber;
    return state;
}

using TWriter = std::function<bool(const TExportSource&, TExportFile&, TJobProgress*)>;

// Each test fills Log, Signals and Codes and then runs a writer over them through Written.
class CsvExportTest : public ::testing::Test {
protected:

    // The file a writer leaves, committed.
    std::string Written(const TWriter& write, TJobProgress* job = nullptr)
    {
        // Every call writes the same out.csv, so a second call in one test replaces the first
        // file, and the cancel test expects it to be the only file left.
        const std::string path = Dir.File("out.csv");
        {
            TExportFile file(path);
            const TExportSource source{Log, Signals, Codes};
            EXPECT_TRUE(write(source, file, job));
            file.Commit();
        }
        // The file is read only after the inner block ends, when the TExportFile has been
        // committed and destroyed.
        const test::Bytes bytes = test::ReadFile(path);
        return std::string(bytes.begin(), bytes.end());
    }

    TempDir Dir;
    TMonitoringLog Log{Start};
    TCardOneStateList Signals;
    TErrorCodeList Codes;
};

// The two sample writers differ only in the flag passed to WriteCsvSamples. With false, a signal
// added with false in its fourth argument (Stanice below) gets no column; with true it does.
const TWriter Samples = [](const TExportSource& s, TExportFile& f, TJobProgress* j) {
    return WriteCsvSamples(s, false, f, j);
};
const TWriter AllSamples = [](const TExportSource& s, TExportFile& f, TJobProgress* j) {
    return WriteCsvSamples(s, true, f, j);
};
const TWriter Events = WriteCsvEvents;
const TWriter Rides = WriteCsvRides;

TEST(CsvTimeTextTest, IsoLocalTimeToTheMillisecond)
{
    struct TCase {
        TDateTime Time;
        const char* Text;
    };
    // Cases for rounding: 0.4 ms past Start still gives .500. After(499) is 23:59:59.999, and
    // adding 0.6 ms rounds up to 00:00:00.000 on the next day. -1.25 is one day before the zero
    // date and a quarter of a day, so 06:00 on 1899-12-29. MaxValidDate and NaN give an empty
    // text.
    const TCase cases[] = {
        {Start, "2025-01-01T23:59:59.500"},
        {After(501), "2025-01-02T00:00:00.001"},
        // Rounded to the nearest millisecond, across midnight too.
        {Start + 0.4 / 86400000.0, "2025-01-01T23:59:59.500"},
        {After(499) + 0.6 / 86400000.0, "2025-01-02T00:00:00.000"},
        {EncodeDateTime({2024, 2, 29, 7, 5, 3, 9}), "2024-02-29T07:05:03.009"},
        // Before 1899-12-30 the fraction is still the time of day.
        {-1.25, "1899-12-29T06:00:00.000"},
        {EncodeDateTime({100, 1, 1, 0, 0, 0, 0}), "0100-01-01T00:00:00.000"},
        {EncodeDateTime({9999, 12, 31, 23, 59, 59, 999}), "9999-12-31T23:59:59.999"},
        {MaxValidDate, ""},
        {std::nan(""), ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CsvTimeText(c.Time), c.Text) << c.Time;
}

TEST_F(CsvExportTest, SamplesHaveATimeAndOneColumnPerSignal)
{
    Signals.AddItem(0, "Stav stroje", dsNumber, true, sgOther, siMachineState, 256, 0, sdInternal, "");
    Signals.AddItem(1, "Stanice", dsNumber, false, sgPosition, siFloor, 32, 0, sdInternal, "");
    Signals.AddItem(2, "Dveře \"A\", zadní", dsFill, true, sgOther, siWarmStart, 2, 0, sdInternal, "");
    // The first sample has value 7. The unchanged sample 750 ms later, at 00:00:00.250, repeats
    // the row's values. The third sample, 1500 ms after Start, has 200 and the fill signal as 1.
    TCardState state = StateOf(3);
    state.MachineState = 7;
    Log.AppendChange(Start, state);
    Log.AppendUnchanged(After(750));
    state = StateOf(12);
    state.MachineState = 200;
    state.VariousStates.WarmStart = true;
    Log.AppendChange(After(1500), state);

    // "Čas" comes first, then the captions in catalogue order. The caption with quotes and a comma
    // is quoted, and its inner quotes are doubled. Rows end in CRLF.
    EXPECT_EQ(Written(Samples), "Čas,Stav stroje,\"Dveře \"\"A\"\", zadní\"\r\n"
                                "2025-01-01T23:59:59.500,7,0\r\n"
                                "2025-01-02T00:00:00.250,7,0\r\n"
                                "2025-01-02T00:00:01.000,200,1\r\n");
    EXPECT_EQ(Written(AllSamples), "Čas,Stav stroje,Stanice,\"Dveře \"\"A\"\", zadní\"\r\n"
                                   "2025-01-01T23:59:59.500,7,3,0\r\n"
                                   "2025-01-02T00:00:00.250,7,3,0\r\n"
                                   "2025-01-02T00:00:01.000,200,12,1\r\n");
}

TEST_F(CsvExportTest, EmptyRecordsLeaveTheHeaderRows)
{
    Signals.AddItem(0, "Stanice", dsNumber, true, sgPosition, siFloor, 32, 0, sdInternal, "");
    // With no samples, events or rides, each writer still writes its header row.
    EXPECT_EQ(Written(Samples), "Čas,Stanice\r\n");
    EXPECT_EQ(Written(Events), "Čas,Stanice,Kód v kartě,Označení,Kód komunikace\r\n");
    EXPECT_EQ(Written(Rides), "Pořadové číslo,Čas rozjezdu,Čas dojezdu,Počáteční stanice,Cílová stanice,"
                              "Konečná stanice,Doba jízdy\r\n");
}

TEST_F(CsvExportTest, EventsInRecordOrderWithTheListsCells)
{
    Codes.InitErrorCodes();
    for (std::uint8_t i = 0; i < 4; ++i)
        Log.AppendChange(After(1000 * i), StateOf(i, 0, static_cast<std::uint8_t>(10 + i)));
    // Events are added out of time order. The rows follow their sample indexes 0 to 3, and each
    // row's time is its event's own time.
    Log.AddEvent(msTimeCut, 3, After(3100));
    Log.AddEvent(msColdReset, 0, After(100));
    Log.AddEvent(msPositionLost, 2, After(2100));
    Log.AddEvent(msReset, 1, After(1100));  // no entry of its own: the msNone entry
    // A hidden kind is exported all the same; a caption may need quotes.
    Codes.Lookup(msPositionLost)->VisibleInList = false;
    Codes.Lookup(msColdReset)->Caption = "Reset, \"studený\"";

    // Sample 0 has no station or error number, as in the list.
    EXPECT_EQ(Written(Events), "Čas,Stanice,Kód v kartě,Označení,Kód komunikace\r\n"
                               "2025-01-01T23:59:59.600,,1,\"Reset, \"\"studený\"\"\",\r\n"
                               "2025-01-02T00:00:00.600,1,0,Neznámá chyba,11\r\n"
                               "2025-01-02T00:00:01.600,2,96,Ztráta polohy,12\r\n"
                               "2025-01-02T00:00:02.600,3,99,Časový zlom,13\r\n");
}

TEST_F(CsvExportTest, RidesAsTheTableShowsThem)
{
    // Sample times: 0 at 23:59:59.500, 1 at 00:00:09.500, 2 at 00:01:24.500, 3 at
    // 2025-01-03T02:00:04.625 and 4 at 02:59:59.500 on that day.
    Log.AppendChange(Start, StateOf(0));
    Log.AppendChange(After(10000), StateOf(0, 3));
    Log.AppendChange(After(85000), StateOf(3, 6));
    Log.AppendChange(After(26 * 3600000LL + 5125), StateOf(5, 5));
    Log.AppendChange(After(27 * 3600000LL), StateOf(1, 4));
    // Starts a ride at sample start and ends it at sample end unless end is -1.
    const auto ride = [&](std::int32_t start, std::int32_t end) {
        Log.StartRide(start);
        if (end != -1)
            Log.EndRide(end);
    };
    ride(1, 2);
    ride(2, 99);  // its end sample is missing
    ride(50, 3);  // its start sample is missing
    ride(2, 3);   // more than a day: total hours
    ride(3, 1);   // the clock went back: no duration
    ride(4, -1);  // still running

    // Ride 0 runs from sample 1 to sample 2, which is 75 s, so 00:01:15.000. Ride 3 runs from
    // 00:01:24.500 to 26 h 5.125 s after Start, which gives 25:58:40.125, so hours do not wrap at
    // 24. A missing sample leaves its time and station cells empty, and an end before the start
    // leaves the duration empty.
    EXPECT_EQ(Written(Rides), "Pořadové číslo,Čas rozjezdu,Čas dojezdu,Počáteční stanice,Cílová stanice,"
                              "Konečná stanice,Doba jízdy\r\n"
                              "0,2025-01-02T00:00:09.500,2025-01-02T00:01:24.500,0,3,3,00:01:15.000\r\n"
                              "1,2025-01-02T00:01:24.500,,3,6,,\r\n"
                              "2,,2025-01-03T02:00:04.625,,,5,\r\n"
                              "3,2025-01-02T00:01:24.500,2025-01-03T02:00:04.625,3,6,5,25:58:40.125\r\n"
                              "4,2025-01-03T02:00:04.625,2025-01-02T00:00:09.500,5,5,0,\r\n"
                              "5,2025-01-03T02:59:59.500,,1,4,,\r\n");
}

TEST_F(CsvExportTest, ReportsProgressAndStopsWhenCancelled)
{
    Signals.AddItem(0, "Stanice", dsNumber, true, sgPosition, siFloor, 32, 0, sdInternal, "");
    Codes.InitErrorCodes();
    // One more than a full report period of samples, so a complete pass makes exactly two reports.
    const int count = ExportSamplesPerReport + 1000;
    Log.AppendChange(Start, StateOf(1));
    for (int i = 1; i < count; ++i)
        Log.AppendUnchanged(After(i));
    // Each index also gets one event and one ride that starts and ends on it, so all three tables
    // have count rows.
    for (int i = 0; i < count; ++i) {
        Log.AddEvent(msColdReset, i, After(i));
        Log.StartRide(i);
        Log.EndRide(i);
    }

    for (const TWriter& write : {Samples, Events, Rides}) {
        // The second report (past 90 %) asks to stop: the writer gives up.
        test::CancelAt cancel(0.5);
        {
            TExportFile file(Dir.File("cancelled.csv"));
            // The file is never committed. The final check finds only out.csv, so the uncommitted
            // cancelled.csv does not outlast its TExportFile.
            EXPECT_FALSE(write({Log, Signals, Codes}, file, &cancel));
        }
        EXPECT_EQ(cancel.Reports, 2);
        // The stopped job keeps the progress of its last report, the share one full period makes
        // of all rows.
        EXPECT_NEAR(cancel.GetProgress(), static_cast<double>(ExportSamplesPerReport) / count, 1e-9);

        test::CancelAt never(2.0);
        const std::string text = Written(write, &never);
        EXPECT_EQ(never.Reports, 2);
        // The header and one row per sample, event or ride.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), count + 1);
    }
    EXPECT_EQ(Dir.Entries(), std::vector<std::string>{"out.csv"});
}

}  // namespace
}  // namespace zentaro
