// zentaro-cli export: each form on a replayed record, and the arguments and
// files it refuses.
#include "cli_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace zentaro {
namespace {

namespace fs = std::filesystem;
using test::CliResult;
using test::TempDir;

using TRow = std::vector<std::string>;

// RFC 4180 rows; the export must end every row, the last one too, with CRLF.
std::vector<TRow> ParseCsv(const std::string& text)
{
    // A small state machine. quoted says whether the parser is inside quotes, and field and row
    // collect the current cell and line. A row closes only on CRLF, so a lone CR or LF stays
    // inside a field as text.
    std::vector<TRow> rows;
    TRow row;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote is an escaped one: "a""b" gives a"b, and the ++i skips
            // the second quote.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                field += text[++i];
            else if (c == '"')
                quoted = false;
            else
                field += c;
        } else if (c == '"' && field.empty()) {
            // A quote opens quoting only at the start of a field; a quote anywhere else is kept as
            // an ordinary character.
            quoted = true;
        } else if (c == ',') {
            row.push_back(std::move(field));
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            row.push_back(std::move(field));
            field.clear();
            rows.push_back(std::move(row));
            row.clear();
            // Skips the LF of the CRLF that was just consumed.
            ++i;
        } else {
            field += c;
        }
    }
    // A leftover field, an unfinished row or an open quote means the text did not end with CRLF.
    // EXPECT is used here because gtest's ASSERT needs a function that returns void.
    EXPECT_TRUE(row.empty() && field.empty() && !quoted) << "the text does not end with a whole row";
    return rows;
}

