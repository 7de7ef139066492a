/*
 * Tests TRegistryEx, which reads and writes typed values in the currently opened key of a
 * key-value store. A key is opened by an absolute path that starts with a backslash, or by a path
 * relative to the current key. The WithDefault reads write the default back when the value is
 * missing or has the wrong type, while plain reads of a missing value throw ERegistryException.
 * CopyKey copies a whole subtree.
 */
#include "core/settings/registry_ex.h"

#include "core/settings/memory_key_value_store.h"

#include <gtest/gtest.h>

namespace zentaro {
namespace {

TEST(RegistryEx, ReadingWithDefaultsFillsAFreshTree)
{
    TMemoryKeyValueStore store;
    TRegistryEx reg(store);
    // true creates the path; the store keeps it without the leading backslash, as key below shows.
    ASSERT_TRUE(reg.OpenKey("\\Software\\Korvel\\Zentaro", true));
    EXPECT_EQ(reg.ReadIntegerWithDefault("ContinuousSavePeriod", 60), 60);
    EXPECT_TRUE(reg.ReadBoolWithDefault("ReopenLastOpenedFile", true));
    EXPECT_EQ(reg.ReadStringWithDefault("SupervisorPassword", ""), "");
    EXPECT_EQ(reg.ReadFloatWithDefault("Zoom", 1.5), 1.5);
    const std::string key = "Software\\Korvel\\Zentaro";
    EXPECT_EQ(store.GetValue(key, "ContinuousSavePeriod"), TRegValue(std::int32_t{60}));
    EXPECT_EQ(store.GetValue(key, "ReopenLastOpenedFile"), TRegValue(true));
    EXPECT_EQ(store.GetValue(key, "SupervisorPassword"), TRegValue(std::string()));
    EXPECT_EQ(store.GetValue(key, "Zoom"), TRegValue(1.5));

    // Stored values win over defaults and are not rewritten.
    store.SetValue(key, "ContinuousSavePeriod", std::int32_t{1});
    EXPECT_EQ(reg.ReadIntegerWithDefault("ContinuousSavePeriod", 60), 1);
    EXPECT_EQ(store.GetValue(key, "ContinuousSavePeriod"), TRegValue(std::int32_t{1}));
}

TEST(RegistryEx, AValueOfTheWrongTypeCountsAsMissing)
{
    TMemoryKeyValueStore store;
    TRegistryEx reg(store);
    reg.OpenKey("\\K", true);
    reg.WriteString("RecordMode", "two");
    reg.WriteInteger("DataDirectory", 5);
    reg.WriteBinaryData("AutostartRecording", {1, 2});
    // The stored string, integer and binary values do not match the requested types, so each read
    // returns its default.
    EXPECT_EQ(reg.ReadIntegerWithDefault("RecordMode", 2), 2);
    EXPECT_EQ(reg.ReadStringWithDefault("DataDirectory", "/home"), "/home");
    EXPECT_TRUE(reg.ReadBoolWithDefault("AutostartRecording", true));
    // The plain reads now succeed and return the defaults, which shows that the WithDefault calls
    // above overwrote the mismatched values.
    EXPECT_EQ(reg.ReadInteger("RecordMode"), 2);
    EXPECT_EQ(reg.ReadString("DataDirectory"), "/home");
    EXPECT_TRUE(reg.ReadBool("AutostartRecording"));
}

TEST(RegistryEx, IntegersAndBooleansReadAsEachOther)
{
    TMemoryKeyValueStore store;
    TRegistryEx reg(store);
    reg.OpenKey("\\K", true);
    reg.WriteInteger("Flag", 1);
    reg.WriteBool("Number", true);
    reg.WriteInteger("Zero", 0);
    // An integer 1 reads as true, a boolean true as 1, and an integer 0 as false.
    EXPECT_TRUE(reg.ReadBoolWithDefault("Flag", false));
    EXPECT_EQ(reg.ReadIntegerWithDefault("Number", 7), 1);
    EXPECT_FALSE(reg.ReadBool("Zero"));
}

TEST(RegistryEx, PlainReadsOfMissingValuesFail)
{
    TMemoryKeyValueStore store;
    TRegistryEx reg(store);
    reg.OpenKey("\\K", true);
    EXPECT_THROW(reg.ReadInteger("Nothing"), ERegistryException);
    EXPECT_THROW(reg.ReadString("Nothing"), ERegistryException);
    EXPECT_THROW(reg.ReadBinaryData("Nothing"), ERegistryException);
    // The failed reads did not create the value.
    EXPECT_FALSE(reg.ValueExists("Nothing"));
}

TEST(RegistryEx, KeysAbsoluteAndRelative)
{
    TMemoryKeyValueStore store;
    TRegistryEx reg(store);
    // Without create, opening a key that does not exist fails.
    EXPECT_FALSE(reg.OpenKey("\\Software\\Korvel\\Zentaro", false));
    EXPECT_TRUE(reg.OpenKey("\\Software\\Korvel\\Zentaro", true));
    // With no leading backslash the path is taken relative to the key opened just before, as
    // CurrentPath shows.
    EXPECT_TRUE(reg.OpenKey("CommPort", true));
    EXPECT_EQ(reg.CurrentPath(), "Software\\Korvel\\Zentaro\\CommPort");
    EXPECT_TRUE(reg.KeyExists("\\Software\\Korvel"));
    EXPECT_FALSE(reg.KeyExists("\\Software\\Dravent"));
    reg.WriteInteger("BaudRate", 6);
    // A trailing backslash is accepted, and this returns to the parent key.
    EXPECT_TRUE(reg.OpenKey("\\Software\\Korvel\\Zentaro\\", false));
    EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"CommPort"});
    EXPECT_TRUE(reg.HasSubKeys());
    EXPECT_TRUE(reg.DeleteKey("CommPort"));
    EXPECT_FALSE(reg.KeyExists("CommPort"));
    // Deleting a key that is no longer there returns false instead of throwing.
    EXPECT_FALSE(reg.DeleteKey("CommPort"));
}

