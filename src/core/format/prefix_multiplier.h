#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace zentaro {

struct TPrefixMultiplierItem {
    std::string_view ShortText;  // written after the number
    std::string_view FullText;   // the full name, never written
    double Value;                // size of the entry in base units
};

// Entry 8 is the base unit; entries below it are smaller, entries above larger.
using TPrefixMultiplierDef = std::array<TPrefixMultiplierItem, 17>;

inline constexpr std::size_t PrefixBaseIndex = 8;

extern const TPrefixMultiplierDef SIPrefixTable;
// Base unit: the second.
extern const TPrefixMultiplierDef TimeUnitTable;

// Turns a number of base units into a short text with a unit prefix, such as
// "1,54 kB" or "1,5 min". Keeps no state between calls.
// Thread: any.
class TPrefixMultiplier {
public:
    // The separator is the system's; the main window passes the one of its
    // locale.
    explicit TPrefixMultiplier(std::string decimalSeparator = ",") : FDecimalSeparator(std::move(decimalSeparator)) {}

    std::string Add(double Value, const TPrefixMultiplierDef& Table, std::string_view UnitText, int Digits = 3) const;

    // Index of the entry a value is written with. A value equal to an entry's
    // size stays in the entry below it; entry 0 is never chosen.
    static std::size_t ChooseIndex(double Value, const TPrefixMultiplierDef& Table);
    // Rounds to significant digits without ever dropping integer digits;
    // values below 0.1 become 0. Halves go to even.
    static double RoundToDigits(double s, int d);

    const std::string& DecimalSeparator() const { return FDecimalSeparator; }

private:
    std::string FormatNumber(double value) const;

    std::string FDecimalSeparator;
};

}  // namespace zentaro
