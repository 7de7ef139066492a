/*
 * Tests the capture text format for timed blocks. TCaptureWriter writes '#' comment lines and one
 * line per block: a time in milliseconds followed by two-digit hex bytes. ParseCapture reads such
 * text back, checks each line and refuses a faulty one with its line number. The tests also cover
 * round trips of TCardSimulator output, limits on line length and on dates, a failing input
 * stream, and the file helpers ReadCaptureFile and RunSimulatorCapture.
 */
#include "core/sim/capture_file.h"
#include "core/sim/card_simulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <istream>
#include <stdexcept>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace zentaro {
namespace {

// Every capture made here starts with a two-line comment, so parsing it also exercises skipping
// comments.
std::string Write(const std::vector<TTimedBlock>& blocks)
{
    std::ostringstream out;
    TCaptureWriter writer(out);
    writer.WriteComment("first\nsecond");
    for (const auto& block : blocks)
        writer.WriteBlock(block);
    return out.str();
}

std::vector<TTimedBlock> Parse(const std::string& text, const TCaptureParseOptions& options = {})
{
    std::istringstream in(text);
    return ParseCapture(in, options);
}

// The message a capture is refused with; empty when it is accepted.
std::string Refusal(const std::string& text, const TCaptureParseOptions& options = {})
{
    try {
        Parse(text, options);
        return "";
    } catch (const ECaptureError& e) {
        return e.what();
    }
}

// Text made as it is read: head, then pattern over and over up to size bytes
// in all, never held whole. Counts what the reader took; a failure of the
// device after failAfter bytes can be staged.
class TGeneratedText : public std::streambuf {
public:
    // The largest size_t, a byte count the text never reaches, so no failure is staged.
    static constexpr std::size_t NoFailure = std::size_t(-1);

    TGeneratedText(std::string head, std::string pattern, std::size_t size, std::size_t failAfter = NoFailure)
        : FHead(std::move(head)), FPattern(std::move(pattern)), FSize(size), FFailAfter(failAfter)
    {
    }
    std::size_t Given() const { return FGiven; }

protected:
    // Fills the 4096-byte buffer from the virtual text: positions below the head's size come from
    // the head, later ones from the pattern repeated, and the last fill may be shorter. The
    // failure check runs only when a refill is needed. With failAfter 50000, the throw comes at
    // the refill after 53248 bytes, the first multiple of 4096 past it. The istream reading
    // functions catch it and set badbit.
    int_type underflow() override
    {
        if (FGiven >= FFailAfter)
            throw std::runtime_error("the device failed");
        if (FGiven >= FSize)
            return traits_type::eof();
        const std::size_t n = std::min(FBuffer.size(), FSize - FGiven);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t at = FGiven + i;
            FBuffer[i] = at < FHead.size() ? FHead[at] : FPattern[(at - FHead.size()) % FPattern.size()];
        }
        FGiven += n;
        setg(FBuffer.data(), FBuffer.data(), FBuffer.data() + n);
        return traits_type::to_int_type(FBuffer[0]);
    }

private:
    std::string FHead;
    std::string FPattern;
    std::size_t FSize;
    std::size_t FFailAfter;
    std::size_t FGiven = 0;
    std::vector<char> FBuffer = std::vector<char>(4096);
};

TEST(CaptureFile, WritesTheDocumentedLineForm)
{
    // Each comment line gets '# ', times print with no trailing zeros, and bytes print as two
    // uppercase hex digits separated by single spaces.
    EXPECT_EQ(Write({{0.0, {0xFF, 0x0A}}, {12.5, {0x5a}}, {1000.125, {0x00}}}),
              "# first\n# second\n0 FF 0A\n12.5 5A\n1000.125 00\n");
}

