// The file an export writes follows the rules of every save: any name the
// folder takes, messages that name the file the user named, never over a
// protected or hard-linked file, the replaced file's permissions kept.
#include "core/export/export_file.h"

#include "core/record/buffered_file_stream.h"

#include "../record/limited_child.h"
#include "../record/record_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace zentaro {
namespace {

using test::ModeOf;
using test::Sorted;
using test::TempDir;

namespace fs = std::filesystem;

// Returns the whole file as a string, byte for byte.
std::string ReadText(const std::string& path)
{
    const test::Bytes bytes = test::ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Writes text to path through an export file and commits it. In the failure test it is the step
// run under a resource limit.
void Export(const std::string& path, const std::string& text)
{
    TExportFile file(path);
    file.Write(text);
    file.Commit();
}

TEST(ExportFile, NamesAsLongAsTheFolderTakesAreWritten)
{
    // 251 letters plus ".csv" give a 255-byte name.
    std::vector<std::string> names{std::string(251, 'e') + ".csv"};
    // Two-byte letters, shifted by one byte: the temporary's cut falls inside
    // a letter one way or the other.
    for (const std::string start : {"", "x"}) {
        std::string name = start;
        // Each "ž" is two bytes. Adding stops before the name plus one more letter and ".csv"
        // would pass 250 bytes, which leaves 246 bytes for the empty start and 245 for "x".
        while (name.size() + 2 + 4 <= 250)
            name += "ž";
        names.push_back(name + ".csv");
    }
    for (const std::string& base : names) {
        SCOPED_TRACE(base);
        TempDir dir;
        const std::string path = dir.File(base);
        {
            TExportFile file(path);
            // The temporary fits and starts with the target's name, cut
            // between two letters.
            const std::vector<std::string> entries = dir.Entries();
            // While the file is open, only the temporary exists in the folder; the target name is
            // not there yet.
            ASSERT_EQ(entries.size(), 1u);
            const std::string& temporary = entries[0];
            EXPECT_LE(temporary.size(), 255u);
            const std::size_t marker = temporary.rfind(".tmp-");
            ASSERT_NE(marker, std::string::npos) << temporary;
            // The part between the temporary's first character and ".tmp-" must be a non-empty
            // prefix of the target name.
            const std::string kept = temporary.substr(1, marker - 1);
            EXPECT_FALSE(kept.empty());
            EXPECT_TRUE(base.starts_with(kept)) << temporary;
            if (kept.size() < base.size()) {
                // The byte after the kept prefix must not be a UTF-8 continuation byte (10xxxxxx),
                // so the cut falls between two letters.
                EXPECT_NE(static_cast<unsigned char>(base[kept.size()]) & 0xC0, 0x80) << temporary;
            }
            file.Write("a;b\n1;2\n");
            file.Commit();
        }
        EXPECT_EQ(ReadText(path), "a;b\n1;2\n");
        // After the commit only the target is left, holding the written text.
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{base});
    }
}

// What fails names the file the user gave, through a link too, never the
// temporary, and the old file stays.
TEST(ExportFile, FailuresNameTheFileTheUserNamed)
{
    struct TCase {
        const char* What;
        const char* Name;  // in the test folder; "link.csv" leads to "out.csv"
        int Resource;
        rlim_t Limit;
    };
    // An 8192-byte file size limit stops the 100000-byte write. A descriptor limit of 0 prevents
    // any open. The missing folder fails of itself under a core-size limit.
    const TCase cases[] = {
        {"disk full", "out.csv", RLIMIT_FSIZE, 8192},
        {"disk full, through a link", "link.csv", RLIMIT_FSIZE, 8192},
        {"no descriptor for the temporary", "out.csv", RLIMIT_NOFILE, 0},
        {"a folder that does not exist", "chybí/out.csv", RLIMIT_CORE, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TempDir dir;
        test::WriteFile(dir.File("out.csv"), {'o', 'l', 'd'});
        fs::create_symlink("out.csv", dir.Path() / "link.csv");
        // The folder's contents are noted before the export, so the check at the end shows nothing
        // was added or left behind.
        const std::vector<std::string> entries = Sorted(dir.Entries());
        const std::string path = dir.File(c.Name);
        const std::string message =
            test::MessageUnderLimit(c.Resource, c.Limit, [&] { Export(path, std::string(100000, 'x')); });
        // The message must quote the path exactly as given, link.csv in the link cases, and must
        // never mention the temporary.
        EXPECT_NE(message.find("\"" + path + "\""), std::string::npos) << message;
        EXPECT_EQ(message.find(".tmp-"), std::string::npos) << message;
        EXPECT_EQ(ReadText(dir.File("out.csv")), "old");
        EXPECT_EQ(Sorted(dir.Entries()), entries);
    }
}

TEST(ExportFile, ProtectedHardLinkedAndFolderNamesAreRefusedBeforeAnythingIsWritten)
{
    struct TCase {
        const char* What;
        unsigned Mode;
        bool HardLink;
        const char* Name;  // "link.csv" leads to "out.csv"
        std::string Message;  // after the quoted name
    };
    // Each message follows the quoted path as given, so a refusal through link.csv names link.csv,
    // not out.csv.
    const TCase cases[] = {
        {"read-only", 0444, false, "out.csv", " je chráněn proti zápisu; nelze jej přepsat."},
        {"read-only, through a link", 0444, false, "link.csv", " je chráněn proti zápisu; nelze jej přepsat."},
        {"two hard links", 0644, true, "out.csv", " má více pevných odkazů; uložení by je rozdělilo."},
        {"two hard links, through a link", 0644, true, "link.csv", " má více pevných odkazů; uložení by je rozdělilo."},
        {"a name ending in a slash", 0644, false, "nové/", " nelze použít: název nekončí jménem souboru."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TempDir dir;
        const std::string out = dir.File("out.csv");
        test::WriteFile(out, {'o', 'l', 'd'});
        ASSERT_EQ(::chmod(out.c_str(), c.Mode), 0);
        fs::create_symlink("out.csv", dir.Path() / "link.csv");
        if (c.HardLink)
            fs::create_hard_link(out, dir.Path() / "second.csv");
        const std::vector<std::string> entries = Sorted(dir.Entries());
        const std::string path = dir.File(c.Name);
        // The constructor itself must throw; reaching the next line is a failure.
        try {
            TExportFile file(path);
            ADD_FAILURE() << "opened";
        } catch (const EFOpenError& e) {
            EXPECT_EQ(std::string(e.what()), "Soubor \"" + path + "\"" + c.Message);
        }
        EXPECT_EQ(ReadText(out), "old");
        // The refusal must leave the old file's content, mode and folder entries as they were.
        EXPECT_EQ(ModeOf(out), c.Mode);
        EXPECT_EQ(Sorted(dir.Entries()), entries);
    }
}

TEST(ExportFile, TheReplacedFileKeepsItsPermissions)
{
    // Each mode is set on the old file, and the new content must end up with that same mode.
    for (const unsigned mode : {0600u, 0640u, 0664u}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        const std::string out = dir.File("out.csv");
        test::WriteFile(out, {'o', 'l', 'd'});
        ASSERT_EQ(::chmod(out.c_str(), mode), 0);
        Export(out, "new\n");
        EXPECT_EQ(ReadText(out), "new\n");
        EXPECT_EQ(ModeOf(out), mode);
    }
}

}  // namespace
}  // namespace zentaro
