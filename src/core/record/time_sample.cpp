#include "core/record/time_sample.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <memory>
#include <new>
#include <sys/mman.h>
#include <stdexcept>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define ZENTARO_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define ZENTARO_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define ZENTARO_POISON(address, size) ((void)(address), (void)(size))
#define ZENTARO_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace zentaro {

namespace {

// Maps bytes (a power of two) at an address aligned to bytes: map twice the
// size, then give back the unaligned ends. With huge, the area is advised to
// be backed by huge pages; without huge pages it is paged in 4 KiB at a time.
void* MapAligned(std::size_t bytes, bool huge)
{
    void* area = ::mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(area);
    const std::uintptr_t aligned = (start + bytes - 1) & ~(static_cast<std::uintptr_t>(bytes) - 1);
    if (aligned > start)
        ::munmap(area, aligned - start);
    if (const std::uintptr_t tail = start + 2 * bytes - (aligned + bytes); tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + bytes), tail);
    if (huge)
        ::madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

std::atomic<long> MappedStateBlocks{0};

}  // namespace

namespace detail {

struct TStateArena::TBlock {
    std::uint32_t Live = 0;  // states handed out and not yet freed
    std::uint32_t Next = 0;  // states handed out since the block was last empty
    bool Retired = false;    // its arena allocates from another block now
};

namespace {

constexpr std::size_t NodeSize = sizeof(TSharedCardState);
constexpr std::size_t FirstNodeOffset =
    (sizeof(TStateArena::TBlock) + alignof(TSharedCardState) - 1) / alignof(TSharedCardState) * alignof(TSharedCardState);
constexpr std::uint32_t NodesPerBlock = static_cast<std::uint32_t>((TStateArena::BlockBytes - FirstNodeOffset) / NodeSize);

// The first block of a list is not advised to be a huge page, so that a short
// record keeps only the 4 KiB pages it touches.
constexpr int FirstHugeBlock = 1;

std::uint8_t* NodeArea(TStateArena::TBlock* block) { return reinterpret_cast<std::uint8_t*>(block) + FirstNodeOffset; }

void UnmapBlock(TStateArena::TBlock* block) noexcept
{
    std::destroy_at(block);
    ZENTARO_UNPOISON(block, TStateArena::BlockBytes);
    ::munmap(block, TStateArena::BlockBytes);
    MappedStateBlocks.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace

TSharedCardState* TStateArena::New(const TCardState* source)
{
    if (FBlock == nullptr || FBlock->Next == NodesPerBlock) {
        void* area = nullptr;
        if (FSpareNext < FSpare.size()) {
            area = FSpare[FSpareNext++];
        } else {
            area = MapAligned(BlockBytes, FBlocksMade >= FirstHugeBlock);
            MappedStateBlocks.fetch_add(1, std::memory_order_relaxed);
        }
        ++FBlocksMade;
        Retire();
        FBlock = std::construct_at(static_cast<TBlock*>(area));
        ZENTARO_POISON(NodeArea(FBlock), BlockBytes - FirstNodeOffset);
    }
    void* slot = NodeArea(FBlock) + FBlock->Next * NodeSize;
    ZENTARO_UNPOISON(slot, NodeSize);
    // Braces, not construct_at: clang before 16 cannot initialise an aggregate from parentheses.
    TSharedCardState* node = source == nullptr ? ::new (slot) TSharedCardState{}
                                               : ::new (slot) TSharedCardState{*source};
    node->RefCount = 1 | ArenaStateBit;
    ++FBlock->Next;
    ++FBlock->Live;
    return node;
}

void TStateArena::Free(TSharedCardState* node) noexcept
{
    auto* block = reinterpret_cast<TBlock*>(reinterpret_cast<std::uintptr_t>(node) & ~(BlockBytes - 1));
    std::destroy_at(node);
    ZENTARO_POISON(node, NodeSize);
    if (--block->Live == 0) {
        if (block->Retired)
            UnmapBlock(block);
        else
            block->Next = 0;  // empty: its arena starts over at the front
    }
}

void TStateArena::Retire() noexcept
{
    if (FBlock == nullptr)
        return;
    if (FBlock->Live == 0)
        UnmapBlock(FBlock);
    else
        FBlock->Retired = true;
    FBlock = nullptr;
}

void TStateArena::ReserveBlocks(int count)
{
    FSpare.reserve(FSpare.size() + static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        const auto index = static_cast<std::size_t>(FBlocksMade) + (FSpare.size() - FSpareNext);
        FSpare.push_back(MapAligned(BlockBytes, index >= static_cast<std::size_t>(FirstHugeBlock)));
        MappedStateBlocks.fetch_add(1, std::memory_order_relaxed);
    }
}

void TStateArena::ReleaseSpareBlocks() noexcept
{
    for (std::size_t i = FSpareNext; i < FSpare.size(); ++i) {
        ::munmap(FSpare[i], BlockBytes);
        MappedStateBlocks.fetch_sub(1, std::memory_order_relaxed);
    }
    FSpare.clear();
    FSpare.shrink_to_fit();
    FSpareNext = 0;
}

long TStateArena::MappedBlocks() noexcept { return MappedStateBlocks.load(std::memory_order_relaxed); }

void FreeSharedCardState(TSharedCardState* node) noexcept
{
    if ((node->RefCount & ArenaStateBit) != 0)
        TStateArena::Free(node);
    else
        delete node;
}

}  // namespace detail

TTimeSample::TTimeSample(TDateTime time, const TCardState& state)
    : Time(time), FState(reinterpret_cast<std::uintptr_t>(new detail::TSharedCardState{state, 1}) | ChangeBit)
{
}

TTimeSample TTimeSample::Shared(TDateTime time, const TTimeSample& previous)
{
    TTimeSample sample(previous);
    sample.Time = time;
    sample.SetChange(false);
    return sample;
}

TTimeSample::TTimeSample(const TTimeSample& other) noexcept : Time(other.Time), FState(other.FState)
{
    if (auto* node = Node())
        ++node->RefCount;
}

TTimeSample::TTimeSample(TTimeSample&& other) noexcept : Time(other.Time), FState(std::exchange(other.FState, 0))
{
}

TTimeSample& TTimeSample::operator=(const TTimeSample& other) noexcept
{
    if (this != &other) {
        if (auto* node = other.Node())
            ++node->RefCount;
        Release();
        Time = other.Time;
        FState = other.FState;
    }
    return *this;
}

TTimeSample& TTimeSample::operator=(TTimeSample&& other) noexcept
{
    if (this != &other) {
        Release();
        Time = other.Time;
        FState = std::exchange(other.FState, 0);
    }
    return *this;
}

void TTimeSample::Release() noexcept
{
    if (auto* node = Node(); node != nullptr && (--node->RefCount & detail::StateCountMask) == 0)
        detail::FreeSharedCardState(node);
    FState = 0;
}

TTimeSample& TTimeSampleList::At(int index)
{
    if (index < 0 || index >= FCount)
        throw std::out_of_range("Index vzorku mimo rozsah.");
    return (*this)[index];
}

const TTimeSample& TTimeSampleList::At(int index) const
{
    if (index < 0 || index >= FCount)
        throw std::out_of_range("Index vzorku mimo rozsah.");
    return (*this)[index];
}

void TTimeSampleList::Add(TTimeSample sample)
{
    if (sample.CardState() == nullptr)
        throw std::invalid_argument("Vzorek bez stavu karty.");
    // A sample that shares a state nobody before it holds (its owner was
    // removed while it waited) now owns that state.
    if (!sample.Change() && (FCount == 0 || !sample.SharesStateWith((*this)[FCount - 1])))
        sample.SetChange(true);
    std::construct_at(AppendSlot(), std::move(sample));
    ++FCount;
}

void TTimeSampleList::AddChunk()
{
    // The table grows first so that a failed allocation leaves it as it was.
    FChunks.push_back(nullptr);
    try {
        FChunks.back() = AllocateChunk(ChunkSize);
    } catch (...) {
        FChunks.pop_back();
        throw;
    }
}

TTimeSample* TTimeSampleList::AppendSlot()
{
    if (FCount == std::numeric_limits<int>::max())
        throw std::length_error("Příliš mnoho vzorků.");
    const auto chunk = static_cast<std::size_t>(FCount >> ChunkShift);
    if (chunk == 0) {
        if (FCount == FFirstCapacity)
            GrowFirstChunk(std::max(64, FFirstCapacity * 2));
    } else if (chunk == FChunks.size()) {
        AddChunk();
    }
    return FChunks[chunk] + (FCount & (ChunkSize - 1));
}

TCardState& TTimeSampleList::AddChangeFrom(TDateTime time, const TCardState* source)
{
    TTimeSample* slot = AppendSlot();
    // The slot is claimed only once the state exists, so a failure leaves the
    // list as it was.
    detail::TSharedCardState* node = FStates.New(source);
    TTimeSample* sample = std::construct_at(slot);
    sample->Time = time;
    sample->FState = reinterpret_cast<std::uintptr_t>(node) | TTimeSample::ChangeBit;
    ++FCount;
    return node->State;
}

void TTimeSampleList::GrowFirstChunk(int capacity)
{
    capacity = std::min(capacity, static_cast<int>(ChunkSize));
    if (capacity <= FFirstCapacity)
        return;
    TTimeSample* grown = AllocateChunk(capacity);
    if (FChunks.empty()) {
        try {
            FChunks.push_back(grown);
        } catch (...) {
            FreeChunk(grown, capacity);
            throw;
        }
    } else {
        TTimeSample* old = FChunks[0];
        const int used = std::min(FCount, FFirstCapacity);
        for (int i = 0; i < used; ++i) {
            std::construct_at(grown + i, std::move(old[i]));
            std::destroy_at(old + i);
        }
        FreeChunk(old, FFirstCapacity);
        FChunks[0] = grown;
    }
    FFirstCapacity = capacity;
}

TTimeSample* TTimeSampleList::AllocateChunk(int capacity)
{
    const std::size_t bytes = sizeof(TTimeSample) * static_cast<std::size_t>(capacity);
    if (capacity < ChunkSize)
        return static_cast<TTimeSample*>(::operator new(bytes));
    // A full chunk is mapped on a 2 MiB boundary so that it can be one huge page.
    return static_cast<TTimeSample*>(MapAligned(bytes, true));
}

void TTimeSampleList::FreeChunk(TTimeSample* chunk, int capacity) noexcept
{
    const std::size_t bytes = sizeof(TTimeSample) * static_cast<std::size_t>(capacity);
    if (capacity < ChunkSize)
        ::operator delete(chunk);
    else
        ::munmap(chunk, bytes);
}

void TTimeSampleList::AddUnchangedSlow(TDateTime time)
{
    if (FCount == 0)
        throw std::logic_error("Nesdílený vzorek bez předchozího vzorku.");
    Add(TTimeSample::Shared(time, (*this)[FCount - 1]));
}

void TTimeSampleList::Delete(int index)
{
    TTimeSample& removed = At(index);
    if (removed.Change() && index + 1 < FCount) {
        TTimeSample& next = (*this)[index + 1];
        if (next.SharesStateWith(removed))
            next.SetChange(true);
    }
    for (int i = index; i + 1 < FCount; ++i)
        (*this)[i] = std::move((*this)[i + 1]);
    --FCount;
    std::destroy_at(&(*this)[FCount]);
    // Keep at most one empty chunk so that a sliding window does not allocate
    // and free a chunk on every step across a chunk border.
    const auto used = static_cast<std::size_t>((FCount + ChunkSize - 1) >> ChunkShift);
    while (FChunks.size() > used + 1) {
        FreeChunk(FChunks.back(), ChunkSize);
        FChunks.pop_back();
    }
}

void TTimeSampleList::Clear() noexcept
{
    // A run of samples shares one state: its references are dropped at once,
    // and the samples are only read (their storage goes right after).
    detail::TSharedCardState* run = nullptr;
    std::uint32_t references = 0;
    const auto drop = [](detail::TSharedCardState* node, std::uint32_t count) noexcept {
        if (node != nullptr && ((node->RefCount -= count) & detail::StateCountMask) == 0)
            detail::FreeSharedCardState(node);
    };
    for (int first = 0; first < FCount; first += ChunkSize) {
        const TTimeSample* const chunk = Chunk(first);
        const int size = std::min(FCount - first, static_cast<int>(ChunkSize));
        for (int i = 0; i < size; ++i) {
            detail::TSharedCardState* node = chunk[i].Node();
            if (node != run) {
                drop(run, references);
                run = node;
                references = 0;
            }
            ++references;
        }
    }
    drop(run, references);
    FStates.Retire();
    FStates.ReleaseSpareBlocks();
    for (std::size_t c = 0; c < FChunks.size(); ++c)
        FreeChunk(FChunks[c], c == 0 ? FFirstCapacity : ChunkSize);
    FChunks.clear();
    FChunks.shrink_to_fit();
    FCount = 0;
    FFirstCapacity = 0;
}

void TTimeSampleList::Reserve(int count)
{
    if (count <= 0)
        return;
    FChunks.reserve(static_cast<std::size_t>((count + ChunkSize - 1) >> ChunkShift));
    GrowFirstChunk(count);
}

void TTimeSampleList::ReserveChunks(int count, int changes)
{
    Reserve(count);
    const auto needed = static_cast<std::size_t>((static_cast<std::int64_t>(count) + ChunkSize - 1) >> ChunkShift);
    while (FChunks.size() < needed)
        AddChunk();
    const auto blocks = (static_cast<std::int64_t>(changes) + detail::NodesPerBlock - 1) / detail::NodesPerBlock;
    FStates.ReserveBlocks(static_cast<int>(blocks));
}

void TTimeSampleList::ReleaseSpareChunks() noexcept
{
    const auto used = static_cast<std::size_t>((static_cast<std::int64_t>(FCount) + ChunkSize - 1) >> ChunkShift);
    while (FChunks.size() > used + 1) {
        FreeChunk(FChunks.back(), ChunkSize);
        FChunks.pop_back();
    }
    FStates.ReleaseSpareBlocks();
}

TChunkPrefaulter::TChunkPrefaulter(const TTimeSampleList& list)
{
#if defined(MADV_POPULATE_WRITE)
    // The chunk being filled may be paged in too: the advice changes no contents.
    int first = list.FCount >> TTimeSampleList::ChunkShift;
    if (first == 0 && list.FFirstCapacity < TTimeSampleList::ChunkSize)
        first = 1;  // a short first chunk lives on the heap
    FChunks.First = first;
    FChunks.Bytes = sizeof(TTimeSample) * TTimeSampleList::ChunkSize;
    // Reserved blocks are counted by their place among the reserved ones, so
    // that a block mapped on demand in between shifts nothing.
    FBlocks.First = static_cast<int>(list.FStates.FSpareNext);
    FBlocks.Bytes = detail::TStateArena::BlockBytes;
    Advance(list);
#else
    (void)list;
#endif
}

TChunkPrefaulter::~TChunkPrefaulter()
{
    if (!FThread.joinable())
        return;
    FStop.store(true, std::memory_order_release);
    FSignal.fetch_add(1, std::memory_order_release);
    FSignal.notify_one();
    FThread.join();
}

void TChunkPrefaulter::Allow(TRegions& regions, int reached, int ahead, bool& grown) noexcept
{
    regions.Reached.store(reached, std::memory_order_relaxed);
    const int allowed = reached + 1 + ahead;
    if (allowed > regions.Allowed.load(std::memory_order_relaxed)) {
        regions.Allowed.store(allowed, std::memory_order_release);
        grown = true;
    }
}

void TChunkPrefaulter::TakeIn(const TTimeSampleList& list) noexcept
{
    std::lock_guard lock(FRegionsLock);
    try {
        for (auto c = static_cast<std::size_t>(FChunks.First) + FChunks.Start.size(); c < list.FChunks.size(); ++c)
            FChunks.Start.push_back(list.FChunks[c]);
        const std::vector<void*>& spare = list.FStates.FSpare;
        for (auto b = static_cast<std::size_t>(FBlocks.First) + FBlocks.Start.size(); b < spare.size(); ++b)
            FBlocks.Start.push_back(spare[b]);
    } catch (...) {
        // What the helper does not know of, the appends fault in themselves.
    }
}

void TChunkPrefaulter::Advance(const TTimeSampleList& list) noexcept
{
#if defined(MADV_POPULATE_WRITE)
    TakeIn(list);
    bool grown = false;
    Allow(FChunks, list.FCount >> TTimeSampleList::ChunkShift, ChunksAhead, grown);
    Allow(FBlocks, static_cast<int>(list.FStates.FSpareNext) - 1, BlocksAhead, grown);
    if (!FThread.joinable()) {
        // Two chunks at least, or a thread costs more than it saves.
        bool worth = false;
        {
            std::lock_guard lock(FRegionsLock);
            worth = FChunks.Start.size() >= 2;
        }
        if (!worth)
            return;
        try {
            FThread = std::thread([this] { Run(); });
        } catch (...) {
            // No helper: the appends page in the chunks themselves.
        }
        return;
    }
    if (grown) {
        FSignal.fetch_add(1, std::memory_order_release);
        FSignal.notify_one();
    }
#else
    (void)list;
#endif
}

void TChunkPrefaulter::Run() noexcept
{
#if defined(MADV_POPULATE_WRITE)
    std::size_t next[2] = {0, 0};
    TRegions* const regions[2] = {&FChunks, &FBlocks};
    for (;;) {
        const unsigned signal = FSignal.load(std::memory_order_acquire);
        if (FStop.load(std::memory_order_acquire))
            return;
        bool worked = false;
        for (int r = 0; r < 2; ++r) {
            TRegions& region = *regions[r];
            void* start = nullptr;
            {
                std::lock_guard lock(FRegionsLock);
                // Where the appends have caught up, they fault pages in
                // themselves: paging in the same huge page at once would zero
                // it twice. Until the next Advance they may reach one more
                // chunk or block.
                const int skipTo = region.Reached.load(std::memory_order_relaxed) + 2 - region.First;
                if (skipTo > static_cast<int>(next[r]))
                    next[r] = std::min(static_cast<std::size_t>(skipTo), region.Start.size());
                if (next[r] < region.Start.size() &&
                    region.First + static_cast<int>(next[r]) < region.Allowed.load(std::memory_order_acquire))
                    start = region.Start[next[r]];
            }
            if (start == nullptr)
                continue;
            while (::madvise(start, region.Bytes, MADV_POPULATE_WRITE) != 0) {
                if (errno != EINTR)
                    return;  // not supported, or no memory: the appends fault pages in
            }
            ++next[r];
            worked = true;
        }
        // Until the appends move on, or the list maps more, or the end.
        if (!worked)
            FSignal.wait(signal, std::memory_order_acquire);
    }
#endif
}

}  // namespace zentaro