std::string Text(const std::string& path)
{
    const test::Bytes bytes = test::ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

std::size_t Occurrences(const std::string& text, const std::string& what)
{
    std::size_t count = 0;
    // The search restarts one character after each hit, so overlapping hits count: "aa" occurs
    // twice in "aaa".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// One record for the suite: two minutes of a simulated card, with events,
// finished rides and a running one.
class CliExportTest : public ::testing::Test {
protected:
    // Runs once for the whole suite. Every test reads the same a.mon and the counts taken from it
    // here.
    static void SetUpTestSuite()
    {
        // A pointer, because a static TempDir would outlive the suite; TearDownTestSuite deletes
        // it.
        Dir = new TempDir;
        const std::string capture = Dir->File("capture.txt");
        // A 120-second simulation with a fixed seed is captured and then replayed into a.mon, so
        // every run works on the same record.
        ASSERT_EQ(test::RunCli(*Dir, "simulate --seed 1 --seconds 120 --capture " + capture).status, 0);
        ASSERT_EQ(test::RunCli(*Dir, "replay " + capture + " " + Dir->File("a.mon")).status, 0);
        const CliResult info = test::RunCli(*Dir, "info " + Dir->File("a.mon"));
        ASSERT_EQ(info.status, 0) << info.err;
        std::smatch match;
        // The counts come from info's JSON text by pattern, not by parsing. Each "timeIndex" key
        // is taken as one event and each "startIndex" as one ride. An "endIndex" of -1 marks a
        // running ride, so the match relies on info's exact spacing.
        ASSERT_TRUE(std::regex_search(info.out, match, std::regex("\"sampleCount\": (\\d+)")));
        Samples = std::stoul(match[1]);
        Events = Occurrences(info.out, "\"timeIndex\"");
        Rides = Occurrences(info.out, "\"startIndex\"");
        RunningRides = Occurrences(info.out, "\"endIndex\": -1");
    }
    static void TearDownTestSuite()
    {
        delete Dir;
        Dir = nullptr;
    }

    static CliResult Export(const std::string& arguments) { return test::RunCli(*Dir, "export " + arguments); }

    // The exact one-line JSON the export prints on stdout. For example, Summary("csv-events")
    // gives {"format": "csv-events", "samples": N, "events": E, "rides": R} and a newline. The
    // signals count is added only for the formats that take it.
    static std::string Summary(const std::string& format, int signals = -1)
    {
        std::string summary = "{\"format\": \"" + format + "\", \"samples\": " + std::to_string(Samples) +
                              ", \"events\": " + std::to_string(Events) + ", \"rides\": " + std::to_string(Rides);
        if (signals >= 0)
            summary += ", \"signals\": " + std::to_string(signals);
        return summary + "}\n";
    }

    static inline TempDir* Dir = nullptr;
    static inline std::size_t Samples = 0;
    static inline std::size_t Events = 0;
    static inline std::size_t Rides = 0;
    static inline std::size_t RunningRides = 0;
};

// Guards what the other tests assume: enough samples, some events, more than two rides so that a
// finished ride has a successor, and exactly one running ride, which the rides test expects in the
// last row.
TEST_F(CliExportTest, TheRecordHasWhatTheTestsNeed)
{
    EXPECT_GT(Samples, 100u);
    EXPECT_GT(Events, 0u);
    EXPECT_GT(Rides, 2u);
    EXPECT_EQ(RunningRides, 1u);
}

TEST_F(CliExportTest, SamplesOneRowEachOneColumnPerSignal)
{
    const std::string out = Dir->File("samples.csv");
    // No option and "--signals enabled" both give 120 signal columns; "--signals all" gives 129.
    // The time column adds one more to each.
    for (const auto& [option, signals] : {std::pair<std::string, int>{"", 120}, {"--signals enabled ", 120},
                                          {"--signals all ", 129}}) {
        const CliResult r = Export("--format csv-samples " + option + Dir->File("a.mon") + " " + out);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, Summary("csv-samples", signals));
        EXPECT_EQ(r.err, "");
        const std::vector<TRow> rows = ParseCsv(Text(out));
        // A header row plus one row per sample.
        ASSERT_EQ(rows.size(), Samples + 1) << option;
        EXPECT_EQ(rows[0].size(), static_cast<std::size_t>(signals) + 1);
        EXPECT_EQ(rows[0][0], "Čas");
        EXPECT_EQ(rows[0][1], "Stanice");
        for (const TRow& row : rows)
            ASSERT_EQ(row.size(), rows[0].size());
        // The replay starts at its default date; times rise to the millisecond.
        EXPECT_EQ(rows[1][0].substr(0, 11), "2025-01-01T");
        // The record spans 120 seconds from midnight, so the last sample falls in minute 01 or 02.
        EXPECT_TRUE(std::regex_match(rows.back()[0], std::regex(R"(2025-01-01T00:0[12]:\d\d\.\d\d\d)")))
            << rows.back()[0];
        // The times are compared as strings. That works because they have a fixed width, so string
        // order is time order, and ASSERT_LT makes them strictly rising.
        for (std::size_t i = 2; i < rows.size(); ++i)
            ASSERT_LT(rows[i - 1][0], rows[i][0]) << "row " << i;
        // Stations are numbers below the simulator's eight.
        for (std::size_t i = 1; i < rows.size(); ++i)
            ASSERT_TRUE(std::regex_match(rows[i][1], std::regex("[0-7]"))) << "row " << i << ": " << rows[i][1];
    }
}

TEST_F(CliExportTest, EventsAndRidesOneRowEach)
{
    const std::string events = Dir->File("events.csv");
    CliResult r = Export("--format csv-events " + Dir->File("a.mon") + " " + events);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Summary("csv-events"));
    std::vector<TRow> rows = ParseCsv(Text(events));
    // A header row plus one row per event. Every event needs a time and a non-empty designation.
    ASSERT_EQ(rows.size(), Events + 1);
    EXPECT_EQ(rows[0], (TRow{"Čas", "Stanice", "Kód v kartě", "Označení", "Kód komunikace"}));
    for (std::size_t i = 1; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 5u);
        EXPECT_TRUE(std::regex_match(rows[i][0], std::regex(R"(2025-01-01T\d\d:\d\d:\d\d\.\d\d\d)"))) << rows[i][0];
        EXPECT_NE(rows[i][3], "");
    }

    const std::string rides = Dir->File("rides.csv");
    r = Export("--format csv-rides " + Dir->File("a.mon") + " " + rides);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Summary("csv-rides"));
    rows = ParseCsv(Text(rides));
    ASSERT_EQ(rows.size(), Rides + 1);
    EXPECT_EQ(rows[0], (TRow{"Pořadové číslo", "Čas rozjezdu", "Čas dojezdu", "Počáteční stanice",
                             "Cílová stanice", "Konečná stanice", "Doba jízdy"}));
    for (std::size_t i = 1; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 7u);
        // Ride numbers start at 0 in the first data row.
        EXPECT_EQ(rows[i][0], std::to_string(i - 1));
        // A finished ride ends where the next starts from; the last one still runs.
        if (i + 1 < rows.size()) {
            EXPECT_TRUE(std::regex_match(rows[i][6], std::regex(R"(00:00:\d\d\.\d\d\d)"))) << rows[i][6];
            EXPECT_EQ(rows[i][5], rows[i + 1][3]) << "ride " << i - 1;
            // Start and arrival times are compared as strings, which is valid for the same
            // fixed-width format.
            EXPECT_LT(rows[i][1], rows[i][2]);
        } else {
            EXPECT_EQ(rows[i][2], "");
            EXPECT_EQ(rows[i][5], "");
            EXPECT_EQ(rows[i][6], "");
        }
    }
}

TEST_F(CliExportTest, ValueChangeDump)
{
    const std::string out = Dir->File("a.vcd");
    const CliResult r = Export("--format vcd --signals all " + Dir->File("a.mon") + " " + out);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Summary("vcd", 129));
    // Only checks that the VCD header was closed; the value changes are not read.
    EXPECT_NE(Text(out).find("$enddefinitions"), std::string::npos);
}

