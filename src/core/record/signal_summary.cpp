#include "core/record/signal_summary.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace zentaro {

namespace {

// Level-0 blocks that hold count samples, without overflowing near INT_MAX.
constexpr int BlocksFor(int count) noexcept
{
    return (count >> TSignalSummary::BlockShift) + ((count & (TSignalSummary::BlockSize - 1)) != 0 ? 1 : 0);
}

// The end of the level-0 block holding sample first, or last if that is sooner.
constexpr int BlockEnd(int first, int last) noexcept
{
    const int start = first & ~(TSignalSummary::BlockSize - 1);
    return start + std::min(TSignalSummary::BlockSize, last - start);
}

// A list never holds a sample without a state; should one slip in, it reads
// as a default state rather than crashing a redraw.
const TCardState& StateOf(const TCardState* state) noexcept
{
    static const TCardState none;
    return state == nullptr ? none : *state;
}

void Fold(std::uint8_t* __restrict min, std::uint8_t* __restrict max, const std::uint8_t* __restrict values,
          int count) noexcept
{
    for (int i = 0; i < count; ++i) {
        min[i] = std::min(min[i], values[i]);
        max[i] = std::max(max[i], values[i]);
    }
}

void FoldBlock(std::uint8_t* __restrict min, std::uint8_t* __restrict max, const std::uint8_t* __restrict block,
               int count) noexcept
{
    for (int i = 0; i < count; ++i) {
        min[i] = std::min(min[i], block[i]);
        max[i] = std::max(max[i], block[count + i]);
    }
}

// Folds samples [first, last), all within one level-0 block (so contiguous:
// a block never spans two chunks of the list), into min/max, reading each run
// of one state object once. current and values carry the last state read
// across calls, so a run that goes on into the next block is not read again.
void ScanSamples(const TTimeSampleList& samples, int first, int last, std::uint8_t* min, std::uint8_t* max,
                 const TCardState*& current, std::uint8_t* values, int count) noexcept
{
    const TTimeSample* p = &samples[first];
    const int n = last - first;
    int i = 0;
    while (i < n) {
        // min/max may be another block's than the one current went into
        // last, so the first run folds even when it goes on.
        const TCardState* state = p[i].CardState();
        if (state != current) {
            // A file may repeat an unchanged frame as a change of its own;
            // comparing is far cheaper than reading every signal again.
            if (current == nullptr || state == nullptr)
                TSignalSlots::Values(StateOf(state), values);
            else if (!(*state == *current))
                TSignalSlots::Refresh(*current, *state, values);
            current = state;
        }
        Fold(min, max, values, count);
        ++i;
        while (i < n && p[i].CardState() == current)
            ++i;
    }
}

// Folds the slots a block holds one value for; the others are left alone.
void FoldConstant(std::uint8_t* __restrict min, std::uint8_t* __restrict max, const std::uint8_t* __restrict block,
                  int count) noexcept
{
    for (int s = 0; s < count; ++s) {
        const std::uint8_t low = block[s];
        const std::uint8_t high = block[count + s];
        // All ones where the block holds one value, else zero: branch-free,
        // so the loop vectorises.
        const auto same = static_cast<std::uint8_t>(-static_cast<int>(low == high));
        min[s] = std::min(min[s], static_cast<std::uint8_t>(low | ~same));
        max[s] = std::max(max[s], static_cast<std::uint8_t>(high & same));
    }
}

// Folds samples [first, last), all within one level-0 block, into min/max.
// Only the slots that vary within the block need the samples: every other
// slot took the one value the block holds, so a range inside a block where
// little changes reads a few signals of a few states, or no sample at all.
void ScanWithinBlock(const TTimeSampleList& samples, const std::uint8_t* block, int first, int last,
                     std::uint8_t* min, std::uint8_t* max) noexcept
{
    const int count = TSignalSlots::Count();
    FoldConstant(min, max, block, count);
    // Few slots vary within a block: look for them eight at a time.
    std::array<std::int16_t, TSignalSlots::MaxCount> varying;
    int varyingCount = 0;
    for (int s = 0; s < count; s += 8) {
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        const auto bytes = static_cast<std::size_t>(std::min(8, count - s));
        std::memcpy(&low, block + s, bytes);
        std::memcpy(&high, block + count + s, bytes);
        if (low == high)
            continue;
        for (int k = s; k < s + static_cast<int>(bytes); ++k)
            if (block[k] != block[count + k])
                varying[static_cast<std::size_t>(varyingCount++)] = static_cast<std::int16_t>(k);
    }
    if (varyingCount == 0)
        return;
    const TTimeSample* p = &samples[first];
    const int n = last - first;
    int i = 0;
    while (i < n) {
        const TCardState* current = p[i].CardState();
        const TCardState& state = StateOf(current);
        for (int v = 0; v < varyingCount; ++v) {
            const auto s = static_cast<std::size_t>(varying[static_cast<std::size_t>(v)]);
            const std::uint8_t value = TSignalSlots::Access(static_cast<int>(s)).Read(state);
            min[s] = std::min(min[s], value);
            max[s] = std::max(max[s], value);
        }
        ++i;
        while (i < n && p[i].CardState() == current)
            ++i;
    }
}

}  // namespace

