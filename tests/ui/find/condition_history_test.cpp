/*
 * Tests the find-condition history. Adding keeps the newest first, each text only once, and at
 * most MaxCount entries. Saving over the store replaces what an earlier save wrote. Loading reads
 * numbered Condition values under a FindConditions subkey.
 */
#include "ui/find/condition_history.h"

#include "core/settings/memory_key_value_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentaro {
namespace {

using ::testing::ElementsAre;

const std::string kKey = "\\Software\\Korvel\\Zentaro";

TEST(ConditionHistory, MostRecentFirstEachOnceTenAtMost)
{
    TConditionHistory history;
    // Twelve adds, of conditions 0 to 11, leave the ten newest, with 11 first and 2 last.
    for (int i = 0; i < 12; ++i)
        history.Add("Stanice = " + std::to_string(i));
    ASSERT_EQ(history.Items().size(), TConditionHistory::MaxCount);
    EXPECT_EQ(history.Items().front(), "Stanice = 11");
    EXPECT_EQ(history.Items().back(), "Stanice = 2");
    // Re-adding 5 moves it to the front without growing the list or duplicating the entry.
    history.Add("Stanice = 5");
    EXPECT_EQ(history.Items().front(), "Stanice = 5");
    EXPECT_EQ(history.Items().size(), TConditionHistory::MaxCount);
    EXPECT_EQ(std::count(history.Items().begin(), history.Items().end(), "Stanice = 5"), 1);
    // A condition differing in case is another condition; blank text none.
    history.Add("stanice = 5");
    history.Add("  ");
    history.Add("");
    EXPECT_THAT(std::vector(history.Items().begin(), history.Items().begin() + 2),
                ElementsAre("stanice = 5", "Stanice = 5"));
}

TEST(ConditionHistory, SavedAndLoadedBackWithoutStaleEntries)
{
    TMemoryKeyValueStore store;
    TRegistryEx reg(store);
    TConditionHistory first;
    for (const char* c : {"a = 1", "b = 2", "\"Dveřní doteky\" = 0 and Rychle = 1"})
        first.Add(c);
    first.Save(reg, kKey);

    TConditionHistory shorter;
    shorter.Add("c = 3");
    // This shorter save must leave no trace of the second and third entries written before it.
    shorter.Save(reg, kKey);

    TConditionHistory loaded;
    loaded.Load(reg, kKey);
    EXPECT_THAT(loaded.Items(), ElementsAre("c = 3"));

    first.Save(reg, kKey);
    loaded.Load(reg, kKey);
    // Items come back newest first, the order they had when saved.
    EXPECT_THAT(loaded.Items(), ElementsAre("\"Dveřní doteky\" = 0 and Rychle = 1", "b = 2", "a = 1"));
}

TEST(ConditionHistory, LoadStopsAtAGapAndOffersARepeatOnce)
{
    TMemoryKeyValueStore store;
    TRegistryEx reg(store);
    reg.OpenKey(kKey + "\\FindConditions", true);
    reg.WriteString("Condition0", "a = 1");
    reg.WriteString("Condition1", "a = 1");
    reg.WriteString("Condition2", "b = 2");
    reg.WriteString("Condition4", "after the gap");
    // Condition3 is an integer, so loading stops before it and never reaches Condition4. The
    // repeated a = 1 is offered only once.
    reg.WriteInteger("Condition3", 7);
    TConditionHistory history;
    history.Load(reg, kKey);
    EXPECT_THAT(history.Items(), ElementsAre("a = 1", "b = 2"));
}

}  // namespace
}  // namespace zentaro
