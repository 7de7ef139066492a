#pragma once

#include "core/format/ole_date.h"
#include "core/card/card_state.h"

#include <cstddef>
#include <cstdint>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zentaro {

class TChunkPrefaulter;

namespace detail {
// A decoded state and the number of samples that point to it. The count is not
// atomic: only the thread that owns the record copies or drops samples.
// The top bit of RefCount is not part of the count: it marks a state that lives
// in a TStateArena block instead of its own heap allocation.
struct TSharedCardState {
    TCardState State;
    std::uint32_t RefCount = 1;
};
inline constexpr std::uint32_t ArenaStateBit = 0x80000000u;
inline constexpr std::uint32_t StateCountMask = ~ArenaStateBit;

// Frees a state whose count reached zero, whichever way it was allocated.
void FreeSharedCardState(TSharedCardState* node) noexcept;

// Card states of one sample list, packed into 2 MiB blocks (huge pages after
// the first block) instead of one heap allocation each.
//
// A block is aligned to its size, so a state finds its block's header from its
// own address: freeing needs no arena. Each block counts its live states and is
// unmapped when the count reaches zero after its arena has moved on from it
// (block full, list cleared or destroyed), so a sample held outside the list
// keeps its state valid for as long as it lives.
// Thread: the thread that owns the list, like the reference counts.
class TStateArena {
public:
    static constexpr std::size_t BlockBytes = std::size_t{1} << 21;
    struct TBlock;  // the header at the start of each block

    TStateArena() = default;
    TStateArena(const TStateArena&) = delete;
    TStateArena& operator=(const TStateArena&) = delete;
    ~TStateArena()
    {
        Retire();
        ReleaseSpareBlocks();
    }

    // A state holding a copy of source (a default state for nullptr), count 1.
    TSharedCardState* New(const TCardState* source);
    // Frees one state of some arena's block.
    static void Free(TSharedCardState* node) noexcept;
    // Stops allocating from the current block; it goes when its states do.
    void Retire() noexcept;
    // Maps count more blocks now (address space only) for New to take in
    // order, so that a TChunkPrefaulter can page them in ahead of New.
    void ReserveBlocks(int count);
    // Unmaps the reserved blocks New has not taken.
    void ReleaseSpareBlocks() noexcept;

    // Blocks mapped by all arenas and not yet unmapped (for tests).
    static long MappedBlocks() noexcept;

private:
    friend class zentaro::TChunkPrefaulter;

    TBlock* FBlock = nullptr;
    int FBlocksMade = 0;               // blocks this arena has allocated from
    std::vector<void*> FSpare;         // reserved blocks, taken from FSpareNext on
    std::size_t FSpareNext = 0;
};
}  // namespace detail

// One received state frame: its time and the card state valid at it.
//
// A run of equal frames shares one state object; only the sample that started
// the run (Change true) brought a new one. The state is reference-counted, so
// removing samples in any order - an owning sample whose successors still share
// its state, the last sample, a sample held outside the list - never frees a
// state that is still in use and never leaks one. Change stays what the record
// and the files mean by it: this sample carries a state of its own.
//
// 16 bytes: the time and one pointer whose lowest bit is the Change flag.
// Thread: the thread that owns the record; copies must stay on that thread.
class TTimeSample {
public:
    TDateTime Time = 0.0;

    TTimeSample() = default;
    // A change: a new state object holding a copy of state.
    TTimeSample(TDateTime time, const TCardState& state);
    // No change: shares previous's state object (Change false).
    static TTimeSample Shared(TDateTime time, const TTimeSample& previous);

    TTimeSample(const TTimeSample& other) noexcept;
    TTimeSample(TTimeSample&& other) noexcept;
    TTimeSample& operator=(const TTimeSample& other) noexcept;
    TTimeSample& operator=(TTimeSample&& other) noexcept;
    ~TTimeSample() { Release(); }

    bool Change() const noexcept { return (FState & ChangeBit) != 0; }
    // Null only for a default-constructed sample. The object is shared with the
    // rest of the run: changing it changes every sample of the run.
    TCardState* CardState() const noexcept
    {
        auto* node = Node();
        return node == nullptr ? nullptr : &node->State;
    }
    // True when both samples point to the same state object.
    bool SharesStateWith(const TTimeSample& other) const noexcept { return Node() == other.Node(); }

private:
    friend class TTimeSampleList;
    static constexpr std::uintptr_t ChangeBit = 1;