TEST(CaptureFile, SimulatedStreamSurvivesWriteAndParse)
{
    TSimulatorOptions options;
    // A fixed seed makes the run repeatable; more than 200 blocks up to 20000 ms are written and
    // must parse back equal.
    options.Seed = 4;
    options.DropByteRate = 0.01;
    TCardSimulator simulator(options);
    const auto blocks = simulator.BlocksUntil(20000.0);
    ASSERT_GT(blocks.size(), 200u);
    EXPECT_EQ(Parse(Write(blocks)), blocks);
}

TEST(CaptureFile, OddTimesSurviveWriteAndParse)
{
    const std::vector<TTimedBlock> blocks = {
        {0.1, {1}}, {0.1, {2}}, {1.0 / 3.0, {3}}, {123456789.000001, {4}}, {2.5e14 + 0.125, {0xFF}}};
    EXPECT_EQ(Parse(Write(blocks)), blocks);
}

TEST(CaptureFile, ParserAcceptsCommentsBlanksTabsAndCrLf)
{
    // CRLF and LF line ends, blank and whitespace-only lines, indented comments, tabs, and
    // lowercase or mixed-case hex are all accepted.
    const auto blocks = Parse("# header\r\n\r\n   \n  # indented comment\n5\tff  Ab\r\n5.25 00\n");
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], (TTimedBlock{5.0, {0xFF, 0xAB}}));
    EXPECT_EQ(blocks[1], (TTimedBlock{5.25, {0x00}}));
}

TEST(CaptureFile, MalformedLinesAreReportedWithTheirNumber)
{
    struct Case {
        std::string Text;
        int Line;
    };
    const std::vector<Case> cases = {
        {"x 00\n", 1},
        {"# c\n\n-1 00\n", 3},
        {"1e3 00\n", 1},
        {"1. 00\n", 1},
        {".5 00\n", 1},
        {"+5 00\n", 1},
        {"5,5 00\n", 1},
        {"0 0\n", 1},                 // one digit
        {"0 000\n", 1},               // three digits
        {"0 0G\n", 1},
        {"0 00 FF x1\n", 1},
        {"10 00\n9.999 00\n", 2},     // time goes back
        {"0 00\n0 00\n\n# c\n1 -1\n", 5},
    };
    for (const auto& c : cases) {
        try {
            Parse(c.Text);
            ADD_FAILURE() << "accepted: " << c.Text;
        } catch (const ECaptureFormatError& e) {
            EXPECT_EQ(e.LineNumber(), c.Line) << c.Text;
            // rfind at position 0 tests only whether the message begins with the line prefix.
            EXPECT_EQ(std::string(e.what()).rfind("řádek " + std::to_string(c.Line) + ": ", 0), 0u) << e.what();
        }
    }
}

// A field is quoted at most 40 characters long, and whatever is not a
// printable character is shown as its bytes.
TEST(CaptureFile, OffendingFieldsAreQuotedShortAndEscaped)
{
    const std::string longTime(100000, '7');
    // The first case quotes the first 40 of 100001 bytes, the sevens plus the x, and states the
    // full length. A backslash and a quote inside a field are escaped with a backslash as well.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {longTime + "x 00\n",
         "řádek 1: čas '" + longTime.substr(0, 40) + "'… (100001 bajtů) není nezáporné desetinné číslo"},
        {"0 00\n1 \x1B[2J\x07\n", "řádek 2: bajt '\\x1B[2J\\x07' nejsou dvě šestnáctkové číslice"},
        {"0 \xC3\xFF\xC3\xA1\n", "řádek 1: bajt '\\xC3\\xFFá' nejsou dvě šestnáctkové číslice"},
        {"0 ab\\'c\n", "řádek 1: bajt 'ab\\\\\\'c' nejsou dvě šestnáctkové číslice"},
        // C1 controls and a mark that turns the text's direction.
        {"0 \xC2\x9B\xE2\x80\xAEx\n", "řádek 1: bajt '\\xC2\\x9B\\xE2\\x80\\xAEx' nejsou dvě šestnáctkové číslice"},
        // An overlong form of '/' and a lone surrogate are not characters.
        {"0 \xC0\xAF\xED\xA0\x80\n", "řádek 1: bajt '\\xC0\\xAF\\xED\\xA0\\x80' nejsou dvě šestnáctkové číslice"},
    };
    for (const auto& [text, message] : cases)
        EXPECT_EQ(Refusal(text), message);

    // Forty characters, not forty bytes; an escaped byte counts as one.
    std::string wide;
    for (int i = 0; i < 41; ++i)
        wide += "č";
    std::string shown;
    for (int i = 0; i < 40; ++i)
        shown += "č";
    EXPECT_EQ(Refusal("0 " + wide + "\n"), "řádek 1: bajt '" + shown + "'… (82 bajtů) nejsou dvě šestnáctkové číslice");
    // 45 control bytes: each is shown as a four-character escape but counts as one character, so
    // 40 are shown.
    const std::string binary(45, '\x01');
    std::string escaped;
    for (int i = 0; i < 40; ++i)
        escaped += "\\x01";
    EXPECT_EQ(Refusal("0 " + binary + "\n"), "řádek 1: bajt '" + escaped + "'… (45 bajtů) nejsou dvě šestnáctkové číslice");
}

