// Any bytes as a capture file: refused only with a format error, and what is
// accepted is in time order, dated within what a record holds, and written
// back by the capture writer to the same blocks.
//
// Input: one byte choosing the capture start and the line length limit, then
// the file.

#include "fuzz/fuzz_support.h"

#include "core/sim/capture_file.h"

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>

using namespace zentaro;
using namespace zentaro::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TFuzzInput in(data, size);
    const std::uint8_t choice = in.Byte();
    // The ends of what a record can date, and the usual start.
    constexpr TDateTime starts[4] = {DefaultCaptureStart, 0.0, -657434.0, 2958465.0};
    TCaptureParseOptions options;
    options.Start = starts[choice & 3];
    if (choice & 4)
        options.MaxLineBytes = 1 + (choice >> 3);
    std::size_t taken = 0;
    const std::uint8_t* bytes = in.Take(in.Left(), taken);
    std::istringstream stream(std::string(reinterpret_cast<const char*>(bytes), taken));

    std::vector<TTimedBlock> blocks;
    try {
        blocks = ParseCapture(stream, options);
    } catch (const ECaptureFormatError& e) {
        if (e.LineNumber() < 1)
            Finding("a format error without its line");
        return 0;
    }

    double last = 0.0;
    for (const TTimedBlock& block : blocks) {
        if (!std::isfinite(block.TimeMs) || block.TimeMs < last)
            Finding("a block time out of order or not finite");
        last = block.TimeMs;
    }

    std::ostringstream written;
    TCaptureWriter writer(written);
    for (const TTimedBlock& block : blocks)
        writer.WriteBlock(block);
    std::istringstream again(written.str());
    TCaptureParseOptions unlimited = options;
    unlimited.MaxLineBytes = std::size_t{1} << 20;
    if (ParseCapture(again, unlimited) != blocks)
        Finding("the capture written back reads as other blocks");
    return 0;
}
