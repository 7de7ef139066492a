#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace zentaro {

// Raised when a stream cannot deliver or take the bytes a caller insists on.
class EStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class EReadError : public EStreamError {
public:
    EReadError() : EStreamError("Chyba čtení z proudu.") {}
};

class EWriteError : public EStreamError {
public:
    EWriteError() : EStreamError("Chyba zápisu do proudu.") {}
};

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// Byte stream with a size and a current position. Read and Write transfer what
// they can and return the count; ReadBuffer and WriteBuffer insist on all of it.
// Thread: whichever thread owns the stream; no internal locking.
class TStream {
public:
    virtual ~TStream() = default;

    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
    virtual std::int64_t GetSize() const = 0;
    virtual void SetSize(std::int64_t newSize) = 0;

    std::int64_t GetPosition() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::soBeginning); }

    void ReadBuffer(void* buffer, std::size_t count);
    void WriteBuffer(const void* buffer, std::size_t count);

    // Copies count bytes from source's position (count 0: all of source from
    // its start, as the platform stream does). Returns the bytes copied.
    std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

// Growable in-memory stream.
class TMemoryStream : public TStream {
public:
    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t GetSize() const override { return static_cast<std::int64_t>(FSize); }
    void SetSize(std::int64_t newSize) override;

    void Clear();
    const std::uint8_t* Memory() const { return FData.data(); }
    std::uint8_t* Memory() { return FData.data(); }
    std::size_t Position() const { return FPosition; }
    std::size_t Size() const { return FSize; }

protected:
    // Capacity grows geometrically so that byte-by-byte writes stay amortised O(1).
    void EnsureCapacity(std::size_t required);

    std::vector<std::uint8_t> FData;
    std::size_t FSize = 0;
    std::size_t FPosition = 0;
};

}  // namespace zentaro