std::uint8_t* TSignalSummary::Block(TLevel& level, int block) noexcept
{
    return level.Data.data() + static_cast<std::size_t>(block) * static_cast<std::size_t>(2 * TSignalSlots::Count());
}

const std::uint8_t* TSignalSummary::Block(const TLevel& level, int block) noexcept
{
    return level.Data.data() + static_cast<std::size_t>(block) * static_cast<std::size_t>(2 * TSignalSlots::Count());
}

void TSignalSummary::AddBlock(TLevel& level)
{
    const auto count = static_cast<std::size_t>(TSignalSlots::Count());
    const std::size_t size = level.Data.size();
    // Blocks are appended one at a time while recording: growing by half keeps
    // that amortised without doubling the memory of a record loaded at once.
    if (level.Data.capacity() < size + 2 * count)
        level.Data.reserve(std::max(size + 2 * count, level.Data.capacity() + level.Data.capacity() / 2));
    level.Data.resize(size + count, 0xFF);
    level.Data.resize(size + 2 * count, 0x00);
    ++level.Blocks;
}

void TSignalSummary::Reserve(TLevel& level, int blocks)
{
    const std::size_t bytes = static_cast<std::size_t>(blocks) * static_cast<std::size_t>(2 * TSignalSlots::Count());
    if (level.Data.capacity() < bytes)
        level.Data.reserve(std::max(bytes, level.Data.capacity() + level.Data.capacity() / 2));
}

void TSignalSummary::UpdateLevel(int levelIndex, int oldCount, int& touched)
{
    const TLevel& lower = FLevels[static_cast<std::size_t>(levelIndex - 1)];
    TLevel& level = FLevels[static_cast<std::size_t>(levelIndex)];
    const int count = TSignalSlots::Count();
    const int shift = BlockShift + levelIndex * LevelShift;
    const int lowerTouched = touched;
    const int blocks = (lower.Blocks + LevelFactor - 1) >> LevelShift;
    Reserve(level, blocks);
    // The first block that is partial or missing; every block before it
    // already covers all of its samples.
    const int start = std::min(level.Blocks, oldCount >> shift);
    for (int b = start; b < blocks; ++b) {
        int from = b << LevelShift;
        const int to = std::min(from + LevelFactor, lower.Blocks);
        if (b < level.Blocks) {
            // A partial block already holds the lower blocks before the first
            // one touched; folding a block twice changes nothing.
            from = std::max(from, lowerTouched);
        } else {
            AddBlock(level);
        }
        std::uint8_t* min = Block(level, b);
        for (int l = from; l < to; ++l)
            FoldBlock(min, min + count, Block(lower, l), count);
    }
    touched = start;
}

