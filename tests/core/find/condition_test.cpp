/*
 * Checks the condition language from text to matches. TCondition::Parse must reject bad input with
 * an EConditionSyntax that carries a character position and a Czech message. Conditions that parse
 * are run through FindMatches over a small eight-sample log, and the resulting runs of samples are
 * compared by index. A further test takes every word ConditionVocabulary offers and requires it to
 * parse, alone or as an event kind, and to print back unchanged through Text(). The fixture log is
 * built in SetUp for each test and is read only through Spans or FindMatches.
 */
#include "core/find/condition.h"

#include "core/find/find_matches.h"
#include "core/record/monitoring_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace zentaro {
namespace {

// One rejected condition. Position is the zero-based character offset the exception reports, and
// Message is the full what() text, which counts positions from one, so offset 9 in "Stanice ="
// reads as position 10.
struct TSyntaxCase {
    const char* Text;
    std::size_t Position;
    const char* Message;
};

// Each entry points at the first character the parser could not accept; a text that ends too early
// points one past its last character, as "not" does at 3.
const TSyntaxCase SyntaxCases[] = {
    {"", 0, "Na pozici 1 očekáván název signálu, rise, fall, change, event, not nebo levá závorka"},
    {"not", 3, "Na pozici 4 očekáván název signálu, rise, fall, change, event, not nebo levá závorka"},
    {"Stanice =", 9, "Na pozici 10 očekáváno číslo nebo název signálu"},
    {"\"Dveřní doteky\" = 0 and", 23,
     "Na pozici 24 očekáván název signálu, rise, fall, change, event, not nebo levá závorka"},
    {"Stanice = 5 Rychle", 12, "Na pozici 13 očekáváno and, or, for nebo konec podmínky"},
    {"Stanice 5", 8, "Na pozici 9 očekáváno porovnání (=, !=, <, <=, >, >=), and, or, for nebo konec podmínky"},
    {"(Rychle and Nahoru", 18,
     "Na pozici 19 očekáváno porovnání (=, !=, <, <=, >, >=), and, or nebo pravá závorka"},
    {"(Rychle for 2 s)", 8, "Na pozici 9 smí for stát jen na konci celé podmínky"},
    {"\"Dveře = 0", 0, "Na pozici 1 chybí uzavírací uvozovky"},
    {"Výtah = 1", 0, "Na pozici 1 neznámý signál „Výtah“; očekáván název signálu z katalogu"},
    // Positions count characters, not bytes: "ů" is one.
    {"Dolů = 0 or Šachetní = 0", 12, "Na pozici 13 neznámý signál „Šachetní“; očekáván název signálu z katalogu"},
    {"Stanice = \"Cílová\"", 10, "Na pozici 11 neznámý signál „Cílová“; očekáván název signálu z katalogu"},
    {"rise Nahoru", 5, "Na pozici 6 očekávána levá závorka"},
    {"rise(Nahoru", 11, "Na pozici 12 očekávána pravá závorka"},
    {"fall(5)", 5, "Na pozici 6 očekáván název signálu"},
    {"Stanice = 256", 10, "Na pozici 11 očekáváno celé číslo od 0 do 255"},
    {"Stanice = 1.5", 10, "Na pozici 11 očekáváno celé číslo od 0 do 255"},
    {"Stanice # 3", 8, "Na pozici 9 neočekávaný znak „#“"},
    {"Rychle ! 1", 7, "Na pozici 8 neočekávaný znak „!“; očekáváno porovnání (=, !=, <, <=, >, >=)"},
    {"event(\"Výbuch\")", 6, "Na pozici 7 neznámý druh události „Výbuch“"},
    {"event(7)", 6, "Na pozici 7 neznámé číslo události 7"},
    {"event(foo)", 6, "Na pozici 7 očekáván druh události (název v uvozovkách, číslo, any, card, break nebo cut)"},
    {"event(any", 9, "Na pozici 10 očekávána pravá závorka"},
    {"Rychle for", 10, "Na pozici 11 očekávána doba, např. >= 2 s"},
    {"Rychle for s", 11, "Na pozici 12 očekávána doba, např. >= 2 s"},
    {"Rychle for 2", 12, "Na pozici 13 očekávána jednotka času (ms, s, min, h)"},
    {"Rychle for 2 dny", 13, "Na pozici 14 očekávána jednotka času (ms, s, min, h)"},
    {"Rychle for = 2 s", 11, "Na pozici 12 očekáváno >=, >, <= nebo < před dobou"},
    {"Rychle for >= 2 s and Nahoru", 18, "Na pozici 19 očekáván konec podmínky"},
    {"Rychle for 1 s for 2 s", 15, "Na pozici 16 očekáván konec podmínky"},
};

// Parse must throw EConditionSyntax for every entry; a parse that succeeds is recorded as a
// failure and the loop goes on with the next case.
TEST(ConditionSyntax, NamesThePositionAndWhatWasExpected)
{
    for (const TSyntaxCase& c : SyntaxCases) {
        SCOPED_TRACE(c.Text);
        try {
            TCondition::Parse(c.Text);
            ADD_FAILURE() << "parsed";
        } catch (const EConditionSyntax& e) {
            EXPECT_EQ(e.Position(), c.Position);
            EXPECT_STREQ(e.what(), c.Message);
        }
    }
}

// Eight samples a second apart; data are missing before sample 5 (a
// reception break) and the card reports a spontaneous door opening at 6.
//   sample      0 1 2 3 4 5 6 7
//   Stanice     0 0 1 2 2 2 1 0
//   Cílová st.  2 2 2 2 2 0 0 0
//   Rychle      0 1 1 0 0 1 1 0
//   Nahoru      0 1 1 1 0 0 0 0
//   Dveřní dot. 1 1 0 0 1 1 0 1
class ConditionMeaning : public ::testing::Test {
protected:
    // Appends one full state per sample with AppendChange, then attaches events by sample index;
    // the break event at 5 is what makes sample 5 begin a new stretch of data.
    void SetUp() override
    {
        const int station[] = {0, 0, 1, 2, 2, 2, 1, 0};
        const int target[] = {2, 2, 2, 2, 2, 0, 0, 0};
        const int fast[] = {0, 1, 1, 0, 0, 1, 1, 0};
        const int up[] = {0, 1, 1, 1, 0, 0, 0, 0};
        const int door[] = {1, 1, 0, 0, 1, 1, 0, 1};
        for (int i = 0; i < 8; ++i) {
            TCardState state;
            state.Position.Floor = static_cast<TFloor>(station[i]);
            state.Position.NextFloor = static_cast<TFloor>(target[i]);
            state.ReleOutputs.Fast = fast[i] != 0;
            state.ReleOutputs.Upward = up[i] != 0;
            state.SafetyCircuit.SchaftSeals = door[i] != 0;
            Log.AppendChange(Time(i), state);
        }
        Log.AddEvent(msDataFrameReceiveBreak, 5, Time(5));
        Log.AddEvent(msSpontaneousDoorOpen, 6, Time(6));
    }

