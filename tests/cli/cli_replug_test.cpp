// record across an unplugged and replugged device.
#include "../core/comm/serial/ser2net_peer.h"
#include "cli_test_support.h"
#include "core/card/error_codes.h"
#include "core/sim/frame_builder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <regex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zentaro {
namespace {

using test::TempDir;
using namespace std::chrono_literals;

// A device that can be pulled out: the master side of a pseudo-terminal,
// whose slave nobody but the recorder opens. Closing the master is the unplug.
class TPluggableDevice {
public:
    TPluggableDevice()
    {
        FMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (FMaster < 0 || ::grantpt(FMaster) != 0 || ::unlockpt(FMaster) != 0) {
            ADD_FAILURE() << "no pseudo-terminal: " << errno;
            return;
        }
        // The recorder must not inherit the master: the unplug would not end the line.
        ::fcntl(FMaster, F_SETFD, FD_CLOEXEC);
        SlavePath = ::ptsname(FMaster);
    }
    ~TPluggableDevice() { Unplug(); }
    TPluggableDevice(const TPluggableDevice&) = delete;
    TPluggableDevice& operator=(const TPluggableDevice&) = delete;

    void Unplug()
    {
        if (FMaster >= 0)
            ::close(FMaster);
        FMaster = -1;
    }

    // Sends a state frame every 50 ms for duration; what the line echoes
    // before the recorder has made it raw is read away.
    void Feed(const TFrameData& payload, std::chrono::milliseconds duration) const
    {
        const auto frame = BuildMonitoringFrame(FrameKindState, payload);
        const auto end = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < end) {
            [[maybe_unused]] const ssize_t written = ::write(FMaster, frame.data(), frame.size());
            std::uint8_t echo[256];
            while (::read(FMaster, echo, sizeof echo) > 0) {
            }
            std::this_thread::sleep_for(50ms);
        }
    }

    std::string SlavePath;

private:
    int FMaster = -1;
};

void PointLink(const std::string& link, const std::string& target)
{
    const std::string fresh = link + ".new";
    ::unlink(fresh.c_str());
    ASSERT_EQ(::symlink(target.c_str(), fresh.c_str()), 0);
    ASSERT_EQ(::rename(fresh.c_str(), link.c_str()), 0);
}

std::vector<std::string> SampleStates(const std::string& info)
{
    std::vector<std::string> states;
    const std::regex state("\"state\": \"([0-9A-Fa-f]*)\"");
    for (auto it = std::sregex_iterator(info.begin(), info.end(), state); it != std::sregex_iterator(); ++it)
        states.push_back((*it)[1]);
    return states;
}

// Time indexes of the reception breaks among the record's events.
std::vector<long> ReceptionBreaks(const std::string& info)
{
    std::vector<long> indexes;
    const std::regex event("\"timeIndex\": ([0-9]+), \"error\": ([0-9]+)");
    for (auto it = std::sregex_iterator(info.begin(), info.end(), event); it != std::sregex_iterator(); ++it)
        if (std::stol((*it)[2]) == static_cast<long>(msDataFrameReceiveBreak))
            indexes.push_back(std::stol((*it)[1]));
    return indexes;
}

// The record after a device went and came back: one reception break, the
// first device's samples before it and the second one's after it.
void ExpectOneBreakBetween(const TempDir& dir, const std::string& output, const test::CliResult& recorded)
{
    const test::CliResult info = test::RunCli(dir, "info --samples " + output);
    ASSERT_EQ(info.status, 0) << info.err;
    const std::vector<std::string> states = SampleStates(info.out);
    ASSERT_GE(states.size(), 2u) << info.out;
    EXPECT_EQ(static_cast<long>(states.size()), test::JsonField(recorded.out, "samples"));
    EXPECT_NE(states.front(), states.back()) << "samples from both sides of the gap";
    // A steady feed has no break of its own: the loss adds exactly one,
    // where the second feed's frames begin.
    const std::vector<long> breaks = ReceptionBreaks(info.out);
    ASSERT_EQ(breaks.size(), 1u) << info.out;
    const auto at = static_cast<std::size_t>(breaks[0]);
    ASSERT_GT(at, 0u);
    ASSERT_LT(at, states.size());
    EXPECT_EQ(states[at - 1], states.front());
    EXPECT_EQ(states[at], states.back());
}

struct TReplugCase {
    const char* Name;
    bool RemoveLink;  // the link vanishes with the device, as a by-id link does
};

