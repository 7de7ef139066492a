/*
 * Checks TPrefixMultiplier, which writes a value as a rounded number followed by a prefix or unit
 * from a table such as SIPrefixTable or TimeUnitTable. ChooseIndex picks the table entry, the
 * value divided by that entry's size is rounded to significant digits by RoundToDigits, and Add
 * joins the number, a space, the entry's short text and the unit. By these expectations the
 * default is three digits with a comma separator, and the caller can set either.
 */
#include "core/format/prefix_multiplier.h"

#include <gtest/gtest.h>

#include <string>

namespace zentaro {
namespace {

// Table and Unit are passed to Add, and Expected is its exact output for Value.
struct TFormatCase {
    const TPrefixMultiplierDef* Table;
    const char* Unit;
    double Value;
    const char* Expected;
};

class PrefixMultiplierFormat : public ::testing::TestWithParam<TFormatCase> {};

TEST_P(PrefixMultiplierFormat, WritesTheValueWithItsPrefix)
{
    const TFormatCase& c = GetParam();
    const TPrefixMultiplier formatter;
    EXPECT_EQ(formatter.Add(c.Value, *c.Table, c.Unit), c.Expected) << "value " << c.Value;
}

// 1536 B is 1.536 kB, rounded to three digits as 1,54; 999.6 B is still below the kB entry, so it
// stays in B and rounds to 1000; 123 456 789 B is 123.46 MB, shown as 123.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PrefixMultiplierFormat,
    ::testing::Values(TFormatCase{&SIPrefixTable, "B", 0, "0 B"}, TFormatCase{&SIPrefixTable, "B", 512, "512 B"},
                      // Equal to the next entry's size: stays below it.
                      TFormatCase{&SIPrefixTable, "B", 1000, "1000 B"},
                      TFormatCase{&SIPrefixTable, "B", 1000000, "1000 kB"},
                      TFormatCase{&SIPrefixTable, "B", 1001, "1 kB"},
                      TFormatCase{&SIPrefixTable, "B", 1536, "1,54 kB"},
                      TFormatCase{&SIPrefixTable, "B", 2500000, "2,5 MB"},
                      TFormatCase{&SIPrefixTable, "B", 999.6, "1000 B"},
                      TFormatCase{&SIPrefixTable, "B", 1, "1 B"},
                      TFormatCase{&SIPrefixTable, "B", 0.5, "500 mB"},
                      TFormatCase{&SIPrefixTable, "B", 123456789, "123 MB"},
                      // Beyond the top entry: integer digits are never dropped.
                      TFormatCase{&SIPrefixTable, "B", 1e27, "1000 YB"},
                      TFormatCase{&SIPrefixTable, "B", 123456.7e24, "123457 YB"},
                      TFormatCase{&SIPrefixTable, "B", 5e30, "5000000 YB"},
                      // Below the second entry: the quotient under 0.1 shows as 0.
                      TFormatCase{&SIPrefixTable, "B", 5e-23, "0 zB"},
                      TFormatCase{&SIPrefixTable, "B", 1e-22, "0,1 zB"},
                      TFormatCase{&SIPrefixTable, "", 512, "512 "}));

// These expectations take a month as 30 days and a year as 365: 5 184 000 s is 60 days, shown as 2
// měs, and 63 072 000 s is 730 days, 2 rok. Like 1000 B, 60 s and 3600 s stay in the lower unit.
INSTANTIATE_TEST_SUITE_P(
    Durations, PrefixMultiplierFormat,
    ::testing::Values(TFormatCase{&TimeUnitTable, "", 0, "0 s"}, TFormatCase{&TimeUnitTable, "", 0.25, "250 ms"},
                      TFormatCase{&TimeUnitTable, "", 45.678, "45,7 s"},
                      TFormatCase{&TimeUnitTable, "", 60, "60 s"}, TFormatCase{&TimeUnitTable, "", 90, "1,5 min"},
                      TFormatCase{&TimeUnitTable, "", 3600, "60 min"}, TFormatCase{&TimeUnitTable, "", 7200, "2 hod"},
                      TFormatCase{&TimeUnitTable, "", 0.0012345, "1,23 ms"},
                      TFormatCase{&TimeUnitTable, "", 0.001, "1 ms"},
                      TFormatCase{&TimeUnitTable, "", 86401, "1 den"},
                      TFormatCase{&TimeUnitTable, "", 1209600, "2 týd"},
                      TFormatCase{&TimeUnitTable, "", 5184000, "2 měs"},
                      TFormatCase{&TimeUnitTable, "", 63072000, "2 rok"},
                      TFormatCase{&TimeUnitTable, "", 6307200000, "2 století"},
                      TFormatCase{&TimeUnitTable, "", 63072000000, "2 tisíciletí"},
                      TFormatCase{&TimeUnitTable, "", 315360000000000, "10000 tisíciletí"}));

// In both tables the entry at PrefixBaseIndex must hold 1, and values must rise strictly from each
// entry to the next.
TEST(PrefixMultiplier, TablesHaveTheBaseUnitInTheMiddleAndGrowUpwards)
{
    for (const TPrefixMultiplierDef* table : {&SIPrefixTable, &TimeUnitTable}) {
        EXPECT_EQ((*table)[PrefixBaseIndex].Value, 1.0);
        for (std::size_t i = 1; i < table->size(); ++i)
            EXPECT_LT((*table)[i - 1].Value, (*table)[i].Value) << "entry " << i;
    }
    // The micro prefix is written as a plain u.
    EXPECT_EQ(SIPrefixTable[6].ShortText, "u");
    EXPECT_EQ(SIPrefixTable[6].FullText, "mikro");
    EXPECT_EQ(TimeUnitTable[13].FullText, "měsíc");
    EXPECT_EQ(TimeUnitTable[8].FullText, "sekunda");
}

// Values at or below the second entry, even far below the first, choose entry 1; 0.999 picks 7,
// the entry just below the base.
TEST(PrefixMultiplier, EntryZeroIsNeverChosen)
{
    EXPECT_EQ(TPrefixMultiplier::ChooseIndex(1e-24, SIPrefixTable), 1u);
    EXPECT_EQ(TPrefixMultiplier::ChooseIndex(1e-30, SIPrefixTable), 1u);
    EXPECT_EQ(TPrefixMultiplier::ChooseIndex(1e-21, SIPrefixTable), 1u);
    EXPECT_EQ(TPrefixMultiplier::ChooseIndex(1e-18, SIPrefixTable), 2u);
    EXPECT_EQ(TPrefixMultiplier::ChooseIndex(0.999, SIPrefixTable), 7u);
}

TEST(PrefixMultiplier, RoundToDigits)
{
    struct TCase {
        double S;
        int D;
        double Expected;
    };
    // Keeps the given number of significant digits but never drops integer digits, as 123456.7
    // becomes 123457, and at three digits a value under 0.1 becomes 0.
    for (const TCase& c : {TCase{1.2345, 3, 1.23}, TCase{45.678, 3, 45.7}, TCase{999.6, 3, 1000},
                           TCase{123456.7, 3, 123457}, TCase{0.1234, 3, 0.123}, TCase{0.099, 3, 0},
                           TCase{0, 3, 0}, TCase{1.2345, 1, 1}, TCase{45.678, 1, 46}, TCase{1.2345, 5, 1.2345},
                           // Halves go to even.
                           TCase{2.5, 1, 2}, TCase{3.5, 1, 4}, TCase{12.5, 2, 12}, TCase{0.5, 0, 0}}) {
        EXPECT_DOUBLE_EQ(TPrefixMultiplier::RoundToDigits(c.S, c.D), c.Expected) << c.S << " to " << c.D;
    }
}

// The optional fourth argument of Add sets the significant digits, and the constructor's string
// sets the decimal separator.
TEST(PrefixMultiplier, DigitsAndSeparatorAreTheCallers)
{
    const TPrefixMultiplier czech;
    EXPECT_EQ(czech.Add(1536, SIPrefixTable, "B", 2), "1,5 kB");
    EXPECT_EQ(czech.Add(1536, SIPrefixTable, "B", 4), "1,536 kB");
    const TPrefixMultiplier english(".");
    EXPECT_EQ(english.Add(1536, SIPrefixTable, "B"), "1.54 kB");
}

TEST(PrefixMultiplier, NegativeValuesMirrorPositiveOnes)
{
    const TPrefixMultiplier formatter;
    EXPECT_EQ(formatter.Add(-1536, SIPrefixTable, "B"), "-1,54 kB");
    EXPECT_EQ(formatter.Add(-0.25, TimeUnitTable, ""), "-250 ms");
    // -5e-23 rounds to zero and is shown with no minus sign.
    EXPECT_EQ(formatter.Add(-5e-23, SIPrefixTable, "B"), "0 zB");
}

}  // namespace
}  // namespace zentaro
