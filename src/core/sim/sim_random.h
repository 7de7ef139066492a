#pragma once

#include <cstdint>

namespace zentaro {

// SplitMix64: a fixed algorithm, so one seed gives the same traffic with every
// compiler and standard library (the std distributions do not promise that).
// Thread: the owner's.
class TSimRandom {
public:
    explicit TSimRandom(std::uint64_t seed) : FState(seed) {}

    std::uint64_t Next()
    {
        std::uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [0, 1) from the top 53 bits.
    double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

    // True with the given probability (0 never, 1 always).
    bool Chance(double probability) { return Unit() < probability; }

    // Uniform in [low, high]; low <= high. The modulo bias is negligible here.
    int Range(int low, int high)
    {
        const auto span = static_cast<std::uint64_t>(high - low) + 1;
        return low + static_cast<int>(Next() % span);
    }

private:
    std::uint64_t FState;
};

}  // namespace zentaro