TEST_F(CliExportTest, RefusesWithoutTouchingAnything)
{
    // A directory of its own, so the listing at the end shows exactly what the refused commands
    // left behind.
    TempDir dir;
    const std::string record = dir.File("a.mon");
    fs::copy_file(Dir->File("a.mon"), record);
    fs::create_directory(dir.Path() / "folder");
    // A FIFO serves as both a bad input and a bad output.
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    const std::string out = dir.File("out.csv");
    const std::string usage = "použití: zentaro-cli export --format";
    struct TCase {
        std::string Arguments;
        int Status;
        std::vector<std::string> Messages;
    };
    // Every case must exit with status 2 and print nothing on stdout. The argument errors must
    // also print the usage line.
    const TCase cases[] = {
        {record + " " + out, 2, {"chybí přepínač --format", usage}},
        {"--format xml " + record + " " + out, 2, {"neznámý formát xml", usage}},
        {"--format csv-samples --signals some " + record + " " + out, 2, {"neznámá hodnota --signals some", usage}},
        {"--format csv-events --quiet " + record + " " + out, 2, {"neznámý přepínač --quiet", usage}},
        {"--format csv-events " + record, 2, {"ZÁZNAM a VÝSTUP", usage}},
        {record + " " + out + " --format", 2, {"přepínač --format potřebuje hodnotu", usage}},
        {"--format csv-events " + record + " " + record, 2, {"je týž soubor jako vstup"}},
        {"--format csv-events " + dir.File("missing.mon") + " " + out, 2, {"missing.mon"}},
        {"--format csv-events " + dir.File("folder") + " " + out, 2, {"není to obyčejný soubor, ale složka"}},
        {"--format csv-events " + dir.File("fifo") + " " + out, 2, {"ale pojmenovaná roura"}},
        {"--format csv-events " + record + " " + dir.File("folder"), 2, {"ale složka"}},
        {"--format vcd " + record + " " + dir.File("fifo"), 2, {"ale pojmenovaná roura"}},
    };
    // Kept so that the record can be checked, byte for byte, to be unchanged after all the cases.
    const test::Bytes original = test::ReadFile(record);
    for (const TCase& c : cases) {
        // A named pipe opened for reading would block: the timeout turns that into a failure.
        const CliResult r =
            test::RunShell(std::string("timeout 30 ") + ZENTARO_CLI_PATH + " export " + c.Arguments, dir.File("err"));
        EXPECT_EQ(r.status, c.Status) << c.Arguments << "\n" << r.err;
        EXPECT_EQ(r.out, "") << c.Arguments;
        for (const std::string& message : c.Messages)
            EXPECT_NE(r.err.find(message), std::string::npos) << c.Arguments << "\n" << r.err;
    }
    EXPECT_EQ(test::ReadFile(record), original);
    std::vector<std::string> names = dir.Entries();
    std::sort(names.begin(), names.end());
    // No case may create the output file or anything else; only the prepared entries and err
    // remain.
    EXPECT_EQ(names, (std::vector<std::string>{"a.mon", "err", "fifo", "folder"}));
    EXPECT_TRUE(fs::is_empty(dir.Path() / "folder"));
}

TEST_F(CliExportTest, ADamagedRecordFailsAsConvertDoes)
{
    TempDir dir;
    const test::Bytes whole = test::ReadFile(Dir->File("a.mon"));
    // The first 3000 bytes of the good record stand as a damaged file.
    test::WriteFile(dir.File("cut.mon"), test::Bytes(whole.begin(), whole.begin() + 3000));
    const CliResult convert = test::RunCli(dir, "convert " + dir.File("cut.mon") + " " + dir.File("cut2.mon"));
    const CliResult r =
        test::RunCli(dir, "export --format csv-events " + dir.File("cut.mon") + " " + dir.File("o.csv"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.status, convert.status);
    // Only the text from the first colon on is compared, so the part of the message before it may
    // differ between the two commands.
    EXPECT_EQ(r.err.substr(r.err.find(':')), convert.err.substr(convert.err.find(':')));
    // A failed export leaves no output file behind.
    EXPECT_FALSE(fs::exists(dir.File("o.csv")));
}

TEST_F(CliExportTest, ALinkedOutputIsWrittenThroughAndKept)
{
    TempDir dir;
    fs::create_directory(dir.Path() / "data");
    // The link's target already holds "old", which the export must replace.
    test::WriteFile(dir.File("data/rides.csv"), {'o', 'l', 'd'});
    fs::create_symlink(dir.File("data/rides.csv"), dir.Path() / "link.csv");

    const CliResult r =
        test::RunCli(dir, "export --format csv-rides " + Dir->File("a.mon") + " " + dir.File("link.csv"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "link.csv"));
    // The whole CSV went into the target through the link.
    EXPECT_EQ(ParseCsv(Text(dir.File("data/rides.csv"))).size(), Rides + 1);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.Path() / "data"))
        names.push_back(entry.path().filename().string());
    // No temporary or backup file is left beside the target.
    EXPECT_EQ(names, std::vector<std::string>{"rides.csv"});
}

}  // namespace
}  // namespace zentaro
