// The communication monitor's texts and its record lists, without widgets:
// the number formats, the direction and time columns, what a send field
// stands for, the group-control row texts, and the locked list of blocks.
#include "ui/comm/comm_data_rows.h"
#include "ui/comm/data_record_list.h"

#include "../ui_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentaro {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One block and the text it must give in each of the four display formats; Name becomes the test's
// name through test::TCaseName.
struct TFormatCase {
    std::string Name;
    Bytes Block;
    std::string Hex, Dec, Ascii, Bin;
};

class FormatDataTextTest : public ::testing::TestWithParam<TFormatCase> {};

// Each format is checked on its own line, so a failing case shows which format differs while the
// others still run.
TEST_P(FormatDataTextTest, EveryFormatOfOneBlock)
{
    const TFormatCase& c = GetParam();
    EXPECT_EQ(FormatDataText(c.Block, TDataDisplayType::dtHex), c.Hex);
    EXPECT_EQ(FormatDataText(c.Block, TDataDisplayType::dtDec), c.Dec);
    EXPECT_EQ(FormatDataText(c.Block, TDataDisplayType::dtASCII), c.Ascii);
    EXPECT_EQ(FormatDataText(c.Block, TDataDisplayType::dtBin), c.Bin);
}

// The expected texts show hex as two upper-case digits and binary as eight digits, while decimal
// has no padding, all space-separated; only the ASCII form drops blanks, DEL and controls at its
// ends and keeps those inside.
INSTANTIATE_TEST_SUITE_P(
    Blocks, FormatDataTextTest,
    ::testing::Values(
        TFormatCase{"FrameStart", {0x5A, 0xA0, 0x01}, "5A A0 01", "90 160 1",
                    // 0xA0 is a no-break space in code page 1250: not trimmed.
                    "Z\u00A0", "01011010 10100000 00000001"},
        TFormatCase{"LineEndsTrimmedInAscii", {0x0D, 0x41, 0x42, 0x0A}, "0D 41 42 0A", "13 65 66 10", "AB",
                    "00001101 01000001 01000010 00001010"},
        TFormatCase{"Empty", {}, "", "", "", ""},
        TFormatCase{"OneByte", {0x00}, "00", "0", "", "00000000"},
        TFormatCase{"BlanksAndDelAtEnds", {0x20, 0x20, 0x7F, 0x41, 0x20, 0x7F, 0x09}, "20 20 7F 41 20 7F 09",
                    "32 32 127 65 32 127 9", "A", "00100000 00100000 01111111 01000001 00100000 01111111 00001001"},
        TFormatCase{"ControlsInsideStay", {0x41, 0x00, 0x0A, 0x42}, "41 00 0A 42", "65 0 10 66",
                    std::string("A\0\nB", 4), "01000001 00000000 00001010 01000010"},
        TFormatCase{"CodePage1250", {0x8A, 0xE8, 0x81}, "8A E8 81", "138 232 129",
                    // 0x81 is undefined there and stays a C1 control: trimmed.
                    "\u0160\u010D", "10001010 11101000 10000001"},
        TFormatCase{"HighValues", {0xFF, 0x10}, "FF 10", "255 16", "\u02D9", "11111111 00010000"}),
    test::TCaseName());

TEST(CommDataRowsTest, DirectionIsRelativeToTheLine)
{
    EXPECT_STREQ(DirectionText(ddSend), "Rx");
    EXPECT_STREQ(DirectionText(ddReceive), "Tx");
}

TEST(CommDataRowsTest, TimeWithMilliseconds)
{
    // Every field is zero-padded, and milliseconds take three digits after a period, so 45 ms
    // gives ".045" and midnight gives "00:00:00.000".
    EXPECT_EQ(RecordTimeText(EncodeDateTime({2024, 5, 6, 7, 8, 9, 45})), "07:08:09.045");
    EXPECT_EQ(RecordTimeText(EncodeDateTime({2024, 5, 6, 23, 59, 59, 999})), "23:59:59.999");
    EXPECT_EQ(RecordTimeText(EncodeDateTime({2024, 5, 6, 0, 0, 0, 0})), "00:00:00.000");
}

// Text typed into a send field and the bytes it must turn into.
struct TSendCase {
    std::string Name;
    std::string Text;
    Bytes Sent;
};

class ParseSendTextTest : public ::testing::TestWithParam<TSendCase> {};

TEST_P(ParseSendTextTest, Bytes)
{
    // The text is printed in quotes on failure so that blanks, tabs and line ends in it can be
    // seen.
    EXPECT_EQ(ParseSendText(GetParam().Text), GetParam().Sent) << '"' << GetParam().Text << '"';
}

// Tokens are split on spaces, and one that is not hex or exceeds a byte is skipped while the rest
// are sent, e.g. "100 41" is 256 then 0x41, giving only 0x41. Blank text sends one zero byte, but
// text with no valid token sends nothing.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseSendTextTest,
    ::testing::Values(TSendCase{"Plain", "ff 1 5a", {0xFF, 0x01, 0x5A}},
                      TSendCase{"TooLargeSkipped", "100 41", {0x41}},
                      TSendCase{"LeadingZeroAccepted", "0FF", {0xFF}},
                      TSendCase{"NonDigitSkipped", "FG 12", {0x12}},
                      TSendCase{"LowerAndUpperCase", "a5 B4 c", {0xA5, 0xB4, 0x0C}},
                      TSendCase{"SeveralSpaces", "ff   1    5a", {0xFF, 0x01, 0x5A}},
                      TSendCase{"ControlsAtEnds", "\t ff 01\r\n", {0xFF, 0x01}},
                      TSendCase{"EmptySendsZero", "", {0x00}},
                      TSendCase{"OnlyBlanksSendZero", "  \t ", {0x00}},
                      TSendCase{"NothingValid", "x1 -1 0x41 ff,01", {}},
                      TSendCase{"TabInsideSplitsNothing", "41\t42", {}},
                      // 32-bit accumulation: beyond eight digits the leading
                      // ones shift out, so only the last eight count.
                      TSendCase{"NineDigitsKeepTheLastEight", "100000041", {0x41}},
                      TSendCase{"NineDigitsTooLarge", "000000100", {}}),
    test::TCaseName());

