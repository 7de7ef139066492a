/*
 * Implements the abstract byte stream's helpers and a growable in-memory stream. ReadBuffer and
 * WriteBuffer turn a short Read or Write into EReadError or EWriteError. CopyFrom moves data
 * between any two streams through those two calls, in chunks of at most 64 KiB. TMemoryStream
 * keeps its bytes in FData, whose length is the capacity; FSize marks the logical end and
 * FPosition the cursor. The position may lie beyond FSize, and a later Write fills that gap with
 * zeros.
 */
#include "core/base/stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace zentaro {

void TStream::ReadBuffer(void* buffer, std::size_t count)
{
    // A zero count returns at once without calling Read, so an empty request does not throw.
    if (count != 0 && Read(buffer, count) != count)
        throw EReadError();
}

void TStream::WriteBuffer(const void* buffer, std::size_t count)
{
    if (count != 0 && Write(buffer, count) != count)
        throw EWriteError();
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count)
{
    if (count == 0) {
        // Count 0 rewinds the source first, so the copy covers all of it however far it had
        // already been read.
        source.SetPosition(0);
        count = source.GetSize();
    }
    // The buffer holds the smaller of count and 64 KiB. Copying 200000 bytes takes four passes:
    // 65536, 65536, 65536 and 3392.
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::int64_t>(count, 65536)));
    std::int64_t left = count;
    while (left > 0) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(chunk.size())));
        source.ReadBuffer(chunk.data(), n);
        WriteBuffer(chunk.data(), n);
        left -= static_cast<std::int64_t>(n);
    }
    return count;
}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count)
{
    // Reading at or past the end gives 0 rather than failing; ReadBuffer turns that into
    // EReadError.
    if (FPosition >= FSize)
        return 0;
    const std::size_t n = std::min(count, FSize - FPosition);
    std::memcpy(buffer, FData.data() + FPosition, n);
    FPosition += n;
    return n;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count)
{
    if (count == 0)
        return 0;
    // Writing 10 bytes at position 95 of a 100-byte stream gives end 105, so the stream grows to
    // 105 bytes and the position ends there.
    const std::size_t end = FPosition + count;
    if (end > FSize) {
        EnsureCapacity(end);
        // A position beyond the old end leaves a gap; it reads as zeros.
        if (FPosition > FSize)
            std::memset(FData.data() + FSize, 0, FPosition - FSize);
        FSize = end;
    }
    std::memcpy(FData.data() + FPosition, buffer, count);
    FPosition = end;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    std::int64_t base = 0;
    switch (origin) {
    case TSeekOrigin::soBeginning: base = 0; break;
    case TSeekOrigin::soCurrent: base = static_cast<std::int64_t>(FPosition); break;
    case TSeekOrigin::soEnd: base = static_cast<std::int64_t>(FSize); break;
    }
    const std::int64_t target = base + offset;
    // A negative target clamps to 0. A target past FSize is kept, and Read there returns 0.
    FPosition = target < 0 ? 0 : static_cast<std::size_t>(target);
    return static_cast<std::int64_t>(FPosition);
}

void TMemoryStream::SetSize(std::int64_t newSize)
{
    const std::size_t n = newSize < 0 ? 0 : static_cast<std::size_t>(newSize);
    EnsureCapacity(n);
    // Growing zero-fills the new tail, so bytes left in the kept capacity from an earlier, larger
    // size never reappear.
    if (n > FSize)
        std::memset(FData.data() + FSize, 0, n - FSize);
    FSize = n;
    // Shrinking below the cursor pulls the position back to the new end.
    if (FPosition > FSize)
        FPosition = FSize;
}

void TMemoryStream::Clear()
{
    // Capacity is kept: the data path empties and refills the same streams.
    FSize = 0;
    FPosition = 0;
}

void TMemoryStream::EnsureCapacity(std::size_t required)
{
    if (required <= FData.size())
        return;
    // Capacity starts at 64 and doubles: required 100 from an empty buffer gives 128, and required
    // 300 gives 512. Near the top of size_t, doubling would overflow, so the capacity jumps
    // straight to required.
    std::size_t capacity = std::max<std::size_t>(FData.size(), 64);
    while (capacity < required)
        capacity = capacity > std::numeric_limits<std::size_t>::max() / 2 ? required : capacity * 2;
    FData.resize(capacity);
}

}  // namespace zentaro
