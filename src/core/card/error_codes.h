#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zentaro {

// Event kinds. The ordinal is what record files store for an event.
enum TLiftDeviceError : std::uint8_t {
    msNone, msColdReset, msWarmReset, msMemoryLost, msPhaseError, msSafetyCircuitError,
    msFireRideModeActivated, msReporterMode, msLiftDowntime, msPositionSensorsError,
    msFloorCrossoverOnStop, msWrongPosition, msWrongPositionOnComparativeContact,
    msWrongPositionOutOfComparativeContact, msWrongPositionAtTopFloor,
    msErrorSlowingDownAtTopFloor, msErrorSlowingDownAtBottomFloor, msOpenDoorResponseError,
    msCloseDoorTimeExceed, msOpenDoorTimeExceed, msSpontaneousDoorOpen, msShutterCloseFail,
    msShutterReleaseOnRun, msMotorOverheat, msSlowDriveTimeExceed, msDriveTimeExceed,
    msContactorDropputErrorAfterRide, msContactorDropputErrorBeforeRide, msContactorDropputError,
    msContactorClosureResponseError, msContactorDroppoutOnRide, msContactorDroppoutOnRide2,
    msReset, msOpenDoorBackResponseError, msSafetyCircuitBrakedownDuringRun,
    msDoorCircuitBrakedownDuringRun, msPositionSensors, msHydraulicSensorsFailure,
    msErrorComparativeSensorTop, msErrorComparativeSensorBottom, msPositionLost, msPhaseFailure,
    msBlockingState, msSchaftSealsOpen, msDataFrameReceiveBreak, msTimeCut, msCallerCommError,
    msReachEndSwitch, msTopBottomFloorInSameTime
};
inline constexpr int LiftDeviceErrorCount = 49;

// Colour 0x00BBGGRR, or 0xFF0000nn for system colour nn.
using TColor = std::uint32_t;

struct TErrorCode {
    TLiftDeviceError Index = msNone;
    std::int32_t CardCode = 0;
    std::string Caption;
    std::int32_t Occurence = 0;
    bool VisibleInList = true;
    TColor Color = 0;

    void Assign(const TErrorCode& source) { *this = source; }
};

// The known error codes in a fixed order (registry keys are positions) and a
// lookup by error; errors without an entry of their own resolve to msNone's.
// Thread: the main thread.
class TErrorCodeList {
public:
    void AddErrorCode(TLiftDeviceError error, std::int32_t cardCode, const std::string& caption,
                      bool visibleInList, TColor color);
    void InitErrorCodes();
    void Clear();

    std::size_t Count() const { return FItems.size(); }
    TErrorCode& operator[](std::size_t position) { return *FItems[position]; }
    const TErrorCode& operator[](std::size_t position) const { return *FItems[position]; }
    // Entry of an error, or nullptr when the slot is empty (before msNone is added).
    TErrorCode* Lookup(TLiftDeviceError error) const { return FLookup[error]; }

    // Caption for a stored error value: values above the enumeration, or with
    // no entry, get the first entry's caption.
    std::string CaptionOf(int error) const;

private:
    std::vector<std::unique_ptr<TErrorCode>> FItems;
    std::array<TErrorCode*, LiftDeviceErrorCount> FLookup{};
};

// Caption of an event's error: empty without an error code list.
std::string GetErrorMessage(const TErrorCodeList* codes, int error);

// Maps the card's error number (state frame byte 19) to an event kind;
// numbers above 46 give msNone, and 0 means no error at all.
TLiftDeviceError CardErrorNumberToError(std::uint8_t errorNumber);

}  // namespace zentaro
