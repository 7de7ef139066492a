#pragma once

#include "core/sim/timed_block.h"

#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

namespace zentaro {

// Capture files: UTF-8 text, one block per line as "T B1 B2 ...", T the
// milliseconds since the capture start (decimal, a fraction allowed, never
// decreasing) and each Bi one byte as two hexadecimal digits. Blank lines and
// lines starting with # are comments.

class ECaptureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A line that breaks the format; the message starts with "line N: ".
class ECaptureFormatError : public ECaptureError {
public:
    ECaptureFormatError(int lineNumber, const std::string& reason);
    int LineNumber() const { return FLineNumber; }

private:
    int FLineNumber;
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

// Reads a whole capture; throws ECaptureFormatError at the first bad line.
std::vector<TTimedBlock> ParseCapture(std::istream& stream);
// Throws ECaptureError when the file cannot be opened.
std::vector<TTimedBlock> ReadCaptureFile(const std::string& path);

}  // namespace zentaro
