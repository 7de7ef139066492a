/*
 * Turns bytes into the monitor's texts and turns send-field text back into bytes. FormatDataText
 * renders each block in one of four forms; ASCII goes through the 1250 code page and is trimmed by
 * code point. ParseSendText trims by ASCII byte, collapses spaces and keeps the hex pieces. The
 * rest format times, directions and group-control rows.
 */
#include "ui/comm/comm_data_rows.h"

#include "core/base/text_helpers.h"
#include "core/format/ansi_codepage.h"

#include <cstdio>

namespace zentaro {

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

void AppendHex(std::string& text, std::uint8_t byte)
{
    // High nibble first: 0x5A gives "5A".
    text += HexDigits[byte >> 4];
    text += HexDigits[byte & 0x0F];
}

// Bytes below 0x80 are ASCII, the same in every form of the text.
bool IsAsciiBlankOrControl(unsigned char c) { return c <= 0x20 || c == 0x7F; }

std::string_view TrimAscii(std::string_view text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsAsciiBlankOrControl(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && IsAsciiBlankOrControl(static_cast<unsigned char>(text[last - 1])))
        --last;
    return text.substr(first, last - first);
}

std::string AsciiText(std::span<const std::uint8_t> bytes)
{
    std::size_t first = 0;
    std::size_t last = bytes.size();
    // Trimming tests the mapped code point, so a byte whose code point is a blank or a control
    // character is trimmed as well.
    while (first < last && IsBlankOrControl(Cp1250ToUnicode(bytes[first])))
        ++first;
    while (last > first && IsBlankOrControl(Cp1250ToUnicode(bytes[last - 1])))
        --last;
    std::string text;
    text.reserve(last - first);
    for (std::size_t i = first; i < last; ++i)
        AppendUtf8(text, Cp1250ToUnicode(bytes[i]));
    return text;
}

}  // namespace

const char* DirectionText(TDataDiretion direction) { return direction == ddSend ? "Rx" : "Tx"; }

std::string RecordTimeText(TDateTime time)
{
    const TDateTimeParts p = DecodeDateTime(time);
    char text[16];
    // Twelve characters and the terminator fit the 16-byte buffer.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", p.Hour, p.Minute, p.Second, p.MilliSecond);
    return text;
}

bool IsBlankOrControl(char32_t c) { return c <= 0x20 || (c >= 0x7F && c <= 0x9F); }

std::string FormatDataText(std::span<const std::uint8_t> bytes, TDataDisplayType type)
{
    // ASCII returns early because its trimming differs and it adds no separators.
    if (type == TDataDisplayType::dtASCII)
        return AsciiText(bytes);
    std::string text;
    switch (type) {
    case TDataDisplayType::dtHex:
        // Each reserve covers a byte and its separator: 2 hex digits, up to 3 decimal digits
        // ("255"), or 8 binary digits. For example, {0x0A, 0xFF} in hex gives "0A FF".
        text.reserve(bytes.size() * 3);
        for (const std::uint8_t b : bytes) {
            AppendHex(text, b);
            text += ' ';
        }
        break;
    case TDataDisplayType::dtDec:
        text.reserve(bytes.size() * 4);
        for (const std::uint8_t b : bytes) {
            text += std::to_string(b);
            text += ' ';
        }
        break;
    case TDataDisplayType::dtBin:
        text.reserve(bytes.size() * 9);
        for (const std::uint8_t b : bytes) {
            text += IntToBin(b, 8);
            text += ' ';
        }
        break;
    case TDataDisplayType::dtASCII:
        break;
    }
    // Only the separator after the last byte goes.
    if (!text.empty())
        text.pop_back();
    return text;
}

std::vector<std::uint8_t> ParseSendText(std::string_view text)
{
    std::string line(TrimAscii(text));
    // Each find resumes at the same spot, so a run of four spaces loses one space at a time down
    // to one.
    for (std::size_t at = line.find("  "); at != std::string::npos; at = line.find("  ", at))
        line.erase(at, 1);
    TStringListEx pieces;
    pieces.Explode(" ", line, -1);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(pieces.Count());
    for (const std::string& piece : pieces.Items) {
        std::uint32_t value = 0;
        // Pieces above FF are skipped: "FF 100 01" gives FF and 01.
        if (HexStrToInt(piece, value) && value < 256)
            bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

std::array<std::string, GroupControlColumnCount - 1> GroupControlRowTexts(const TGroupControlFrameData& data,
                                                                          std::int32_t sampleCount)
{
    std::string hex;
    for (std::size_t i = 0; i < data.Data.size(); ++i) {
        if (i > 0)
            hex += ' ';
        AppendHex(hex, data.Data[i]);
    }
    // sampleCount is widened to 64 bits so that subtracting one cannot overflow.
    return {std::to_string(static_cast<std::int64_t>(sampleCount) - 1), std::to_string(data.MessageType),
            std::to_string(data.Address), hex};
}

}  // namespace zentaro
