// Where the program finds its manual: beside itself in the build tree, in
// share/zentaro/help once installed under a prefix.
#include "../ui_test_support.h"
#include "ui/app/install_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace zentaro {
namespace {

// One directory layout, all paths relative to a fresh temporary root.
struct TLayoutCase {
    const char* Name;
    const char* Folders;     // created below the root, ';' between them
    const char* File;        // created below the root when not empty
    const char* Program;     // the program's folder below the root
    const char* Expected;    // below the root; empty: none
};

// Lets gtest print a case by its name instead of dumping its bytes in failure messages.
void PrintTo(const TLayoutCase& c, std::ostream* os) { *os << c.Name; }

class ManualFolderTest : public ::testing::TestWithParam<TLayoutCase> {};

TEST_P(ManualFolderTest, FindsTheFirstFolderThatExists)
{
    const TLayoutCase c = GetParam();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // SkipEmptyParts means an empty Folders string creates nothing.
    for (const QString& folder : QString::fromLatin1(c.Folders).split(QLatin1Char(';'), Qt::SkipEmptyParts))
        ASSERT_TRUE(QDir(root.path()).mkpath(folder));
    // The file is created empty; only its existence matters, to show that a plain file named help
    // is not taken for the manual.
    if (*c.File != '\0') {
        QFile file(root.filePath(QString::fromLatin1(c.File)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // ManualFolder receives the program's folder and returns the manual folder or an empty string.
    const QString found = ManualFolder(root.filePath(QString::fromLatin1(c.Program)));
    if (*c.Expected == '\0')
        EXPECT_TRUE(found.isEmpty()) << found.toStdString();
    else
        EXPECT_EQ(found, root.filePath(QString::fromLatin1(c.Expected)));
}

// In BesideTheProgramComesFirst both candidate folders exist and the one beside the program wins;
// AnotherProgramsShareIsNotTaken shows that only share/zentaro/help is looked at.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ManualFolderTest,
    ::testing::Values(
        TLayoutCase{"BuildTree", "build/src/app/help", "", "build/src/app", "build/src/app/help"},
        TLayoutCase{"Installed", "usr/bin;usr/share/zentaro/help", "", "usr/bin", "usr/share/zentaro/help"},
        TLayoutCase{"BesideTheProgramComesFirst", "opt/z/bin/help;opt/z/share/zentaro/help", "", "opt/z/bin",
                    "opt/z/bin/help"},
        TLayoutCase{"AFileNamedHelpIsNoManual", "usr/bin;usr/share/zentaro/help", "usr/bin/help", "usr/bin",
                    "usr/share/zentaro/help"},
        TLayoutCase{"AnotherProgramsShareIsNotTaken", "usr/bin;usr/share/other/help;usr/share/help", "", "usr/bin",
                    ""},
        TLayoutCase{"Nowhere", "usr/bin", "", "usr/bin", ""}),
    test::TCaseName());

TEST(ManualFolder, TheBuiltProgramFindsTheManualBesideIt)
{
    // The macro names the built program's file; absolutePath gives its folder.
    const QString program = QFileInfo(QString::fromUtf8(ZENTARO_PROGRAM_PATH)).absolutePath();
    const QString folder = ManualFolder(program);
    // cleanPath normalises the expected path so it compares equal to what ManualFolder returns.
    EXPECT_EQ(folder, QDir::cleanPath(program + QStringLiteral("/help")));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/index.html")).isFile());
}

}  // namespace
}  // namespace zentaro