    detail::TSharedCardState* Node() const noexcept
    {
        return reinterpret_cast<detail::TSharedCardState*>(FState & ~ChangeBit);
    }
    void SetChange(bool value) noexcept { FState = value ? (FState | ChangeBit) : (FState & ~ChangeBit); }
    void Release() noexcept;

    std::uintptr_t FState = 0;
};

static_assert(sizeof(TTimeSample) == 16, "an unchanged sample must stay at 16 bytes");

// The record's samples in time order, addressed by sample index.
//
// Stored in chunks of 131072 samples (2 MiB, backed by huge pages where the
// system offers them): appending never moves the samples of full chunks, a
// 10-million-sample record costs 16 bytes a sample plus one pointer per chunk,
// and filling it costs one page fault per 2 MiB. The first chunk grows by
// doubling, so a short record stays small.
// Thread: the thread that owns the record (the loader guards its additions with
// the record's TimeSamplesLock).
class TTimeSampleList {
public:
    static constexpr int ChunkShift = 17;
    static constexpr int ChunkSize = 1 << ChunkShift;  // 2 MiB: one huge page

    TTimeSampleList() = default;
    TTimeSampleList(const TTimeSampleList&) = delete;
    TTimeSampleList& operator=(const TTimeSampleList&) = delete;
    ~TTimeSampleList() { Clear(); }

    int Count() const noexcept { return FCount; }
    bool Empty() const noexcept { return FCount == 0; }

    TTimeSample& operator[](int index) noexcept { return Chunk(index)[index & (ChunkSize - 1)]; }
    const TTimeSample& operator[](int index) const noexcept { return Chunk(index)[index & (ChunkSize - 1)]; }
    // Checked access: throws std::out_of_range.
    TTimeSample& At(int index);
    const TTimeSample& At(int index) const;
    TTimeSample& Last() { return At(FCount - 1); }
    const TTimeSample& Last() const { return At(FCount - 1); }

    // Appends a sample; one without a state is refused (std::invalid_argument).
    // A sample marked unchanged whose state is not the last sample's (its run's
    // owner was removed while it waited) is appended as the run's owner.
    void Add(TTimeSample sample);
    // Appends a change with a copy of state.
    void AddChange(TDateTime time, const TCardState& state) { AddChangeFrom(time, &state); }
    // Appends a change whose state starts as a copy of the last sample's (a
    // default state on an empty list) and returns that state for the caller to
    // update: the loader decodes a frame into it in place.
    TCardState& AddChangeFromLast(TDateTime time)
    {
        return AddChangeFrom(time, FCount == 0 ? nullptr : (*this)[FCount - 1].CardState());
    }
    // Appends a sample that shares the last sample's state; throws
    // std::logic_error on an empty list (there is nothing to share).
    void AddUnchanged(TDateTime time)
    {
        // Inline for the loader: within an allocated chunk, sharing is a copy
        // of the pointer and one increment.
        const int offset = FCount & (ChunkSize - 1);
        if (offset != 0 && (FCount >= ChunkSize || FCount < FFirstCapacity)) {
            TTimeSample& last = (*this)[FCount - 1];
            TTimeSample* slot = std::construct_at(&last + 1);
            slot->Time = time;
            slot->FState = last.FState & ~TTimeSample::ChangeBit;
            ++last.Node()->RefCount;
            ++FCount;
            return;
        }
        AddUnchangedSlow(time);
    }
    // Appends samples that share the last sample's state, one for each time
    // next(TDateTime&) yields until it returns false, as long as they fit in
    // the chunk being filled; returns how many it added. Adds none (and does
    // not call next) on an empty list or at a chunk's end: AddUnchanged goes
    // on from there. For the loader: the run's references are added at once
    // and the count is stored once, so the loop keeps both in registers.
    template <class TNext>
    int AddUnchangedRun(TNext&& next)
    {
        const int count = FCount;
        const int offset = count & (ChunkSize - 1);
        if (offset == 0 || (count < ChunkSize && count >= FFirstCapacity))
            return 0;
        const int room = (count >= ChunkSize ? ChunkSize : FFirstCapacity) - offset;
        TTimeSample* const run = &(*this)[count - 1] + 1;
        const std::uintptr_t state = run[-1].FState & ~TTimeSample::ChangeBit;
        int added = 0;
        TDateTime time;
        while (added < room && next(time)) {
            TTimeSample* slot = std::construct_at(run + added);
            // Fresh memory paged in by another thread: asking for it half a
            // kilobyte ahead hides the wait (a hint only; it may lie past the chunk).
            __builtin_prefetch(slot + 32, 1);
            slot->Time = time;
            slot->FState = state;
            ++added;
        }
        reinterpret_cast<detail::TSharedCardState*>(state)->RefCount += static_cast<std::uint32_t>(added);
        FCount = count + added;
        return added;
    }

