/*
 * Tests how TCardParameterList turns an 18-byte block into its 26 parameters, each taken from a
 * byte, a shift and a mask. It also checks the parameter table against a fixture file, the
 * captions, and the code-page conversion used for the firmware text. The last test covers the card
 * vocabulary texts and codes.
 */
#include "core/format/ansi_codepage.h"
#include "core/card/card_parameters.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <array>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace zentaro {
namespace {

using Block = std::array<std::uint8_t, 18>;

// Builds a fresh list for each call and maps caption to value. hasSamples is passed straight
// through, so tests can compare the same block with and without it.
std::map<std::string, std::int32_t> ValuesByCaption(const Block& block, bool hasSamples)
{
    TCardParameterList list;
    list.InitParameterList();
    list.UpdateValues(std::span<const std::uint8_t>(block), hasSamples);
    std::map<std::string, std::int32_t> values;
    for (std::size_t i = 0; i < list.Count(); ++i)
        values[CardParameterCaption(list[i].Number)] = list[i].Value;
    return values;
}

TEST(CardParameters, LoadSensorBitsOfByte15)
{
    Block block{};
    // 0x15 is 00010101, so bits 0, 2 and 4 are set. The expectations tie P07, P09 and P22 to set
    // bits and P08 and P15 to clear ones.
    block[15] = 0x15;
    auto v = ValuesByCaption(block, true);
    EXPECT_EQ(v["P07"], 1);
    EXPECT_EQ(v["P08"], 0);
    EXPECT_EQ(v["P09"], 1);
    EXPECT_EQ(v["P15"], 0);
    EXPECT_EQ(v["P22"], 1);
}

TEST(CardParameters, NibblesOfByte10)
{
    Block block{};
    // 0x3B splits into a low nibble of 0xB (11, read by P02) and a high nibble of 3 (read by P06).
    block[10] = 0x3B;
    auto v = ValuesByCaption(block, true);
    EXPECT_EQ(v["P02"], 11);
    EXPECT_EQ(v["P06"], 3);
}

TEST(CardParameters, EveryValueIsZeroBeforeTheFirstSample)
{
    Block block;
    // Every byte is 0xFF, so any parameter that read the block would be non-zero. Zeros here come
    // only from the hasSamples flag.
    block.fill(0xFF);
    for (const auto& [caption, value] : ValuesByCaption(block, false))
        EXPECT_EQ(value, 0) << caption;
    // The same block with samples is not all zero, so the flag is what matters.
    EXPECT_EQ(ValuesByCaption(block, true)["P01"], 255);
}

TEST(CardParameters, FullWidthFieldsAndTwoBitField)
{
    Block block{};
    block[0] = 0xC8;  // P01, 8 bits
    // 0xB7 is 1011 0111: the low two bits give 3 and the high nibble 1011 gives 11.
    block[13] = 0xB7;  // P24: low 2 bits = 3, P25: high nibble = 11
    auto v = ValuesByCaption(block, true);
    EXPECT_EQ(v["P01"], 200);
    EXPECT_EQ(v["P24"], 3);
    EXPECT_EQ(v["P25"], 11);
}

TEST(CardParameters, ShortOrMissingBlockReadsZero)
{
    TCardParameterList list;
    list.InitParameterList();
    // A two-byte string_view: parameters whose byte lies past its end read 0 instead of failing.
    list.UpdateValues(std::string_view("\x05\x01", 2), true);
    EXPECT_EQ(list[0].Value, 5);   // P01, byte 0
    EXPECT_EQ(list[2].Value, 1);   // P03, byte 1
    EXPECT_EQ(list[1].Value, 0);   // P02, byte 10 is beyond the block
    // An empty block resets P01 to 0, so values from the previous update are not kept.
    list.UpdateValues(std::string_view(), true);
    EXPECT_EQ(list[0].Value, 0);
}

TEST(CardParameters, RowCaptions)
{
    const std::vector<std::pair<std::int32_t, std::string>> cases = {
        {1, "P01"}, {9, "P09"}, {10, "P10"}, {29, "P29"}, {35, "P35"}};
    for (const auto& [number, caption] : cases)
        EXPECT_EQ(CardParameterCaption(number), caption) << number;
}

// Strips spaces only, not tabs. A line of nothing but spaces becomes empty, since
// find_first_not_of returns npos.
std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The fixture holds the documented parameter table rows as they were written:
// | number | "name" | byte | shift | width | states |
TEST(CardParameters, TableMatchesTheDocumentedRows)
{
    // The macro must expand to a string literal, because it is joined to the relative path at
    // compile time.
    std::ifstream file(ZENTARO_TEST_DATA_DIR "/fixtures/card_parameters.txt");
    ASSERT_TRUE(file.is_open());
    TCardParameterList list;
    list.InitParameterList();

    std::size_t row = 0;
    std::string line;
    while (std::getline(file, line)) {
        // Blank lines are skipped and do not count as rows.
        if (Trim(line).empty())
            continue;
        std::vector<std::string> cells;
        std::stringstream cellStream(line);
        std::string cell;
        while (std::getline(cellStream, cell, '|'))
            cells.push_back(Trim(cell));
        // A leading '|' gives an empty first cell.
        ASSERT_EQ(cells.size(), 7u) << line;
        // Fixture rows are matched to list entries by position, so the order in the file must
        // follow the list order.
        ASSERT_LT(row, list.Count()) << line;
        std::string name = cells[2];
        ASSERT_GE(name.size(), 2u);
        // The name cell is quoted. The size check above keeps substr valid when dropping the first
        // and last character.
        name = name.substr(1, name.size() - 2);

        const TCardParameter& p = list[row];
        EXPECT_EQ(p.Number, std::stoi(cells[1])) << line;
        EXPECT_EQ(p.Name, name) << line;
        EXPECT_EQ(p.Source.Index, std::stoi(cells[3])) << line;
        EXPECT_EQ(p.Source.BitShift, std::stoi(cells[4])) << line;
        EXPECT_EQ(p.Source.BitMask, std::stoi(cells[5])) << line;
        EXPECT_EQ(p.StateCount, std::stoi(cells[6])) << line;
        // Every parameter is read from frame sfA1 and has no description.
        EXPECT_EQ(p.Source.Frame, sfA1) << line;
        EXPECT_TRUE(p.Description.empty());
        ++row;
    }
    // Exactly 26 rows, and no list entries beyond them.
    EXPECT_EQ(row, 26u);
    EXPECT_EQ(list.Count(), row);
}

TEST(CardParameters, InitTwiceDoesNotDuplicate)
{
    TCardParameterList list;
    list.InitParameterList();
    list.InitParameterList();
    // A second InitParameterList rebuilds the list rather than adding another 26 entries.
    EXPECT_EQ(list.Count(), 26u);
}

TEST(FirmwareText, CzechBytesBecomeUtf8)
{
    // "M320 řízení ČÁST€" in code page 1250
    const std::string firmware = "M320 \xF8\xED" "zen\xED \xC8\xC1ST\x80";
    // FirmwareStatusText prefixes "Verze: " and converts the code page 1250 bytes, so bytes above
    // 0x7F become multi-byte UTF-8.
    EXPECT_EQ(FirmwareStatusText(firmware), "Verze: M320 řízení ČÁST€");
}

TEST(FirmwareText, KeepsAllSeventeenBytes)
{
    // Seventeen bytes with embedded NULs. The length of 7 for "Verze: " plus 17 shows the NULs
    // neither cut the text short nor get dropped.
    const std::string firmware("ABC\0\0\0\0\0\0\0\0\0\0\0\0\0Z", 17);
    const std::string text = FirmwareStatusText(firmware);
    EXPECT_EQ(text.size(), 7u + 17u);
    EXPECT_EQ(text.back(), 'Z');
}

// The whole code page against the C library's converter, where it has one.
TEST(AnsiCodePage, MatchesSystemConverter)
{
    // iconv_open signals failure with the value -1 cast to iconv_t; the test is skipped instead of
    // failed.
    iconv_t cd = iconv_open("UTF-8", "CP1250");
    if (cd == reinterpret_cast<iconv_t>(-1))
        GTEST_SKIP() << "no CP1250 converter installed";
    int compared = 0;
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        char out[8] = {};
        char* inPtr = &in;
        char* outPtr = out;
        std::size_t inLeft = 1, outLeft = sizeof out;
        // Resets the converter's state, so a byte it rejected cannot affect the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // Bytes the system converter rejects are left out of the comparison.
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
            continue;  // a byte the code page leaves undefined
        const std::string expected(out, static_cast<std::size_t>(outPtr - out));
        EXPECT_EQ(Cp1250ToUtf8(std::string(1, in)), expected) << "byte " << b;
        ++compared;
    }
    iconv_close(cd);
    // At most five of the 256 bytes may be rejected.
    EXPECT_GE(compared, 251);
}

