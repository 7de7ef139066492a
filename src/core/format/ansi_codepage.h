#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zentaro {

// The card and the older record files carry single-byte text in the Windows
// ANSI code page of Czech systems (1250). Bytes 0x00..0x7F are ASCII; the five
// bytes the code page leaves undefined (81 83 88 90 98) map to the C1 control
// of the same number, as the Windows converter does, so no byte is ever lost.
char32_t Cp1250ToUnicode(std::uint8_t byte);

// Converts every byte, NUL bytes included (they become U+0000).
std::string Cp1250ToUtf8(std::string_view text);

// Appends one code point (at most U+10FFFF) as UTF-8.
void AppendUtf8(std::string& target, char32_t codePoint);

}  // namespace zentaro
