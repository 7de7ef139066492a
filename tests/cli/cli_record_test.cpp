/*
 * Runs the command-line tool as a separate process against record files assembled byte by byte
 * with FileBuilder, and checks its output, error text and exit status. The info command prints the
 * record as one JSON object; the convert command rewrites it in the current format. Exit status 0
 * means success, 1 means a load failed, and 2 means a usage error or a file that cannot be opened
 * or written.
 */
#include "cli_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sys/wait.h>

namespace zentaro {
namespace {

using test::Bytes;
using test::FileBuilder;
using test::TempDir;

using RunResult = test::CliResult;
using test::RunCli;

// Frame payload whose byte i holds i truncated to 8 bits; State is the hex text that info prints
// for it.
const TFrameData F = [] {
    TFrameData f{};
    for (std::size_t i = 0; i < f.size(); ++i)
        f[i] = static_cast<std::uint8_t>(i);
    return f;
}();

// Two samples, an event and a running ride; station statistics s*10+field.
Bytes SmallFile()
{
    FileBuilder b(5);
    // Sets the builder's length to 5 + 18 + 1 + 2 = 26 bytes before the station statistics are
    // appended.
    b.Bytes.resize(5 + 18 + 1 + 2);
    for (int s = 0; s < 24; ++s)
        for (int field = 0; field < 8; ++field)
            b.Int32(s * 10 + field);
    // Only the first sample carries a frame, so info reports "change": true for it and false for
    // the second.
    b.Sample(45658.5, &F).Sample(45658.6, nullptr).Event(45658.55, 1, 44).Ride(0, -1);
    return b.Bytes;
}

// Expected JSON for the statistics written by SmallFile: 24 rows, where station 2's row, for
// example, is "[20, 21, ..., 27]".
std::string FloorRows()
{
    std::string rows;
    for (int s = 0; s < 24; ++s) {
        rows += s ? ", [" : "[";
        for (int field = 0; field < 8; ++field)
            rows += (field ? ", " : "") + std::to_string(s * 10 + field);
        rows += "]";
    }
    return rows;
}

const std::string Head = R"({"identification": 7, "majorVersion": 2, "minorVersion": 9, )"
                         R"("parameters": "a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1", "firmware": "4657", )";
// Bits that carry no field (byte 3 bit 0, byte 14 bit 3, ...) encode as 0.
const std::string State = "000102020405060708090a0b0c0d060f10111213";

TEST(CliInfo, PrintsTheRecordAsOneJsonObject)
{
    TempDir dir;
    test::WriteFile(dir.File("a.mon"), SmallFile());
    const std::string body = Head + "\"floorInfo\": [" + FloorRows() +
                             R"(], "sampleCount": 2, "changesCount": 1, )"
                             R"("events": [{"time": 45658.55, "timeIndex": 1, "error": 44}], )"
                             R"("rides": [{"startIndex": 0, "endIndex": -1}])";

    RunResult r = RunCli(dir, "info " + dir.File("a.mon"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, body + "}\n");
    EXPECT_EQ(r.err, "");

    // --samples only appends a samples array after the same fields, so body is reused as the
    // prefix.
    r = RunCli(dir, "info --samples " + dir.File("a.mon"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, body + R"(, "samples": [{"time": 45658.5, "change": true, "state": ")" + State +
                         R"("}, {"time": 45658.6, "change": false, "state": ")" + State + "\"}]}\n");
}

TEST(CliInfo, TimesReadBackToTheSameDouble)
{
    TempDir dir;
    // Covers values with many significant digits, non-terminating binary fractions and a negative
    // value, so the printed text must carry full precision for strtod to read back the exact
    // double.
    const double times[] = {45658.123456789012, 0.1, 1.0 / 3.0, -657434.0, 2958465.9999999995};
    FileBuilder b(5);
    for (double t : times)
        b.Sample(t, &F);
    test::WriteFile(dir.File("t.mon"), b.Bytes);
    const RunResult r = RunCli(dir, "info --samples " + dir.File("t.mon"));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::regex time(R"("time": ([-0-9.e+]+))");
    std::size_t i = 0;
    for (auto m = std::sregex_iterator(r.out.begin(), r.out.end(), time); m != std::sregex_iterator(); ++m, ++i) {
        // Stops before indexing past times if info prints more time fields than samples were
        // written.
        ASSERT_LT(i, std::size(times));
        EXPECT_EQ(std::strtod((*m)[1].str().c_str(), nullptr), times[i]) << (*m)[1].str();
    }
    EXPECT_EQ(i, std::size(times));
}

TEST(CliInfo, FailedLoadPrintsWhatWasReadWithTheErrorAndExitsOne)
{
    TempDir dir;
    Bytes cut = SmallFile();
    // Removes 26 bytes from the end, which the comment places inside the second sample, so only
    // one sample survives the load.
    cut.resize(cut.size() - 9 - 14 - 3);  // inside the second sample
    test::WriteFile(dir.File("cut.mon"), cut);
    RunResult r = RunCli(dir, "info " + dir.File("cut.mon"));
    EXPECT_EQ(r.status, 1);
    // The partial record is still printed, with an error field carrying the load's message, while
    // stdout and stderr are both used.
    EXPECT_NE(r.out.find(R"("sampleCount": 1, "changesCount": 1, "events": [], "rides": [], )"
                         R"("error": "Chyba integrity souboru."})"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err, "");

    test::WriteFile(dir.File("v6.mon"), FileBuilder(6).Bytes);
    r = RunCli(dir, "info " + dir.File("v6.mon"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(R"("error": "Nepodporovaná verze souboru."})"), std::string::npos) << r.out;
}

TEST(CliInfo, UsageErrorsAndUnopenableFilesExitTwo)
{
    TempDir dir;
    test::WriteFile(dir.File("a.mon"), SmallFile());
    // Each case either misuses the command line or names an input that is missing or is a
    // directory, so nothing is printed on stdout.
    const std::string cases[] = {
        "",
        "nonsense",
        "info",
        "info --bogus " + dir.File("a.mon"),
        "info " + dir.File("a.mon") + " " + dir.File("a.mon"),
        "info " + dir.File("missing.mon"),
        "info " + dir.Path().string(),
        "convert " + dir.File("a.mon"),
    };
    for (const std::string& arguments : cases) {
        const RunResult r = RunCli(dir, arguments);
        EXPECT_EQ(r.status, 2) << arguments;
        EXPECT_EQ(r.out, "") << arguments;
        EXPECT_NE(r.err, "") << arguments;
    }
}

TEST(CliConvert, WritesTheLoadedRecordInTheCurrentFormat)
{
    TempDir dir;
    FileBuilder v3(3);
    // The version-3 layout writes counts explicitly before the samples and the events.
    v3.Int32(2).Sample(45658.5, &F, false).Sample(45658.6, nullptr, false).Int32(1).Event(45658.55, 1, 44, false);
    test::WriteFile(dir.File("old.mon"), v3.Bytes);

    // The output's parent folder sub does not exist beforehand, so the test relies on convert
    // creating it.
    RunResult r = RunCli(dir, "convert " + dir.File("old.mon") + " " + dir.File("sub/new.mon"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const Bytes converted = test::ReadFile(dir.File("sub/new.mon"));
    ASSERT_GE(converted.size(), 5u);
    EXPECT_EQ(Bytes(converted.begin(), converted.begin() + 5), (Bytes{4, 1, 1, 14, 5}));

    const RunResult before = RunCli(dir, "info --samples " + dir.File("old.mon"));
    const RunResult after = RunCli(dir, "info --samples " + dir.File("sub/new.mon"));
    // Identification and version fields differ after conversion, so only the text from
    // "parameters" onward is compared.
    const auto strip = [](const std::string& s) { return s.substr(s.find("\"parameters\"")); };
    EXPECT_EQ(strip(after.out), strip(before.out));
    EXPECT_NE(after.out.find("\"identification\": 1, \"majorVersion\": 1, \"minorVersion\": 14"), std::string::npos);
}

TEST(CliConvert, FailedLoadWritesNothing)
{
    TempDir dir;
    Bytes cut = SmallFile();
    cut.resize(cut.size() - 1);
    test::WriteFile(dir.File("cut.mon"), cut);
    RunResult r = RunCli(dir, "convert " + dir.File("cut.mon") + " " + dir.File("out.mon"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Chyba integrity souboru."), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.mon")));

    test::WriteFile(dir.File("a.mon"), SmallFile());
    test::WriteFile(dir.File("plain"), {1});
    // The output's parent is a regular file, so the output cannot be created and convert reports
    // this as exit status 2 rather than 1.
    r = RunCli(dir, "convert " + dir.File("a.mon") + " " + dir.File("plain/out.mon"));
    EXPECT_EQ(r.status, 2);
}

}  // namespace
}  // namespace zentaro
