/*
 * Table tests of TStringListEx splitting and joining, HexStrToInt and IntToBin. Each case checks
 * the returned result and the value written.
 */
#include "core/base/text_helpers.h"

#include <gtest/gtest.h>

namespace zentaro {
namespace {

// Explode splits on the whole separator string and keeps empty pieces, so "a  b " gives four
// items. A slice count of -1 means no limit; a positive count caps the items and the last one
// takes the rest. A count above the number of pieces changes nothing.
TEST(StringListEx, Explode)
{
    struct Case {
        std::string separator, text;
        int slices;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {" ", "", -1, {""}},
        {" ", "a b", -1, {"a", "b"}},
        {" ", "a  b ", -1, {"a", "", "b", ""}},
        {", ", "1, 2, 3", -1, {"1", "2", "3"}},
        {" ", "a b c d", 2, {"a", "b c d"}},
        {" ", "a b c d", 3, {"a", "b", "c d"}},
        {" ", "a b", 1, {"a b"}},
        {" ", "a b", 5, {"a", "b"}},
    };
    for (const Case& c : cases) {
        TStringListEx list;
        // The stale item shows that Explode replaces the list rather than appending to it.
        list.Items = {"stale"};
        list.Explode(c.separator, c.text, c.slices);
        EXPECT_EQ(list.Items, c.items) << '"' << c.text << "\" / " << c.slices;
    }
}

TEST(StringListEx, ImplodeAndNameValue)
{
    TStringListEx list;
    EXPECT_EQ(list.Implode(", "), "");
    list.Explode(" ", "FF 5A 00");
    EXPECT_EQ(list.Implode("-"), "FF-5A-00");
    list.Clear();
    // A name and value become one item joined by '='.
    list.AddNameValue("Port", "/dev/ttyUSB0");
    EXPECT_EQ(list.Implode("|"), "Port=/dev/ttyUSB0");
}

// A false result still writes a value, as the preset 77 shows. A non-hex character adds zero but
// still shifts, so "1G" gives 0x10. The value is 32 bits wide, so a ninth digit pushes the first
// one out.
TEST(HexStrToInt, Cases)
{
    struct Case {
        std::string text;
        bool ok;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"", true, 0},
        {"0", true, 0},
        {"ff", true, 0xFF},
        {"A5", true, 0xA5},
        {"1234abcd", true, 0x1234ABCD},
        {"FFFFFFFF", true, 0xFFFFFFFF},
        // Non-digits add nothing but keep their place value.
        {"1G", false, 0x10},
        {"x1", false, 0x01},
        {"-", false, 0},
        // Beyond eight digits the top ones shift out.
        {"123456789", true, 0x23456789},
    };
    for (const Case& c : cases) {
        std::uint32_t value = 77;
        EXPECT_EQ(HexStrToInt(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

// IntToBin gives the low width bits, most significant first and padded with zeros. 0x1FF at width
// 8 drops bit 8, and width 33 puts a leading 0 ahead of the 32-bit value.
TEST(IntToBin, Cases)
{
    EXPECT_EQ(IntToBin(0xA5, 8), "10100101");
    EXPECT_EQ(IntToBin(0x1FF, 8), "11111111");
    EXPECT_EQ(IntToBin(5, 4), "0101");
    EXPECT_EQ(IntToBin(1, 0), "");
    EXPECT_EQ(IntToBin(0x80000000u, 33), "010000000000000000000000000000000");
}

}  // namespace
}  // namespace zentaro
