#include "ui/lists/row_list.h"

#include "core/record/event_rows.h"

#include <algorithm>

namespace zentaro {

TRowList::iterator TRowList::insert(const_iterator pos, const TItem* first, const TItem* last)
{
    const auto at = static_cast<std::size_t>(pos - data());
    const auto count = static_cast<std::size_t>(last - first);
    const bool shorterBefore = 2 * at < size();
    const bool roomBefore = FBegin >= count;
    const bool roomAfter = FSlots.size() - FEnd >= count;
    // Shifting the longer side instead would repeat with every row that
    // follows on this side: room there is made once.
    if (!(shorterBefore ? roomBefore : roomAfter))
        MakeRoom(count, shorterBefore);
    if (shorterBefore) {
        std::move(data(), data() + at, data() - count);
        FBegin -= count;
    } else {
        std::move_backward(data() + at, end(), end() + count);
        FEnd += count;
    }
    std::copy(first, last, data() + at);
    return data() + at;
}

void TRowList::MakeRoom(std::size_t count, bool before)
{
    const std::size_t rows = size();
    std::vector<TItem> larger;
    if (FSlots.size() - rows < count) {
        ReserveForInsert(larger, rows + count);
        larger.resize(larger.capacity());
    }
    const std::size_t free = (larger.empty() ? FSlots.size() : larger.size()) - rows;
    // Half the free slots on each side: rows arriving on both sides (a sort
    // by station) do not move every row each time.
    const std::size_t begin = before ? std::max(count, free - free / 2) : std::min(free - count, free / 2);
    if (!larger.empty()) {
        std::copy(data(), end(), larger.data() + begin);
        FSlots.swap(larger);
    } else if (begin > FBegin) {
        std::move_backward(data(), end(), FSlots.data() + begin + rows);
    } else {
        std::move(data(), end(), FSlots.data() + begin);
    }
    FBegin = begin;
    FEnd = begin + rows;
}

void TRowList::Assign(std::vector<TItem>&& items)
{
    FSlots = std::move(items);
    FBegin = 0;
    FEnd = FSlots.size();
    FSlots.resize(FSlots.capacity());
}

std::vector<TRowList::TItem> TRowList::Release()
{
    std::move(data(), end(), FSlots.data());
    FSlots.resize(size());
    FBegin = FEnd = 0;
    std::vector<TItem> items;
    items.swap(FSlots);
    return items;
}

}  // namespace zentaro
