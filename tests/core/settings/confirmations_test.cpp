/*
 * Tests the confirmation questions. Each TConfirmMessage carries a title, a text, a default answer
 * and buttons; one added with mrNone starts enabled, one added with an answer starts disabled, and
 * Remember stores an answer in its place. TConfirmMessageList saves each question under a subkey
 * named by its position. Loading fills questions that must already be registered in the same
 * order, and keeps the registered values wherever a stored one is missing or unreadable.
 * FormatText fills the %-placeholders in the texts from a list of string arguments.
 */
#include "core/settings/confirmations.h"

#include "core/settings/memory_key_value_store.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zentaro {
namespace {

// Given with a leading backslash, while the store's own paths, as in Key0 and Key1, have none;
// each question's values go under Confirmation followed by its position.
const std::string SettingsKey = "\\Software\\Korvel\\Zentaro";
const std::string Key0 = "Software\\Korvel\\Zentaro\\Confirmation\\0";
const std::string Key1 = "Software\\Korvel\\Zentaro\\Confirmation\\1";

// The two questions the main window registers.
void AddProgramQuestions(TConfirmMessageList& list)
{
    list.Add("Uložení změn", "V záznamu byly provedeny změny. Chcete jej uložit?", mrNone,
             {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel});
    list.Add("Ukončení programu", "Opravdu chcete ukončit program?", mrYes, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo});
}

TEST(Confirmations, AQuestionWithoutDefaultIsAskedOneWithIsNot)
{
    TConfirmMessageList list;
    AddProgramQuestions(list);
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_TRUE(list[0].Enabled);
    EXPECT_TRUE(list[0].MustAsk());
    EXPECT_EQ(list[0].Title, "Uložení změn");
    EXPECT_TRUE(list[0].Buttons.Contains(TMsgDlgBtn::mbCancel));
    EXPECT_FALSE(list[1].Enabled);
    EXPECT_FALSE(list[1].MustAsk());
    EXPECT_EQ(list[1].DefaultAction, mrYes);
    EXPECT_FALSE(list[1].Buttons.Contains(TMsgDlgBtn::mbCancel));
    // Indexing is checked: one past the last question throws instead of reading past the list.
    EXPECT_THROW(list[2], std::out_of_range);
}

TEST(Confirmations, RememberingAnAnswerSilencesTheQuestionUnlessThereIsNone)
{
    TConfirmMessage m;
    m.Remember(mrNo);
    EXPECT_FALSE(m.Enabled);
    EXPECT_EQ(m.DefaultAction, mrNo);
    EXPECT_FALSE(m.MustAsk());
    // Switched off without an answer to give: still asked.
    m.Remember(mrNone);
    EXPECT_FALSE(m.Enabled);
    // MustAsk is true here although Enabled is false, because mrNone leaves no answer to give in
    // the question's place.
    EXPECT_TRUE(m.MustAsk());
}

TEST(Confirmations, DefaultActionNames)
{
    // Unknown values, 3 and -1 here, map to empty text just as mrNone does.
    const std::pair<int, const char*> cases[] = {{mrNone, ""}, {mrOk, "Ok"}, {mrCancel, "Zrušit"}, {mrYes, "Ano"},
                                                 {mrNo, "Ne"},   {3, ""},     {-1, ""}};
    for (const auto& [action, text] : cases) {
        TConfirmMessage m;
        m.DefaultAction = action;
        EXPECT_EQ(m.DefaultActionText(), text) << action;
    }
}

TEST(Confirmations, SavingWritesOneNumberedKeyPerQuestion)
{
    TConfirmMessageList list;
    AddProgramQuestions(list);
    list[0].Remember(mrNo);
    TMemoryKeyValueStore store;
    // Both questions are written: question 0 now disabled with mrNo, question 1 as registered,
    // disabled with mrYes.
    list.SaveToRegistry(store, SettingsKey);

    EXPECT_EQ(store.GetValue(Key0, "Enabled"), TRegValue(std::int32_t{0}));
    EXPECT_EQ(store.GetValue(Key0, "DefaultAction"), TRegValue(std::int32_t{mrNo}));
    EXPECT_EQ(store.GetValue(Key1, "Enabled"), TRegValue(std::int32_t{0}));
    EXPECT_EQ(store.GetValue(Key1, "DefaultAction"), TRegValue(std::int32_t{mrYes}));
    EXPECT_EQ(store.SubKeyNames("Software\\Korvel\\Zentaro\\Confirmation"), (std::vector<std::string>{"0", "1"}));

    // A fresh start with the same store gets the remembered answer back.
    TConfirmMessageList loaded;
    // Loading matches stored keys to questions by position, so the questions are registered first
    // and in the same order.
    AddProgramQuestions(loaded);
    loaded.LoadFromRegistry(store, SettingsKey);
    EXPECT_FALSE(loaded[0].Enabled);
    EXPECT_EQ(loaded[0].DefaultAction, mrNo);
    EXPECT_FALSE(loaded[1].Enabled);
    EXPECT_EQ(loaded[1].DefaultAction, mrYes);
}

