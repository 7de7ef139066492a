#pragma once

#include "core/record/monitoring_log.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace zentaro::fuzz {

// Reads the fuzzer's bytes front to back; past the end every read gives 0, so
// a short input still runs to the end.
class TFuzzInput {
public:
    TFuzzInput(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size) {}

    bool Empty() const { return FPos >= FSize; }
    std::size_t Left() const { return FSize - FPos; }
    std::uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
    std::uint16_t Word()
    {
        const std::uint16_t low = Byte();
        return static_cast<std::uint16_t>(low | Byte() << 8);
    }
    // Up to count bytes, fewer at the end of the input.
    const std::uint8_t* Take(std::size_t count, std::size_t& taken)
    {
        taken = count < Left() ? count : Left();
        const std::uint8_t* at = FData + FPos;
        FPos += taken;
        return at;
    }

private:
    const std::uint8_t* FData;
    std::size_t FSize;
    std::size_t FPos = 0;
};

// A folder of this process's own in memory (/dev/shm where there is one), so
// that the files a target writes cost no disk and two fuzzers never share one.
inline const std::filesystem::path& ScratchDir()
{
    // Never destroyed, so that the exit handler can still name it.
    static const std::filesystem::path* const dir = [] {
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        auto* made = new std::filesystem::path(base / ("zentaro-fuzz-" + std::to_string(getpid())));
        std::filesystem::remove_all(*made);
        std::filesystem::create_directories(*made);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(*dir, ignored);
        });
        return made;
    }();
    return *dir;
}

// A property of the product that does not hold: a finding like a crash.
[[noreturn]] inline void Finding(const std::string& what)
{
    std::fprintf(stderr, "fuzz finding: %s\n", what.c_str());
    std::abort();
}

inline bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The first difference between the first samples of two records, or empty.
inline std::string SampleDifference(const TMonitoringLog& a, const TMonitoringLog& b, int samples)
{
    for (int i = 0; i < samples; ++i) {
        const TTimeSample& x = a.TimeSamples()[i];
        const TTimeSample& y = b.TimeSamples()[i];
        if (!SameBits(x.Time, y.Time))
            return "time of sample " + std::to_string(i);
        if (x.Change() != y.Change())
            return "change flag of sample " + std::to_string(i);
        if (!(*x.CardState() == *y.CardState()))
            return "state of sample " + std::to_string(i);
    }
    return {};
}

// The first difference between everything two records keep in their files, or
// empty.
inline std::string RecordDifference(const TMonitoringLog& a, const TMonitoringLog& b)
{
    if (a.TimeSamples().Count() != b.TimeSamples().Count())
        return "sample count " + std::to_string(a.TimeSamples().Count()) + " against " +
               std::to_string(b.TimeSamples().Count());
    if (std::string s = SampleDifference(a, b, a.TimeSamples().Count()); !s.empty())
        return s;
    if (a.Events().size() != b.Events().size())
        return "event count";
    for (std::size_t i = 0; i < a.Events().size(); ++i) {
        const TDeviceEvent& x = *a.Events()[i];
        const TDeviceEvent& y = *b.Events()[i];
        if (x.TimeIndex != y.TimeIndex || x.Error != y.Error || !SameBits(x.Time, y.Time))
            return "event " + std::to_string(i);
    }
    if (a.RideHistory().size() != b.RideHistory().size())
        return "ride count";
    for (std::size_t i = 0; i < a.RideHistory().size(); ++i) {
        const TDeviceRide& x = *a.RideHistory()[i];
        const TDeviceRide& y = *b.RideHistory()[i];
        if (x.StartIndex != y.StartIndex || x.EndIndex != y.EndIndex)
            return "ride " + std::to_string(i);
    }
    if (a.Firmware() != b.Firmware())
        return "firmware";
    if (a.Parameters() != b.Parameters())
        return "parameters";
    return {};
}

}  // namespace zentaro::fuzz