    // TDateTime counts days, so i/86400 places the samples one second apart from day 45000, the
    // same start the log is constructed with.
    static TDateTime Time(int i) { return 45000.0 + i / 86400.0; }

    // Parses the text, runs FindMatches over the fixture log and keeps only each match's first and
    // last sample index, so the cases compare runs, not times.
    std::vector<std::pair<std::size_t, std::size_t>> Spans(const std::string& text)
    {
        std::vector<std::pair<std::size_t, std::size_t>> spans;
        for (const TFindMatch& match : FindMatches(Log, TCondition::Parse(text)))
            spans.emplace_back(match.First, match.Last);
        return spans;
    }

    TMonitoringLog Log{45000.0};
};

using TSpans = std::vector<std::pair<std::size_t, std::size_t>>;

TEST_F(ConditionMeaning, SamplesWhereTheConditionHolds)
{
    // Traced on the table: Rychle is 0 1 1 0 0 1 1 0, giving runs 1–2 and 5–6; Stanice > 1 holds
    // at 3–5 and the break before 5 splits that into {3,4} and {5,5}; rise(Rychle) also rises at
    // 5, but 5 follows the break, so only 1 counts; Stanice falls 2→1 at 6 and 1→0 at 7, giving
    // {6,7}; Cílová stanice changes only at 5, so change finds nothing.
    const std::pair<const char*, TSpans> cases[] = {
        {"Rychle = 1 and \"Dveřní doteky\" = 0", {{2, 2}, {6, 6}}},
        {"Rychle", {{1, 2}, {5, 6}}},
        {"Rychle or Nahoru", {{1, 3}, {5, 6}}},
        // not binds tighter than and, and tighter than or.
        {"not Rychle and Nahoru or Stanice = 0", {{0, 1}, {3, 3}, {7, 7}}},
        {"not (Rychle or Nahoru)", {{0, 0}, {4, 4}, {7, 7}}},
        {"Stanice != \"Cílová stanice\"", {{0, 2}, {5, 6}}},
        {"\"Cílová stanice\" < Stanice", {{5, 6}}},
        // A match ends where data are missing.
        {"Stanice > 1", {{3, 4}, {5, 5}}},
        {"Dolů = 0", {{0, 4}, {5, 7}}},
        // No edge at the first sample after a break: what came before is unknown.
        {"rise(Rychle)", {{1, 1}}},
        {"fall(Stanice)", {{6, 7}}},
        {"rise(Stanice)", {{2, 3}}},
        {"change(\"Cílová stanice\")", {}},
        {"change(Rychle)", {{1, 1}, {3, 3}, {7, 7}}},
        {"event(\"Samovolné otevření dveří\")", {{6, 6}}},
        {"event(33)", {{6, 6}}},
        {"event(break)", {{5, 5}}},
        {"event(\"Přerušení toku monitorovacích dat z karty\")", {{5, 5}}},
        {"event(cut)", {}},
        {"event(card)", {{6, 6}}},
        {"event", {{5, 6}}},
        {"event(any) and not event(break)", {{6, 6}}},
        {"RISE(Rychle) OR event(BREAK)", {{1, 1}, {5, 5}}},
        // Durations run to the next sample, or end at the last one before missing data.
        {"Stanice = 2 for >= 2 s", {}},
        {"Stanice = 2 for 1 s", {{3, 4}, {5, 5}}},
        {"Rychle for > 1 s", {{1, 2}, {5, 6}}},
        {"Rychle for >= 1,5 s", {{1, 2}, {5, 6}}},
        {"Rychle for < 2 s", {}},
        {"Rychle for <= 2000 ms", {{1, 2}, {5, 6}}},
        {"\"Dveřní doteky\" = 1", {{0, 1}, {4, 4}, {5, 5}, {7, 7}}},
        {"\"Dveřní doteky\" = 1 for >= 1 s", {{0, 1}, {5, 5}}},
        {"\"Dveřní doteky\" = 1 for < 1 s", {{4, 4}, {7, 7}}},
        {"Rychle for >= 0.1 min", {}},
    };
    // Durations are End minus Start: "Dveřní doteky" = 1 gives {0,1} lasting 2 s up to sample 2,
    // {4,4} lasting 0 s because it ends before the break, {5,5} lasting 1 s up to sample 6 and
    // {7,7} lasting 0 s at the end of data, so >= 1 s keeps the first and third runs; both Rychle
    // runs last exactly 2 s, which < 2 s excludes and 0.1 min (6 s) exceeds.
    for (const auto& [text, spans] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Spans(text), spans);
    }
}

