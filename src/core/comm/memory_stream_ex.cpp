/*
 * Writes little-endian integers, length-prefixed short strings and Unix-epoch times into the
 * stream's buffer and reads them back, alongside block copies, deletion and a hex view. Writes go
 * through Put to WriteBuffer. Reads use Read, or index FData directly against FPosition and FSize,
 * so reading past the end gives zero bytes rather than failing.
 */
#include "core/comm/memory_stream_ex.h"

#include <cstdlib>
#include <algorithm>

namespace zentaro {

namespace {

// Emits the lowest bytes of value, least significant first: 0x1234 with bytes 2 writes 34 12. The
// value is widened to 64 bits first, so WriteInt64(-1) writes eight FF bytes.
template <typename T>
void PutLittleEndian(TMemoryStreamEx& stream, T value, std::size_t bytes)
{
    std::uint8_t buffer[8];
    auto v = static_cast<std::uint64_t>(value);
    for (std::size_t i = 0; i < bytes; ++i) {
        buffer[i] = static_cast<std::uint8_t>(v & 0xFF);
        v >>= 8;
    }
    stream.WriteBuffer(buffer, bytes);
}

}  // namespace

void TMemoryStreamEx::WriteWord(std::uint16_t data) { PutLittleEndian(*this, data, 2); }
void TMemoryStreamEx::WriteCardinal(std::uint32_t data) { PutLittleEndian(*this, data, 4); }
void TMemoryStreamEx::WriteInt64(std::int64_t data) { PutLittleEndian(*this, data, 8); }

void TMemoryStreamEx::WriteShortString(const std::string& data)
{
    // Longer text is cut to its first 255 bytes so that the length fits in the single prefix byte;
    // a 300-character string writes FF followed by 255 bytes.
    const std::size_t n = data.size() > 255 ? 255 : data.size();
    WriteByte(static_cast<std::uint8_t>(n));
    Put(data.data(), n);
}

void TMemoryStreamEx::WriteUnixTime(TDateTime data)
{
    const std::int64_t ms = DateTimeToMilliseconds(data);
    const std::int64_t epoch = DateTimeToMilliseconds(UnixDateDelta);
    // Whole seconds come from the distance to the epoch and the sign is added afterwards, so both
    // sides round toward the epoch: 1.5 s before it gives -1, not -2.
    std::int64_t seconds = std::llabs(ms - epoch) / 1000;
    if (data < UnixDateDelta)
        seconds = -seconds;
    // Only the low 32 bits are written; -1 goes out as FF FF FF FF.
    WriteCardinal(static_cast<std::uint32_t>(static_cast<std::uint64_t>(seconds) & 0xFFFFFFFFu));
}

std::uint64_t TMemoryStreamEx::GetLittleEndian(std::size_t bytes)
{
    std::uint8_t buffer[8] = {};
    const std::size_t got = Read(buffer, bytes);
    std::uint64_t v = 0;
    // Only the got bytes actually read are assembled, the last one first, so any missing high
    // bytes stay zero: 34 12 gives 0x1234, and a lone 34 gives 0x34.
    for (std::size_t i = got; i-- > 0;)
        v = (v << 8) | buffer[i];
    return v;
}

std::uint8_t TMemoryStreamEx::ReadByte()
{
    if (FPosition < FSize)
        return FData[FPosition++];
    return 0;
}

std::uint16_t TMemoryStreamEx::ReadWord() { return static_cast<std::uint16_t>(GetLittleEndian(2)); }
std::uint32_t TMemoryStreamEx::ReadCardinal() { return static_cast<std::uint32_t>(GetLittleEndian(4)); }
std::int64_t TMemoryStreamEx::ReadInt64() { return static_cast<std::int64_t>(GetLittleEndian(8)); }

std::string TMemoryStreamEx::ReadShortString()
{
    const std::size_t n = ReadByte();
    std::string text(n, '\0');
    // A length byte larger than what remains yields only the bytes that were there, and the string
    // shrinks to match.
    const std::size_t got = Read(text.data(), n);
    text.resize(got);
    return text;
}

TDateTime TMemoryStreamEx::ReadUnixTime()
{
    const std::uint32_t seconds = ReadCardinal();
    // The four bytes are taken as unsigned seconds after the epoch.
    return IncMilliSecond(UnixDateDelta, static_cast<std::int64_t>(seconds) * 1000);
}

void TMemoryStreamEx::WriteStream(TMemoryStream& source)
{
    if (source.Size() == 0 || source.Position() >= source.Size())
        return;
    const std::size_t n = source.Size() - source.Position();
    Put(source.Memory() + source.Position(), n);
    // Moves source to its end, as if its bytes had been read.
    source.Seek(static_cast<std::int64_t>(n), TSeekOrigin::soCurrent);
}

void TMemoryStreamEx::ReadStream(TMemoryStream& destination, std::int32_t count)
{
    if (count <= 0)
        return;
    const auto wanted = static_cast<std::size_t>(count);
    // destination always receives exactly count bytes. With count 10 and 4 bytes left, 4 are
    // copied, 6 zeros follow, and this stream's position ends at its end.
    const std::size_t available = FPosition < FSize ? FSize - FPosition : 0;
    const std::size_t n = wanted < available ? wanted : available;
    destination.WriteBuffer(FData.data() + FPosition, n);
    FPosition += n;
    if (n < wanted) {
        const std::vector<std::uint8_t> zeros(wanted - n, 0);
        destination.WriteBuffer(zeros.data(), zeros.size());
    }
}

void TMemoryStreamEx::Delete(std::uint32_t count)
{
    const std::size_t p = FPosition < FSize ? FPosition : FSize;
    // With size 10, position 4 and count 3, bytes 7..9 move down to 4..6 and the size becomes 7. A
    // count larger than the tail removes only the tail.
    const std::size_t cut = count < FSize - p ? count : FSize - p;
    std::copy(FData.begin() + static_cast<std::ptrdiff_t>(p + cut),
              FData.begin() + static_cast<std::ptrdiff_t>(FSize),
              FData.begin() + static_cast<std::ptrdiff_t>(p));
    FSize -= cut;
    FPosition = FSize;
}

std::string TMemoryStreamEx::HexDump()
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(FSize * 3);
    for (std::size_t i = 0; i < FSize; ++i) {
        // Each byte becomes its high-nibble digit, its low-nibble digit and a space, so three
        // characters per byte, which is what the reserve allows for.
        text += digits[FData[i] >> 4];
        text += digits[FData[i] & 0x0F];
        text += ' ';
    }
    FPosition = 0;
    return text;
}

void TMemoryStreamEx::Show(const std::function<void(const std::string&)>& present)
{
    const std::string text = HexDump();
    if (present)
        present(text);
    FPosition = 0;
}

}  // namespace zentaro
