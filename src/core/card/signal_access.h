#pragma once

#include "core/card/card_state.h"

#include <cstddef>
#include <cstdint>

namespace zentaro {

// Where one signal's value lies in a decoded state, so that readers going over
// millions of states skip GetStates' switches: a byte (a bool or a small
// number), or one bit of a 32-bit or an 8-bit mask. A signal that is not
// stored as such, or a place that does not read what GetStates gives on every
// decoded frame tried, is read through GetStates; so Read always answers what
// GetStates answers (and throws where it throws).
// Thread: any (a plain value).
class TSignalAccess {
public:
    enum TKind : std::uint8_t { Decoder, Byte, Bit32, Bit8 };

    TSignalAccess() = default;
    // The checked access of a pair, from a table built once.
    static TSignalAccess Of(TCardStateGroup group, TCardStateIndex index) noexcept;

    std::uint8_t Read(const TCardState& state) const
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&state);
        switch (FKind) {
        case Byte: return bytes[FOffset];
        case Bit32: {
            std::uint32_t word;
            __builtin_memcpy(&word, bytes + FOffset, sizeof word);
            return static_cast<std::uint8_t>((word >> FBit) & 1u);
        }
        case Bit8: return static_cast<std::uint8_t>((bytes[FOffset] >> FBit) & 1u);
        case Decoder: break;
        }
        return state.GetStates(FGroup, FIndex);
    }

    TKind Kind() const noexcept { return FKind; }
    bool Direct() const noexcept { return FKind != Decoder; }
    // The 8-byte pieces of the state (see StatePiece) a direct access reads,
    // first to last: a mask may span two.
    std::size_t FirstPiece() const noexcept { return FOffset / 8; }
    std::size_t LastPiece() const noexcept { return (FOffset + BytesOf(FKind) - 1) / 8; }
    // The bytes a direct access of kind reads.
    static constexpr std::size_t BytesOf(TKind kind) noexcept { return kind == Bit32 ? 4 : 1; }
    TCardStateGroup Group() const noexcept { return FGroup; }
    TCardStateIndex Index() const noexcept { return FIndex; }

private:
    friend struct TSignalAccessBuilder;
    TSignalAccess(TKind kind, std::uint8_t bit, std::uint16_t offset, TCardStateGroup group, TCardStateIndex index)
        : FKind(kind), FBit(bit), FOffset(offset), FGroup(group), FIndex(index)
    {
    }

    TKind FKind = Decoder;
    std::uint8_t FBit = 0;
    std::uint16_t FOffset = 0;
    TCardStateGroup FGroup = sgOther;
    TCardStateIndex FIndex = siMachineState;
};

// A state's bytes in 8-byte pieces (the last one filled up with zeros): a
// change touches few of them, so readers compare pieces to find the signals
// that may have changed, through each direct access's Offset and Size.
inline constexpr std::size_t StatePieceCount = (sizeof(TCardState) + 7) / 8;
inline std::uint64_t StatePiece(const TCardState& state, std::size_t c) noexcept
{
    std::uint64_t piece = 0;
    const std::size_t size = c + 1 < StatePieceCount || sizeof(TCardState) % 8 == 0 ? 8 : sizeof(TCardState) % 8;
    __builtin_memcpy(&piece, reinterpret_cast<const unsigned char*>(&state) + c * 8, size);
    return piece;
}

// Every signal value a card state offers, numbered: one slot for each
// (group, index) pair that TCardState::GetStates answers.
// Thread: any (the table is built once and never changes).
class TSignalSlots {
public:
    // No more slots than pairs: room for a fixed-size array of them.
    static constexpr int MaxCount = CardStateGroupCount * CardStateIndexCount;
    static int Count() noexcept;
    // The slot of a pair, or -1 when GetStates does not answer it.
    static int Of(TCardStateGroup group, TCardStateIndex index) noexcept;
    static const TSignalAccess& Access(int slot) noexcept;
    // The values of every slot of state, Count() bytes into out.
    static void Values(const TCardState& state, std::uint8_t* out) noexcept;
    // out holds the values of before; makes it hold those of now, reading
    // only the slots whose bytes differ between the two.
    static void Refresh(const TCardState& before, const TCardState& now, std::uint8_t* out) noexcept;
};

}  // namespace zentaro
