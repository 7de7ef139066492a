// Where a record is written: through links to their file, never over
// something that is not a plain file, and under a lock while recording.
#include "core/record/buffered_file_stream.h"
#include "core/record/monitoring_log.h"
#include "core/record/record_file_path.h"

#include "record_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace zentaro {
namespace {

using test::AddSamples;
using test::Frame;
using test::TempDir;

namespace fs = std::filesystem;

// Gives the entry names of one folder, without recursing and in the order the directory yields
// them; callers compare a one-name list or only a count, so the order never matters.
std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Loads the file into a fresh record and returns its sample count, or -1 when LoadFromFile returns
// false; exceptions thrown by the load still propagate.
int SamplesIn(const std::string& name)
{
    TMonitoringLog loaded;
    return loaded.LoadFromFile(name) ? loaded.TimeSamples().Count() : -1;
}

TEST(RecordFilePath, SavingThroughALinkWritesTheFileItNamesAndKeepsTheLink)
{
    // One link layout: Link is the name the record is saved to, each Links pair makes a symlink
    // whose content starting with '@' becomes an absolute path inside the test folder and
    // otherwise stays relative to the link's own folder, and Target is where the samples must
    // land.
    struct TCase {
        const char* Name;
        std::string Link;          // relative to the test folder
        std::vector<std::pair<std::string, std::string>> Links;  // link, what it holds
        std::string Target;        // the file that gets the record
    };
    // The chain case resolves out/rec.mon to out/mid.mon and then to data/real.mon; the dangling
    // case points at a file that does not exist yet, so the save must create it.
    const TCase cases[] = {
        {"absolute", "out/rec.mon", {{"out/rec.mon", "@data/real.mon"}}, "data/real.mon"},
        {"relative", "out/rec.mon", {{"out/rec.mon", "../data/real.mon"}}, "data/real.mon"},
        {"chain", "out/rec.mon", {{"out/rec.mon", "mid.mon"}, {"out/mid.mon", "../data/real.mon"}}, "data/real.mon"},
        {"dangling", "out/rec.mon", {{"out/rec.mon", "../data/new.mon"}}, "data/new.mon"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        fs::create_directories(dir.Path() / "out");
        fs::create_directories(dir.Path() / "data");
        // Existing targets first get a one-sample record, so a save that replaced the link instead
        // of writing through it would leave 1 sample here rather than 4.
        if (c.Target == "data/real.mon") {
            TMonitoringLog old;
            AddSamples(old, 1);
            ASSERT_TRUE(old.SaveToFile(dir.File(c.Target)));
        }
        // Links are made after the target and in listed order; '@' contents become an absolute
        // path through dir.File, and any other content is written into the link as given.
        for (const auto& [link, to] : c.Links)
            fs::create_symlink(to[0] == '@' ? dir.File(to.substr(1)) : to, dir.Path() / link);

        TMonitoringLog log;
        AddSamples(log, 4);
        ASSERT_TRUE(log.SaveToFile(dir.File(c.Link)));
        // The name saved to must still be a link, so the save wrote through it rather than putting
        // a new file at that name.
        EXPECT_TRUE(fs::is_symlink(dir.Path() / c.Link));
        EXPECT_EQ(SamplesIn(dir.File(c.Target)), 4);
        // Nothing but the record and the links is left behind.
        EXPECT_EQ(Names(dir.Path() / "data"), std::vector<std::string>{fs::path(c.Target).filename().string()});
        // The out folder holds only the links themselves: one for the plain cases, two for the
        // chain.
        EXPECT_EQ(Names(dir.Path() / "out").size(), c.Links.size());

        AddSamples(log, 2);
        // Appending through the link reaches the same target: 4 saved plus 2 new gives 6.
        EXPECT_EQ(log.AppendToFile(dir.File(c.Link)), TAppendResult::Appended);
        EXPECT_EQ(SamplesIn(dir.File(c.Target)), 6);

        // A record loaded through the link appends to the same file.
        TMonitoringLog loaded;
        // Loading through the link ties the new record to the file the link names, which the
        // append below relies on.
        ASSERT_TRUE(loaded.LoadFromFile(dir.File(c.Link)));
        AddSamples(loaded, 1);
        // 6 loaded plus 1 new gives 7 in the target file.
        EXPECT_EQ(loaded.AppendToFile(dir.File(c.Link)), TAppendResult::Appended);
        EXPECT_EQ(SamplesIn(dir.File(c.Target)), 7);
        EXPECT_TRUE(fs::is_symlink(dir.Path() / c.Link));
    }
}

TEST(RecordFilePath, SavingNeverReplacesWhatIsNotAPlainFile)
{
    TempDir dir;
    fs::create_directories(dir.Path() / "folder");
    // A named pipe, a link to a character device and two links naming each other stand beside a
    // real folder, each a different way a path can fail to be a plain file.
    ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0644), 0);
    fs::create_symlink("/dev/null", dir.Path() / "null-link");
    fs::create_symlink("loop-b", dir.Path() / "loop-a");
    fs::create_symlink("loop-a", dir.Path() / "loop-b");
    // Each path pairs with a fragment the exception text must contain; the looping links cannot be
    // resolved, so they get their own text instead of one naming a kind of file.
    const std::pair<std::string, const char*> cases[] = {
        {dir.File("folder"), "není to obyčejný soubor, ale složka"},
        {dir.File("pipe"), "není to obyčejný soubor, ale pojmenovaná roura"},
        {dir.File("null-link"), "není to obyčejný soubor, ale zařízení"},
        {dir.File("loop-a"), "nelze otevřít"},
    };
    for (const auto& [name, reason] : cases) {
        SCOPED_TRACE(name);
        TMonitoringLog log;
        AddSamples(log, 2);
        // Set by hand so the check below shows that a refused save leaves the record modified.
        log.Modified = true;
        try {
            log.SaveToFile(name);
            ADD_FAILURE() << "saved";
        } catch (const EFOpenError& e) {
            EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
        }
        EXPECT_TRUE(log.Modified);
    }
    // After all four refused saves each path is still what it was, and the device behind the link
    // is untouched.
    EXPECT_TRUE(fs::is_directory(dir.Path() / "folder"));
    EXPECT_TRUE(fs::is_fifo(dir.Path() / "pipe"));
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "null-link"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    // Exactly the five names made above remain, so no failed save left a stray file behind.
    const std::vector<std::string> expected{"folder", "loop-a", "loop-b", "null-link", "pipe"};
    std::vector<std::string> entries = dir.Entries();
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, expected);
}

