/*
 * Tests the helpers behind condition input. FieldPosition turns a count of code points into a
 * position in the UTF-16 field, and TypedWord finds the word being typed before the cursor.
 * Completions picks vocabulary entries for that word, and Complete puts the chosen entry in its
 * place and moves the cursor past it.
 */
#include "ui/find/condition_input.h"

#include "../ui_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentaro {
namespace {

TEST(FieldPosition, CountsCodePointsAsTheFieldCountsCharacters)
{
    // Czech letters are one character each in both counts.
    const QString czech = QStringLiteral("\"Dveřní doteky\" = x");
    EXPECT_EQ(FieldPosition(czech, 18), 18);
    // A character beyond the basic plane is two in the field.
    const QString wide = QStringLiteral("a \U0001F600 = ?");
    // The character beyond the basic plane is code point 2 and takes field positions 2 and 3, so
    // code point 3 maps to 4 and code point 6 to 7.
    EXPECT_EQ(FieldPosition(wide, 2), 2);
    EXPECT_EQ(FieldPosition(wide, 3), 4);
    EXPECT_EQ(FieldPosition(wide, 6), 7);
    // Past the end: the end.
    EXPECT_EQ(FieldPosition(wide, 7), 8);
    // The text has 7 code points and 8 field positions, so 7 and anything above it give 8.
    EXPECT_EQ(FieldPosition(wide, 40), 8);
    EXPECT_EQ(FieldPosition(QString(), 0), 0);
}

struct TWordCase {
    const char* Name;
    const char* Text;
    int Cursor;
    int Start;
    const char* Prefix;
};

class TypedWordTest : public ::testing::TestWithParam<TWordCase> {};

TEST_P(TypedWordTest, FindsTheWordBeforeTheCursor)
{
    const TWordCase& c = GetParam();
    const TTypedWord word = TypedWord(QString::fromUtf8(c.Text), c.Cursor);
    EXPECT_EQ(word.Start, c.Start);
    EXPECT_EQ(word.Prefix, QString::fromUtf8(c.Prefix));
}

// Operators, parentheses and spaces end a word unless a quote is open, in which case the word
// starts at the quote. A cursor past the end counts from the end.
INSTANTIATE_TEST_SUITE_P(
    Find, TypedWordTest,
    ::testing::Values(TWordCase{"First", "Sta", 3, 0, "Sta"},
                      TWordCase{"AfterAnOperator", "Stanice=Cí", 10, 8, "Cí"},
                      TWordCase{"AfterAParenthesis", "rise(Nah", 8, 5, "Nah"},
                      TWordCase{"InAnOpenQuoteWithSpaces", "Rychle = 1 and \"Dveřní do", 25, 15, "\"Dveřní do"},
                      TWordCase{"AfterAClosedQuote", "\"Dveřní doteky\" an", 18, 16, "an"},
                      TWordCase{"CursorInTheMiddle", "Stanice = 5 and Ry = 1", 18, 16, "Ry"},
                      TWordCase{"RightAfterASpace", "Stanice ", 8, 8, ""},
                      TWordCase{"CursorBeyondTheText", "ab", 9, 0, "ab"}),
    test::TCaseName());

// Quoted entries keep their quotes, which Completions skips over when matching.
const std::vector<std::string> kVocabulary = {"Stanice", "\"Cílová stanice\"", "\"Dveřní doteky\"", "Rychle",
                                              "rise", "and", "\"Stykače jízdy\""};

TEST(Completions, PrefixIgnoringCaseAndTheQuote)
{
    // "st" matches Stanice and the quoted Stykače entry but not the Cílová one, whose "stanice" is
    // not at its start.
    EXPECT_EQ(Completions(QStringLiteral("st"), kVocabulary),
              QStringList({QStringLiteral("Stanice"), QStringLiteral("\"Stykače jízdy\"")}));
    EXPECT_EQ(Completions(QStringLiteral("\"cíl"), kVocabulary), QStringList({QStringLiteral("\"Cílová stanice\"")}));
    EXPECT_EQ(Completions(QStringLiteral("dveřní d"), kVocabulary), QStringList({QStringLiteral("\"Dveřní doteky\"")}));
    EXPECT_TRUE(Completions(QStringLiteral("x"), kVocabulary).isEmpty());
    EXPECT_TRUE(Completions(QString(), kVocabulary).isEmpty());
    // An empty prefix or a lone quote matches nothing.
    EXPECT_TRUE(Completions(QStringLiteral("\""), kVocabulary).isEmpty());
}

TEST(Complete, ReplacesTheTypedWordAndKeepsTheRest)
{
    const QString text = QStringLiteral("Rychle = 1 and \"Dveř = 0");
    // Cursor 20 sits after the typed word, which starts at 15. The 15-character completion
    // therefore ends at 30, and " = 0" is kept.
    const TCompleted done = Complete(text, 20, QStringLiteral("\"Dveřní doteky\""));
    EXPECT_EQ(done.Text, QStringLiteral("Rychle = 1 and \"Dveřní doteky\" = 0"));
    EXPECT_EQ(done.Cursor, 30);
    const TCompleted first = Complete(QStringLiteral("ry"), 2, QStringLiteral("Rychle"));
    EXPECT_EQ(first.Text, QStringLiteral("Rychle"));
    EXPECT_EQ(first.Cursor, 6);
}

}  // namespace
}  // namespace zentaro