TEST(RegistryEx, DeleteValue)
{
    TMemoryKeyValueStore store;
    TRegistryEx reg(store);
    reg.OpenKey("\\K", true);
    reg.WriteInteger("A", 1);
    EXPECT_TRUE(reg.DeleteValue("A"));
    EXPECT_FALSE(reg.ValueExists("A"));
    // A second delete of the same value likewise returns false.
    EXPECT_FALSE(reg.DeleteValue("A"));
}

TEST(RegistryEx, CopyKeyTakesValuesAndSubKeysAndKeepsTheSource)
{
    TMemoryKeyValueStore store;
    store.SetValue("Software\\Dravent\\Zentaro", "RecordMode", std::int32_t{1});
    store.SetValue("Software\\Dravent\\Zentaro\\CommPort", "ComNumber", std::int32_t{3});
    store.SetValue("Software\\Dravent\\Zentaro\\ErrorCodes\\4", "Color", std::int32_t{255});
    store.SetValue("Software\\Dravent\\Zentaro\\ErrorCodes\\4", "Blob", TRegBinary{1, 2, 3});
    TRegistryEx reg(store);
    // Values of every type are copied, nested subkeys included, and the source tree is left in
    // place.
    reg.CopyKey("\\Software\\Dravent\\Zentaro", "\\Software\\Korvel\\Zentaro");
    EXPECT_EQ(store.GetValue("Software\\Korvel\\Zentaro", "RecordMode"), TRegValue(std::int32_t{1}));
    EXPECT_EQ(store.GetValue("Software\\Korvel\\Zentaro\\CommPort", "ComNumber"), TRegValue(std::int32_t{3}));
    EXPECT_EQ(store.GetValue("Software\\Korvel\\Zentaro\\ErrorCodes\\4", "Blob"), TRegValue(TRegBinary{1, 2, 3}));
    EXPECT_TRUE(store.KeyExists("Software\\Dravent\\Zentaro\\ErrorCodes\\4"));
    // Copying a key into a path inside itself is refused with an exception.
    EXPECT_THROW(reg.CopyKey("\\Software", "\\Software\\Copy"), ERegistryException);
}

}  // namespace
}  // namespace zentaro
