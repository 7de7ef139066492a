#pragma once

#include "core/base/stream.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace zentaro {

// A file that cannot be opened, created, read or written; the message names the
// file and the system's reason.
class EFileStreamError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

class EFOpenError : public EFileStreamError {
public:
    using EFileStreamError::EFileStreamError;
};

// A write that must not replace anything found a file under its name.
class EFileExists : public EFOpenError {
public:
    using EFOpenError::EFOpenError;
};

enum class TFileMode {
    fmCreate,         // create or truncate, read and write
    fmCreateNew,      // create, failing when the file exists; read and write
    fmOpenRead,
    fmOpenWrite,
    fmOpenReadWrite,
};

// File stream that gathers small reads and writes in one buffer, so that a
// record file's 1-, 4- and 8-byte fields cost one system call per buffer.
// Meant for sequential use; position and size queries never touch the file.
// Thread: the owner's; no locking.
class TBufferedFileStream : public TStream {
public:
    static constexpr std::int32_t DefaultBufferMaxSize = 60000;

    // rights are the permission bits of a created file (before the umask).
    TBufferedFileStream(const std::string& fileName, TFileMode mode, unsigned rights = 0666);
    // Takes over handle, a file open for reading and writing; fileName names
    // it in messages.
    TBufferedFileStream(int handle, const std::string& fileName);
    TBufferedFileStream(const TBufferedFileStream&) = delete;
    TBufferedFileStream& operator=(const TBufferedFileStream&) = delete;
    // Flushes and closes; a failure here is lost, so writers call Close first.
    ~TBufferedFileStream() override;

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t GetSize() const override { return FSize; }
    void SetSize(std::int64_t newSize) override;

    // Writes pending bytes to the file; throws EFileStreamError when the file
    // does not take all of them.
    void Flush();
    // Flushes, optionally forces the data to the disk, and closes, reporting
    // every failure. The stream cannot be used afterwards.
    void Close(bool syncToDisk = false);

    std::int32_t BufferMaxSize() const { return FBufferMaxSize; }
    void SetBufferMaxSize(std::int32_t value);
    // The logical position, without a virtual call.
    std::int64_t Position() const { return FPosition; }
    std::int32_t BufferUsed() const { return static_cast<std::int32_t>(FBufferSize); }
    const std::string& FileName() const { return FFileName; }
    int Handle() const { return FFile; }

    // System calls made so far; the buffering is the point of this class.
    std::int64_t FileReads() const { return FFileReads; }
    std::int64_t FileWrites() const { return FFileWrites; }

    // ReadBuffer with the common case inline: the record loader reads tens of
    // millions of small fields.
    void ReadExact(void* buffer, std::size_t count)
    {
        if (FBufferSize - FBufferCursor >= count) {
            std::memcpy(buffer, FBuffer.get() + FBufferCursor, count);
            FBufferCursor += count;
            FPosition += static_cast<std::int64_t>(count);
        } else {
            ReadBuffer(buffer, count);
        }
    }
    // Direct access to buffered bytes for a parser: Peek points at the next
    // Available bytes, Skip consumes up to that many.
    std::size_t Available() const { return FBufferSize - FBufferCursor; }
    const std::uint8_t* Peek() const { return FBuffer.get() + FBufferCursor; }
    void Skip(std::size_t count)
    {
        FBufferCursor += count;
        FPosition += static_cast<std::int64_t>(count);
    }

    // WriteBuffer with the common case inline.
    void WriteExact(const void* buffer, std::size_t count)
    {
        if (static_cast<std::size_t>(FBufferMaxSize) - FBufferCursor >= count) {
            std::memcpy(FBuffer.get() + FBufferCursor, buffer, count);
            FBufferCursor += count;
            if (FBufferCursor > FBufferSize)
                FBufferSize = FBufferCursor;
            FPosition += static_cast<std::int64_t>(count);
            if (FPosition > FSize)
                FSize = FPosition;
            FDoFlush = true;
        } else {
            WriteBuffer(buffer, count);
        }
    }

private:
    [[noreturn]] void Fail(const char* what, int error) const;
    void CloseHandle() noexcept;

    std::string FFileName;
    int FFile = -1;
    std::unique_ptr<std::uint8_t[]> FBuffer;
    std::size_t FBufferSize = 0;    // valid bytes in the buffer
    std::size_t FBufferCursor = 0;  // position inside the buffer
    std::int64_t FBufferPosition = 0;  // file offset of the buffer's first byte
    std::int32_t FBufferMaxSize = DefaultBufferMaxSize;
    std::int64_t FPosition = 0;
    std::int64_t FSize = 0;
    bool FDoFlush = false;
    std::int64_t FFileReads = 0;
    std::int64_t FFileWrites = 0;
};

}  // namespace zentaro