TEST(CommDataRowsTest, GroupControlRow)
{
    // The message type and address appear in decimal and the data in hex, after the newest-sample
    // column.
    TGroupControlFrameData data;
    data.MessageType = 7;
    data.Address = 200;
    data.Data = {0x0A, 0xFF, 0x00};
    using Texts = std::array<std::string, GroupControlColumnCount - 1>;
    // The first text is the sample count minus one, so 15 gives "14"; a default frame must format
    // as three zero bytes.
    EXPECT_EQ(GroupControlRowTexts(data, 15), (Texts{"14", "7", "200", "0A FF 00"}));
    // An empty record has no newest sample.
    EXPECT_EQ(GroupControlRowTexts(TGroupControlFrameData{}, 0), (Texts{"-1", "0", "0", "00 00 00"}));
}

// --- The locked list of blocks ---

Bytes Pattern(std::size_t size, std::uint32_t seed)
{
    // Deterministic filler: each byte is bits 16 to 23 of a linear congruential step whose start
    // depends on seed, so different seeds give different blocks that can be rebuilt for
    // comparison.
    Bytes data(size);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : data) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return data;
}

struct TReadBack {
    // Starts at -1, a time none of these tests inserts, so a read whose callback never ran is told
    // apart.
    TDateTime Time = -1.0;
    TDataDiretion Direction = ddReceive;
    Bytes Data;
};

TReadBack ReadNewestFirst(const TDataRecordList& list, std::size_t index)
{
    TReadBack r;
    // The bytes are copied inside the callback so the result does not depend on the record once
    // Read returns.
    EXPECT_TRUE(list.Read(index, [&](const TDataRecord& record) {
        r = {record.Time, record.Direction, Bytes(record.Stream.begin(), record.Stream.end())};
    })) << index;
    return r;
}

TEST(DataRecordListTest, NewestFirstAndByArrival)
{
    TDataRecordList list;
    const Bytes a{1, 2, 3}, b{}, c{0xFF};
    list.Insert(1.0, ddSend, a.data(), a.size());
    list.Insert(2.0, ddReceive, b.data(), b.size());
    list.Insert(3.0, ddSend, c.data(), c.size());
    ASSERT_EQ(list.Count(), 3u);

    // Read counts from the newest record, so index 0 is the last insert; ReadArrived counts from
    // the oldest. The empty block b comes back empty with its own direction.
    const TReadBack newest = ReadNewestFirst(list, 0);
    EXPECT_EQ(newest.Time, 3.0);
    EXPECT_EQ(newest.Direction, ddSend);
    EXPECT_EQ(newest.Data, c);
    EXPECT_EQ(ReadNewestFirst(list, 1).Data, b);
    EXPECT_EQ(ReadNewestFirst(list, 1).Direction, ddReceive);
    EXPECT_EQ(ReadNewestFirst(list, 2).Data, a);

    Bytes oldest;
    EXPECT_TRUE(list.ReadArrived(0, [&](const TDataRecord& r) { oldest.assign(r.Stream.begin(), r.Stream.end()); }));
    EXPECT_EQ(oldest, a);

    bool called = false;
    // Index 3 equals the count: both reads return false without calling the callback.
    EXPECT_FALSE(list.Read(3, [&](const TDataRecord&) { called = true; }));
    EXPECT_FALSE(list.ReadArrived(3, [&](const TDataRecord&) { called = true; }));
    EXPECT_FALSE(called);
}

TEST(DataRecordListTest, BlocksAcrossChunksStayIntact)
{
    // Blocks that straddle chunk ends, and ones larger than a chunk, between
    // small ones.
    TDataRecordList list;
    std::vector<Bytes> blocks;
    for (std::uint32_t i = 0; i < 3000; ++i) {
        // With i % 500 == 7 the block is larger than a chunk (i = 7 gives ChunkSize + 8); the rest
        // are 1 to 400 bytes (i = 1 gives 38), so many straddle chunk ends.
        const std::size_t size = i % 500 == 7 ? TDataRecordList::ChunkSize + 1 + i : 1 + (i * 37) % 400;
        blocks.push_back(Pattern(size, i));
        list.Insert(static_cast<TDateTime>(i), ddSend, blocks.back().data(), blocks.back().size());
    }
    ASSERT_EQ(list.Count(), blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        // Block i is newest-first index count - 1 - i, so block 0 is read at index 2999.
        const TReadBack r = ReadNewestFirst(list, blocks.size() - 1 - i);
        ASSERT_EQ(r.Data, blocks[i]) << i;
        ASSERT_EQ(r.Time, static_cast<TDateTime>(i));
    }
}

TEST(DataRecordListTest, ClearEmptiesAndTheListGrowsAgain)
{
    TDataRecordList list;
    // Two chunks long, so Clear has more than one chunk to empty before the list is grown again
    // from nothing.
    const Bytes big = Pattern(TDataRecordList::ChunkSize * 2, 9);
    list.Insert(1.0, ddSend, big.data(), big.size());
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_FALSE(list.Read(0, [](const TDataRecord&) {}));
    const Bytes small{0x41};
    list.Insert(2.0, ddReceive, small.data(), small.size());
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_EQ(ReadNewestFirst(list, 0).Data, small);
}

}  // namespace
}  // namespace zentaro
