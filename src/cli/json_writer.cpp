/*
 * Writes JSON straight to the stream as calls arrive, keeping a stack with one flag per open
 * object or array that tells whether it already holds an item. Key and every value or Begin call
 * first go through BeforeValue, which writes ", " between items. Key sets FAfterKey so that the
 * value after it gets no separator. End calls only pop the stack and write the bracket, so each
 * must match an earlier Begin of the same kind.
 */
#include "cli/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace zentaro::cli {

// After a key the flag is cleared and nothing is written: in {"a": 1, "b": 2} the ", " comes
// before "b", not before 2. At top level, with the stack empty, no separator is ever written.
void TJsonWriter::BeforeValue()
{
    if (FAfterKey) {
        FAfterKey = false;
        return;
    }
    if (!FHasItems.empty()) {
        if (FHasItems.back())
            FOut << ", ";
        FHasItems.back() = true;
    }
}

TJsonWriter& TJsonWriter::BeginObject()
{
    BeforeValue();
    FOut << '{';
    FHasItems.push_back(false);
    return *this;
}

TJsonWriter& TJsonWriter::EndObject()
{
    FHasItems.pop_back();
    FOut << '}';
    return *this;
}

TJsonWriter& TJsonWriter::BeginArray()
{
    BeforeValue();
    FOut << '[';
    FHasItems.push_back(false);
    return *this;
}

TJsonWriter& TJsonWriter::EndArray()
{
    FHasItems.pop_back();
    FOut << ']';
    return *this;
}

TJsonWriter& TJsonWriter::Key(std::string_view name)
{
    BeforeValue();
    WriteString(name);
    FOut << ": ";
    FAfterKey = true;
    return *this;
}

TJsonWriter& TJsonWriter::Value(std::int64_t value)
{
    BeforeValue();
    FOut << value;
    return *this;
}

// JSON has no NaN or infinity, hence null; std::to_chars with no format gives the shortest
// round-trip text, which fits in 32 chars.
std::string TJsonWriter::FormatDouble(double value)
{
    if (!std::isfinite(value))
        return "null";
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

TJsonWriter& TJsonWriter::Value(double value)
{
    BeforeValue();
    FOut << FormatDouble(value);
    return *this;
}

TJsonWriter& TJsonWriter::Value(bool value)
{
    BeforeValue();
    FOut << (value ? "true" : "false");
    return *this;
}

TJsonWriter& TJsonWriter::Value(std::string_view text)
{
    BeforeValue();
    WriteString(text);
    return *this;
}

void TJsonWriter::WriteString(std::string_view text)
{
    FOut << '"';
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': FOut << "\\\""; break;
        case '\\': FOut << "\\\\"; break;
        case '\n': FOut << "\\n"; break;
        case '\r': FOut << "\\r"; break;
        case '\t': FOut << "\\t"; break;
        default:
            if (u < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
                FOut << escaped;
            } else {
                FOut << c;  // UTF-8 passes through
            }
        }
    }
    FOut << '"';
}

TJsonWriter& TJsonWriter::Null()
{
    BeforeValue();
    FOut << "null";
    return *this;
}

TJsonWriter& TJsonWriter::HexValue(const void* data, std::size_t size)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return Value(std::string_view(text));
}

}  // namespace zentaro::cli
