#pragma once

#include "core/base/stream.h"
#include "core/format/ole_date.h"

#include <cstdint>
#include <functional>
#include <string>

namespace zentaro {

// In-memory stream with little-endian typed primitives. Every block on the data
// path is one. A typed read past the end yields the bytes that were there with
// the missing high bytes zero (an empty stream reads 0).
// Thread: the owner's; no locking.
class TMemoryStreamEx : public TMemoryStream {
public:
    void WriteByte(std::uint8_t data) { Put(&data, 1); }
    void WriteWord(std::uint16_t data);
    void WriteCardinal(std::uint32_t data);
    void WriteInt64(std::int64_t data);
    // Short strings hold single-byte characters; at most 255 are written.
    void WriteShortString(const std::string& data);
    void WriteUnixTime(TDateTime data);

    std::uint8_t ReadByte();
    std::uint16_t ReadWord();
    std::uint32_t ReadCardinal();
    std::int64_t ReadInt64();
    std::string ReadShortString();
    TDateTime ReadUnixTime();

    // Copies source's bytes from its position to its end to this position.
    void WriteStream(TMemoryStream& source);
    // Moves count bytes from here into destination, zero-filling what is missing.
    void ReadStream(TMemoryStream& destination, std::int32_t count);
    // Removes count bytes at the position; the position ends at the new end.
    void Delete(std::uint32_t count);

    // "FF FF 5A " form of the whole stream; resets the position to 0.
    std::string HexDump();
    // Hands HexDump to present (the application shows it in a message box),
    // then resets the position to 0.
    void Show(const std::function<void(const std::string&)>& present);

private:
    void Put(const void* data, std::size_t count) { WriteBuffer(data, count); }
    std::uint64_t GetLittleEndian(std::size_t bytes);
};

}  // namespace zentaro
