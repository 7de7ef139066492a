#include "core/record/record_file_path.h"

#include "core/record/buffered_file_stream.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace zentaro {

namespace {

// Matches the kernel's own limit on links followed in one lookup.
constexpr int MaxLinkHops = 40;

std::string KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "složka";
    if (S_ISFIFO(mode))
        return "pojmenovaná roura";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "zařízení";
    if (S_ISSOCK(mode))
        return "soket";
    return "zvláštní soubor";
}

std::string Refusal(const std::string& path, mode_t mode)
{
    return "Soubor \"" + path + "\" nelze použít: není to obyčejný soubor, ale " + KindOf(mode) + ".";
}

// "x/", "x/." and "x/.." name a folder: a save would create it and then fail.
bool EndsInAFileName(const std::filesystem::path& path)
{
    const std::filesystem::path last = path.filename();
    return !last.empty() && last != "." && last != "..";
}

std::string WriteProtected(const std::string& path)
{
    return "Soubor \"" + path + "\" je chráněn proti zápisu; nelze jej přepsat.";
}

void RefuseFolderName(const std::string& path)
{
    if (path.empty())
        throw EFOpenError("Název souboru je prázdný.");
    throw EFOpenError("Soubor \"" + path + "\" nelze použít: název nekončí jménem souboru.");
}

}  // namespace

std::string NotAFileReason(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode))
        return {};
    return Refusal(path, info.st_mode);
}

std::string ResolveWriteTarget(const std::string& path)
{
    namespace fs = std::filesystem;
    fs::path current(path);
    if (!EndsInAFileName(current))
        RefuseFolderName(path);
    for (int hops = 0;; ++hops) {
        struct stat info {};
        // Whatever keeps the name from being looked at (a missing folder, no
        // access) is for the save itself to report.
        if (::lstat(current.c_str(), &info) != 0)
            break;
        if (S_ISREG(info.st_mode))
            break;
        if (!S_ISLNK(info.st_mode))
            throw EFOpenError(Refusal(path, info.st_mode));
        std::error_code error;
        const fs::path link = fs::read_symlink(current, error);
        if (error)
            throw EFOpenError("Soubor \"" + path + "\" nelze otevřít: " + error.message());
        if (hops >= MaxLinkHops)
            throw EFOpenError("Soubor \"" + path + "\" nelze otevřít: " + std::strerror(ELOOP));
        current = link.is_absolute() ? link : current.parent_path() / link;
        // A link to "dir/" would make the save create that folder.
        if (!EndsInAFileName(current))
            RefuseFolderName(path);
    }
    return current.string();
}

void CheckReplaceable(const std::string& target, const std::string& path)
{
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0)
        return;  // nothing to replace; the save reports what keeps it from writing
    // The rename needs only the folder: the file's own protection is honoured
    // here, as cp honours it. Root passes every permission check, so for root
    // only a file nobody may write counts as protected.
    if (::geteuid() == 0 && (info.st_mode & 0222) == 0)
        throw EFOpenError(WriteProtected(path));
    if (::access(target.c_str(), W_OK) != 0) {
        const int error = errno;
        if (error == EACCES || error == EPERM)
            throw EFOpenError(WriteProtected(path));
        throw EFOpenError("Soubor \"" + path + "\" nelze přepsat: " + std::strerror(error));
    }
    if (info.st_nlink > 1)
        throw EFOpenError("Soubor \"" + path + "\" má více pevných odkazů; uložení by je rozdělilo.");
}

bool SameFile(const std::string& path1, const std::string& path2)
{
    struct stat info1 {};
    struct stat info2 {};
    return ::stat(path1.c_str(), &info1) == 0 && ::stat(path2.c_str(), &info2) == 0 &&
           info1.st_dev == info2.st_dev && info1.st_ino == info2.st_ino;
}

}  // namespace zentaro
