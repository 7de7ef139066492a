/*
 * Pins AccessCodeMatches down as an exact byte comparison: case, length and surrounding spaces all
 * count, an embedded NUL is part of the code, and an empty expected code matches nothing, not even
 * an empty input.
 */
#include "core/settings/access_code.h"

#include <gtest/gtest.h>

#include <string>

namespace zentaro {
namespace {

TEST(AccessCode, OnlyTheExactCodeMatches)
{
    const std::string expected = "Ab3-x9";
    EXPECT_TRUE(AccessCodeMatches("Ab3-x9", expected));
    for (const char* wrong : {"", "ab3-x9", "Ab3-x", "Ab3-x90", "Ab3-x8", "Bb3-x9", "Ab3-x9 ", " Ab3-x9"})
        EXPECT_FALSE(AccessCodeMatches(wrong, expected)) << '"' << wrong << '"';
}

TEST(AccessCode, AnEmbeddedNulByteIsPartOfTheCode)
{
    // The explicit length keeps the bytes after the NUL, which a plain literal would cut off.
    const std::string expected("ab\0cd", 5);
    EXPECT_TRUE(AccessCodeMatches(std::string("ab\0cd", 5), expected));
    EXPECT_FALSE(AccessCodeMatches("ab", expected));
    EXPECT_FALSE(AccessCodeMatches(std::string("ab\0", 3), expected));
}

TEST(AccessCode, AnEmptyExpectedCodeMatchesNothing)
{
    EXPECT_FALSE(AccessCodeMatches("", ""));
    EXPECT_FALSE(AccessCodeMatches("x", ""));
}

}  // namespace
}  // namespace zentaro