class CliReplug : public ::testing::TestWithParam<TReplugCase> {};

TEST_P(CliReplug, RecordingGoesOnThroughAnUnpluggedDevice)
{
    TempDir dir;
    const std::string link = dir.File("by-id-card");
    const std::string output = dir.File("replug.mon");
    TFrameData before{};
    before[0] = 0x21;
    TFrameData after{};
    after[0] = 0x42;

    auto first = std::make_unique<TPluggableDevice>();
    PointLink(link, first->SlavePath);
    test::TCliProcess recorder(dir, "record",
                               {"record", "--port", link, "--append-every", "1", "--seconds", "9", output});
    ASSERT_TRUE(recorder.Started());
    first->Feed(before, 3000ms);
    first->Unplug();
    first.reset();
    if (GetParam().RemoveLink) {
        ASSERT_EQ(::unlink(link.c_str()), 0);
    }
    std::this_thread::sleep_for(2500ms);

    // Saving went on while the device was away.
    const test::CliResult during = test::RunCli(dir, "info --samples " + output);
    EXPECT_EQ(during.status, 0) << during.err;
    EXPECT_GT(test::JsonField(during.out, "sampleCount"), 0) << during.out;

    TPluggableDevice second;
    PointLink(link, second.SlavePath);
    second.Feed(after, 3000ms);
    const test::CliResult r = recorder.Wait();

    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_GT(test::JsonField(r.out, "samples"), 0) << "the summary is printed: " << r.out;
    const auto lostAt = r.err.find("port " + link + " odpojen");
    const auto backAt = r.err.find("port " + link + " znovu připojen");
    ASSERT_NE(lostAt, std::string::npos) << r.err << r.out;
    ASSERT_NE(backAt, std::string::npos) << r.err;
    EXPECT_LT(lostAt, backAt);
    EXPECT_TRUE(std::regex_search(r.err, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} port ")))
        << "with the local time: " << r.err;

    ExpectOneBreakBetween(dir, output, r);
}

// A card behind a serial port server: the server going away is the unplug,
// its restart the replug, in both network modes.
TEST(CliReplugNetwork, RecordingGoesOnThroughARestartedPortServer)
{
    for (const bool rfc2217 : {true, false}) {
        SCOPED_TRACE(rfc2217 ? "rfc2217" : "tcp");
        TempDir dir;
        const std::string output = dir.File("remote.mon");
        TFrameData before{};
        before[0] = 0x21;
        TFrameData after{};
        after[0] = 0x42;
        TPluggableDevice card;
        test::TSer2net server(dir.Path().string(), {{rfc2217, "serialdev," + card.SlavePath + ",9600n81,local"}});
        const std::string address = server.Address(0);
        test::TCliProcess recorder(dir, "record",
                                   {"record", "--port", address, "--append-every", "1", "--seconds", "9", output});
        ASSERT_TRUE(recorder.Started());
        card.Feed(before, 3000ms);
        server.Stop(SIGKILL);
        // Nothing is sent meanwhile: the terminal would keep it for the
        // server's return, and the frames would arrive late.
        std::this_thread::sleep_for(2500ms);
        ASSERT_TRUE(server.Start());
        card.Feed(after, 3000ms);
        const test::CliResult r = recorder.Wait();

        ASSERT_EQ(r.status, 0) << r.err;
        const auto lostAt = r.err.find("port " + address + " odpojen");
        const auto backAt = r.err.find("port " + address + " znovu připojen");
        ASSERT_NE(lostAt, std::string::npos) << r.err << r.out;
        ASSERT_NE(backAt, std::string::npos) << r.err;
        EXPECT_LT(lostAt, backAt);
        // Told once, however many reconnections failed while it was away.
        auto count = [&r](const std::string& text) {
            int n = 0;
            for (auto at = r.err.find(text); at != std::string::npos; at = r.err.find(text, at + 1))
                ++n;
            return n;
        };
        EXPECT_EQ(count(" odpojen"), 1) << r.err;
        EXPECT_EQ(count(" znovu připojen"), 1) << r.err;

        ExpectOneBreakBetween(dir, output, r);
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, CliReplug,
                         ::testing::Values(TReplugCase{"LinkRepointed", false}, TReplugCase{"LinkRemoved", true}),
                         [](const ::testing::TestParamInfo<TReplugCase>& p) { return p.param.Name; });

}  // namespace
}  // namespace zentaro
