/*
 * Provides string-list splitting and joining plus small text conversions: hexadecimal text to a
 * 32-bit integer, an integer to binary digits, and a byte limit that keeps UTF-8 characters whole.
 */
#include "core/base/text_helpers.h"

namespace zentaro {

void TStringListEx::Explode(const std::string& separator, const std::string& text, int slicesCount)
{
    Items.clear();
    std::size_t start = 0;
    if (!separator.empty()) {
        // Items stop one short of slicesCount so the final push can take the rest: Explode(",",
        // "a,b,c", 2) gives "a" and "b,c". A slicesCount of 0 or 1 gives the whole text as one
        // item.
        while (slicesCount == -1 || static_cast<int>(Items.size()) < slicesCount - 1) {
            const std::size_t found = text.find(separator, start);
            if (found == std::string::npos)
                break;
            Items.push_back(text.substr(start, found - start));
            start = found + separator.size();
        }
    }
    // There is always at least one item. Empty text gives one empty string, and an empty separator
    // gives the whole text; adjacent separators give empty items.
    Items.push_back(text.substr(start));
}

std::string TStringListEx::Implode(const std::string& separator) const
{
    std::string result;
    for (std::size_t i = 0; i < Items.size(); ++i) {
        // The separator goes only between items, so an empty list gives an empty string.
        if (i > 0)
            result += separator;
        result += Items[i];
    }
    return result;
}

void TStringListEx::AddNameValue(const std::string& name, const std::string& value)
{
    Items.push_back(name + NameValueSeparator + value);
}

bool HexStrToInt(const std::string& text, std::uint32_t& value)
{
    value = 0;
    bool ok = true;
    const std::size_t length = text.size();
    for (std::size_t i = 0; i < length; ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else {
            ok = false;
            // A rejected character still occupies its digit position: "1G" returns false with
            // value 0x10.
            continue;
        }
        // Each digit's weight comes from its distance to the end of the text. With ten digits, the
        // first two get shifts 36 and 32 and are dropped.
        const std::size_t shift = 4 * (length - 1 - i);
        if (shift < 32)
            value += static_cast<std::uint32_t>(digit) << shift;
    }
    return ok;
}

std::string IntToBin(std::uint32_t value, int digits)
{
    std::string text;
    for (int bit = digits - 1; bit >= 0; --bit)
        text += bit < 32 && ((value >> bit) & 1) != 0 ? '1' : '0';
    return text;
}

std::size_t Utf8PrefixLength(const std::string& text, std::size_t limit)
{
    if (text.size() <= limit)
        return text.size();
    // text[limit] exists here and is the first byte cut off. If it is a continuation byte, the
    // lead bytes of that character go too: "aé" (61 C3 A9) with limit 2 gives 1.
    std::size_t length = limit;
    // Continuation bytes (10xxxxxx) belong to the character before them.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    return length;
}

}  // namespace zentaro