// Checks times, not just indices: a run cut by missing data ends at its own last sample, a run
// that stops holding ends at the next sample, and a run at the end of the log ends at its last
// sample.
TEST_F(ConditionMeaning, MatchTimesAndStation)
{
    const std::vector<TFindMatch> matches = FindMatches(Log, TCondition::Parse("Stanice > 1"));
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].Start, Time(3));
    EXPECT_EQ(matches[0].End, Time(4));  // the last sample before the break
    // Station is the Stanice value at the match's first sample, 2 at sample 3.
    EXPECT_EQ(matches[0].Station, 2);
    EXPECT_DOUBLE_EQ(MatchSeconds(matches[0]), 1.0);
    EXPECT_EQ(matches[1].Start, Time(5));
    EXPECT_EQ(matches[1].End, Time(6));  // the sample where it stopped holding
    // Stanice = 0 and Rychle = 0 holds only at samples 0 and 7, so the second match is the lone
    // last sample and lasts zero seconds.
    const std::vector<TFindMatch> last = FindMatches(Log, TCondition::Parse("Stanice = 0 and Rychle = 0"));
    ASSERT_EQ(last.size(), 2u);
    EXPECT_EQ(last[1].First, 7u);
    EXPECT_EQ(last[1].End, Time(7));  // the end of data
    EXPECT_EQ(MatchSeconds(last[1]), 0.0);
}

// Every offered word must be usable as written: names with spaces or commas are offered in quotes,
// and each word that is not a keyword must parse on its own as a signal or inside event(...) as an
// event kind.
TEST(ConditionVocabulary, EveryWordCanBeWrittenAsItIsOffered)
{
    const std::vector<std::string> words = ConditionVocabulary();
    for (const char* expected : {"Stanice", "\"Dveřní doteky\"", "\"Tlačítko 1,3\"", "\"Časový zlom\"", "rise", "for"})
        EXPECT_NE(std::find(words.begin(), words.end(), expected), words.end()) << expected;
    const std::vector<std::string> keywords = {"and", "or", "not", "for", "rise", "fall", "change", "event",
                                               "any", "card", "break", "cut", "ms", "s", "min", "h"};
    for (const std::string& word : words) {
        if (std::find(keywords.begin(), keywords.end(), word) != keywords.end())
            continue;
        // A signal on its own, or an event kind.
        bool parsed = false;
        // Both readings are tried; at least one must parse, and any that does must print back
        // through Text() exactly as typed.
        for (const std::string& text : {word, "event(" + word + ")"}) {
            try {
                EXPECT_EQ(TCondition::Parse(text).Text(), text);
                parsed = true;
            } catch (const EConditionSyntax&) {
            }
        }
        EXPECT_TRUE(parsed) << word;
    }
}

}  // namespace
}  // namespace zentaro