    // Removes one sample. When it started a run whose next sample shares its
    // state, that next sample takes over as the run's owner (Change true), so
    // the run keeps its state in memory and in saved files.
    void Delete(int index);
    // Removes every sample.
    void Clear() noexcept;

    // Makes room in the chunk table for count samples; samples themselves are
    // only paged in as they are added.
    void Reserve(int count);
    // Maps the chunks for count samples and the state blocks for changes
    // changes now (address space only: nothing is paged in), so that a
    // TChunkPrefaulter can page them in ahead of the appends.
    void ReserveChunks(int count, int changes);
    // Unmaps what ReserveChunks mapped and the record did not need: the chunks
    // past the one holding the last sample and the next one, and the state
    // blocks not taken.
    void ReleaseSpareChunks() noexcept;

private:
    friend class TChunkPrefaulter;

    TTimeSample* Chunk(int index) const noexcept { return FChunks[static_cast<std::size_t>(index >> ChunkShift)]; }

    // Storage for the sample at index FCount, not yet constructed.
    TTimeSample* AppendSlot();
    void AddChunk();
    TCardState& AddChangeFrom(TDateTime time, const TCardState* source);
    void GrowFirstChunk(int capacity);
    void AddUnchangedSlow(TDateTime time);
    static TTimeSample* AllocateChunk(int capacity);
    static void FreeChunk(TTimeSample* chunk, int capacity) noexcept;

    std::vector<TTimeSample*> FChunks;  // owned raw storage, ChunkSize samples each but the first
    int FCount = 0;
    int FFirstCapacity = 0;
    detail::TStateArena FStates;  // the states of changes added through AddChange*
};

// Pages in the mapped sample chunks and reserved state blocks of a list on a
// helper thread, a few of each ahead of the appends, so that the kernel zeroes
// fresh pages on another core while the loader parses. Only what the list had
// mapped ahead at the last Advance is touched, and only through
// madvise(MADV_POPULATE_WRITE), which changes no contents: the helper never
// writes a sample or a state. Where the system lacks that advice (Linux before
// 5.14), or no thread can be started, nothing is paged in ahead and the
// appends fault pages in as before. The destructor stops and joins the
// helper, so the owner's scope ends it on every path (return, exception,
// cancellation) before anything can be freed; nothing the list has mapped
// ahead may be unmapped while it lives.
class TChunkPrefaulter {
public:
    // How far ahead of the appends the helper may page in.
    static constexpr int ChunksAhead = 4;
    static constexpr int BlocksAhead = 2;

    explicit TChunkPrefaulter(const TTimeSampleList& list);
    TChunkPrefaulter(const TChunkPrefaulter&) = delete;
    TChunkPrefaulter& operator=(const TChunkPrefaulter&) = delete;
    ~TChunkPrefaulter();

    // Takes in what the list has mapped ahead since the last call (it may
    // reserve more while loading) and lets the helper page in up to
    // ChunksAhead chunks past the one holding the list's next sample and
    // BlocksAhead state blocks past the current one. Call it at least once
    // per ChunkSize appends.
    void Advance(const TTimeSampleList& list) noexcept;

private:
    struct TRegions {
        std::vector<void*> Start;  // in the order the list takes them; under FRegionsLock
        std::size_t Bytes = 0;
        int First = 0;             // the list's index of Start[0]: chunk or reserved block
        std::atomic<int> Allowed{0};  // indexes below this may be paged in
        std::atomic<int> Reached{0};  // the index the appends are at
    };
    void Run() noexcept;
    void TakeIn(const TTimeSampleList& list) noexcept;
    static void Allow(TRegions& regions, int reached, int ahead, bool& grown) noexcept;

    std::mutex FRegionsLock;
    TRegions FChunks;
    TRegions FBlocks;
    std::atomic<bool> FStop{false};
    std::atomic<unsigned> FSignal{0};  // bumped on every Advance that allows more
    std::thread FThread;
};

}  // namespace zentaro
