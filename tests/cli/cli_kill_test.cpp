// zentaro-cli record killed with SIGKILL at random moments, again and again
// into one file, the way a site loses power: in the middle of an append, while
// the whole file is written anew, and anywhere between. After every kill the
// file loads, keeps every sample it held before, and recording goes on in it.
#include "cli_test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <sys/stat.h>

namespace zentaro::test {
namespace {

// The samples of a record as info --samples prints them, one string each.
std::vector<std::string> SampleLines(const std::string& json)
{
    static const std::regex sample(R"(\{"time": [^,]+, "change": (true|false), "state": "[0-9a-f]*"\})");
    std::vector<std::string> lines;
    for (auto it = std::sregex_iterator(json.begin(), json.end(), sample); it != std::sregex_iterator(); ++it)
        lines.push_back(it->str());
    return lines;
}

long FileSize(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

enum class TKillMoment { Anywhere, DuringAppend, DuringRewrite, WhileStarting };

const char* Name(TKillMoment moment)
{
    switch (moment) {
    case TKillMoment::Anywhere: return "anywhere";
    case TKillMoment::DuringAppend: return "during an append";
    case TKillMoment::DuringRewrite: return "during a rewrite of a vanished file";
    case TKillMoment::WhileStarting: return "while starting a new record";
    }
    return "";
}

TEST(CliRecordKill, EveryKillLeavesALoadableRecordWithAllItHeldBefore)
{
    TempDir dir;
    TPtySimulator simulator(dir, 11);
    ASSERT_FALSE(simulator.Device.empty());
    const std::string out = dir.File("kill.mon");

    const unsigned seed = std::random_device{}();
    std::cout << "seed " << seed << "\n";
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto uniform = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    auto sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };

    // What the file held the last time it was read: what every later state
    // of the file must start with.
    std::vector<std::string> held;
    const TKillMoment moments[] = {TKillMoment::WhileStarting, TKillMoment::Anywhere, TKillMoment::DuringAppend,
                                   TKillMoment::DuringRewrite};
    int appendKills = 0;
    for (int round = 0; round < 12; ++round) {
        const TKillMoment moment = round == 0 ? TKillMoment::WhileStarting : moments[1 + (round + 1) % 3];
        SCOPED_TRACE("round " + std::to_string(round) + ", killed " + Name(moment));
        const bool fresh = FileSize(out) < 0;
        std::vector<std::string> arguments = {"record", "--port", simulator.Device, "--append-every", "0.05"};
        if (!fresh)
            arguments.push_back("--continue");
        arguments.push_back(out);
        TCliProcess record(dir, "record", arguments);
        ASSERT_TRUE(record.Started());

        if (moment == TKillMoment::WhileStarting) {
            // The first appends of a new record bring the card's firmware and
            // parameters: each writes the whole file anew.
            ASSERT_TRUE(WaitUntil([&] { return FileSize(out) > 0; }, std::chrono::seconds(10))) << record.Err();
            sleep(uniform(0, 300));
        } else {
            // Running and appending again before anything is read back.
            const long before = FileSize(out);
            ASSERT_TRUE(WaitUntil([&] { return FileSize(out) != before; }, std::chrono::seconds(10))) << record.Err();
            sleep(uniform(100, 700));
            const CliResult seen = RunCli(dir, "info --samples " + out);
            ASSERT_EQ(seen.status, 0) << seen.err;
            const std::vector<std::string> now = SampleLines(seen.out);
            ASSERT_GE(now.size(), held.size());
            EXPECT_TRUE(std::equal(held.begin(), held.end(), now.begin())) << "samples changed while recording";
            held = now;
            if (moment == TKillMoment::Anywhere) {
                sleep(uniform(0, 200));
            } else if (moment == TKillMoment::DuringAppend) {
                // The size changes when the records are written; the station
                // block and the sync follow.
                const long size = FileSize(out);
                if (WaitUntil([&] { return FileSize(out) != size; }, std::chrono::seconds(2)))
                    ++appendKills;
            } else {
                // A vanished file is written again whole, through a temporary
                // file renamed over the name.
                ASSERT_EQ(::unlink(out.c_str()), 0);
                sleep(uniform(0, 60));
            }
        }
        record.Signal(SIGKILL);
        const CliResult killed = record.Wait();
        EXPECT_EQ(killed.status, -1) << "record ended by itself: " << killed.err;

        if (FileSize(out) < 0) {
            // Killed before the vanished file was written again: nothing of
            // it is left, and the next round starts a new one.
            ASSERT_EQ(moment, TKillMoment::DuringRewrite);
            std::cout << "round " << round << ": killed before the vanished file was written again\n";
            held.clear();
            continue;
        }
        const CliResult after = RunCli(dir, "info --samples " + out);
        ASSERT_EQ(after.status, 0) << "the record does not load after the kill: " << after.err;
        const std::vector<std::string> kept = SampleLines(after.out);
        EXPECT_EQ(static_cast<long>(kept.size()), JsonField(after.out, "sampleCount"));
        ASSERT_GE(kept.size(), held.size()) << "samples saved before the kill were lost";
        EXPECT_TRUE(std::equal(held.begin(), held.end(), kept.begin())) << "samples saved before the kill changed";
        std::cout << "round " << round << " (" << Name(moment) << "): " << held.size()
                  << " samples read before the kill, " << kept.size() << " after\n";
        held = kept;
    }
    EXPECT_GT(held.size(), 0u);
    // Appends take little time: a kill right after the size changed may still
    // land after one; most do not.
    EXPECT_GT(appendKills, 0) << "no append was seen to kill it during one";
}

}  // namespace
}  // namespace zentaro::test
