#include "core/sim/capture_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>
#include <string_view>

namespace zentaro {

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";
// Characters of an offending field that a message quotes.
constexpr int MaxQuotedCharacters = 40;
// Bytes read from the stream at a time.
constexpr std::size_t ReadBlockBytes = 64 * 1024;

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The next field of line from position on, empty at the line's end.
std::string_view NextField(std::string_view line, std::size_t& position)
{
    while (position < line.size() && IsBlank(line[position]))
        ++position;
    const std::size_t start = position;
    while (position < line.size() && !IsBlank(line[position]))
        ++position;
    return line.substr(start, position - start);
}

// Digits, optionally a point and more digits: no sign, exponent or bare point.
bool IsPlainDecimal(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    if (i == 0)
        return false;
    if (i == text.size())
        return true;
    if (text[i] != '.' || i + 1 == text.size())
        return false;
    for (++i; i < text.size(); ++i)
        if (!IsDigit(text[i]))
            return false;
    return true;
}

// The length of the UTF-8 character at text[at] when it is one a terminal
// shows as itself; 0 for a control character (C0, DEL, C1, the line and
// paragraph separators, the marks that turn the direction of text) and for
// bytes that are not UTF-8.
std::size_t PrintableLength(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80)
        return lead >= 0x20 && lead != 0x7F ? 1 : 0;
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || at + length > text.size())
        return 0;
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (next & 0x3F);
    }
    constexpr char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < Least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    if (code <= 0x9F || code == 0x200E || code == 0x200F || (code >= 0x2028 && code <= 0x202E) ||
        (code >= 0x2066 && code <= 0x2069))
        return 0;
    return length;
}

// A field as a message shows it: quoted, at most MaxQuotedCharacters
// characters, each byte that is not part of a printable character as \xNN, so
// that a hostile capture can neither flood the terminal nor send it control
// sequences.
std::string Quote(std::string_view field)
{
    std::string out = "'";
    std::size_t i = 0;
    for (int shown = 0; i < field.size() && shown < MaxQuotedCharacters; ++shown) {
        const std::size_t length = PrintableLength(field, i);
        if (length == 0) {
            const auto byte = static_cast<unsigned char>(field[i]);
            out += "\\x";
            out += HexDigits[byte >> 4];
            out += HexDigits[byte & 0x0F];
            ++i;
            continue;
        }
        if (field[i] == '\\' || field[i] == '\'')
            out += '\\';
        out.append(field.substr(i, length));
        i += length;
    }
    out += '\'';
    if (i < field.size())
        out += "… (" + std::to_string(field.size()) + " bajtů)";
    return out;
}

// Lines read a block at a time, none held beyond a limit: a line without end
// is refused after that many bytes instead of being read whole.
class TLineReader {
public:
    enum class TResult { Line, TooLong, End };

    TLineReader(std::istream& stream, std::size_t limit) : FStream(stream), FLimit(limit), FBlock(ReadBlockBytes) {}

    // The next line without its end, which is \n (a \r before it stays).
    // A line too long ends the reading: nothing after it is read.
    TResult Next(std::string& line)
    {
        line.clear();
        if (FRefused)
            return TResult::End;
        bool any = false;
        for (;;) {
            if (FBegin == FEnd && !Fill())
                return any ? TResult::Line : TResult::End;
            any = true;
            const char* const begin = FBlock.data() + FBegin;
            const auto* end = static_cast<const char*>(std::memchr(begin, '\n', FEnd - FBegin));
            const std::size_t length = end == nullptr ? FEnd - FBegin : static_cast<std::size_t>(end - begin);
            if (length > FLimit - line.size()) {
                FRefused = true;
                return TResult::TooLong;
            }
            line.append(begin, length);
            FBegin += length;
            if (end != nullptr) {
                ++FBegin;
                return TResult::Line;
            }
        }
    }

private:
    bool Fill()
    {
        FBegin = 0;
        FEnd = 0;
        if (FStream.eof())
            return false;
        FStream.read(FBlock.data(), static_cast<std::streamsize>(FBlock.size()));
        if (FStream.bad())
            throw ECaptureError("Záznam komunikace nelze přečíst.");
        FEnd = static_cast<std::size_t>(FStream.gcount());
        return FEnd > 0;
    }