TEST(CaptureFile, LinesLongerThanTheLimitAreRefusedWithTheirNumber)
{
    TCaptureParseOptions options;
    // With a 10-byte limit, a line of exactly 10 bytes passes whether or not a line end follows
    // it, while a longer comment or data line fails.
    options.MaxLineBytes = 10;
    EXPECT_EQ(Parse("0 00 11 22\n1 00 11 22", options).size(), 2u);  // 10 bytes each
    EXPECT_EQ(Refusal("0 00\n# a long comment\n", options), "řádek 2: je delší než 10 bajtů");
    EXPECT_EQ(Refusal("0 00\n\n10 00 11 22", options), "řádek 3: je delší než 10 bajtů");  // no line end
    EXPECT_EQ(Refusal("0 00 11 22 33 44\n", options), "řádek 1: je delší než 10 bajtů");

    // 300 MB in one line, made while it is read: it is refused at 1 MiB.
    TGeneratedText text("0 00\n5 ", "AB ", 300'000'000);
    std::istream in(&text);
    try {
        ParseCapture(in);
        ADD_FAILURE() << "accepted";
    } catch (const ECaptureFormatError& e) {
        EXPECT_EQ(e.LineNumber(), 2);
        EXPECT_STREQ(e.what(), "řádek 2: je delší než 1048576 bajtů");
    }
    // Given stays under 2 MiB, so the parser stopped reading soon after the 1 MiB default limit
    // instead of taking in the whole line.
    EXPECT_LT(text.Given(), std::size_t{2} << 20);
}

// Each block is dated at the replay's start plus its time; a date out of the
// calendar cannot be stored in a record (it would load as 1899-12-30).
TEST(CaptureFile, TimesWhoseDateIsOutOfTheCalendarAreRefused)
{
    struct Case {
        TDateTime Start;
        std::string Text;
        std::string Message;  // empty: accepted
    };
    // From the default start (2025-01-01) to the end of 9999-12-31.
    const std::string end = "251666611200000";
    // Each bound is exact. end milliseconds after the default start is refused, and one less is
    // accepted. MinValidDate itself passes, but a start one unit earlier fails even at time 0.
    // From MaxValidDate - 2.0, half a millisecond past 172800000 is refused.
    const std::vector<Case> cases = {
        {DefaultCaptureStart, "0 00\n100000000000000000000 00\n",
         "řádek 2: čas '100000000000000000000' ms dává datum mimo rozsah od 1. 1. 100 do 31. 12. 9999"},
        {DefaultCaptureStart, "251666611199999 00\n", ""},
        {DefaultCaptureStart, "# c\n" + end + "\n",
         "řádek 2: čas '" + end + "' ms dává datum mimo rozsah od 1. 1. 100 do 31. 12. 9999"},
        {MinValidDate, "0 00\n", ""},
        {MinValidDate - 1.0, "0 00\n", "řádek 1: čas '0' ms dává datum mimo rozsah od 1. 1. 100 do 31. 12. 9999"},
        {MaxValidDate - 2.0, "86400000 00\n172800000.5 00\n",
         "řádek 2: čas '172800000.5' ms dává datum mimo rozsah od 1. 1. 100 do 31. 12. 9999"},
    };
    for (const Case& c : cases) {
        TCaptureParseOptions options;
        options.Start = c.Start;
        EXPECT_EQ(Refusal(c.Text, options), c.Message) << c.Text;
    }
}

