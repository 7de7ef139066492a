// Record files against the limits of the machine: memory that runs out while a
// record loads, and temporaries left behind by saves that were killed.
#include "core/record/monitoring_log.h"
#include "core/record/record_file_errors.h"

#include "record_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zentaro {
namespace {

using test::Bytes;
using test::FileBuilder;
using test::Frame;
using test::State;
using test::TempDir;
using test::WriteFile;

void Fill(TMonitoringLog& log, int samples)
{
    for (int i = 0; i < samples; ++i) {
        if (i % 5 == 0)
            log.AppendChange(45000.0 + i / 86400.0, State(Frame(i)));
        else
            log.AppendUnchanged(45000.0 + i / 86400.0);
    }
}

// A child process and two pipes to it: the child tells when it is ready and
// what it saw; the parent tells it when to go on.
class TChild {
public:
    explicit TChild(const std::function<std::string(TChild&)>& body)
    {
        if (::pipe(FToParent) != 0 || ::pipe(FToChild) != 0)
            return;
        FPid = ::fork();
        if (FPid == 0) {
            ::close(FToParent[0]);
            ::close(FToChild[1]);
            std::string said;
            try {
                said = body(*this);
            } catch (const std::exception& e) {
                said = std::string("exception: ") + e.what();
            }
            Say(said);
            // No exit handlers: the parent's test state belongs to the parent.
            ::_exit(0);
        }
        ::close(FToParent[1]);
        ::close(FToChild[0]);
    }
    ~TChild()
    {
        if (FPid > 0 && !FWaited) {
            ::kill(FPid, SIGKILL);
            Wait();
        }
        ::close(FToParent[0]);
        ::close(FToChild[1]);
    }
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

    bool Started() const { return FPid > 0; }

    // In the child.
    void Say(const std::string& text) const
    {
        const std::string line = text + "\n";
        [[maybe_unused]] const auto n = ::write(FToParent[1], line.data(), line.size());
    }
    void AwaitGo() const
    {
        char c;
        [[maybe_unused]] const auto n = ::read(FToChild[0], &c, 1);
    }