TEST(Confirmations, SavedEnabledFlagIsOneWhenAsked)
{
    TConfirmMessageList list;
    AddProgramQuestions(list);
    list[1].Enabled = true;
    TMemoryKeyValueStore store;
    list.SaveToRegistry(store, SettingsKey);
    // Enabled is stored as an int32 0 or 1, not as a boolean.
    EXPECT_EQ(store.GetValue(Key0, "Enabled"), TRegValue(std::int32_t{1}));
    EXPECT_EQ(store.GetValue(Key1, "Enabled"), TRegValue(std::int32_t{1}));
}

TEST(Confirmations, MissingValuesLeaveTheQuestionsAsRegistered)
{
    TMemoryKeyValueStore store;
    // Key0 exists but holds no values, so question 0 keeps its registered state.
    store.CreateKey(Key0);
    store.SetValue(Key1, "DefaultAction", std::int32_t{mrNo});  // only one of the two values

    TConfirmMessageList list;
    AddProgramQuestions(list);
    list.LoadFromRegistry(store, SettingsKey);
    EXPECT_TRUE(list[0].Enabled);
    EXPECT_EQ(list[0].DefaultAction, mrNone);
    EXPECT_FALSE(list[1].Enabled);
    EXPECT_EQ(list[1].DefaultAction, mrNo);
    // Loading does not invent values, but the keys are there afterwards.
    EXPECT_TRUE(store.ValueNames(Key0).empty());
    EXPECT_TRUE(store.KeyExists(Key1));
}

TEST(Confirmations, LoadingCreatesMissingKeysAndReadsBooleansToo)
{
    TMemoryKeyValueStore store;
    // Enabled stored as a boolean rather than an int32 is read as well.
    store.SetValue(Key0, "Enabled", false);
    store.SetValue(Key0, "DefaultAction", std::int32_t{mrNo});

    TConfirmMessageList list;
    AddProgramQuestions(list);
    list.LoadFromRegistry(store, SettingsKey);
    EXPECT_FALSE(list[0].Enabled);
    EXPECT_EQ(list[0].DefaultAction, mrNo);
    // Key1 was absent; loading creates it, and question 1 keeps mrYes.
    EXPECT_TRUE(store.KeyExists(Key1));
    EXPECT_EQ(list[1].DefaultAction, mrYes);
}

TEST(Confirmations, AnUnreadableValueIsSkippedAndTheRestStillLoads)
{
    TMemoryKeyValueStore store;
    // A string where an int32 or boolean is expected: only this one value is skipped.
    store.SetValue(Key0, "Enabled", std::string("ano"));
    store.SetValue(Key0, "DefaultAction", std::int32_t{mrNo});
    // An int32 1 enables question 1 even though it was registered disabled.
    store.SetValue(Key1, "Enabled", std::int32_t{1});

    TConfirmMessageList list;
    AddProgramQuestions(list);
    list.LoadFromRegistry(store, SettingsKey);
    EXPECT_TRUE(list[0].Enabled);
    EXPECT_EQ(list[0].DefaultAction, mrNo);
    EXPECT_TRUE(list[1].Enabled);
}

TEST(Confirmations, TextsTakeTheirArguments)
{
    struct Case {
        const char* format;
        std::vector<std::string> args;
        const char* text;
    };
    // %s and %d take the arguments in turn and %% gives a single %. %N:s picks argument N counting
    // from zero, and a %s after it takes argument N+1. Arguments left over are ignored.
    const Case cases[] = {
        {"Opravdu chcete ukončit program?", {}, "Opravdu chcete ukončit program?"},
        {"Soubor %s byl změněn.", {"a.mon"}, "Soubor a.mon byl změněn."},
        {"%s: %d záznamů", {"x", "12"}, "x: 12 záznamů"},
        {"100%% hotovo", {}, "100% hotovo"},
        {"%1:s/%0:s", {"a", "b"}, "b/a"},
        {"%1:s %s", {"a", "b", "c"}, "b c"},  // after an indexed one the next follows it
        {"Soubor %s", {"a", "navíc"}, "Soubor a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatText(c.format, c.args), c.text) << c.format;
}

TEST(Confirmations, BrokenPlaceholdersAreReported)
{
    // Each of these throws: too few arguments, a % at the very end, an unknown letter, %1s without
    // the colon, and an index past the single argument.
    const char* formats[] = {"%s a %s", "konec %", "%x", "%1s", "%3:s"};
    for (const char* format : formats)
        EXPECT_THROW(FormatText(format, {"a"}), std::invalid_argument) << format;
}

}  // namespace
}  // namespace zentaro
