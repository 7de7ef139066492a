/*
 * Buffers a POSIX file descriptor through one window of the file: FBuffer holds FBufferSize bytes
 * starting at file offset FBufferPosition, and FBufferCursor marks FPosition inside it. Reads
 * refill the window with pread, writes fill it in place and set FDoFlush, and Flush writes the
 * whole window back with pwrite at its offset. Seeking inside the window only moves the cursor;
 * other moves, refills and resizes flush first.
 */
#include "core/record/buffered_file_stream.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zentaro {

namespace {

int OpenFlags(TFileMode mode)
{
    switch (mode) {
    case TFileMode::fmCreate: return O_RDWR | O_CREAT | O_TRUNC;
    case TFileMode::fmCreateNew: return O_RDWR | O_CREAT | O_EXCL;
    case TFileMode::fmOpenRead: return O_RDONLY;
    case TFileMode::fmOpenWrite: return O_WRONLY;
    case TFileMode::fmOpenReadWrite: return O_RDWR;
    }
    // A value outside the listed modes opens read-only.
    return O_RDONLY;
}

}  // namespace

TBufferedFileStream::TBufferedFileStream(const std::string& fileName, TFileMode mode, unsigned rights)
    : FFileName(fileName)
{
    FFile = ::open(fileName.c_str(), OpenFlags(mode) | O_CLOEXEC, static_cast<mode_t>(rights));
    if (FFile < 0)
        throw EFOpenError("Soubor \"" + fileName + "\" nelze otevřít: " + std::strerror(errno));
    struct stat info {};
    // A directory can be opened read-only, so it is rejected here with EISDIR.
    if (::fstat(FFile, &info) != 0 || S_ISDIR(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        CloseHandle();
        throw EFOpenError("Soubor \"" + fileName + "\" nelze otevřít: " + std::strerror(error));
    }
    FSize = static_cast<std::int64_t>(info.st_size);
    FBuffer = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(FBufferMaxSize));
}

// The handle is owned from here on: it is closed if fstat fails.
TBufferedFileStream::TBufferedFileStream(int handle, const std::string& fileName) : FFileName(fileName), FFile(handle)
{
    struct stat info {};
    if (::fstat(FFile, &info) != 0) {
        const int error = errno;
        CloseHandle();
        throw EFOpenError("Soubor \"" + fileName + "\" nelze otevřít: " + std::strerror(error));
    }
    FSize = static_cast<std::int64_t>(info.st_size);
    FBuffer = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(FBufferMaxSize));
}

TBufferedFileStream::~TBufferedFileStream()
{
    if (FFile >= 0) {
        try {
            Flush();
        } catch (...) {
        }
        CloseHandle();
    }
}

void TBufferedFileStream::CloseHandle() noexcept
{
    if (FFile >= 0)
        ::close(FFile);
    FFile = -1;
}

void TBufferedFileStream::Fail(const char* what, int error) const
{
    throw EFileStreamError(std::string(what) + " \"" + FFileName + "\": " + std::strerror(error));
}

std::size_t TBufferedFileStream::Read(void* buffer, std::size_t count)
{
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    for (;;) {
        // Serves what the window still holds; when that runs short, the window is flushed, since
        // it is about to be overwritten, and refilled from the current position.
        const std::size_t n = std::min(FBufferSize - FBufferCursor, count - done);
        if (n != 0) {
            std::memcpy(out + done, FBuffer.get() + FBufferCursor, n);
            FBufferCursor += n;
            FPosition += static_cast<std::int64_t>(n);
            done += n;
        }
        // Stops at the size known to the stream, so reading past FSize returns a short count
        // without a system call.
        if (done == count || FPosition >= FSize)
            return done;
        Flush();
        FBufferPosition = FPosition;
        FBufferSize = 0;
        FBufferCursor = 0;
        if (FFile < 0)
            Fail("Chyba čtení souboru", EBADF);
        ssize_t got;
        do {
            got = ::pread(FFile, FBuffer.get(), static_cast<std::size_t>(FBufferMaxSize), FBufferPosition);
        } while (got < 0 && errno == EINTR);
        ++FFileReads;
        if (got < 0)
            Fail("Chyba čtení souboru", errno);
        if (got == 0)
            return done;  // the file is shorter than it was when opened
        FBufferSize = static_cast<std::size_t>(got);
    }
}

