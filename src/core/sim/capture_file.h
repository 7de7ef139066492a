#pragma once

#include "core/format/ole_date.h"
#include "core/sim/timed_block.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

namespace zentaro {

// Capture files: UTF-8 text, one block per line as "T B1 B2 ...", T the
// milliseconds since the capture start (decimal, a fraction allowed, never
// decreasing) and each Bi one byte as two hexadecimal digits. Blank lines and
// lines starting with # are comments. A replay dates each block at its start
// plus its time.

class ECaptureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A line that breaks the format; the message starts with "řádek N: " and
// quotes at most the start of an offending field, escaped.
class ECaptureFormatError : public ECaptureError {
public:
    ECaptureFormatError(std::int64_t lineNumber, const std::string& reason);
    std::int64_t LineNumber() const { return FLineNumber; }

private:
    std::int64_t FLineNumber;
};

// Writes blocks in the capture format. Times are written in their shortest
// form that reads back to the same value.
// Thread: the owner's.
class TCaptureWriter {
public:
    explicit TCaptureWriter(std::ostream& stream) : FStream(stream) {}

    // Every line of text becomes a comment line.
    void WriteComment(const std::string& text);
    // An empty block is written as its time alone. Throws ECaptureError for a
    // negative or non-finite time or a time before the previous block's.
    void WriteBlock(const TTimedBlock& block);

private:
    std::ostream& FStream;
    double FLastTimeMs = 0.0;
};

// Where a replay starts unless told otherwise: 2025-01-01 00:00.
inline constexpr TDateTime DefaultCaptureStart = 45658.0;

struct TCaptureParseOptions {
    // Where the capture's time 0 falls: every block's date must be one a
    // record can hold.
    TDateTime Start = DefaultCaptureStart;
    // Longer lines are refused before they are read whole.
    std::size_t MaxLineBytes = std::size_t{1} << 20;
};

// Reads a whole capture; throws ECaptureFormatError at the first bad line and
// ECaptureError when the stream fails.
std::vector<TTimedBlock> ParseCapture(std::istream& stream, const TCaptureParseOptions& options = {});
// Throws ECaptureError when the file cannot be opened or read.
std::vector<TTimedBlock> ReadCaptureFile(const std::string& path, const TCaptureParseOptions& options = {});

}  // namespace zentaro
