#include "core/record/record_file_path.h"

#include "core/record/buffered_file_stream.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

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
    }
    return current.string();
}

bool SameFile(const std::string& path1, const std::string& path2)
{
    struct stat info1 {};
    struct stat info2 {};
    return ::stat(path1.c_str(), &info1) == 0 && ::stat(path2.c_str(), &info2) == 0 &&
           info1.st_dev == info2.st_dev && info1.st_ino == info2.st_ino;
}

}  // namespace zentaro
