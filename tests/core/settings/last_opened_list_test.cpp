/*
 * Tests TLastOpenedList, a most-recently-used list of file paths. Adding a path puts it at the
 * front and removes any earlier entry that SamePath treats as equal, the list is cut to MaxCount,
 * and every change calls OnReloadMenu. Saving writes the paths as File0, File1 and so on under the
 * LastOpenedFiles subkey, most recent first. Loading replaces the list with those values and stops
 * at the first missing, empty or non-string one, or at MaxCount.
 */
#include "core/settings/last_opened_list.h"

#include "core/settings/memory_key_value_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentaro {
namespace {

using Paths = std::vector<std::string>;

const std::string SettingsKey = "\\Software\\Korvel\\Zentaro";
// The same subkey as a store path, without the leading backslash that the list is given.
const std::string ListKey = "Software\\Korvel\\Zentaro\\LastOpenedFiles";

TEST(LastOpenedList, StartsEmptyWithFiveEntriesAllowed)
{
    TLastOpenedList list;
    EXPECT_TRUE(list.Items().empty());
    EXPECT_EQ(list.MaxCount(), 5);
    EXPECT_EQ(list.RegistrySubkey, "LastOpenedFiles");
}

TEST(LastOpenedList, AddingMovesThePathToTheFront)
{
    TLastOpenedList list;
    list.AddItem("/data/a.mon");
    list.AddItem("/data/b.mon");
    // Re-adding a path already in the list moves it to the front instead of adding a copy.
    list.AddItem("/data/a.mon");
    EXPECT_EQ(list.Items(), (Paths{"/data/a.mon", "/data/b.mon"}));
    list.AddItem("/data/c.mon");
    EXPECT_EQ(list.Items(), (Paths{"/data/c.mon", "/data/a.mon", "/data/b.mon"}));
}

TEST(LastOpenedList, ACaseVariantReplacesTheEntryWithTheNewSpelling)
{
    TLastOpenedList list;
    list.AddItem("/data/Záznam ČERVEN.mon");
    list.AddItem("/data/other.mon");
    list.AddItem("/DATA/záznam červen.MON");
    EXPECT_EQ(list.Items(), (Paths{"/DATA/záznam červen.MON", "/data/other.mon"}));
}

TEST(LastOpenedList, SamePathIgnoresOnlyLetterCase)
{
    struct TCase {
        const char* A;
        const char* B;
        bool Same;
    };
    // Each pair is checked both ways round, so SamePath must be symmetric. Letter case is folded
    // beyond ASCII, while accents, a trailing space and length still make two paths differ.
    for (const TCase& c :
         {TCase{"/a/B.mon", "/A/b.MON", true}, TCase{"ŘÍJEN.mon", "říjen.mon", true}, TCase{"ĽŇŤŽŸ", "ľňťžÿ", true},
          TCase{"ΑΒΓ", "αβγ", true}, TCase{"ПРИВЕТ Ё", "привет ё", true}, TCase{"/a/b.mon", "/a/b.mo", false},
          TCase{"/a/b.mon", "/a/b.mon ", false}, TCase{"/a/e.mon", "/a/é.mon", false}, TCase{"s", "š", false},
          TCase{"\xC4\x8C", "\xC4", false}}) {
        EXPECT_EQ(TLastOpenedList::SamePath(c.A, c.B), c.Same) << c.A << " / " << c.B;
        EXPECT_EQ(TLastOpenedList::SamePath(c.B, c.A), c.Same) << c.B << " / " << c.A;
    }
}

TEST(LastOpenedList, KeepsAtMostMaxCountDroppingTheOldest)
{
    TLastOpenedList list;
    list.SetMaxCount(10);
    // Eleven paths go into a list of ten, so /data/0.mon, the first one added, is the one dropped.
    for (int i = 0; i < 11; ++i)
        list.AddItem("/data/" + std::to_string(i) + ".mon");
    ASSERT_EQ(list.Items().size(), 10u);
    EXPECT_EQ(list.Items().front(), "/data/10.mon");
    EXPECT_EQ(list.Items().back(), "/data/1.mon");
}

TEST(LastOpenedList, EveryChangeAsksForTheMenuToBeRebuilt)
{
    TMemoryKeyValueStore store;
    TLastOpenedList list;
    std::vector<Paths> seen;
    // The callback copies the items, so each snapshot shows the list at the moment the callback
    // fired.
    list.OnReloadMenu = [&] { seen.push_back(list.Items()); };
    list.AddItem("/a");
    list.AddItem("/b");
    // Loading from an empty store clears the list and also fires the callback, which gives the
    // empty third snapshot.
    list.LoadFromRegistry(store, SettingsKey);
    EXPECT_EQ(seen, (std::vector<Paths>{{"/a"}, {"/b", "/a"}, {}}));
}

TEST(LastOpenedList, SavesFileValuesMostRecentFirst)
{
    TMemoryKeyValueStore store;
    TLastOpenedList list;
    list.AddItem("/data/old.mon");
    list.AddItem("/data/new.mon");
    list.SaveToRegistry(store, SettingsKey);
    EXPECT_EQ(store.GetValue(ListKey, "File0"), TRegValue(std::string("/data/new.mon")));
    EXPECT_EQ(store.GetValue(ListKey, "File1"), TRegValue(std::string("/data/old.mon")));
    // Only two values exist, one per path, with no count value stored beside them.
    EXPECT_EQ(store.ValueNames(ListKey).size(), 2u);

    TLastOpenedList loaded;
    loaded.LoadFromRegistry(store, SettingsKey);
    EXPECT_EQ(loaded.Items(), list.Items());
}

TEST(LastOpenedList, SavingLeavesValuesBeyondTheListInPlace)
{
    TMemoryKeyValueStore store;
    store.SetValue(ListKey, "File0", std::string("/x"));
    store.SetValue(ListKey, "File1", std::string("/y"));
    store.SetValue(ListKey, "File2", std::string("/z"));
    TLastOpenedList list;
    list.AddItem("/only.mon");
    // Saving one path overwrites File0 only; File1 and File2 from before stay and are not deleted.
    list.SaveToRegistry(store, SettingsKey);
    EXPECT_EQ(store.GetValue(ListKey, "File0"), TRegValue(std::string("/only.mon")));
    EXPECT_EQ(store.GetValue(ListKey, "File1"), TRegValue(std::string("/y")));
    EXPECT_EQ(store.GetValue(ListKey, "File2"), TRegValue(std::string("/z")));
}

// The values to store under the list key before loading, the limit to set, and the paths loading
// should produce.
struct TLoadCase {
    const char* Name;
    std::vector<std::pair<std::string, TRegValue>> Stored;
    std::int32_t MaxCount;
    Paths Expected;
};

class LastOpenedListLoad : public ::testing::TestWithParam<TLoadCase> {};

TEST_P(LastOpenedListLoad, StopsAtTheFirstGapOrTheLimit)
{
    TMemoryKeyValueStore store;
    for (const auto& [name, value] : GetParam().Stored)
        store.SetValue(ListKey, name, value);
    TLastOpenedList list;
    list.SetMaxCount(GetParam().MaxCount);
    // This entry must vanish: loading replaces the list rather than adding to it.
    list.AddItem("/replaced.mon");
    list.LoadFromRegistry(store, SettingsKey);
    EXPECT_EQ(list.Items(), GetParam().Expected);
}

// MissingPosition stops before File3 because File2 is absent. EmptyValue and WrongType stop at
// File1, and the two MaxCount cases read no more than the limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, LastOpenedListLoad,
    ::testing::Values(
        TLoadCase{"NoKey", {}, 10, {}},
        TLoadCase{"MissingPosition",
                  {{"File0", std::string("/a")}, {"File1", std::string("/b")}, {"File3", std::string("/d")}},
                  10,
                  {"/a", "/b"}},
        TLoadCase{"EmptyValue",
                  {{"File0", std::string("/a")}, {"File1", std::string()}, {"File2", std::string("/c")}},
                  10,
                  {"/a"}},
        TLoadCase{"WrongType",
                  {{"File0", std::string("/a")}, {"File1", std::int32_t{3}}, {"File2", std::string("/c")}},
                  10,
                  {"/a"}},
        TLoadCase{"BeyondMaxCount",
                  {{"File0", std::string("/a")}, {"File1", std::string("/b")}, {"File2", std::string("/c")}},
                  2,
                  {"/a", "/b"}},
        TLoadCase{"ExactlyMaxCount", {{"File0", std::string("/a")}, {"File1", std::string("/b")}}, 2, {"/a", "/b"}}),
    [](const ::testing::TestParamInfo<TLoadCase>& testCase) { return std::string(testCase.param.Name); });

TEST(LastOpenedList, LoadingCreatesTheKeyAndWritesNoValues)
{
    TMemoryKeyValueStore store;
    TLastOpenedList list;
    // A root path without the leading backslash reaches the same key.
    list.LoadFromRegistry(store, "Software\\Korvel\\Zentaro");
    EXPECT_TRUE(store.KeyExists(ListKey));
    EXPECT_TRUE(store.ValueNames(ListKey).empty());
}

}  // namespace
}  // namespace zentaro
