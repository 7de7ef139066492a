#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace zentaro::cli {

// Writes one JSON document to a stream as it goes, on one line, placing the
// separators itself. Doubles come out in the shortest form that reads back to
// the same value; non-finite ones as null.
// Thread: the caller's.
class TJsonWriter {
public:
    explicit TJsonWriter(std::ostream& out) : FOut(out) {}

    TJsonWriter& BeginObject();
    TJsonWriter& EndObject();
    TJsonWriter& BeginArray();
    TJsonWriter& EndArray();
    // The name of the next member of the current object.
    TJsonWriter& Key(std::string_view name);

    TJsonWriter& Value(std::int64_t value);
    TJsonWriter& Value(int value) { return Value(static_cast<std::int64_t>(value)); }
    TJsonWriter& Value(double value);
    TJsonWriter& Value(bool value);
    TJsonWriter& Value(std::string_view text);
    TJsonWriter& Value(const char* text) { return Value(std::string_view(text)); }
    TJsonWriter& Null();

    // Lower-case hex digits of raw bytes, as a string value.
    TJsonWriter& HexValue(const void* data, std::size_t size);

    static std::string FormatDouble(double value);

private:
    void BeforeValue();
    void WriteString(std::string_view text);

    std::ostream& FOut;
    // One entry per open object or array: whether it has a member yet.
    std::vector<bool> FHasItems;
    bool FAfterKey = false;
};

}  // namespace zentaro::cli
