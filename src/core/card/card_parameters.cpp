/*
 * Turns the card's enumerations into display texts and decodes its named parameters from a
 * parameter block. Each enumeration has a UTF-8 text table indexed by its value through one
 * bounds-checked lookup. TCardParameterList owns its parameters through unique_ptr.
 * InitParameterList fills the list with each parameter's byte, bit shift and width. UpdateValues
 * then recomputes every Value from a block by calling DecodeValue on each parameter.
 */
#include "core/card/card_parameters.h"

#include "core/format/ansi_codepage.h"

namespace zentaro {

namespace {

// Out-of-range values give empty text instead of reading past the table.
template <std::size_t N>
std::string TextOf(const std::array<const char*, N>& texts, int value)
{
    return value >= 0 && static_cast<std::size_t>(value) < N ? texts[static_cast<std::size_t>(value)] : "";
}

// Each table is sized by its count constant and listed in enumerator order, so the enum value is
// the index. Every position up to the count must have an initialiser, since an omitted one would
// be a null pointer.
constexpr std::array<const char*, CardTypeCount> CardTypeTexts = {"M310", "M320"};

constexpr std::array<const char*, TimeBlockAndLockCount> TimeBlockAndLockTexts = {
    "Není časové blokování, není zamykání parametrů (DEFAULT)",
    "Není časové blokování, je zamykání parametrů",
    "Je časové blokování (nelze pro typ pohonu R), je zamykání parametrů",
};

constexpr std::array<const char*, GroupControlCount> GroupControlTexts = {
    "Simplex - M310(M320)",
    "Simplex - M310(M320)+M341",
    "Duplex - M310 - postaru (spojené vnější volby paralelně)",
    "Duplex - M310(M320)+M341",
    "Triplex - M310 - postaru (spojené vnější volby paralelně)",
    "Triplex - M310(M320)+M341",
    "Kvadruplex - M310 - postaru (spojené vnější volby paralelně)",
    "Kvadruplex - M310(M320)+M341",
    "Blokování souběžných jízd 2 výtahů - M310(M320)",
    "Blokování souběžných jízd 3 výtahů - M310(M320)",
    "Blokování souběžných jízd 4 výtahů - M310(M320)",
    "Selektivní dveře",
};

// The index is the enumerator's value: dtSingleSpeedOneIrisAdapter, value 14, gives "R".
constexpr std::array<const char*, DriveTypeCount> DriveTypeCodes = {
    "A", "B", "C", "D", "E", "F", "H", "J", "K", "L", "M", "N",
    "O", "P", "R", "S", "T", "U", "UA", "V", "W", "WB", "X",
};

// Descriptions line up position by position with DriveTypeCodes; an empty entry gives the same
// empty text as an out-of-range value.
constexpr std::array<const char*, DriveTypeCount> DriveTypeDescriptions = {
    "Dvouotáčkový motor",                                                      // A
    "Dvouotáčkový motor, ADAPTÉR",                                             // B
    "",                                                                        // C
    "Rychlík, regulovaný pohon",                                               // D
    "Dvouotáčkový motor, plynulý dojezd a rozjezd přes VELTRON, nové řešení",  // E
    "Rychlík, regulovaný pohon",                                               // F
    "Dvouotáčkový motor, HYDRAULIKA",                                          // H
    "Jednootáčkový motor, jedna clonka",                                       // J
    "",                                                                        // K
    "",                                                                        // L
    "Dvouotáčkový motor, plynulý dojezd a rozjezd přes VELTRON",               // M
    "",                                                                        // N
    "Jednootáčkový motor, dve clonky",                                         // O
    "",                                                                        // P
    "Jednootáčkový motor, jedna clonka, ADAPTÉR",                              // R
    "", "", "", "", "", "", "", "",                                            // S..X
};

}  // namespace

std::string CardTypeText(TCardType value) { return TextOf(CardTypeTexts, value); }
std::string TimeBlockAndLockText(TTimeBlockAndLock value) { return TextOf(TimeBlockAndLockTexts, value); }
std::string GroupControlText(TGroupControl value) { return TextOf(GroupControlTexts, value); }
std::string DriveTypeCode(TDriveType value) { return TextOf(DriveTypeCodes, value); }
std::string DriveTypeDescription(TDriveType value) { return TextOf(DriveTypeDescriptions, value); }

std::string FirmwareStatusText(std::string_view firmware)
{
    // Only the prefix is added; the whole firmware block is converted as one text.
    return "Verze: " + Cp1250ToUtf8(firmware);
}

std::int32_t TCardParameter::DecodeValue(std::span<const std::uint8_t> parameters,
                                         bool recordHasSamples) const
{
    // Both zero results come before any byte is touched, so an empty or short block is not read
    // past its end. Source.Frame is not consulted here; the caller passes the block to decode.
    if (!recordHasSamples || Source.Index >= parameters.size())
        return 0;
    // Parameter 6 (byte 10, shift 4, width 4) with byte 0xA7 gives 0xA7 >> 4 = 0x0A, masked with
    // 0x0F to 10. Parameter 2 reads the low nibble of the same byte, giving 7.
    const std::uint32_t field = static_cast<std::uint32_t>(parameters[Source.Index]) >> Source.BitShift;
    // A width of 32 or more takes all bits rather than shifting 1u by 32 or more. A width of 0
    // gives mask 0 and value 0.
    const std::uint32_t mask = Source.BitMask >= 32 ? 0xFFFFFFFFu : (1u << Source.BitMask) - 1u;
    return static_cast<std::int32_t>(field & mask);
}

std::string CardParameterCaption(std::int32_t number)
{
    // Only one leading zero is added: 3 gives "P03" and 10 gives "P10".
    return (number <= 9 ? "P0" : "P") + std::to_string(number);
}

void TCardParameterList::AddParameter(std::int32_t number, const std::string& name,
                                      std::uint8_t width, std::uint8_t shift, std::uint8_t byte,
                                      TDataFrame frame, std::int32_t stateCount)
{
    auto parameter = std::make_unique<TCardParameter>();
    // The arguments arrive as width, shift, byte, but the braces place them in the struct's order:
    // frame, index, shift, width. Value stays 0 until UpdateValues runs.
    parameter->Source = TSourceDefinition{frame, byte, shift, width};
    parameter->Number = number;
    parameter->Name = name;
    parameter->StateCount = stateCount;
    FItems.push_back(std::move(parameter));
}

void TCardParameterList::InitParameterList()
{
    // Clearing first keeps repeated calls from duplicating entries.
    Clear();
    // number, name, width, shift, byte, frame, meaningful values
    AddParameter(1, "Počet pater", 8, 0, 0, sfA1, 24);
    // Several bytes hold two fields. Parameters 2 and 6 take the low and high nibble of byte 10, 4
    // and 10 those of byte 11, 21 and 23 of byte 12, 24 (two bits) and 25 of byte 13, and 26 and
    // 29 of byte 14.
    AddParameter(2, "Výchozí stanice", 4, 0, 10, sfA1, 24);
    AddParameter(3, "Parkovací stanice", 8, 0, 1, sfA1, 25);
    AddParameter(4, "Typ polohové signalizace", 4, 0, 11, sfA1, 6);
    AddParameter(5, "Polarita snímačů polohy", 8, 0, 2, sfA1, 8);
    AddParameter(6, "Typ signalizace směru jízdy", 4, 4, 10, sfA1, 6);
    // Byte 15 holds five one-bit flags: parameters 7, 8, 9, 15 and 22 on bits 0 to 4.
    AddParameter(7, "Typ snímače zatížení kabiny 15 kg", 1, 0, 15, sfA1, 2);
    AddParameter(8, "Typ snímače plného zatížení kabiny", 1, 1, 15, sfA1, 2);
    AddParameter(9, "Typ snímače přetížení kabiny", 1, 2, 15, sfA1, 2);
    AddParameter(10, "Předčasné otvírání aut. dveří", 4, 4, 11, sfA1, 3);
    AddParameter(11, "Kombinační parametr KP11", 8, 0, 3, sfA1, 8);
    AddParameter(12, "Kombinační parametr KP12", 8, 0, 4, sfA1, 4);
    AddParameter(13, "Kombinační parametr KP13", 8, 0, 5, sfA1, 16);
    AddParameter(14, "Požární stanice", 8, 0, 6, sfA1, 24);
    AddParameter(15, "Kombinační parametr KP15", 1, 3, 15, sfA1, 4);
    AddParameter(16, "Čas jízdy mezi stanicemi", 8, 0, 7, sfA1, 81);
    AddParameter(17, "Čas dojezdu do stanice", 8, 0, 8, sfA1, 81);
    // A StateCount of 256 covers every value of the full byte.
    AddParameter(18, "Čas blokování souběžných jízd", 8, 0, 9, sfA1, 256);
    // Number is not the list position; numbers 19, 20, 27, 28 and 30 to 34 have no entry.
    AddParameter(21, "Typ sběru", 4, 0, 12, sfA1, 4);
    AddParameter(22, "Dorovnání", 1, 4, 15, sfA1, 2);
    AddParameter(23, "Vypínání signalizace polohy kabiny", 4, 4, 12, sfA1, 2);
    AddParameter(24, "Parkovací poloha automatických dveří", 2, 0, 13, sfA1, 3);
    AddParameter(25, "Čas otevřených dveří / Čas mezi jízdami", 4, 4, 13, sfA1, 6);
    AddParameter(26, "Čas osvětlení kabiny", 4, 0, 14, sfA1, 16);
    AddParameter(29, "Čas otevřených dveří", 4, 4, 14, sfA1, 16);
    // Byte 16 is the highest one read, so a block needs 17 bytes for every parameter to decode; in
    // a shorter block, the parameters beyond it read 0.
    AddParameter(35, "Zapojení voleb", 8, 0, 16, sfA1, 14);
}

void TCardParameterList::UpdateValues(std::span<const std::uint8_t> parameters, bool recordHasSamples)
{
    for (auto& parameter : FItems)
        parameter->Value = parameter->DecodeValue(parameters, recordHasSamples);
}

void TCardParameterList::UpdateValues(std::string_view parameters, bool recordHasSamples)
{
    // The same bytes are viewed as unsigned through the span without copying them.
    UpdateValues(std::span(reinterpret_cast<const std::uint8_t*>(parameters.data()), parameters.size()),
                 recordHasSamples);
}

}  // namespace zentaro