    // In the parent: the next line the child says, empty when it ended first.
    std::string Hear()
    {
        std::string line;
        char c;
        while (::read(FToParent[0], &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }
    void Go() const
    {
        const char c = 'g';
        [[maybe_unused]] const auto n = ::write(FToChild[1], &c, 1);
    }
    // The wait status.
    int Wait()
    {
        int status = 0;
        ::waitpid(FPid, &status, 0);
        FWaited = true;
        return status;
    }

private:
    pid_t FPid = -1;
    bool FWaited = false;
    int FToParent[2] = {-1, -1};
    int FToChild[2] = {-1, -1};
};

// ---- Loading under a memory limit ---------------------------------------------

// The address space the process has mapped now, in bytes.
rlim_t MappedNow()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmSize:") {
            rlim_t kilobytes = 0;
            status >> kilobytes;
            return kilobytes * 1024;
        }
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

// Loads name in a child that may map at most budget bytes beyond what it has
// mapped already (a fork of this process: the sanitizers' reservations are
// in place before the limit) and returns what the load ended with.
std::string LoadWithinBudget(const std::string& name, rlim_t budget)
{
    TChild child([&](TChild&) -> std::string {
        const rlim_t limit = MappedNow() + budget;
        const rlimit address{limit, limit};
        if (::setrlimit(RLIMIT_AS, &address) != 0)
            return "no limit";
        TMonitoringLog log;
        try {
            log.LoadFromFile(name);
            return "loaded " + std::to_string(log.TimeSamples().Count());
        } catch (const std::exception& e) {
            return std::string(e.what()) + " samples " + std::to_string(log.TimeSamples().Count());
        }
    });
    if (!child.Started())
        return "no child";
    const std::string said = child.Hear();
    const int status = child.Wait();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child died: " + std::to_string(status) + " " + said;
    return said;
}

constexpr rlim_t MiB = 1024 * 1024;

// A file far larger than the memory left, holding little: the loader takes
// memory for what it reads, not for what the file's size could hold, and
// finds the damage at the end.
TEST(RecordFileMemory, JunkAfterOneSampleIsDamageNotLackOfMemory)
{
    TempDir dir;
    FileBuilder file(5);
    const TFrameData first = Frame(1);
    file.Sample(45000.0, &first);
    // Bytes that stand alone, a change every 256 of them, and a sample cut
    // short at the end.
    int samples = 1;
    for (; samples < 100'000; ++samples) {
        const TFrameData frame = Frame(samples);
        file.Sample(45000.0 + samples, &frame);
        file.Bytes.resize(file.Bytes.size() + 256 - 30, 0xFF);
    }
    file.Byte(0).Byte(1).Byte(2);
    WriteFile(dir.File("junk.mon"), file.Bytes);

    // What the file's size could hold (2.5 million samples, 800,000 of them
    // changes) takes some 100 MiB; what it holds, a tenth of that.
    const std::string result = LoadWithinBudget(dir.File("junk.mon"), 48 * MiB);
    EXPECT_EQ(result, "Chyba integrity souboru. samples " + std::to_string(samples));
}

// A sound record too large for the memory left: one sample and then a billion
// zero bytes, each ten of them an unchanged sample (sparse: no disk is used).
TEST(RecordFileMemory, RecordLargerThanTheMemoryLeftIsReportedAsSuch)
{
    TempDir dir;
    FileBuilder file(5);
    const TFrameData first = Frame(1);
    file.Sample(45000.0, &first);
    WriteFile(dir.File("large.mon"), file.Bytes);
    const auto size = static_cast<off_t>(file.Bytes.size() + 100'000'000 * 10);
    ASSERT_EQ(::truncate(dir.File("large.mon").c_str(), size), 0);

    const std::string result = LoadWithinBudget(dir.File("large.mon"), 48 * MiB);
    // The record is dropped: a part of it would leave no memory to go on with.
    EXPECT_EQ(result, "Nedostatek paměti pro načtení záznamu. samples 0");
}

// ---- Temporaries of saves that were killed --------------------------------------

using test::Sorted;

// Reports progress to the parent and waits for it each time.
class TPausingJob : public TJobProgress {
public:
    explicit TPausingJob(TChild& child) : FChild(child) {}
    void SetProgress(double value) override
    {
        TJobProgress::SetProgress(value);
        if (value < 1.0) {
            FChild.Say("progress");
            FChild.AwaitGo();
        }
    }

private:
    TChild& FChild;
};

TEST(RecordFileTemporaries, SaveKilledHalfWayLeavesATemporaryTheNextSaveIntoTheFolderRemoves)
{
    TempDir dir;
    const std::string name = dir.File("rec.mon");
    {
        TMonitoringLog log;
        Fill(log, 10);
        ASSERT_TRUE(log.SaveToFile(name));
    }
    const Bytes before = test::ReadFile(name);
    {
        TChild child([&](TChild& self) -> std::string {
            TMonitoringLog log;
            Fill(log, 40000);
            TPausingJob job(self);
            log.SaveToFile(name, &job);
            return "saved";
        });
        ASSERT_TRUE(child.Started());
        ASSERT_EQ(child.Hear(), "progress");
        // Killed while it rewrites the file.
    }
    const std::vector<std::string> left = dir.Entries();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(test::ReadFile(name), before);

    TMonitoringLog other;
    Fill(other, 3);
    ASSERT_TRUE(other.SaveToFile(dir.File("other.mon")));
    EXPECT_EQ(Sorted(dir.Entries()), (std::vector<std::string>{"other.mon", "rec.mon"}));
}

TEST(RecordFileTemporaries, TemporaryOfASaveInProgressElsewhereIsLeftAlone)
{
    TempDir dir;
    const std::string name = dir.File("rec.mon");
    TChild child([&](TChild& self) -> std::string {
        TMonitoringLog log;
        Fill(log, 40000);
        TPausingJob job(self);
        return log.SaveToFile(name, &job) ? "saved" : "cancelled";
    });
    ASSERT_TRUE(child.Started());
    ASSERT_EQ(child.Hear(), "progress");
    ASSERT_EQ(dir.Entries().size(), 1u);
    const std::string temporary = dir.Entries()[0];

    TMonitoringLog other;
    Fill(other, 3);
    ASSERT_TRUE(other.SaveToFile(dir.File("other.mon")));
    EXPECT_EQ(Sorted(dir.Entries()), Sorted({temporary, "other.mon"}));

    // The other save ends as if nothing had happened.
    std::string said = "progress";
    while (said == "progress") {
        child.Go();
        said = child.Hear();
    }
    EXPECT_EQ(said, "saved");
    const int status = child.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Sorted(dir.Entries()), (std::vector<std::string>{"other.mon", "rec.mon"}));
    TMonitoringLog loaded;
    ASSERT_TRUE(loaded.LoadFromFile(name));
    EXPECT_EQ(loaded.TimeSamples().Count(), 40000);
}

// Only unlocked regular files named exactly as a save names its temporary go.
TEST(RecordFileTemporaries, OnlyUnheldFilesOfTheSavesOwnNamingAreRemoved)
{
    TempDir dir;
    const std::vector<std::string> foreign = {
        ".rec.mon.tmp-12-3",         // a field short
        ".rec.mon.tmp-1-2-3-4",      // a field too many
        ".rec.mon.tmp-1-2-3.bak",
        ".rec.mon.tmp-1-x-3",
        ".rec.mon.tmp--2-3",
        "rec.mon.tmp-1-2-3",         // not hidden
        ".tmp-1-2-3",                // no file's name
        ".rec.mon.temp-1-2-3",
        "notes.txt",
    };
    for (const std::string& name : foreign)
        WriteFile(dir.File(name), {1, 2, 3});
    // Our naming, but not a regular file: a folder, a link (to a file it
    // must not reach), a named pipe (that must not block the save).
    std::filesystem::create_directory(dir.File(".folder.mon.tmp-1-2-3"));
    std::filesystem::create_symlink(dir.File("notes.txt"), dir.File(".link.mon.tmp-1-2-3"));
    ASSERT_EQ(::mkfifo(dir.File(".pipe.mon.tmp-1-2-3").c_str(), 0600), 0);
    // Our naming: one whose writer is gone, one another process holds.
    WriteFile(dir.File(".gone.mon.tmp-4242-0-17"), {4});
    WriteFile(dir.File(".held.mon.tmp-4243-0-18"), {5});
    TChild holder([&](TChild& self) -> std::string {
        const int handle = ::open(dir.File(".held.mon.tmp-4243-0-18").c_str(), O_RDONLY);
        self.Say(handle >= 0 && ::flock(handle, LOCK_EX) == 0 ? "holding" : "failed");
        self.AwaitGo();
        return "done";
    });
    ASSERT_TRUE(holder.Started());
    ASSERT_EQ(holder.Hear(), "holding");

    TMonitoringLog log;
    Fill(log, 3);
    ASSERT_TRUE(log.SaveToFile(dir.File("new.mon")));

    std::vector<std::string> expected = foreign;
    for (const char* name : {".folder.mon.tmp-1-2-3", ".link.mon.tmp-1-2-3", ".pipe.mon.tmp-1-2-3",
                             ".held.mon.tmp-4243-0-18", "new.mon"})
        expected.push_back(name);
    EXPECT_EQ(Sorted(dir.Entries()), Sorted(expected));
    for (const std::string& name : foreign)
        EXPECT_EQ(test::ReadFile(dir.File(name)), (Bytes{1, 2, 3})) << name;
    holder.Go();
    EXPECT_EQ(holder.Hear(), "done");
}

}  // namespace
}  // namespace zentaro
