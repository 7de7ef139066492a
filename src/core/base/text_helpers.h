#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zentaro {

// String list with the splitting and joining the communication monitor needs.
// Thread: the owner's.
class TStringListEx {
public:
    std::vector<std::string> Items;
    char NameValueSeparator = '=';

    // Splits at each separator; with slicesCount other than -1 at most
    // slicesCount items result, the last holding the unsplit rest.
    void Explode(const std::string& separator, const std::string& text, int slicesCount = -1);
    std::string Implode(const std::string& separator) const;
    void AddNameValue(const std::string& name, const std::string& value);

    std::size_t Count() const { return Items.size(); }
    const std::string& operator[](std::size_t i) const { return Items[i]; }
    void Clear() { Items.clear(); }
};

// Hexadecimal text to a 32-bit value; false when a character is not a hex digit
// (those contribute nothing). Empty text gives true and 0. Digits beyond the
// eighth shift out of the 32-bit value.
bool HexStrToInt(const std::string& text, std::uint32_t& value);

// How many leading bytes of UTF-8 text fit in at most limit bytes without
// cutting a character in two.
std::size_t Utf8PrefixLength(const std::string& text, std::size_t limit);

// The lowest digits bits of value, most significant first.
std::string IntToBin(std::uint32_t value, int digits);

}  // namespace zentaro