// A device that fails part way is not the end of the capture.
TEST(CaptureFile, AReadErrorIsNotTakenForTheEnd)
{
    // Fifty thousand bytes of '0 00' lines, then the device throws; the parser must report an
    // error, not return the lines read so far.
    TGeneratedText text("", "0 00\n", 100000, 50000);
    std::istream in(&text);
    EXPECT_THROW(ParseCapture(in), ECaptureError);
}

TEST(CaptureFile, WriterRefusesWhatTheParserWouldRefuse)
{
    std::ostringstream out;
    TCaptureWriter writer(out);
    // A negative time and a time below the last one written are refused, and nothing of them
    // reaches out, as the final text shows.
    EXPECT_THROW(writer.WriteBlock({-1.0, {0}}), ECaptureError);
    writer.WriteBlock({5.0, {0}});
    EXPECT_THROW(writer.WriteBlock({4.0, {0}}), ECaptureError);
    writer.WriteBlock({5.0, {}});  // the port reported nothing new
    writer.WriteBlock({5.0, {1}});
    // An empty block is written as the time alone and parses back as a block with no bytes.
    EXPECT_EQ(out.str(), "5 00\n5\n5 01\n");
    std::istringstream back(out.str());
    const std::vector<TTimedBlock> blocks = ParseCapture(back);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_TRUE(blocks[1].Bytes.empty());
}

class CaptureFileOnDisk : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in place, so pattern then holds the new folder's name;
        // TearDown removes the folder with everything inside.
        char pattern[] = "/tmp/zentaro-capture-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        Folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(Folder); }
    std::string Folder;
};

TEST_F(CaptureFileOnDisk, SimulatorCaptureHoldsTheAskedSeconds)
{
    TSimulatorOptions options;
    options.Seed = 21;
    options.CrcErrorRate = 0.05;
    const std::string path = Folder + "/run.txt";
    // 12.5 seconds are asked for and compared with BlocksUntil(12500.0) from the same options. 125
    // state frames over that span is one per 100 ms, and the last block lies before 12500, so the
    // end is not included.
    const TSimulatorCounters counters = RunSimulatorCapture(options, path, 12.5);
    const auto blocks = ReadCaptureFile(path);
    TCardSimulator simulator(options);
    EXPECT_EQ(blocks, simulator.BlocksUntil(12500.0));
    EXPECT_EQ(counters.StateFrames, 125);
    ASSERT_FALSE(blocks.empty());
    EXPECT_LT(blocks.back().TimeMs, 12500.0);
}

TEST_F(CaptureFileOnDisk, FileErrors)
{
    try {
        ReadCaptureFile(Folder + "/missing.txt");
        ADD_FAILURE() << "read";
    } catch (const ECaptureError& e) {
        // The message quotes the path and ends with the system's text for ENOENT.
        EXPECT_EQ(std::string(e.what()), "Záznam komunikace \"" + Folder + "/missing.txt\" nelze otevřít: " +
                                             std::strerror(ENOENT));
    }
    // A folder that does not exist is reported as ECaptureError; a negative duration is refused as
    // invalid_argument.
    EXPECT_THROW(RunSimulatorCapture({}, Folder + "/no/such/folder.txt", 1), ECaptureError);
    EXPECT_THROW(RunSimulatorCapture({}, Folder + "/negative.txt", -1), std::invalid_argument);
}

}  // namespace
}  // namespace zentaro
