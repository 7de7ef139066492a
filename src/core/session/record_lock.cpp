#include "core/session/record_lock.h"

#include "core/base/text_helpers.h"
#include "core/record/buffered_file_stream.h"
#include "core/record/record_file_path.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zentaro {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t NameMax = 255;
constexpr std::string_view Suffix = ".lock";

std::string AbsoluteTarget(const std::string& recordPath)
{
    return fs::absolute(ResolveWriteTarget(recordPath)).lexically_normal().string();
}

// flock without waiting (operation LOCK_EX or LOCK_SH); errno tells why not.
int TryLock(int handle, int operation)
{
    int result;
    do {
        result = ::flock(handle, operation | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result;
}

// The lock file is still the one under its name (a releasing recorder
// removes it after unlocking; a lock on the removed file guards nothing).
bool StillNamed(int handle, const std::string& name)
{
    struct stat opened {};
    struct stat named {};
    return ::fstat(handle, &opened) == 0 && ::stat(name.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

std::uint64_t Fnv1a(std::string_view text)
{
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

}  // namespace

std::string TRecordLock::LockFileName(const std::string& target)
{
    const fs::path path(target);
    const std::string name = path.filename().string();
    std::string lockName = "." + name + std::string(Suffix);
    if (lockName.size() > NameMax) {
        // A long name keeps a readable start, cut on a character boundary,
        // and a hash of the whole that keeps two long names apart.
        char hash[17];
        std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a(name)));
        const std::size_t keep = Utf8PrefixLength(name, NameMax - 1 - 1 - 16 - Suffix.size());
        lockName = "." + name.substr(0, keep) + "~" + hash + std::string(Suffix);
    }
    return (path.parent_path() / lockName).string();
}

TRecordLock::~TRecordLock() { Release(); }

bool TRecordLock::Take(const std::string& recordPath)
{
    const std::string target = AbsoluteTarget(recordPath);
    if (Held() && target == FTarget)
        return true;
    const std::string lockFile = LockFileName(target);
    std::error_code error;
    fs::create_directories(fs::path(target).parent_path(), error);
    for (;;) {
        const int handle = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (handle < 0)
            throw EFOpenError("Záznam \"" + recordPath + "\" nelze zamknout: " + std::strerror(errno));
        if (TryLock(handle, LOCK_EX) != 0) {
            const int lockError = errno;
            ::close(handle);
            if (lockError == EWOULDBLOCK)
                return false;
            throw EFOpenError("Záznam \"" + recordPath + "\" nelze zamknout: " + std::strerror(lockError));
        }
        if (!StillNamed(handle, lockFile)) {
            ::close(handle);
            continue;
        }
        Release();
        FHandle = handle;
        FTarget = target;
        FLockFile = lockFile;
        return true;
    }
}

void TRecordLock::Release(bool keepMarker)
{
    if (FHandle < 0)
        return;
    // Removed while still locked, so that nobody takes a lock on a file that
    // is about to go.
    if (!keepMarker)
        ::unlink(FLockFile.c_str());
    ::close(FHandle);
    FHandle = -1;
    FTarget.clear();
    FLockFile.clear();
}

// The lock file of the record path names; empty for a name that can hold no
// record (nothing can be recorded into it either).
std::string LockFileOf(const std::string& recordPath)
{
    try {
        return TRecordLock::LockFileName(AbsoluteTarget(recordPath));
    } catch (const EFOpenError&) {
        return {};
    }
}

bool TRecordLock::Holds(const std::string& recordPath) const
{
    if (!Held())
        return false;
    try {
        return AbsoluteTarget(recordPath) == FTarget;
    } catch (const EFOpenError&) {
        return false;
    }
}

bool TRecordLock::HeldElsewhere(const std::string& recordPath)
{
    const std::string lockFile = LockFileOf(recordPath);
    if (lockFile.empty())
        return false;
    const int handle = ::open(lockFile.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0)
        return false;
    const bool held = TryLock(handle, LOCK_SH) != 0 && errno == EWOULDBLOCK;
    ::close(handle);
    return held;
}

bool TRecordLock::LeftBehind(const std::string& recordPath)
{
    const std::string lockFile = LockFileOf(recordPath);
    struct stat info {};
    return !lockFile.empty() && ::lstat(lockFile.c_str(), &info) == 0 && S_ISREG(info.st_mode) && !HeldElsewhere(recordPath);
}

}  // namespace zentaro
