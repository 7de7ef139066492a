/*
 * Exercises TBufferedFileStream against real files in a temporary folder. Writes collect in a
 * 60000-byte buffer and reach the file one whole buffer at a time, and reads refill that buffer
 * from the file. Size and position queries are answered without touching the file, and seeks
 * inside or outside the buffer keep bytes at their right offsets. FileWrites and FileReads count
 * the real file accesses, so the tests can check the batching.
 */
#include "core/record/buffered_file_stream.h"

#include "record_test_support.h"

#include <gtest/gtest.h>

namespace zentaro {
namespace {

using test::Bytes;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(BufferedFileStream, ByteWritesReachTheFileOneFullBufferAtATime)
{
    TempDir dir;
    const std::string name = dir.File("out.bin");
    TBufferedFileStream stream(name, TFileMode::fmCreate);
    EXPECT_EQ(stream.BufferMaxSize(), 60000);
    for (int i = 0; i < 150000; ++i) {
        // The pattern's period of 256 does not divide 60000, so a byte written at the wrong offset
        // shows up in the final check.
        const auto b = static_cast<std::uint8_t>(i * 31);
        ASSERT_EQ(stream.Write(&b, 1), 1u);
        if (i == 99) {
            EXPECT_EQ(stream.GetSize(), 100);  // bytes still in the buffer count
        }
    }
    EXPECT_EQ(stream.FileWrites(), 2);
    EXPECT_EQ(stream.BufferUsed(), 30000);
    EXPECT_EQ(stream.GetSize(), 150000);
    EXPECT_EQ(stream.GetPosition(), 150000);
    stream.Close();
    EXPECT_EQ(stream.FileWrites(), 3);

    const Bytes content = ReadFile(name);
    ASSERT_EQ(content.size(), 150000u);
    for (std::size_t i = 0; i < content.size(); ++i)
        ASSERT_EQ(content[i], static_cast<std::uint8_t>(i * 31)) << i;
}

TEST(BufferedFileStream, ReadingPastTheEndReturnsWhatThereIs)
{
    TempDir dir;
    const std::string name = dir.File("six.bin");
    WriteFile(name, {1, 2, 3, 4, 5, 6});
    TBufferedFileStream stream(name, TFileMode::fmOpenRead);
    std::uint8_t buffer[10] = {};
    EXPECT_EQ(stream.Read(buffer, 10), 6u);
    EXPECT_EQ(buffer[5], 6);
    EXPECT_EQ(stream.Read(buffer, 10), 0u);
    EXPECT_THROW(stream.ReadBuffer(buffer, 1), EReadError);
}

TEST(BufferedFileStream, FieldsStraddlingTheBufferBorderArriveWhole)
{
    TempDir dir;
    const std::string name = dir.File("big.bin");
    Bytes content(130000);
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<std::uint8_t>(i ^ (i >> 8));
    WriteFile(name, content);

    TBufferedFileStream stream(name, TFileMode::fmOpenRead);
    std::uint8_t skip[59998];
    stream.ReadExact(skip, sizeof skip);
    std::uint8_t field[4];
    stream.ReadExact(field, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(field[i], content[59998 + static_cast<std::size_t>(i)]);
    EXPECT_EQ(stream.GetPosition(), 60002);
    EXPECT_EQ(stream.FileReads(), 2);
    // Position and size queries cost no file access.
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(stream.GetSize(), 130000);
        EXPECT_EQ(stream.GetPosition(), 60002);
    }
    EXPECT_EQ(stream.FileReads(), 2);
}

TEST(BufferedFileStream, SeeksWriteAndReadAtTheNewPositionAndFlushPendingBytesInPlace)
{
    TempDir dir;
    const std::string name = dir.File("seek.bin");
    {
        TBufferedFileStream stream(name, TFileMode::fmCreate);
        stream.WriteBuffer("ABCDEFGH", 8);
        stream.Seek(2, TSeekOrigin::soBeginning);  // inside the buffer
        stream.WriteBuffer("x", 1);
        stream.Seek(100000, TSeekOrigin::soBeginning);  // far away: pending bytes go first
        stream.WriteBuffer("YZ", 2);
        EXPECT_EQ(stream.GetSize(), 100002);
        stream.Seek(-2, TSeekOrigin::soEnd);
        char back[2];
        stream.ReadBuffer(back, 2);
        EXPECT_EQ(std::string(back, 2), "YZ");
        stream.Seek(1, TSeekOrigin::soBeginning);
        char some[3];
        stream.ReadBuffer(some, 3);
        EXPECT_EQ(std::string(some, 3), "BxD");
        stream.Close();
    }
    const Bytes content = ReadFile(name);
    ASSERT_EQ(content.size(), 100002u);
    EXPECT_EQ(std::string(content.begin(), content.begin() + 8), "ABxDEFGH");
    EXPECT_EQ(content[50000], 0);
    EXPECT_EQ(std::string(content.end() - 2, content.end()), "YZ");
}

TEST(BufferedFileStream, OpeningSomethingThatIsNotAReadableFileFails)
{
    TempDir dir;
    EXPECT_THROW(TBufferedFileStream(dir.File("missing.bin"), TFileMode::fmOpenRead), EFOpenError);
    EXPECT_THROW(TBufferedFileStream(dir.Path().string(), TFileMode::fmOpenRead), EFOpenError);
    WriteFile(dir.File("there.bin"), {1});
    EXPECT_THROW(TBufferedFileStream(dir.File("there.bin"), TFileMode::fmCreateNew), EFOpenError);
}

}  // namespace
}  // namespace zentaro
