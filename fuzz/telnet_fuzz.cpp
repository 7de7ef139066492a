// Any bytes from a serial port server, as the network port decodes them:
// data never grows, this side never answers more than it was told (each
// answer is at most as long as the request that caused it, so no exchange
// can feed itself), and what this side sends of any data decodes back to it.
//
// Input: one byte choosing the read size, then the server's bytes.

#include "fuzz/fuzz_support.h"

#include "core/comm/network_port.h"

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace zentaro;
using namespace zentaro::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TFuzzInput in(data, size);
    const std::size_t chunk = 1 + in.Byte() % 64;
    std::size_t taken = 0;
    const std::uint8_t* bytes = in.Take(in.Left(), taken);

    TRfc2217Codec codec;
    codec.Start({}, true, false);
    codec.Output.clear();
    std::vector<std::uint8_t> decoded;
    std::size_t answered = 0;
    for (std::size_t at = 0; at < taken; at += chunk) {
        const std::size_t n = std::min(chunk, taken - at);
        const std::size_t before = decoded.size();
        codec.Receive(bytes + at, n, decoded);
        if (decoded.size() - before > n)
            Finding("more data decoded than received");
        answered += codec.Output.size();
        codec.Output.clear();
    }
    if (answered > taken)
        Finding("more answered than the server sent");

    TRfc2217Codec sender;
    sender.SendData(bytes, taken);
    TRfc2217Codec receiver;
    std::vector<std::uint8_t> back;
    receiver.Receive(sender.Output.data(), sender.Output.size(), back);
    if (back != std::vector<std::uint8_t>(bytes, bytes + taken))
        Finding("data sent does not decode to itself");
    return 0;
}
