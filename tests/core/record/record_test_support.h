#pragma once

#include "core/card/card_state.h"
#include "core/base/job_progress.h"
#include "core/record/monitoring_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace zentaro::test {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder per test, removed afterwards.
class TempDir {
public:
    TempDir()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("zentaro-record-") + (info ? info->test_suite_name() : "x") + "-" +
                           (info ? info->name() : "y") + "-" + std::to_string(::getpid());
        for (char& c : name)
            if (c == '/')
                c = '_';
        FPath = Base() / name;
        std::filesystem::remove_all(FPath);
        std::filesystem::create_directories(FPath);
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(FPath, ignored);
    }
    // TMPDIR when set; otherwise memory-backed /dev/shm when there is one, as
    // these tests create thousands of small files.
    static std::filesystem::path Base()
    {
        std::error_code error;
        if (std::getenv("TMPDIR") == nullptr && std::filesystem::is_directory("/dev/shm", error) &&
            ::access("/dev/shm", W_OK) == 0)
            return "/dev/shm";
        return std::filesystem::temp_directory_path();
    }
    std::string File(const std::string& name) const { return (FPath / name).string(); }
    const std::filesystem::path& Path() const { return FPath; }
    // Names in the folder, to check that nothing is left behind.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(FPath))
            names.push_back(entry.path().filename().string());
        return names;
    }

private:
    std::filesystem::path FPath;
};

inline Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Builds record files byte by byte, independently of the writer under test.
class FileBuilder {
public:
    explicit FileBuilder(std::uint8_t version, std::string firmware = "FW", std::uint8_t first = 4)
    {
        Bytes.assign({first, 7, 2, 9, version});
        for (int i = 0; i < 18; ++i)
            Bytes.push_back(static_cast<std::uint8_t>(0xA0 + i));
        Bytes.push_back(static_cast<std::uint8_t>(firmware.size()));
        Bytes.insert(Bytes.end(), firmware.begin(), firmware.end());
        for (int station = 0; station < 24; ++station)
            for (int field = 0; field < 8; ++field)
                Int32(station * 100 + field);
    }
    FileBuilder& Byte(std::uint8_t v)
    {
        Bytes.push_back(v);
        return *this;
    }
    FileBuilder& Int32(std::int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            Bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
        return *this;
    }
    FileBuilder& Date(double v)
    {
        const auto bits = std::bit_cast<std::uint64_t>(v);
        for (int i = 0; i < 8; ++i)
            Bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
        return *this;
    }
    // A sample without a tag (version 3) or with one.
    FileBuilder& Sample(double time, const TFrameData* frame, bool tagged = true)
    {
        if (tagged)
            Byte(0);
        Date(time);
        Byte(frame ? 1 : 0);
        if (frame)
            Bytes.insert(Bytes.end(), frame->begin(), frame->end());
        Boundaries.push_back(Bytes.size());
        return *this;
    }
    FileBuilder& Event(double time, std::int32_t index, std::uint8_t error, bool tagged = true)
    {
        if (tagged)
            Byte(1);
        Date(time).Int32(index).Byte(error);
        Boundaries.push_back(Bytes.size());
        return *this;
    }
    FileBuilder& Ride(std::int32_t start, std::int32_t end)
    {
        Byte(2).Int32(start).Int32(end);
        Boundaries.push_back(Bytes.size());
        return *this;
    }

    zentaro::test::Bytes Bytes;
    std::vector<std::size_t> Boundaries;  // file sizes at which a record ends
};

// A state payload that differs for every n and survives a decode/encode trip.
inline TFrameData Frame(int n)
{
    TFrameData f{};
    f[0] = static_cast<std::uint8_t>(n);
    f[1] = static_cast<std::uint8_t>(n % 24);
    f[2] = static_cast<std::uint8_t>((n / 3) % 24);
    f[4] = static_cast<std::uint8_t>(n >> 8);
    f[13] = static_cast<std::uint8_t>(n * 7);
    f[19] = static_cast<std::uint8_t>(n % 5);
    return f;
}

inline TCardState State(const TFrameData& frame)
{
    TCardState s;
    s.SetAsFrame(frame);
    return s;
}

inline TFrameData FrameOf(const TTimeSample& sample) { return sample.CardState()->GetAsFrame(); }

// count more changed samples, a second apart.
inline void AddSamples(TMonitoringLog& log, int count)
{
    for (int i = 0; i < count; ++i)
        log.AppendChange(45000.0 + log.TimeSamples().Count() / 86400.0, State(Frame(log.TimeSamples().Count())));
}

inline std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// The permission bits of path; 0 when it cannot be looked at.
inline unsigned ModeOf(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Cancels the job once a progress above the given value is reported.
class CancelAt : public TJobProgress {
public:
    explicit CancelAt(double at) : FAt(at) {}
    void SetProgress(double value) override
    {
        TJobProgress::SetProgress(value);
        ++Reports;
        if (value > FAt)
            Stop();
    }
    int Reports = 0;

private:
    double FAt;
};

// Root writes into read-only files and folders regardless; tests of what a
// failed write does take that power away from this process while they run.
// Without it (not root) the permissions decide anyway and nothing changes.
class TWithoutFileAccessOverride {
public:
    TWithoutFileAccessOverride() { FSaved = Set(false); }
    ~TWithoutFileAccessOverride()
    {
        if (FSaved)
            Set(true);
    }
    TWithoutFileAccessOverride(const TWithoutFileAccessOverride&) = delete;
    TWithoutFileAccessOverride& operator=(const TWithoutFileAccessOverride&) = delete;

    // For the programs this process starts: root gets its capabilities back
    // on exec unless they leave the bounding set, for good.
    static void DropForChildren()
    {
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
    }

private:
    // Clears or sets the overrides in the effective set; true when they were there.
    static bool Set(bool on)
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (::syscall(SYS_capget, &header, data) != 0)
            return false;
        const std::uint32_t bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        const bool had = (data[0].effective & bits) != 0;
        if (on)
            data[0].effective |= bits & data[0].permitted;
        else
            data[0].effective &= ~bits;
        ::syscall(SYS_capset, &header, data);
        return had;
    }
    bool FSaved = false;
};

}  // namespace zentaro::test
