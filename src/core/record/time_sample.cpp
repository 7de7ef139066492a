#include "core/record/time_sample.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <sys/mman.h>
#include <stdexcept>
#include <utility>

namespace zentaro {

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
    if (auto* node = Node(); node != nullptr && --node->RefCount == 0)
        delete node;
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
    if (FCount == std::numeric_limits<int>::max())
        throw std::length_error("Příliš mnoho vzorků.");
    // A sample that shares a state nobody before it holds (its owner was
    // removed while it waited) now owns that state.
    if (!sample.Change() && (FCount == 0 || !sample.SharesStateWith((*this)[FCount - 1])))
        sample.SetChange(true);
    const auto chunk = static_cast<std::size_t>(FCount >> ChunkShift);
    if (chunk == 0) {
        if (FCount == FFirstCapacity)
            GrowFirstChunk(std::max(64, FFirstCapacity * 2));
    } else if (chunk == FChunks.size()) {
        FChunks.push_back(nullptr);
        try {
            FChunks.back() = AllocateChunk(ChunkSize);
        } catch (...) {
            FChunks.pop_back();
            throw;
        }
    }
    std::construct_at(FChunks[chunk] + (FCount & (ChunkSize - 1)), std::move(sample));
    ++FCount;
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
    // A full chunk is mapped on a 2 MiB boundary so that it can be one huge
    // page: map twice the size, then give back the unaligned ends.
    void* area = ::mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(area);
    const std::uintptr_t aligned = (start + bytes - 1) & ~(static_cast<std::uintptr_t>(bytes) - 1);
    if (aligned > start)
        ::munmap(area, aligned - start);
    if (const std::uintptr_t tail = start + 2 * bytes - (aligned + bytes); tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + bytes), tail);
    // Advice only: without huge pages the chunk is paged in 4 KiB at a time.
    ::madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<TTimeSample*>(aligned);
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
    for (int i = 0; i < FCount; ++i)
        std::destroy_at(&(*this)[i]);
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

}  // namespace zentaro
