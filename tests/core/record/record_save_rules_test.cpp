// The rules every save of a record follows: any name the folder takes can be
// saved, messages name the file the user named, a file that is protected or
// has other hard links is never replaced, and a name that ends in a folder is
// refused before anything is made.
#include "core/base/job_progress.h"
#include "core/record/buffered_file_stream.h"
#include "core/record/monitoring_log.h"
#include "core/record/record_file_path.h"

#include "limited_child.h"
#include "record_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zentaro {
namespace {

using test::Bytes;
using test::AddSamples;
using test::Frame;
using test::ModeOf;
using test::Sorted;
using test::TempDir;

namespace fs = std::filesystem;

int SamplesIn(const std::string& name)
{
    TMonitoringLog loaded;
    return loaded.LoadFromFile(name) ? loaded.TimeSamples().Count() : -1;
}

// Names of exactly 255 bytes, the most a folder takes, and Czech ones of
// about 250 whose letters are two bytes each, shifted by one byte so that
// the temporary's cut falls inside a letter one way or the other.
std::vector<std::string> LongNames()
{
    std::vector<std::string> names{std::string(251, 'a') + ".mon"};
    for (const std::string start : {"", "x"}) {
        std::string name = start;
        for (const std::string word = "příliš-žluťoučký-kůň-úpěl-ďábelské-ódy-"; name.size() + word.size() + 4 <= 250;)
            name += word;
        while (name.size() + 2 + 4 <= 250)
            name += "ř";
        names.push_back(name + ".mon");
    }
    return names;
}

// Notes the hidden names in a folder each time the save reports progress:
// the temporary it is writing.
class TFolderWatch : public TJobProgress {
public:
    explicit TFolderWatch(fs::path folder) : FFolder(std::move(folder)) {}
    void SetProgress(double value) override
    {
        TJobProgress::SetProgress(value);
        for (const auto& entry : fs::directory_iterator(FFolder)) {
            const std::string name = entry.path().filename().string();
            if (name[0] == '.' && std::find(Seen.begin(), Seen.end(), name) == Seen.end())
                Seen.push_back(name);
        }
    }
    std::vector<std::string> Seen;

private:
    fs::path FFolder;
};

// A temporary named for target: within the longest name, and the target's
// name, or its start cut between two letters, after the dot.
void ExpectTemporaryFor(const std::string& temporary, const std::string& target)
{
    EXPECT_LE(temporary.size(), 255u);
    const std::size_t marker = temporary.rfind(".tmp-");
    ASSERT_NE(marker, std::string::npos) << temporary;
    ASSERT_EQ(temporary[0], '.');
    const std::string kept = temporary.substr(1, marker - 1);
    EXPECT_FALSE(kept.empty());
    EXPECT_TRUE(target.starts_with(kept)) << temporary;
    if (kept.size() < target.size()) {
        EXPECT_NE(static_cast<unsigned char>(target[kept.size()]) & 0xC0, 0x80) << "cut inside a letter: " << temporary;
    }
}

TEST(RecordSaveRules, NamesAsLongAsTheFolderTakesAreSavedAndLoadBack)
{
    for (const std::string& base : LongNames()) {
        SCOPED_TRACE(base);
        TempDir dir;
        const std::string name = dir.File(base);
        TMonitoringLog log;
        AddSamples(log, 5000);  // long enough for a progress report mid-save
        TFolderWatch watch(dir.Path());
        ASSERT_TRUE(log.SaveToFile(name, &watch));
        EXPECT_FALSE(log.Modified);
        EXPECT_EQ(SamplesIn(name), 5000);
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{base});
        ASSERT_EQ(watch.Seen.size(), 1u);
        const std::string temporary = watch.Seen[0];
        ExpectTemporaryFor(temporary, base);

        // A save killed while writing leaves that temporary; the next save in
        // the folder knows it as one and removes it, and leaves a file that
        // only looks like one.
        test::WriteFile(dir.File(temporary), {1, 2, 3});
        std::string lookalike = temporary;
        lookalike.back() = 'x';
        test::WriteFile(dir.File(lookalike), {4, 5, 6});
        AddSamples(log, 1);
        ASSERT_TRUE(log.SaveToFile(name));
        EXPECT_EQ(SamplesIn(name), 5001);
        EXPECT_EQ(Sorted(dir.Entries()), Sorted({base, lookalike}));
    }
}

