#pragma once

#include "core/comm/comm_pin.h"
#include "core/format/ole_date.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace zentaro {

// One logged block as the list hands it out. Stream points into the list's
// storage and is valid only inside the Read callback that receives it.
struct TDataRecord {
    TDateTime Time = 0.0;
    TDataDiretion Direction = ddReceive;
    std::span<const std::uint8_t> Stream;
};

// The blocks the communication monitor logged, with their times and
// directions, guarded by one lock: every call takes it for its own short
// operation.
//
// Records are kept in the order they arrived and addressed newest first, so a
// new record costs no move of the others however long the list grows (a
// monitor left recording for hours holds millions). The bytes of all records
// share large chunks instead of one allocation per block.
//
// Thread: any; the communication monitor uses it from the main thread only.
class TDataRecordList {
public:
    TDataRecordList() = default;
    TDataRecordList(const TDataRecordList&) = delete;
    TDataRecordList& operator=(const TDataRecordList&) = delete;

    // Copies the bytes; the record becomes index 0.
    void Insert(TDateTime time, TDataDiretion direction, const std::uint8_t* data, std::size_t size);
    // Destroys every record and gives the memory back.
    void Clear();
    std::size_t Count() const;

    // Calls read with record index (0 = newest) under the lock; false, and no
    // call, when there is no such record.
    bool Read(std::size_t index, const std::function<void(const TDataRecord&)>& read) const;
    // The same by arrival (0 = oldest): a position keeps its record while
    // newer ones come.
    bool ReadArrived(std::size_t position, const std::function<void(const TDataRecord&)>& read) const;

    // Bytes handed out per chunk; a larger block gets a chunk of its own.
    static constexpr std::size_t ChunkSize = 256 * 1024;

private:
    bool ReadEntry(std::size_t position, const std::function<void(const TDataRecord&)>& read) const;

    struct TEntry {
        TDateTime Time;
        std::uint32_t Chunk;
        std::uint32_t Offset;
        std::uint32_t Size;
        TDataDiretion Direction;
    };

    mutable std::mutex FLock;
    std::deque<TEntry> FEntries;  // arrival order
    std::vector<std::unique_ptr<std::uint8_t[]>> FChunks;
    std::size_t FChunkUsed = 0;      // bytes taken in the last shared chunk
    std::size_t FChunkCapacity = 0;  // size of the last shared chunk
};

}  // namespace zentaro
