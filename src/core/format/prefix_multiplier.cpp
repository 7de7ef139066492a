/*
 * Writes a quantity as a rounded number, the decimal separator, a unit prefix and the unit. Add
 * picks the table entry with ChooseIndex, divides by that entry's size, rounds with RoundToDigits
 * and prints with FormatNumber. For example, 1540 with SIPrefixTable and unit "B" becomes 1.54 of
 * entry 9, which is written "1,54 kB".
 */
#include "core/format/prefix_multiplier.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zentaro {

const TPrefixMultiplierDef SIPrefixTable = {{
    {"y", "yocto", 1e-24},
    {"z", "zepto", 1e-21},
    {"a", "atto", 1e-18},
    {"f", "femto", 1e-15},
    {"p", "piko", 1e-12},
    {"n", "nano", 1e-9},
    {"u", "mikro", 1e-6},
    {"m", "mili", 1e-3},
    {"", "", 1.0},
    {"k", "kilo", 1e3},
    {"M", "mega", 1e6},
    {"G", "giga", 1e9},
    {"T", "tera", 1e12},
    {"P", "peta", 1e15},
    {"E", "exa", 1e18},
    {"Z", "zetta", 1e21},
    {"Y", "yotta", 1e24},
}};

const TPrefixMultiplierDef TimeUnitTable = {{
    {"ys", "yocto", 1e-24},
    {"zs", "zepto", 1e-21},
    {"as", "atto", 1e-18},
    {"fs", "femto", 1e-15},
    {"ps", "piko", 1e-12},
    {"ns", "nano", 1e-9},
    {"us", "mikro", 1e-6},
    {"ms", "mili", 1e-3},
    {"s", "sekunda", 1.0},
    {"min", "minuta", 60.0},
    {"hod", "hodina", 3600.0},
    {"den", "den", 86400.0},
    {"týd", "týden", 604800.0},
    {"měs", "měsíc", 2592000.0},
    {"rok", "rok", 31536000.0},
    {"století", "století", 3153600000.0},
    {"tisíciletí", "tisíciletí", 31536000000.0},
}};

namespace {

// Independent of the floating-point rounding mode in force.
double RoundHalfToEven(double x)
{
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    const double below = std::floor(x);
    const double fraction = x - below;
    if (fraction > 0.5)
        return below + 1.0;
    if (fraction < 0.5)
        return below;
    return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

}  // namespace

std::size_t TPrefixMultiplier::ChooseIndex(double Value, const TPrefixMultiplierDef& Table)
{
    std::size_t i = PrefixBaseIndex;
    // Above 1 the index climbs while the value is still more than one unit of the next entry, so
    // 1000 stays at the base entry and 1001 moves to kilo.
    if (Value > 1.0) {
        while (i + 1 < Table.size() && Value / Table[i + 1].Value > 1.0)
            ++i;
    } else if (Value > 0.0 && Value < 1.0) {
        i = 1;
        for (std::size_t j = PrefixBaseIndex - 1; j >= 1; --j) {
            if (Value >= Table[j].Value) {
                i = j;
                break;
            }
        }
    }
    return i;
}

double TPrefixMultiplier::RoundToDigits(double s, int d)
{
    int e = 2;
    while (e >= -1 && std::pow(10.0, e) > s)
        --e;
    if (e < -1)
        return 0.0;
    // e is capped at 2, so any s of 100 or more gets places 0 and is rounded to an integer,
    // keeping every integer digit; 1.5432 with d = 3 gets places 2, and 154.32 rounds to 154,
    // giving 1.54.
    const int digits = std::max(d, e + 1);
    // Decimal places kept; scaling by an exact power of ten rather than
    // multiplying by an inexact step keeps results like 1.54 exact.
    const int places = digits - 1 - e;
    if (places >= 0) {
        const double scale = std::pow(10.0, places);
        return RoundHalfToEven(s * scale) / scale;
    }
    const double step = std::pow(10.0, -places);
    return RoundHalfToEven(s / step) * step;
}

std::string TPrefixMultiplier::FormatNumber(double value) const
{
    char buffer[64];
    // Printed like %.15g, then each '.' is swapped for the separator.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    std::string text;
    for (const char* p = buffer; p != result.ptr; ++p) {
        if (*p == '.')
            text += FDecimalSeparator;
        else
            text += *p;
    }
    return text;
}

std::string TPrefixMultiplier::Add(double Value, const TPrefixMultiplierDef& Table, std::string_view UnitText,
                                   int Digits) const
{
    // Callers pass sizes and durations; a negative value is written as its
    // magnitude with a minus sign, so both signs get the same prefix.
    const bool negative = Value < 0.0;
    const double magnitude = negative ? -Value : Value;
    std::size_t i = PrefixBaseIndex;
    double shown = magnitude;
    // Infinity and NaN skip the lookup and rounding and are printed as they are with the base
    // entry.
    if (std::isfinite(magnitude)) {
        i = ChooseIndex(magnitude, Table);
        shown = RoundToDigits(magnitude / Table[i].Value, Digits);
    }
    std::string text;
    // A negative value that rounds to 0 is written without a minus sign.
    if (negative && shown != 0.0)
        text += '-';
    text += FormatNumber(shown);
    text += ' ';
    text += Table[i].ShortText;
    text += UnitText;
    return text;
}

}  // namespace zentaro