// A named pipe put in the file's place: the append refuses it at once
// instead of waiting for a reader.
TEST(RecordFilePath, AppendRefusesANameThatBecameAPipe)
{
    TempDir dir;
    const std::string name = dir.File("rec.mon");
    TMonitoringLog log;
    AddSamples(log, 2);
    ASSERT_TRUE(log.SaveToFile(name));
    fs::remove(name);
    // The plain file is swapped for a FIFO under the same name after the save has tied the record
    // to it.
    ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0);
    AddSamples(log, 1);
    log.Modified = true;
    EXPECT_THROW(log.AppendToFile(name), EFOpenError);
    EXPECT_TRUE(log.Modified);
    EXPECT_TRUE(fs::is_fifo(name));
}

TEST(RecordFilePath, NotAFileReasonNamesWhatThePathIs)
{
    TempDir dir;
    test::WriteFile(dir.File("plain"), {1});
    ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0644), 0);
    fs::create_symlink(dir.File("plain"), dir.Path() / "link");
    fs::create_symlink(dir.Path(), dir.Path() / "folder-link");
    // An empty expected text means the path is usable: a plain file, a link to one and a name that
    // does not exist yet all pass; the folder case lists the full message, the others only its
    // ending.
    const std::pair<std::string, std::string> cases[] = {
        {dir.File("plain"), ""},
        {dir.File("link"), ""},
        {dir.File("missing"), ""},
        {dir.Path().string(), "Soubor \"" + dir.Path().string() + "\" nelze použít: není to obyčejný soubor, ale složka."},
        {dir.File("folder-link"), "ale složka."},
        {dir.File("pipe"), "ale pojmenovaná roura."},
        {"/dev/null", "ale zařízení."},
    };
    for (const auto& [path, reason] : cases) {
        const std::string text = NotAFileReason(path);
        if (reason.empty())
            EXPECT_EQ(text, "") << path;
        else
            EXPECT_TRUE(text.ends_with(reason)) << path << ": " << text;
    }
    // The folder case is also compared whole, since the loop only checked its ending.
    EXPECT_EQ(NotAFileReason(dir.Path().string()), cases[3].second);
}

TEST(RecordFilePath, SameFileSeesThroughLinks)
{
    TempDir dir;
    test::WriteFile(dir.File("a"), {1});
    test::WriteFile(dir.File("b"), {1});
    // Two links to a: the soft link is followed to a, and the hard link is the same file under
    // another name.
    fs::create_symlink(dir.File("a"), dir.Path() / "soft");
    fs::create_hard_link(dir.File("a"), dir.Path() / "hard");
    EXPECT_TRUE(SameFile(dir.File("a"), dir.File("a")));
    EXPECT_TRUE(SameFile(dir.File("a"), dir.File("soft")));
    EXPECT_TRUE(SameFile(dir.File("hard"), dir.File("soft")));
    EXPECT_FALSE(SameFile(dir.File("a"), dir.File("b")));
    // A missing path is never the same file, not even as itself, so both paths must exist for a
    // match.
    EXPECT_FALSE(SameFile(dir.File("a"), dir.File("missing")));
    EXPECT_FALSE(SameFile(dir.File("missing"), dir.File("missing")));
}

}  // namespace
}  // namespace zentaro