std::size_t TBufferedFileStream::Write(const void* buffer, std::size_t count)
{
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        // Writes into the window at the cursor; FBufferSize grows to the cursor, so bytes read
        // earlier but not overwritten are written back unchanged on flush.
        const std::size_t n = std::min(static_cast<std::size_t>(FBufferMaxSize) - FBufferCursor, count - done);
        if (n != 0) {
            std::memcpy(FBuffer.get() + FBufferCursor, in + done, n);
            FBufferCursor += n;
            FBufferSize = std::max(FBufferSize, FBufferCursor);
            FPosition += static_cast<std::int64_t>(n);
            FSize = std::max(FSize, FPosition);
            FDoFlush = true;
            done += n;
        }
        if (done < count) {
            // The buffer is full: write it out (if dirty) and start a new one here.
            Flush();
            FBufferPosition = FPosition;
            FBufferSize = 0;
            FBufferCursor = 0;
        }
    }
    return done;
}

void TBufferedFileStream::Flush()
{
    if (!FDoFlush)
        return;
    if (FFile < 0)
        Fail("Chyba zápisu do souboru", EBADF);
    std::size_t written = 0;
    // pwrite may take fewer bytes than asked; the loop continues at the matching offset, retries
    // on EINTR and treats a zero return as a full disk.
    while (written < FBufferSize) {
        const ssize_t n = ::pwrite(FFile, FBuffer.get() + written, FBufferSize - written,
                                   FBufferPosition + static_cast<std::int64_t>(written));
        ++FFileWrites;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail("Chyba zápisu do souboru", errno);
        }
        if (n == 0)
            Fail("Chyba zápisu do souboru", ENOSPC);
        written += static_cast<std::size_t>(n);
    }
    // The window restarts, empty, at the current position; read-ahead bytes are dropped as well.
    FBufferPosition = FPosition;
    FBufferSize = 0;
    FBufferCursor = 0;
    FDoFlush = false;
}

std::int64_t TBufferedFileStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    std::int64_t target = offset;
    if (origin == TSeekOrigin::soCurrent)
        target += FPosition;
    else if (origin == TSeekOrigin::soEnd)
        target += FSize;
    // Negative targets clamp to 0; a target past FSize is allowed, and a later write there extends
    // the file.
    target = std::max<std::int64_t>(target, 0);
    if (target == FPosition)
        return FPosition;
    // The end of the valid bytes counts as inside, so seeking to the end of the window and then
    // writing just appends to it.
    if (target >= FBufferPosition && target <= FBufferPosition + static_cast<std::int64_t>(FBufferSize)) {
        FBufferCursor = static_cast<std::size_t>(target - FBufferPosition);
    } else {
        // Pending bytes belong at the old place; flush them before leaving it.
        Flush();
        FBufferSize = 0;
        FBufferCursor = 0;
        FBufferPosition = target;
    }
    FPosition = target;
    return FPosition;
}

void TBufferedFileStream::SetSize(std::int64_t newSize)
{
    // Pending bytes are written before truncating, so a later flush cannot write them past the new
    // end.
    Flush();
    newSize = std::max<std::int64_t>(newSize, 0);
    if (::ftruncate(FFile, newSize) != 0)
        Fail("Chyba zápisu do souboru", errno);
    FSize = newSize;
    FBufferSize = 0;
    FBufferCursor = 0;
    // The position is clamped to the new size; the buffer is emptied and restarts there.
    FPosition = std::min(FPosition, FSize);
    FBufferPosition = FPosition;
}

void TBufferedFileStream::Close(bool syncToDisk)
{
    if (FFile < 0)
        return;
    // If flush or fsync fails, the descriptor is still closed before the error is rethrown.
    try {
        Flush();
        if (syncToDisk && ::fsync(FFile) != 0)
            Fail("Chyba zápisu do souboru", errno);
    } catch (...) {
        CloseHandle();
        throw;
    }
    const int result = ::close(FFile);
    const int error = errno;
    FFile = -1;
    // EINTR from close is not reported; the descriptor is marked closed either way.
    if (result != 0 && error != EINTR)
        Fail("Chyba zápisu do souboru", error);
}

void TBufferedFileStream::SetBufferMaxSize(std::int32_t value)
{
    Flush();
    // At least one byte, since an empty buffer would let Write loop without progress.
    FBufferMaxSize = std::max<std::int32_t>(value, 1);
    FBuffer = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(FBufferMaxSize));
    FBufferSize = 0;
    FBufferCursor = 0;
    FBufferPosition = FPosition;
}

}  // namespace zentaro
