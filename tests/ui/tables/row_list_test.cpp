// The rows of a table: vector behaviour with room at both ends.
#include "ui/lists/row_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace zentaro {
namespace {

using TItem = TRowList::TItem;

// Offsets each number by one, so Item(0) is not built from the value zero and every n gives a
// different row.
TItem Item(std::uintptr_t n) { return reinterpret_cast<TItem>(n + 1); }

// Copies the rows in iteration order into a plain vector, so a whole list can be compared with the
// model vector using ==.
std::vector<TItem> Rows(const TRowList& list) { return std::vector<TItem>(list.begin(), list.end()); }

// Where each insert goes: first, last, a fixed fraction in, or alternating.
enum class TPlace { Front, Back, Third, TwoThirds, Alternate };

// Picks an insert index from the current size. With size 100: Front 0, Back 100 (an append), Third
// 33, TwoThirds 66, Alternate 25 on even steps and 75 on odd ones. With size 0 every place gives
// 0.
std::size_t PositionFor(TPlace place, std::size_t size, int step)
{
    switch (place) {
    case TPlace::Front: return 0;
    case TPlace::Back: return size;
    case TPlace::Third: return size / 3;
    case TPlace::TwoThirds: return size * 2 / 3;
    case TPlace::Alternate: return step % 2 == 0 ? size / 4 : size - size / 4;
    }
    // Reached only if place holds a value outside the enumeration.
    return 0;
}

// Runs the same inserts on a std::vector and on a TRowList and compares them after every step, so
// any step where the list's shifting or growth drops or reorders a row fails at that step.
TEST(RowListTest, InsertsLikeAVectorWhereverRowsArrive)
{
    struct TCase {
        TPlace Place;
        std::size_t Batch;
        bool StartAssigned;  // filled as a refill does, all room at the back
    };
    // Covers single and batched inserts at each place, both from an empty list and from one filled
    // by Assign.
    const TCase cases[] = {
        {TPlace::Front, 1, false}, {TPlace::Front, 1, true},    {TPlace::Front, 7, true},
        {TPlace::Back, 1, false},  {TPlace::Back, 5, true},     {TPlace::Third, 1, true},
        {TPlace::TwoThirds, 3, true}, {TPlace::Alternate, 1, true}, {TPlace::Alternate, 2, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "place " << static_cast<int>(c.Place) << " batch " << c.Batch
                                        << " assigned " << c.StartAssigned);
        std::vector<TItem> expected;
        TRowList list;
        if (c.StartAssigned) {
            // Items 0 to 99 serve as the assigned rows. Assign gets a copy, so expected stays as
            // the model.
            for (std::uintptr_t i = 0; i < 100; ++i)
                expected.push_back(Item(i));
            list.Assign(std::vector<TItem>(expected));
        }
        // New rows count up from 1000, so they never equal one of the 100 assigned rows.
        std::uintptr_t next = 1000;
        for (int step = 0; step < 400; ++step) {
            std::vector<TItem> batch;
            for (std::size_t i = 0; i < c.Batch; ++i)
                batch.push_back(Item(next++));
            // Uses the model's size, which equals the list's size because the two were checked
            // equal after the previous step.
            const std::size_t at = PositionFor(c.Place, expected.size(), step);
            expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), batch.begin(), batch.end());
            // insert must return an iterator to the first inserted row, at the same index the rows
            // were put at.
            const auto where = list.insert(list.begin() + at, batch.data(), batch.data() + batch.size());
            ASSERT_EQ(where, list.begin() + at);
            ASSERT_EQ(Rows(list), expected) << "step " << step;
        }
        // Growing by an eighth, never doubling.
        EXPECT_LE(list.capacity(), list.size() + list.size() / 8 + 64 + c.Batch);
    }
}

TEST(RowListTest, AssignAndReleaseHandTheRowsAndSlotsOver)
{
    TRowList list;
    EXPECT_TRUE(list.empty());
    std::vector<TItem> items{Item(1), Item(2), Item(3)};
    // The reserve gives the vector spare room at its back before it is handed over.
    items.reserve(50);
    list.Assign(std::move(items));
    EXPECT_EQ(Rows(list), (std::vector<TItem>{Item(1), Item(2), Item(3)}));
    // Assign takes over the vector's storage, so the spare room is still there: capacity 50 for 3
    // rows.
    EXPECT_EQ(list.capacity(), 50u);
    // Rows added at the front, then handed over: in order, slots kept.
    const TItem front[] = {Item(0)};
    // A front insert into storage that had room only at the back.
    list.insert(list.begin(), front, front + 1);
    EXPECT_EQ(list.front(), Item(0));
    EXPECT_EQ(list.back(), Item(3));
    EXPECT_EQ(list[1], Item(1));
    // Release hands back the rows in order together with their storage, and leaves the list empty
    // with no capacity.
    std::vector<TItem> released = list.Release();
    EXPECT_EQ(released, (std::vector<TItem>{Item(0), Item(1), Item(2), Item(3)}));
    EXPECT_GE(released.capacity(), 50u);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.capacity(), 0u);
    // A cleared list fills again from the front.
    list.push_back(Item(7));
    // After clear, new rows are expected to start again from the front.
    list.clear();
    list.push_back(Item(8));
    list.push_back(Item(9));
    EXPECT_EQ(Rows(list), (std::vector<TItem>{Item(8), Item(9)}));
}

}  // namespace
}  // namespace zentaro
