#pragma once

#include <cstddef>
#include <vector>

namespace zentaro {

// A table's rows in display order: contiguous like a vector, but with room
// kept at both ends, so that rows arriving at either end (newest first or
// oldest first) shift none of the others, and rows arriving inside shift only
// the shorter side. It grows by an eighth, as the event rows do: a million
// rows cost a little over one pointer each.
// Thread: its owner's.
class TRowList {
public:
    using TItem = const void*;
    using value_type = TItem;
    using iterator = TItem*;
    using const_iterator = const TItem*;

    std::size_t size() const { return FEnd - FBegin; }
    bool empty() const { return FEnd == FBegin; }
    // Slots held: the rows and the room on both sides.
    std::size_t capacity() const { return FSlots.size(); }
    TItem* data() { return FSlots.data() + FBegin; }
    const TItem* data() const { return FSlots.data() + FBegin; }
    iterator begin() { return data(); }
    iterator end() { return data() + size(); }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + size(); }
    TItem& operator[](std::size_t i) { return FSlots[FBegin + i]; }
    TItem operator[](std::size_t i) const { return FSlots[FBegin + i]; }
    TItem front() const { return FSlots[FBegin]; }
    TItem back() const { return FSlots[FEnd - 1]; }

    void clear() { FBegin = FEnd = 0; }
    void push_back(TItem item) { insert(end(), &item, &item + 1); }
    // Inserts [first, last), which must not lie in this list, before pos.
    iterator insert(const_iterator pos, const TItem* first, const TItem* last);

    // Takes items, with their vector's capacity, as the rows.
    void Assign(std::vector<TItem>&& items);
    // Hands the rows over in a vector that keeps the slots for a refill; the
    // list is left empty.
    std::vector<TItem> Release();

private:
    // Room for count more rows before the first row (before) or after the
    // last, moving the rows within their slots or into more of them.
    void MakeRoom(std::size_t count, bool before);

    // Every slot is allocated; the rows are [FBegin, FEnd).
    std::vector<TItem> FSlots;
    std::size_t FBegin = 0;
    std::size_t FEnd = 0;
};

}  // namespace zentaro
