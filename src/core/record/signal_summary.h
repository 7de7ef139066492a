#pragma once

#include "core/base/job_progress.h"
#include "core/card/card_state.h"
#include "core/card/signal_access.h"
#include "core/record/time_sample.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zentaro {

// The smallest and the largest value every slot took over a range of samples.
struct TSlotRanges {
    std::vector<std::uint8_t> Min;  // TSignalSlots::Count() each
    std::vector<std::uint8_t> Max;
};

// Per-block minima and maxima of every signal over a record's samples, at a
// few zoom levels, so that a view can tell every value a signal took within
// many samples at a cost that does not grow with their number.
//
// Level 0 summarises blocks of BlockSize samples, each level above it
// LevelFactor blocks of the level below. The last block of each level may be
// partial and grows as samples arrive: minima and maxima are extended in
// place, so catching up costs only the new samples. A time cut invalidates the
// blocks from the removed sample on; they are summarised again at the next
// update.
//
// The summary does not watch the record: its owner calls Update before a
// query, and InvalidateFrom or Clear when the record reports a removed sample,
// a clear or a load.
// Thread: the thread that owns the record it summarises.
class TSignalSummary {
public:
    static constexpr int BlockShift = 8;
    static constexpr int BlockSize = 1 << BlockShift;  // samples in a level-0 block
    static constexpr int LevelShift = 3;
    static constexpr int LevelFactor = 1 << LevelShift;  // blocks of a level in one block above

    // Summarises samples from the first one not yet covered to the end of the
    // list. With a job, reports progress and stops early when it is asked to
    // terminate (returns false; what was summarised stays valid).
    bool Update(const TTimeSampleList& samples, TJobProgress* job = nullptr);
    // Samples from index on changed or moved: forget what summarises them.
    void InvalidateFrom(int index);
    void Clear();

    // Samples covered by the summary: [0, Count()).
    int Count() const noexcept { return FCount; }

    // Minima and maxima of every slot over samples [first, last) into out
    // (resized to the slot count). The range must lie within [0, Count()) and
    // must not be empty. Costs at most a few blocks per level plus the samples
    // of the partial blocks at both ends, where runs that share one state
    // object are read once.
    void Range(const TTimeSampleList& samples, int first, int last, TSlotRanges& out) const;

    // Bytes the summary holds (for the memory figure of the benchmark).
    std::size_t MemoryBytes() const noexcept;

private:
    // One level: for each block, Count() minima then Count() maxima.
    struct TLevel {
        std::vector<std::uint8_t> Data;
        int Blocks = 0;  // blocks with at least one sample
    };
    // Level 7 blocks span 2^29 samples: a few cover any int-indexed record.
    static constexpr std::size_t MaxLevels = 8;

    static std::uint8_t* Block(TLevel& level, int block) noexcept;
    static const std::uint8_t* Block(const TLevel& level, int block) noexcept;
    // Appends an empty block (minima 255, maxima 0).
    static void AddBlock(TLevel& level);
    static void Reserve(TLevel& level, int blocks);
    // Brings level up to the one below it after the base grew from oldCount
    // samples. touched: the first block of the level below that changed; on
    // return, the first block of this level that did.
    void UpdateLevel(int levelIndex, int oldCount, int& touched);

    std::vector<TLevel> FLevels;
    int FCount = 0;
};

}  // namespace zentaro
