#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zentaro {

// Identification vocabulary of the card model. The record carries it, but the
// card's firmware block has no settled layout for it, so nothing fills it yet.

enum TCardType : std::uint8_t { ctM310, ctM320 };
inline constexpr int CardTypeCount = 2;

enum TTimeBlockAndLock : std::uint8_t { tblNoBlockNoLock, tblNoBlockLock, tblBlockLock };
inline constexpr int TimeBlockAndLockCount = 3;

enum TGroupControl : std::uint8_t {
    gcSimplex, gcSimplex2, gcDuplex, gcDuplex2, gcTriplex, gcTriplex2, gcKvadruplex,
    gcKvadruplex2, gcParallelDriveBlock1, gcParallelDriveBlock2, gcParallelDriveBlock3,
    gcSelectiveDoors
};
inline constexpr int GroupControlCount = 12;

enum TDriveType : std::uint8_t {
    dtDualSpeed, dtDualSpeedAdapter, dtDualSpeed2, dtFastSpeedRegulated, dtDualSpeed3,
    dtFastSpeedRegulated2, dtDualSpeedHydraulic, dtSingleSpeed, dtSingleSpeed2, dtFastSpeed3,
    dtDualSpeed4, dtDualSpeed5, dtSingleSpeedOneIris, dtDualSpeed6, dtSingleSpeedOneIrisAdapter,
    dtDualSpeedFuji, dtDualSpeedFuji2, dtDualSpeed7, dtDualSpeed8, dtFastSpeedRegulated3,
    dtDualSpeed9, dtDualSpeed10, dtFastSpeedRegulated4
};
inline constexpr int DriveTypeCount = 23;

// Texts are UTF-8; out-of-range values give empty text.
std::string CardTypeText(TCardType value);
std::string TimeBlockAndLockText(TTimeBlockAndLock value);
std::string GroupControlText(TGroupControl value);
// The letter code of the card documentation ("A", "UA", ...).
std::string DriveTypeCode(TDriveType value);
// Short description; empty for the variants documented only by their code.
std::string DriveTypeDescription(TDriveType value);

struct TFirmwareIdentification {
    std::uint8_t MajorVersion = 0;
    std::uint8_t MinorVersion = 0;
    TCardType CardType = ctM310;
    TDriveType DriveType = dtDualSpeed;
    TGroupControl GroupControl = gcSimplex;
    TTimeBlockAndLock TimeBlockAndLock = tblNoBlockNoLock;
    bool SerialModules = false;
    std::array<std::uint8_t, 3> SpecialFeatures{};
    bool operator==(const TFirmwareIdentification&) const = default;
};

// Status bar text of a firmware block: "Verze: " and the block's code page
// 1250 bytes as UTF-8.
std::string FirmwareStatusText(std::string_view firmware);

// Which block a parameter is read from.
enum TDataFrame : std::uint8_t { sfA0, sfA1, sfA5, sfGroupControl };

struct TSourceDefinition {
    TDataFrame Frame = sfA1;
    std::uint8_t Index = 0;     // byte position in the block
    std::uint8_t BitShift = 0;
    std::uint8_t BitMask = 0;   // field width in bits, not a mask
    bool operator==(const TSourceDefinition&) const = default;
};

struct TCardParameter {
    TSourceDefinition Source;
    std::int32_t Number = 0;
    std::string Name;
    std::string Description;  // reserved; no parameter has one
    std::int32_t StateCount = 0;
    std::int32_t Value = 0;   // last decoded value

    // The field's value in a parameter block. A record without any sample
    // shows 0 everywhere, even when its parameter block has arrived; a byte
    // beyond the block reads as 0.
    std::int32_t DecodeValue(std::span<const std::uint8_t> parameters, bool recordHasSamples) const;
};

// Row caption of a parameter number: "P01".."P09", then "P10", "P35", ...
std::string CardParameterCaption(std::int32_t number);

// The card's named parameters, in the card documentation's order.
// Thread: the main thread.
class TCardParameterList {
public:
    void AddParameter(std::int32_t number, const std::string& name, std::uint8_t width,
                      std::uint8_t shift, std::uint8_t byte, TDataFrame frame,
                      std::int32_t stateCount);
    // Clears the list and adds the 26 known parameters.
    void InitParameterList();
    void Clear() { FItems.clear(); }

    // Sets every parameter's Value from the record's parameter block.
    void UpdateValues(std::span<const std::uint8_t> parameters, bool recordHasSamples);
    void UpdateValues(std::string_view parameters, bool recordHasSamples);

    std::size_t Count() const { return FItems.size(); }
    TCardParameter& operator[](std::size_t position) { return *FItems[position]; }
    const TCardParameter& operator[](std::size_t position) const { return *FItems[position]; }

private:
    std::vector<std::unique_ptr<TCardParameter>> FItems;
};

}  // namespace zentaro
