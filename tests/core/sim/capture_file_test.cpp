#include "core/sim/capture_file.h"
#include "core/sim/card_simulator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace zentaro {
namespace {

std::string Write(const std::vector<TTimedBlock>& blocks)
{
    std::ostringstream out;
    TCaptureWriter writer(out);
    writer.WriteComment("first\nsecond");
    for (const auto& block : blocks)
        writer.WriteBlock(block);
    return out.str();
}

std::vector<TTimedBlock> Parse(const std::string& text)
{
    std::istringstream in(text);
    return ParseCapture(in);
}

TEST(CaptureFile, WritesTheDocumentedLineForm)
{
    EXPECT_EQ(Write({{0.0, {0xFF, 0x0A}}, {12.5, {0x5a}}, {1000.125, {0x00}}}),
              "# first\n# second\n0 FF 0A\n12.5 5A\n1000.125 00\n");
}

TEST(CaptureFile, SimulatedStreamSurvivesWriteAndParse)
{
    TSimulatorOptions options;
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
        {0.1, {1}}, {0.1, {2}}, {1.0 / 3.0, {3}}, {123456789.000001, {4}}, {1e15, {0xFF}}};
    EXPECT_EQ(Parse(Write(blocks)), blocks);
}

TEST(CaptureFile, ParserAcceptsCommentsBlanksTabsAndCrLf)
{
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
            EXPECT_EQ(std::string(e.what()).rfind("line " + std::to_string(c.Line) + ": ", 0), 0u) << e.what();
        }
    }
}

TEST(CaptureFile, WriterRefusesWhatTheParserWouldRefuse)
{
    std::ostringstream out;
    TCaptureWriter writer(out);
    EXPECT_THROW(writer.WriteBlock({-1.0, {0}}), ECaptureError);
    writer.WriteBlock({5.0, {0}});
    EXPECT_THROW(writer.WriteBlock({4.0, {0}}), ECaptureError);
    writer.WriteBlock({5.0, {}});  // the port reported nothing new
    writer.WriteBlock({5.0, {1}});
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
    EXPECT_THROW(ReadCaptureFile(Folder + "/missing.txt"), ECaptureError);
    EXPECT_THROW(RunSimulatorCapture({}, Folder + "/no/such/folder.txt", 1), ECaptureError);
    EXPECT_THROW(RunSimulatorCapture({}, Folder + "/negative.txt", -1), std::invalid_argument);
}

}  // namespace
}  // namespace zentaro
