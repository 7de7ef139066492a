/*
 * Tests for the diagnosis of why a serial device cannot be opened: DiagnosePort probes a path and
 * returns a problem kind with a user-facing text, PortOpenProblem gives just that text,
 * PortProblemFromError turns an errno and a group name into a diagnosis, and DeviceAccessGroup
 * finds a group whose members could open the node. Regular files in a temporary folder and
 * pseudo-terminals from PtyPair serve as device nodes, so permissions, ownership, locks and
 * exclusive mode can be set up directly. Some tests depend on the effective user and skip
 * themselves when it is, or is not, the superuser.
 */
#include "core/comm/port_diagnosis.h"

#include "core/comm/posix_serial.h"
#include "serial/pty_pair.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zentaro {
namespace {

namespace fs = std::filesystem;
using test::PtyPair;

// Creates a unique folder under the system temporary directory and removes it with everything
// inside when destroyed.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "zentaro-port-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, which is why the pattern is a mutable string that
        // becomes the path; on failure the test is marked failed but goes on.
        if (mkdtemp(pattern.data()) == nullptr)
            ADD_FAILURE() << "mkdtemp failed: " << errno;
        Path = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        fs::remove_all(Path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Creates a regular file holding one character and returns its path, so the file exists for
    // stat, chown and open.
    std::string File(const std::string& name) const
    {
        const fs::path p = Path / name;
        std::ofstream(p) << "x";
        return p.string();
    }

    fs::path Path;
};

// A group other than the superuser's that this process may give its files.
gid_t SomeOtherGroup()
{
    // An ordinary process may give its files to its own effective group; the superuser instead
    // looks up dialout, then tty, and gets 0 when neither exists, which callers take as a reason
    // to skip.
    if (geteuid() != 0)
        return getegid();
    const group* g = getgrnam("dialout");
    if (g == nullptr)
        g = getgrnam("tty");
    return g != nullptr ? g->gr_gid : 0;
}

TEST(PortDiagnosis, MissingDeviceIsNamed)
{
    const TempDir dir;
    const std::string path = (dir.Path / "ttyUSB7").string();
    const TPortDiagnosis d = DiagnosePort(path);
    EXPECT_EQ(d.Kind, TPortProblemKind::Missing);
    EXPECT_EQ(d.Text, "Zařízení " + path + " neexistuje.");
    // PortOpenProblem yields exactly the text of the diagnosis.
    EXPECT_EQ(PortOpenProblem(path), d.Text);
    // A path through a file instead of a folder does not exist either.
    EXPECT_EQ(DiagnosePort(dir.File("plain") + "/ttyS0").Kind, TPortProblemKind::Missing);
}

TEST(PortDiagnosis, WhatIsNoTerminalIsNoPort)
{
    const TempDir dir;
    // A regular file, a folder and /dev/null all exist but none is a terminal; SCOPED_TRACE names
    // the path in any failure.
    for (const std::string& path : {dir.File("capture.mon"), dir.Path.string(), std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        const TPortDiagnosis d = DiagnosePort(path);
        EXPECT_EQ(d.Kind, TPortProblemKind::NotTerminal);
        EXPECT_EQ(d.Text, "Cesta " + path + " nevede k sériovému portu (není to terminál).");
    }
}

TEST(PortDiagnosis, FreePseudoTerminalOpens)
{
    const PtyPair pty;
    EXPECT_EQ(DiagnosePort(pty.Path).Kind, TPortProblemKind::None);
    // An empty text means there is nothing to report.
    EXPECT_EQ(PortOpenProblem(pty.Path), "");
}

TEST(PortDiagnosis, ProbingLeavesTheLineAsItWas)
{
    const PtyPair pty;
    // The test reads the attributes through its own slave descriptor, before and after a probe
    // that opens the same terminal separately.
    const auto before = ReadTermios(pty.Slave);
    ASSERT_TRUE(before.has_value());
    ASSERT_EQ(PortOpenProblem(pty.Path), "");
    const auto after = ReadTermios(pty.Slave);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->CFlag, before->CFlag);
    EXPECT_EQ(after->IFlag, before->IFlag);
    EXPECT_EQ(after->LFlag, before->LFlag);
    EXPECT_EQ(after->OSpeed, before->OSpeed);
    // Neither the lock nor the exclusive mode stays behind.
    int exclusive = -1;
    // TIOCGEXCL reports whether exclusive mode is on; 0 means it is off after the probe.
    ASSERT_EQ(ioctl(pty.Slave, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    // A non-blocking exclusive flock succeeds only if no other open file still holds a lock on the
    // terminal.
    EXPECT_EQ(flock(pty.Slave, LOCK_EX | LOCK_NB), 0);
}

TEST(PortDiagnosis, DeviceHeldByAPortIsBusyUntilReleased)
{
    const PtyPair pty;
    const std::string busy = "Zařízení " + pty.Path + " právě používá jiný program; ukončete jej a zkuste to znovu.";
    int error = 0;
    // holder keeps the device open for as long as it lives; on failure error receives the errno.
    auto holder = TSerialDevice::Open(pty.Path, error);
    ASSERT_NE(holder, nullptr) << error;
    const TPortDiagnosis d = DiagnosePort(pty.Path);
    EXPECT_EQ(d.Kind, TPortProblemKind::Busy);
    EXPECT_EQ(d.Text, busy);
    // Releasing the holder frees the device, after which the same path diagnoses as free.
    holder.reset();
    EXPECT_EQ(PortOpenProblem(pty.Path), "");
}

// Programs that keep others out by one means only: a lock, or the terminal's
// exclusive mode (which the superuser would otherwise walk through).
TEST(PortDiagnosis, LockOrExclusiveModeAloneMakesItBusy)
{
    {
        const PtyPair pty;
        // The lock is held through the test's own descriptor, and DiagnosePort, opening the
        // terminal on its own, runs into it.
        ASSERT_EQ(flock(pty.Slave, LOCK_EX | LOCK_NB), 0);
        EXPECT_EQ(DiagnosePort(pty.Path).Kind, TPortProblemKind::Busy);
    }
    {
        const PtyPair pty;
        ASSERT_EQ(ioctl(pty.Slave, TIOCEXCL), 0);
        EXPECT_EQ(DiagnosePort(pty.Path).Kind, TPortProblemKind::Busy);
        // The other program's exclusive mode is not ours to clear.
        int exclusive = 0;
        ASSERT_EQ(ioctl(pty.Slave, TIOCGEXCL, &exclusive), 0);
        EXPECT_EQ(exclusive, 1);
    }
}

// One row of the parameterised test: Name becomes the suffix of the test name, Error is the errno,
// Group is the group of the device node, and Kind and Text are what the diagnosis must give.
struct ErrorCase {
    const char* Name;
    int Error;
    const char* Group;
    TPortProblemKind Kind;
    const char* Text;
};

class PortProblemText : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(PortProblemText, NamesDeviceReasonAndRemedy)
{
    const ErrorCase& c = GetParam();
    // The path is fixed, so every expected text names /dev/ttyUSB0.
    const TPortDiagnosis d = PortProblemFromError("/dev/ttyUSB0", c.Error, c.Group);
    EXPECT_EQ(d.Kind, c.Kind);
    EXPECT_EQ(d.Text, c.Text);
}

// With a group, the remedy names it in the text and in the usermod command; an empty group gives
// the general advice instead; an unlisted errno such as ELOOP shows its number, 40 on Linux.
INSTANTIATE_TEST_SUITE_P(
    Errors, PortProblemText,
    ::testing::Values(
        ErrorCase{"NoErrorNoText", 0, "dialout", TPortProblemKind::None, ""},
        ErrorCase{"PermissionNamesTheGroup", EACCES, "dialout", TPortProblemKind::NoPermission,
                  "Do zařízení /dev/ttyUSB0 nemáte přístup: přidejte svůj účet do skupiny dialout "
                  "(sudo usermod -aG dialout $USER) a znovu se přihlaste."},
        ErrorCase{"PermissionWithAnotherGroup", EPERM, "uucp", TPortProblemKind::NoPermission,
                  "Do zařízení /dev/ttyUSB0 nemáte přístup: přidejte svůj účet do skupiny uucp "
                  "(sudo usermod -aG uucp $USER) a znovu se přihlaste."},
        ErrorCase{"PermissionWithoutAGroupToJoin", EACCES, "", TPortProblemKind::NoPermission,
                  "Do zařízení /dev/ttyUSB0 nemáte přístup: požádejte správce o právo číst a zapisovat do něj."},
        ErrorCase{"Busy", EBUSY, "dialout", TPortProblemKind::Busy,
                  "Zařízení /dev/ttyUSB0 právě používá jiný program; ukončete jej a zkuste to znovu."},
        ErrorCase{"Missing", ENOENT, "dialout", TPortProblemKind::Missing, "Zařízení /dev/ttyUSB0 neexistuje."},
        ErrorCase{"NoUartBehindTheNode", EIO, "dialout", TPortProblemKind::NoHardware,
                  "Zařízení /dev/ttyUSB0 neodpovídá: port na počítači chybí nebo byl odpojen."},
        ErrorCase{"AnythingElseGivesTheNumber", ELOOP, "", TPortProblemKind::Other,
                  "Zařízení /dev/ttyUSB0 nelze otevřít (chyba systému č. 40)."}),
    [](const auto& p) { return std::string(p.param.Name); });

TEST(DeviceAccessGroup, OnlyAGroupThatMayReadAndWrite)
{
    // other is 0 when no suitable group was found, and even a real gid may have no name in the
    // group database.
    const gid_t other = SomeOtherGroup();
    const group* g = getgrgid(other);
    if (other == 0 || g == nullptr)
        GTEST_SKIP() << "no group other than root to give a file";
    const std::string name = g->gr_name;
    const TempDir dir;
    const std::string node = dir.File("ttyUSB0");
    // A uid of -1 leaves the owner as it is and changes only the group.
    ASSERT_EQ(chown(node.c_str(), static_cast<uid_t>(-1), other), 0) << errno;

    // Read and write for the group make the group a remedy; write alone, as with 0620, or no group
    // bits, as with 0600, do not, and a missing file gives no group either.
    ASSERT_EQ(chmod(node.c_str(), 0660), 0);
    EXPECT_EQ(DeviceAccessGroup(node), name);
    ASSERT_EQ(chmod(node.c_str(), 0620), 0);  // what a pseudo-terminal gives its group
    EXPECT_EQ(DeviceAccessGroup(node), "");
    ASSERT_EQ(chmod(node.c_str(), 0600), 0);
    EXPECT_EQ(DeviceAccessGroup(node), "");
    EXPECT_EQ(DeviceAccessGroup((dir.Path / "gone").string()), "");
}

TEST(DeviceAccessGroup, TheSuperusersGroupIsNoRemedy)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a file to group 0";
    const TempDir dir;
    const std::string node = dir.File("ttyS0");
    // Even with full rights for its group, a node owned by group 0 yields no group to offer.
    ASSERT_EQ(chown(node.c_str(), static_cast<uid_t>(-1), 0), 0);
    ASSERT_EQ(chmod(node.c_str(), 0660), 0);
    EXPECT_EQ(DeviceAccessGroup(node), "");
}

// The whole way from a refused open to the remedy; the superuser is never
// refused, so this runs only for an ordinary account.
TEST(PortDiagnosis, RefusedOpenNamesTheGroupOfTheNode)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser opens any device";
    const PtyPair pty;
    struct stat st {};
    ASSERT_EQ(stat(pty.Path.c_str(), &st), 0);
    const group* g = getgrgid(st.st_gid);
    // A node in group 0, or in a group without a name, has no group to name in the remedy, so the
    // expected text could not be built.
    if (st.st_gid == 0 || g == nullptr)
        GTEST_SKIP() << "the pseudo-terminal belongs to no ordinary group";
    const std::string name = g->gr_name;
    // With mode 0060 the owner bits apply to the owner even when it is in the group, so this
    // process, which owns the terminal, is refused while the group's members would not be.
    ASSERT_EQ(chmod(pty.Path.c_str(), 0060), 0);  // the group may, the owner may not
    const TPortDiagnosis d = DiagnosePort(pty.Path);
    EXPECT_EQ(d.Kind, TPortProblemKind::NoPermission);
    EXPECT_EQ(d.Text, "Do zařízení " + pty.Path + " nemáte přístup: přidejte svůj účet do skupiny " + name +
                          " (sudo usermod -aG " + name + " $USER) a znovu se přihlaste.");
}

}  // namespace
}  // namespace zentaro
