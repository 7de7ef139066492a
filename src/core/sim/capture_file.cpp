#include "core/sim/capture_file.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>

namespace zentaro {

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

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

std::vector<std::string> SplitFields(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && !IsBlank(line[i]))
            ++i;
        if (i > start)
            fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

// Digits, optionally a point and more digits: no sign, exponent or bare point.
bool IsPlainDecimal(const std::string& text)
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

}  // namespace

ECaptureFormatError::ECaptureFormatError(int lineNumber, const std::string& reason)
    : ECaptureError("line " + std::to_string(lineNumber) + ": " + reason), FLineNumber(lineNumber)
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
        throw ECaptureError("a capture time must be a non-negative number");
    if (block.TimeMs < FLastTimeMs)
        throw ECaptureError("capture times must not decrease");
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

std::vector<TTimedBlock> ParseCapture(std::istream& stream)
{
    std::vector<TTimedBlock> blocks;
    std::string line;
    int lineNumber = 0;
    double lastTimeMs = 0.0;
    while (std::getline(stream, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::vector<std::string> fields = SplitFields(line);
        if (fields.empty() || fields[0][0] == '#')
            continue;

        const std::string& time = fields[0];
        TTimedBlock block;
        if (!IsPlainDecimal(time))
            throw ECaptureFormatError(lineNumber, "time '" + time + "' is not a non-negative decimal number");
        const auto parsed = std::from_chars(time.data(), time.data() + time.size(), block.TimeMs);
        if (parsed.ec != std::errc() || !std::isfinite(block.TimeMs))
            throw ECaptureFormatError(lineNumber, "time '" + time + "' is out of range");
        if (block.TimeMs < lastTimeMs)
            throw ECaptureFormatError(lineNumber, "time " + time + " is before the previous line's");
        // A time alone is an empty block: the port reported nothing new.

        block.Bytes.reserve(fields.size() - 1);
        for (std::size_t i = 1; i < fields.size(); ++i) {
            const std::string& byte = fields[i];
            const int high = byte.size() == 2 ? HexValue(byte[0]) : -1;
            const int low = byte.size() == 2 ? HexValue(byte[1]) : -1;
            if (high < 0 || low < 0)
                throw ECaptureFormatError(lineNumber, "byte '" + byte + "' is not two hexadecimal digits");
            block.Bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
        }
        lastTimeMs = block.TimeMs;
        blocks.push_back(std::move(block));
    }
    return blocks;
}

std::vector<TTimedBlock> ReadCaptureFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw ECaptureError("cannot open capture file " + path);
    return ParseCapture(file);
}

}  // namespace zentaro
