#include "core/comm/port_diagnosis.h"

#include "core/comm/network_port.h"

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace zentaro {

namespace {

// getgrgid_r with a buffer that grows for groups with many members.
std::string GroupName(gid_t gid)
{
    std::vector<char> buffer(1024);
    for (;;) {
        group entry{};
        group* found = nullptr;
        const int error = getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        return error == 0 && found != nullptr && found->gr_name != nullptr ? std::string(found->gr_name)
                                                                             : std::string();
    }
}

class TFd {
public:
    explicit TFd(int fd) : FFd(fd) {}
    ~TFd()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }

private:
    int FFd;
};

TPortDiagnosis Problem(TPortProblemKind kind, std::string text) { return {kind, std::move(text)}; }

}  // namespace

TPortDiagnosis PortProblemFromError(const std::string& devicePath, int error, const std::string& group)
{
    const std::string& p = devicePath;
    switch (error) {
    case 0:
        return {};
    case ENOENT:
    case ENOTDIR:
        return Problem(TPortProblemKind::Missing, "Zařízení " + p + " neexistuje.");
    case ENOTTY:
    case EISDIR:
        return Problem(TPortProblemKind::NotTerminal, "Cesta " + p + " nevede k sériovému portu (není to terminál).");
    case EBUSY:
    case EWOULDBLOCK:
        return Problem(TPortProblemKind::Busy,
                       "Zařízení " + p + " právě používá jiný program; ukončete jej a zkuste to znovu.");
    case EACCES:
    case EPERM:
        if (group.empty())
            return Problem(TPortProblemKind::NoPermission,
                           "Do zařízení " + p + " nemáte přístup: požádejte správce o právo číst a zapisovat do něj.");
        return Problem(TPortProblemKind::NoPermission, "Do zařízení " + p +
                                                           " nemáte přístup: přidejte svůj účet do skupiny " + group +
                                                           " (sudo usermod -aG " + group +
                                                           " $USER) a znovu se přihlaste.");
    case EIO:
    case ENXIO:
    case ENODEV:
        return Problem(TPortProblemKind::NoHardware,
                       "Zařízení " + p + " neodpovídá: port na počítači chybí nebo byl odpojen.");
    default:
        return Problem(TPortProblemKind::Other,
                       "Zařízení " + p + " nelze otevřít (chyba systému č. " + std::to_string(error) + ").");
    }
}

std::string DeviceAccessGroup(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || st.st_gid == 0)
        return {};
    // Joining a group helps only when the group may read and write.
    if ((st.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
        return {};
    return GroupName(st.st_gid);
}

TPortDiagnosis DiagnosePort(const std::string& devicePath)
{
    // Whether a server answers is only known by connecting, which the port
    // does without waiting; here only the address itself is checked.
    if (IsNetworkPortName(devicePath)) {
        TPortDiagnosis d;
        if (!ParseNetworkPort(devicePath, &d.Text))
            d.Kind = TPortProblemKind::Other;
        return d;
    }
    struct stat st {};
    if (::stat(devicePath.c_str(), &st) != 0)
        return PortProblemFromError(devicePath, errno, {});
    // Only a character device can be a port; nothing else is worth opening.
    if (!S_ISCHR(st.st_mode))
        return PortProblemFromError(devicePath, S_ISDIR(st.st_mode) ? EISDIR : ENOTTY, {});

    const TFd fd(::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0) {
        const int error = errno;
        return PortProblemFromError(devicePath, error, DeviceAccessGroup(devicePath));
    }
    if (!isatty(fd.Get()))
        return PortProblemFromError(devicePath, ENOTTY, {});
    // The superuser gets past another program's exclusive mode and would
    // then fight it for the bytes: ask for the mode instead of relying on
    // the open to fail.
    int exclusive = 0;
    if (ioctl(fd.Get(), TIOCGEXCL, &exclusive) == 0 && exclusive != 0)
        return PortProblemFromError(devicePath, EBUSY, {});
    if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
        return PortProblemFromError(devicePath, errno == EWOULDBLOCK ? EBUSY : errno, {});
    return {};
}

std::string PortOpenProblem(const std::string& devicePath) { return DiagnosePort(devicePath).Text; }

}  // namespace zentaro