// A write that fails names the file the user gave, through a link too,
// never the temporary, and the old file stays.
TEST(RecordSaveRules, FailedSavesNameTheFileTheUserNamed)
{
    struct TCase {
        const char* What;
        int Resource;
        rlim_t Limit;
        bool ThroughLink;
    };
    const TCase cases[] = {
        {"disk full", RLIMIT_FSIZE, 8192, false},
        {"disk full, saved through a link", RLIMIT_FSIZE, 8192, true},
        {"no descriptor for the temporary", RLIMIT_NOFILE, 0, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TempDir dir;
        const std::string file = dir.File("full.mon");
        const std::string name = c.ThroughLink ? dir.File("link.mon") : file;
        if (c.ThroughLink)
            fs::create_symlink("full.mon", name);
        TMonitoringLog log;
        AddSamples(log, 20);
        ASSERT_TRUE(log.SaveToFile(name));
        const Bytes before = test::ReadFile(file);
        const std::vector<std::string> entries = Sorted(dir.Entries());
        AddSamples(log, 5000);

        const std::string message = test::MessageUnderLimit(c.Resource, c.Limit, [&] { log.SaveToFile(name); });
        EXPECT_NE(message.find("\"" + name + "\""), std::string::npos) << message;
        EXPECT_EQ(message.find(".tmp-"), std::string::npos) << message;
        EXPECT_EQ(test::ReadFile(file), before);
        EXPECT_EQ(Sorted(dir.Entries()), entries);
    }
}

// A save never replaces a file its owner protected, nor one with other hard
// links (the rename would leave them with the old contents); through a
// symbolic link, the file it names decides. Files that may be written are
// replaced and keep their permissions.
TEST(RecordSaveRules, ProtectedAndHardLinkedFilesAreNeverReplaced)
{
    struct TCase {
        const char* What;
        unsigned Mode;
        bool HardLink;
        bool ThroughLink;
        const char* Refusal;  // nullptr: the save replaces the file
    };
    const TCase cases[] = {
        {"read-only for all", 0444, false, false, "je chráněn proti zápisu; nelze jej přepsat."},
        {"readable by the owner only", 0400, false, false, "je chráněn proti zápisu; nelze jej přepsat."},
        {"read-only, through a link", 0444, false, true, "je chráněn proti zápisu; nelze jej přepsat."},
        {"two hard links", 0644, true, false, "má více pevných odkazů; uložení by je rozdělilo."},
        {"two hard links, through a link", 0644, true, true, "má více pevných odkazů; uložení by je rozdělilo."},
        {"writable by the owner", 0644, false, false, nullptr},
        {"writable by the owner only, through a link", 0600, false, true, nullptr},
        {"writable by the group", 0660, false, false, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TempDir dir;
        const std::string file = dir.File("rec.mon");
        TMonitoringLog old;
        AddSamples(old, 2);
        ASSERT_TRUE(old.SaveToFile(file));
        ASSERT_EQ(::chmod(file.c_str(), c.Mode), 0);
        if (c.HardLink)
            fs::create_hard_link(file, dir.Path() / "second.mon");
        const std::string name = c.ThroughLink ? dir.File("link.mon") : file;
        if (c.ThroughLink)
            fs::create_symlink("rec.mon", name);
        const Bytes before = test::ReadFile(file);
        const std::vector<std::string> entries = Sorted(dir.Entries());

        TMonitoringLog log;
        AddSamples(log, 5);
        log.Modified = true;
        if (c.Refusal == nullptr) {
            ASSERT_TRUE(log.SaveToFile(name));
            EXPECT_EQ(SamplesIn(file), 5);
        } else {
            try {
                log.SaveToFile(name);
                ADD_FAILURE() << "saved";
            } catch (const EFOpenError& e) {
                EXPECT_EQ(std::string(e.what()), "Soubor \"" + name + "\" " + c.Refusal);
            }
            EXPECT_TRUE(log.Modified);
            EXPECT_EQ(test::ReadFile(file), before);
            if (c.HardLink) {
                EXPECT_TRUE(fs::equivalent(file, dir.Path() / "second.mon"));
            }
        }
        EXPECT_EQ(ModeOf(file), c.Mode);
        EXPECT_EQ(Sorted(dir.Entries()), entries);
    }
}

// Without root's powers the user's own right to write the file decides.
TEST(RecordSaveRules, WithoutRootTheRightToWriteTheFileDecides)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as another user only when started as root; the table above covers a plain user";
    TempDir dir;
    fs::permissions(dir.Path(), fs::perms(0755));
    const std::string mine = dir.File("writable-by-all.mon");
    const std::string theirs = dir.File("writable-by-root.mon");
    test::WriteFile(mine, {1});
    test::WriteFile(theirs, {1});
    ASSERT_EQ(::chmod(mine.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), 0644), 0);
    const auto asNobody = [](const std::string& path) {
        return test::MessageInChild([&path] {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                throw std::runtime_error("(cannot become nobody)");
            CheckReplaceable(path, path);
        });
    };
    EXPECT_EQ(asNobody(mine), "(nothing thrown)");
    EXPECT_EQ(asNobody(theirs), "Soubor \"" + theirs + "\" je chráněn proti zápisu; nelze jej přepsat.");
}

// "x/" would make a folder x and then fail: such names are refused before
// anything is made, as is an empty name and a link that leads to one.
TEST(RecordSaveRules, NamesEndingInAFolderAreRefusedBeforeAnythingIsMade)
{
    TempDir dir;
    fs::create_symlink("made/", dir.Path() / "to-folder");
    test::WriteFile(dir.File("plain"), {1});
    const std::vector<std::string> entries = Sorted(dir.Entries());
    const std::string names[] = {
        "",
        dir.File("made/"),
        dir.File("made/sub/"),
        dir.File("plain/"),
        dir.File("made/."),
        dir.File("made/.."),
        dir.File("to-folder"),
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string expected =
            name.empty() ? "Název souboru je prázdný."
                         : "Soubor \"" + name + "\" nelze použít: název nekončí jménem souboru.";
        try {
            ResolveWriteTarget(name);
            ADD_FAILURE() << "accepted";
        } catch (const EFOpenError& e) {
            EXPECT_EQ(std::string(e.what()), expected);
        }
        TMonitoringLog log;
        AddSamples(log, 2);
        log.Modified = true;
        EXPECT_THROW(log.SaveToFile(name), EFOpenError);
        EXPECT_TRUE(log.Modified);
        EXPECT_EQ(Sorted(dir.Entries()), entries);
    }
}

}  // namespace
}  // namespace zentaro
