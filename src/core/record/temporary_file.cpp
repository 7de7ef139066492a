#include "core/record/temporary_file.h"

#include "core/base/text_helpers.h"
#include "core/record/buffered_file_stream.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zentaro {

namespace {

constexpr std::string_view Marker = ".tmp-";

// ".NAME.tmp-PID-COUNTER-STAMP" next to the target, so that the final rename
// stays on one file system. The name is never reused: a cleaner that removed
// a file under it cannot meet a new one. NAME is cut, at a character, to what
// fits in nameMax bytes beside the rest, so that every name the folder takes
// can be saved.
std::string TemporaryNameFor(const std::filesystem::path& target, std::size_t nameMax)
{
    static std::atomic<unsigned> counter{0};
    const auto stamp = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::string suffix(Marker);
    suffix += std::to_string(::getpid());
    suffix += '-';
    suffix += std::to_string(counter++);
    suffix += '-';
    suffix += std::to_string(stamp % 1000000007ULL);
    const std::string base = target.filename().string();
    const std::size_t room = nameMax > suffix.size() + 1 ? nameMax - suffix.size() - 1 : 0;
    // Without a byte of NAME the cleaner would not know the file; the folder
    // then refuses the name and the save says so.
    const std::size_t kept = std::max<std::size_t>(Utf8PrefixLength(base, room), std::min<std::size_t>(base.size(), 1));
    std::string name = ".";
    name.append(base, 0, kept);
    name += suffix;
    return (target.parent_path() / name).string();
}

// The longest name target's folder takes.
std::size_t NameMaxFor(const std::filesystem::path& target)
{
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 && limit < NAME_MAX ? static_cast<std::size_t>(limit) : NAME_MAX;
}

bool IsNumber(std::string_view text)
{
    if (text.empty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Only names TemporaryNameFor gives: a lookalike is someone else's file.
bool IsTemporaryName(std::string_view name)
{
    const std::size_t marker = name.rfind(Marker);
    if (name.empty() || name[0] != '.' || marker == std::string_view::npos || marker < 2)
        return false;
    std::string_view rest = name.substr(marker + Marker.size());
    for (int field = 0; field < 2; ++field) {
        const std::size_t dash = rest.find('-');
        if (dash == std::string_view::npos || !IsNumber(rest.substr(0, dash)))
            return false;
        rest.remove_prefix(dash + 1);
    }
    return IsNumber(rest);
}

// Names the file the user asked for: the temporary's name means nothing to them.
[[noreturn]] void FailCreate(const std::string& name, int error)
{
    throw EFOpenError("Soubor \"" + name + "\" nelze otevřít: " + std::strerror(error));
}

int LockExclusive(int handle, int flags)
{
    int result;
    do {
        result = ::flock(handle, flags);
    } while (result != 0 && errno == EINTR);
    return result;
}

}  // namespace

TLockedTemporary::TLockedTemporary(const std::filesystem::path& target, const std::string& shownName)
{
    const std::size_t nameMax = NameMaxFor(target);
    for (;;) {
        FName = TemporaryNameFor(target, nameMax);
        const int handle = ::open(FName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (handle < 0) {
            if (errno == EEXIST)
                continue;
            FailCreate(shownName, errno);
        }
        // A cleaner may have locked and removed the file between its creation
        // and this lock; it holds its lock only that long. Where the file
        // system has no locks, no cleaner can lock the file either.
        LockExclusive(handle, LOCK_EX);
        struct stat info {};
        if (::fstat(handle, &info) == 0 && info.st_nlink == 0) {
            ::close(handle);
            continue;
        }
        // The file it replaces keeps its permissions.
        struct stat existing {};
        if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
            ::fchmod(handle, existing.st_mode & 07777);
        // The lock belongs to the open file, not to one descriptor: a second
        // descriptor keeps it after the writer has closed its own.
        FLock = ::fcntl(handle, F_DUPFD_CLOEXEC, 0);
        if (FLock < 0) {
            const int error = errno;
            ::unlink(FName.c_str());
            ::close(handle);
            FailCreate(shownName, error);
        }
        FHandle = handle;
        return;
    }
}

TLockedTemporary::~TLockedTemporary()
{
    if (FHandle >= 0)
        ::close(FHandle);
    ::close(FLock);
}

int TLockedTemporary::TakeHandle()
{
    const int handle = FHandle;
    FHandle = -1;
    return handle;
}

int RemoveStaleTemporaries(const std::filesystem::path& folder)
{
    const std::string path = folder.empty() ? std::string(".") : folder.string();
    DIR* directory = ::opendir(path.c_str());
    if (directory == nullptr)
        return 0;
    const int parent = ::dirfd(directory);
    int removed = 0;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name = entry->d_name;
        if ((entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) || !IsTemporaryName(name))
            continue;
        // Never through a link, and never waiting on a pipe.
        const int handle = ::openat(parent, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (handle < 0)
            continue;
        struct stat opened {};
        struct stat named {};
        // Removed while the lock is held, and only if the name still leads to
        // the file that was locked.
        if (::fstat(handle, &opened) == 0 && S_ISREG(opened.st_mode) && LockExclusive(handle, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(parent, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino && ::unlinkat(parent, entry->d_name, 0) == 0)
            ++removed;
        ::close(handle);
    }
    ::closedir(directory);
    return removed;
}

}  // namespace zentaro