    std::istream& FStream;
    std::size_t FLimit;
    std::vector<char> FBlock;
    std::size_t FBegin = 0;
    std::size_t FEnd = 0;
    bool FRefused = false;
};

}  // namespace

ECaptureFormatError::ECaptureFormatError(std::int64_t lineNumber, const std::string& reason)
    : ECaptureError("řádek " + std::to_string(lineNumber) + ": " + reason), FLineNumber(lineNumber)
{
}

void TCaptureWriter::WriteComment(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        FStream << "# " << line << '\n';
}

void TCaptureWriter::WriteBlock(const TTimedBlock& block)
{
    if (!std::isfinite(block.TimeMs) || block.TimeMs < 0.0)
        throw ECaptureError("Čas v záznamu komunikace musí být nezáporné číslo.");
    if (block.TimeMs < FLastTimeMs)
        throw ECaptureError("Časy v záznamu komunikace nesmějí klesat.");
    FLastTimeMs = block.TimeMs;

    char number[400];
    const auto result = std::to_chars(number, number + sizeof number, block.TimeMs, std::chars_format::fixed);
    std::string line(number, result.ptr);
    line.reserve(line.size() + block.Bytes.size() * 3 + 1);
    for (const std::uint8_t b : block.Bytes) {
        line += ' ';
        line += HexDigits[b >> 4];
        line += HexDigits[b & 0x0F];
    }
    line += '\n';
    FStream << line;
}

std::vector<TTimedBlock> ParseCapture(std::istream& stream, const TCaptureParseOptions& options)
{
    std::vector<TTimedBlock> blocks;
    TLineReader reader(stream, options.MaxLineBytes);
    std::string line;
    std::int64_t lineNumber = 0;
    double lastTimeMs = 0.0;
    for (;;) {
        const TLineReader::TResult result = reader.Next(line);
        if (result == TLineReader::TResult::End)
            break;
        ++lineNumber;
        if (result == TLineReader::TResult::TooLong)
            throw ECaptureFormatError(lineNumber,
                                      "je delší než " + std::to_string(options.MaxLineBytes) + " bajtů");
        std::string_view text = line;
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        std::size_t position = 0;
        const std::string_view time = NextField(text, position);
        if (time.empty() || time[0] == '#')
            continue;

        TTimedBlock block;
        if (!IsPlainDecimal(time))
            throw ECaptureFormatError(lineNumber, "čas " + Quote(time) + " není nezáporné desetinné číslo");
        const auto parsed = std::from_chars(time.data(), time.data() + time.size(), block.TimeMs);
        if (parsed.ec != std::errc() || !std::isfinite(block.TimeMs))
            throw ECaptureFormatError(lineNumber, "čas " + Quote(time) + " je mimo rozsah");
        // The replay dates the block; the record could not hold a date out of
        // the calendar and would read it back as 1899-12-30.
        if (!IsValidDate(options.Start + block.TimeMs / static_cast<double>(MSecsPerDay)))
            throw ECaptureFormatError(lineNumber, "čas " + Quote(time) +
                                                      " ms dává datum mimo rozsah od 1. 1. 100 do 31. 12. 9999");
        if (block.TimeMs < lastTimeMs)
            throw ECaptureFormatError(lineNumber, "čas " + Quote(time) + " je menší než čas předchozího řádku");
        // A time alone is an empty block: the port reported nothing new.

        for (std::string_view byte = NextField(text, position); !byte.empty(); byte = NextField(text, position)) {
            const int high = byte.size() == 2 ? HexValue(byte[0]) : -1;
            const int low = byte.size() == 2 ? HexValue(byte[1]) : -1;
            if (high < 0 || low < 0)
                throw ECaptureFormatError(lineNumber, "bajt " + Quote(byte) + " nejsou dvě šestnáctkové číslice");
            block.Bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
        }
        lastTimeMs = block.TimeMs;
        blocks.push_back(std::move(block));
    }
    return blocks;
}

std::vector<TTimedBlock> ReadCaptureFile(const std::string& path, const TCaptureParseOptions& options)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw ECaptureError("Záznam komunikace \"" + path + "\" nelze otevřít: " + std::strerror(errno));
    try {
        return ParseCapture(file, options);
    } catch (const ECaptureFormatError&) {
        throw;
    } catch (const ECaptureError&) {
        throw ECaptureError("Záznam komunikace \"" + path + "\" nelze přečíst.");
    }
}

}  // namespace zentaro
