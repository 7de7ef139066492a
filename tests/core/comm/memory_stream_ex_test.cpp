/*
 * Tests for TMemoryStreamEx, a memory stream that adds typed little-endian reads and writes,
 * Unix-time and length-prefixed string encoding, stream-to-stream copies, in-place deletion and a
 * hex dump, plus one test of the plain TMemoryStream it builds on. Each test builds a fresh
 * stream, often through StreamOf so that reads start at offset 0, and compares raw bytes through
 * Bytes. The position matters throughout: reads and writes start at it, and several tests check
 * where it ends.
 */
#include "core/comm/memory_stream_ex.h"

#include <gtest/gtest.h>

#include <vector>

namespace zentaro {
namespace {

// Copies the whole buffer, from offset 0 to Size, whatever the current position is.
std::vector<std::uint8_t> Bytes(const TMemoryStream& s) { return {s.Memory(), s.Memory() + s.Size()}; }

TMemoryStreamEx StreamOf(const std::vector<std::uint8_t>& bytes)
{
    TMemoryStreamEx s;
    s.WriteBuffer(bytes.data(), bytes.size());
    // Rewinds so the first read in a test starts at the first byte rather than at the end, where
    // the write left the position.
    s.SetPosition(0);
    return s;
}

TDateTime At1970(int seconds, int ms) { return EncodeDateTime({1970, 1, 1, 0, 0, seconds, ms}); }

TEST(MemoryStreamEx, TypedWritesAreLittleEndian)
{
    TMemoryStreamEx s;
    s.WriteByte(0xAB);
    s.WriteWord(0xFFFF);
    s.WriteCardinal(0x12345678);
    s.WriteInt64(-2);
    // -2 as a 64-bit two's complement value is 0xFFFFFFFFFFFFFFFE, so its low byte 0xFE comes
    // first and seven 0xFF bytes follow.
    EXPECT_EQ(Bytes(s), (std::vector<std::uint8_t>{0xAB, 0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF,
                                                   0xFF, 0xFF, 0xFF, 0xFF}));
    s.SetPosition(0);
    EXPECT_EQ(s.ReadByte(), 0xAB);
    EXPECT_EQ(s.ReadWord(), 0xFFFF);
    EXPECT_EQ(s.ReadCardinal(), 0x12345678u);
    EXPECT_EQ(s.ReadInt64(), -2);
    // 1 + 2 + 4 + 8 = 15 bytes were written, and reading all four values back ends exactly at the
    // end.
    EXPECT_EQ(s.Position(), s.Size());
}

TEST(MemoryStreamEx, TypedReadsPastTheEndYieldWhatIsThere)
{
    TMemoryStreamEx s = StreamOf({0x34, 0x12});
    // Only two bytes exist, so the four-byte read gets 0x34, 0x12 and zeros for the missing upper
    // bytes, giving 0x1234; once at the end, later reads give 0 instead of failing.
    EXPECT_EQ(s.ReadCardinal(), 0x1234u);
    EXPECT_EQ(s.ReadByte(), 0);
    EXPECT_EQ(s.ReadWord(), 0);
}

TEST(MemoryStreamEx, WriteUnixTimeRoundsToMillisecondsThenTruncates)
{
    struct Case {
        TDateTime time;
        std::vector<std::uint8_t> bytes;
    };
    // The time is rounded to whole milliseconds and then cut to whole seconds: 0.4 s is 400 ms and
    // gives 0, 59.999 s is 59999 ms and gives 59, and 2025-01-01 is 0x67748580 seconds, stored low
    // byte first.
    const Case cases[] = {
        {At1970(0, 400), {0, 0, 0, 0}},
        // 1999.6 ms rounds to 2000 ms first.
        {At1970(1, 0) + 0.9996 / SecsPerDay, {2, 0, 0, 0}},
        {At1970(59, 999), {59, 0, 0, 0}},
        {EncodeDateTime({2025, 1, 1, 0, 0, 0, 0}), {0x80, 0x85, 0x74, 0x67}},  // 1735689600
        // A second before 1970 wraps to the top of the 32-bit range.
        {EncodeDateTime({1969, 12, 31, 23, 59, 59, 0}), {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        TMemoryStreamEx s;
        s.WriteUnixTime(c.time);
        EXPECT_EQ(Bytes(s), c.bytes) << c.time;
    }
}

TEST(MemoryStreamEx, ReadUnixTime)
{
    TMemoryStreamEx all = StreamOf({0xFF, 0xFF, 0xFF, 0xFF});
    const TDateTimeParts p = DecodeDateTime(all.ReadUnixTime());
    // 1970-01-01 + 4294967295 s = 2106-02-07 06:28:15
    EXPECT_EQ(p.Year, 2106);
    EXPECT_EQ(p.Month, 2);
    EXPECT_EQ(p.Day, 7);
    EXPECT_EQ(p.Hour, 6);
    EXPECT_EQ(p.Minute, 28);
    EXPECT_EQ(p.Second, 15);

    TMemoryStreamEx s;
    const TDateTime t = EncodeDateTime({2024, 7, 15, 13, 45, 30, 0});
    s.WriteUnixTime(t);
    s.SetPosition(0);
    // Whole seconds survive a write and a read unchanged, so the round trip compares equal.
    EXPECT_EQ(s.ReadUnixTime(), t);
}

TEST(MemoryStreamEx, ShortStrings)
{
    // A leading length byte, here 3, is followed by that many characters.
    TMemoryStreamEx abc = StreamOf({0x03, 0x41, 0x42, 0x43});
    EXPECT_EQ(abc.ReadShortString(), "ABC");
    TMemoryStreamEx empty = StreamOf({0x00});
    EXPECT_EQ(empty.ReadShortString(), "");

    TMemoryStreamEx s;
    // Longer text is cut to 255 characters, the most one length byte can count, so the stream
    // holds 1 + 255 = 256 bytes.
    s.WriteShortString(std::string(300, 'x'));
    EXPECT_EQ(s.Size(), 256u);
    s.SetPosition(0);
    EXPECT_EQ(s.ReadShortString(), std::string(255, 'x'));

    TMemoryStreamEx high;
    // Bytes above 0x7F are stored and read back as they are.
    high.WriteShortString(std::string("\xE8\xFF", 2));
    high.SetPosition(0);
    EXPECT_EQ(high.ReadShortString(), std::string("\xE8\xFF", 2));
}

TEST(MemoryStreamEx, ReadStreamPadsTheMissingTailWithZeros)
{
    TMemoryStreamEx source = StreamOf({1, 2, 3, 4, 5, 6, 7});
    source.SetPosition(5);
    TMemoryStreamEx destination;
    destination.WriteByte(9);
    // From position 5 only the bytes 6 and 7 remain, so the other three of the five requested
    // become zeros; they land after the 9 because the destination's position is at its end.
    source.ReadStream(destination, 5);
    EXPECT_EQ(Bytes(destination), (std::vector<std::uint8_t>{9, 6, 7, 0, 0, 0}));
    EXPECT_EQ(source.Position(), 7u);

    TMemoryStreamEx untouched;
    source.SetPosition(0);
    // A count of zero or below copies nothing and leaves the source position where it was.
    source.ReadStream(untouched, 0);
    source.ReadStream(untouched, -3);
    EXPECT_EQ(untouched.Size(), 0u);
    EXPECT_EQ(source.Position(), 0u);
}

TEST(MemoryStreamEx, WriteStreamCopiesFromThePositionToTheEnd)
{
    TMemoryStreamEx source = StreamOf({1, 2, 3, 4});
    source.SetPosition(1);
    TMemoryStreamEx destination = StreamOf({9, 9, 9, 9, 9});
    destination.SetPosition(1);
    // The copy overwrites at the destination's position instead of inserting: 2, 3 and 4 replace
    // three 9s, so the size stays 5 and both positions end at 4.
    destination.WriteStream(source);
    EXPECT_EQ(Bytes(destination), (std::vector<std::uint8_t>{9, 2, 3, 4, 9}));
    EXPECT_EQ(destination.Position(), 4u);
    EXPECT_EQ(source.Position(), 4u);

    // A source at its end, or empty, writes nothing.
    destination.WriteStream(source);
    TMemoryStreamEx empty;
    destination.WriteStream(empty);
    EXPECT_EQ(destination.Size(), 5u);
    EXPECT_EQ(destination.Position(), 4u);
}

TEST(MemoryStreamEx, Delete)
{
    struct Case {
        std::size_t position;
        std::uint32_t count;
        std::vector<std::uint8_t> expected;
    };
    // Each case deletes count bytes from the position on, cut off at the end: at 2 with 100 only
    // two bytes exist to remove, and at 4 there is nothing left; afterwards the position is at the
    // new end.
    const Case cases[] = {
        {1, 2, {0x10, 0x40}},
        {0, 4, {}},
        {2, 100, {0x10, 0x20}},
        {1, 0, {0x10, 0x20, 0x30, 0x40}},
        {4, 1, {0x10, 0x20, 0x30, 0x40}},
        {0, 1, {0x20, 0x30, 0x40}},
    };
    for (const Case& c : cases) {
        TMemoryStreamEx s = StreamOf({0x10, 0x20, 0x30, 0x40});
        s.SetPosition(static_cast<std::int64_t>(c.position));
        s.Delete(c.count);
        EXPECT_EQ(Bytes(s), c.expected) << c.position << "+" << c.count;
        EXPECT_EQ(s.Position(), s.Size());
    }
}

TEST(MemoryStreamEx, ShowDumpsUpperCaseHexAndRewinds)
{
    // The dump covers all four bytes, not only those after position 3.
    TMemoryStreamEx s = StreamOf({0xFF, 0xFF, 0x5A, 0x0b});
    s.SetPosition(3);
    std::string shown;
    s.Show([&shown](const std::string& text) { shown = text; });
    EXPECT_EQ(shown, "FF FF 5A 0B ");
    EXPECT_EQ(s.Position(), 0u);
}

TEST(MemoryStream, WritingPastTheEndFillsTheGapWithZeros)
{
    TMemoryStream s;
    // Writing at position 3 of an empty stream fills offsets 0 to 2 with zeros first.
    s.SetPosition(3);
    const std::uint8_t b = 7;
    s.WriteBuffer(&b, 1);
    EXPECT_EQ(Bytes(s), (std::vector<std::uint8_t>{0, 0, 0, 7}));
    std::uint8_t buffer[8];
    s.SetPosition(2);
    // Read returns how many bytes it got, here 2 of 8, while ReadBuffer throws EReadError when it
    // cannot get the full count; at the end even one byte is too many.
    EXPECT_EQ(s.Read(buffer, sizeof buffer), 2u);
    EXPECT_THROW(s.ReadBuffer(buffer, 1), EReadError);
}

}  // namespace
}  // namespace zentaro
