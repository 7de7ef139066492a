/*
 * Logs blocks into shared byte chunks plus a deque of small entries. Insert copies each block to
 * the free tail of the last chunk, opening a new chunk when there is none or too little room, and
 * appends an entry holding the chunk index, offset, size, time and direction. Read turns a
 * newest-first index into an arrival position, and ReadArrived takes the position as given. Both
 * reach ReadEntry under the lock, which hands the callback a span into the chunk.
 */
#include "ui/comm/data_record_list.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace zentaro {

void TDataRecordList::Insert(TDateTime time, TDataDiretion direction, const std::uint8_t* data, std::size_t size)
{
    // Entry offsets and sizes are 32-bit, so a larger block could not be described.
    if (size > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("block too large to log");
    const std::lock_guard<std::mutex> lock(FLock);
    // Room left over in the old chunk is abandoned: with 100 bytes free and a 200-byte block, the
    // block opens a new 256 KiB chunk.
    if (FChunks.empty() || FChunkCapacity - FChunkUsed < size) {
        // A block larger than a chunk gets one of its own, which is full at once.
        const std::size_t capacity = size > ChunkSize ? size : ChunkSize;
        FChunks.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(capacity));
        FChunkCapacity = capacity;
        FChunkUsed = 0;
    }
    std::uint8_t* target = FChunks.back().get() + FChunkUsed;
    if (size > 0)
        std::memcpy(target, data, size);
    FEntries.push_back({time, static_cast<std::uint32_t>(FChunks.size() - 1), static_cast<std::uint32_t>(FChunkUsed),
                        static_cast<std::uint32_t>(size), direction});
    FChunkUsed += size;
}

void TDataRecordList::Clear()
{
    const std::lock_guard<std::mutex> lock(FLock);
    // Swapping with empty containers frees their memory; clear() need not.
    std::deque<TEntry>().swap(FEntries);
    std::vector<std::unique_ptr<std::uint8_t[]>>().swap(FChunks);
    FChunkUsed = 0;
    FChunkCapacity = 0;
}

std::size_t TDataRecordList::Count() const
{
    const std::lock_guard<std::mutex> lock(FLock);
    return FEntries.size();
}

bool TDataRecordList::Read(std::size_t index, const std::function<void(const TDataRecord&)>& read) const
{
    const std::lock_guard<std::mutex> lock(FLock);
    // With 5 entries, index 1 maps to position 5 - 1 - 1 = 3, the second newest.
    return index < FEntries.size() && ReadEntry(FEntries.size() - 1 - index, read);
}

bool TDataRecordList::ReadArrived(std::size_t position, const std::function<void(const TDataRecord&)>& read) const
{
    const std::lock_guard<std::mutex> lock(FLock);
    return ReadEntry(position, read);
}

bool TDataRecordList::ReadEntry(std::size_t position, const std::function<void(const TDataRecord&)>& read) const
{
    if (position >= FEntries.size())
        return false;
    const TEntry& e = FEntries[position];
    // The span stays valid until Clear frees the chunks; the callback runs under the lock.
    const std::uint8_t* bytes = FChunks[e.Chunk].get() + e.Offset;
    read(TDataRecord{e.Time, e.Direction, std::span<const std::uint8_t>(bytes, e.Size)});
    return true;
}

}  // namespace zentaro