TEST(AnsiCodePage, UndefinedBytesMapToC1Controls)
{
    // These bytes map to the code point of the same value; U+0081 in UTF-8 is C2 81.
    for (const int b : {0x81, 0x83, 0x88, 0x90, 0x98})
        EXPECT_EQ(Cp1250ToUnicode(static_cast<std::uint8_t>(b)), static_cast<char32_t>(b));
    EXPECT_EQ(Cp1250ToUtf8("\x81"), "\xC2\x81");
}

TEST(CardVocabulary, TextsAndCodes)
{
    EXPECT_EQ(CardTypeText(ctM320), "M320");
    EXPECT_EQ(TimeBlockAndLockText(tblNoBlockLock), "Není časové blokování, je zamykání parametrů");
    EXPECT_EQ(GroupControlText(gcSimplex), "Simplex - M310(M320)");
    EXPECT_EQ(GroupControlText(gcSelectiveDoors), "Selektivní dveře");
    EXPECT_EQ(DriveTypeCode(dtDualSpeedHydraulic), "H");
    EXPECT_EQ(DriveTypeCode(dtDualSpeed8), "UA");
    EXPECT_EQ(DriveTypeCode(dtFastSpeedRegulated4), "X");
    EXPECT_EQ(DriveTypeDescription(dtSingleSpeedOneIrisAdapter), "Jednootáčkový motor, jedna clonka, ADAPTÉR");
    // A value equal to DriveTypeCount has no code and gives an empty string.
    EXPECT_EQ(DriveTypeCode(static_cast<TDriveType>(DriveTypeCount)), "");
}

}  // namespace
}  // namespace zentaro