bool TSignalSummary::Update(const TTimeSampleList& samples, TJobProgress* job)
{
    const int target = samples.Count();
    // The owner missed a removal or a clear: never read past the list.
    if (target < FCount)
        InvalidateFrom(target);
    if (target == FCount)
        return true;
    if (job != nullptr && job->GetTerminate())
        return false;

    const int count = TSignalSlots::Count();
    if (FLevels.empty())
        FLevels.emplace_back();
    const int oldCount = FCount;
    TLevel& base = FLevels.front();
    Reserve(base, BlocksFor(target));

    // Progress and cancellation are looked at every few thousand samples.
    constexpr int PollBlocks = 64;
    std::array<std::uint8_t, TSignalSlots::MaxCount> values{};
    const TCardState* current = nullptr;
    bool stopped = false;
    int done = FCount;
    for (int b = FCount >> BlockShift; done < target; ++b) {
        if (job != nullptr && b % PollBlocks == 0 && done != oldCount) {
            job->SetProgress(static_cast<double>(done - oldCount) / static_cast<double>(target - oldCount));
            if (job->GetTerminate()) {
                stopped = true;
                break;
            }
        }
        if (b == base.Blocks)
            AddBlock(base);
        const int end = BlockEnd(done, target);
        std::uint8_t* min = Block(base, b);
        ScanSamples(samples, done, end, min, min + count, current, values.data(), count);
        done = end;
    }
    FCount = done;

    // The levels above follow what the base covers now, even after a cancel,
    // so that every level describes the same samples.
    int touched = oldCount >> BlockShift;
    for (std::size_t l = 1; l < MaxLevels; ++l) {
        if (l == FLevels.size()) {
            if (FLevels.back().Blocks <= 1)
                break;
            FLevels.emplace_back();
        }
        UpdateLevel(static_cast<int>(l), oldCount, touched);
    }
    if (job != nullptr && !stopped)
        job->SetProgress(1.0);
    return !stopped;
}

void TSignalSummary::InvalidateFrom(int index)
{
    index = std::max(index, 0);
    if (index >= FCount)
        return;
    // The block holding index also holds samples before it, which stay; it is
    // summarised again from its start, so the base stays whole blocks.
    FCount = index & ~(BlockSize - 1);
    const auto bytes = static_cast<std::size_t>(2 * TSignalSlots::Count());
    for (std::size_t l = 0; l < FLevels.size(); ++l) {
        TLevel& level = FLevels[l];
        const int shift = BlockShift + static_cast<int>(l) * LevelShift;
        level.Blocks = std::min(level.Blocks, FCount >> shift);
        level.Data.resize(static_cast<std::size_t>(level.Blocks) * bytes);
    }
}

void TSignalSummary::Clear()
{
    FLevels.clear();
    FLevels.shrink_to_fit();
    FCount = 0;
}

void TSignalSummary::Range(const TTimeSampleList& samples, int first, int last, TSlotRanges& out) const
{
    if (first < 0 || first >= last || last > FCount || last > samples.Count())
        throw std::out_of_range("Signal summary range [" + std::to_string(first) + ", " + std::to_string(last) +
                                ") outside [0, " + std::to_string(std::min(FCount, samples.Count())) + ").");
    const int count = TSignalSlots::Count();
    const auto size = static_cast<std::size_t>(count);
    out.Min.assign(size, 0xFF);
    out.Max.assign(size, 0x00);
    std::uint8_t* min = out.Min.data();
    std::uint8_t* max = out.Max.data();
    // The ragged ends, one level-0 block at a time (a block never spans two
    // chunks of the list, so its samples are contiguous).
    const TLevel& base = FLevels.front();
    auto scan = [&](int from, int to) {
        while (from < to) {
            const int end = BlockEnd(from, to);
            ScanWithinBlock(samples, Block(base, from >> BlockShift), from, end, min, max);
            from = end;
        }
    };
    int lo = BlocksFor(first);
    int hi = last >> BlockShift;
    if (lo >= hi) {
        scan(first, last);
        return;
    }
    scan(first, lo << BlockShift);
    scan(hi << BlockShift, last);

    // Whole blocks: climb while the range still holds a whole block of the
    // level above, folding only the ragged ends of each level on the way.
    std::size_t l = 0;
    while (lo < hi) {
        const TLevel& level = FLevels[l];
        if (l + 1 < FLevels.size()) {
            const int upperLo = (lo + LevelFactor - 1) >> LevelShift;
            const int upperHi = hi >> LevelShift;
            if (upperLo < upperHi && upperHi <= FLevels[l + 1].Blocks) {
                for (int b = lo; b < upperLo << LevelShift; ++b)
                    FoldBlock(min, max, Block(level, b), count);
                for (int b = upperHi << LevelShift; b < hi; ++b)
                    FoldBlock(min, max, Block(level, b), count);
                lo = upperLo;
                hi = upperHi;
                ++l;
                continue;
            }
        }
        for (int b = lo; b < hi; ++b)
            FoldBlock(min, max, Block(level, b), count);
        break;
    }
}

std::size_t TSignalSummary::MemoryBytes() const noexcept
{
    std::size_t bytes = 0;
    for (const TLevel& level : FLevels)
        bytes += level.Data.capacity();
    return bytes;
}

}  // namespace zentaro
