#include "core/card/error_codes.h"

namespace zentaro {

void TErrorCodeList::AddErrorCode(TLiftDeviceError error, std::int32_t cardCode, const std::string& caption,
                                  bool visibleInList, TColor color)
{
    auto code = std::make_unique<TErrorCode>();
    code->Index = error;
    code->CardCode = cardCode;
    code->Caption = caption;
    code->VisibleInList = visibleInList;
    code->Color = color;
    TErrorCode* entry = code.get();
    FItems.push_back(std::move(code));
    if (error == msNone)
        FLookup.fill(entry);
    else
        FLookup[error] = entry;
}

void TErrorCodeList::Clear()
{
    FLookup.fill(nullptr);
    FItems.clear();
}

void TErrorCodeList::InitErrorCodes()
{
    Clear();
    // The order is the registry's: settings are stored by position.
    AddErrorCode(msNone, 0, "Neznámá chyba", true, 0x000000);
    AddErrorCode(msColdReset, 1, "Studený reset", true, 0x0000FF);
    AddErrorCode(msWarmReset, 2, "Teplý reset", true, 0x0000FF);
    AddErrorCode(msMemoryLost, 3, "RAM ztratila obsah", true, 0x0000FF);
    AddErrorCode(msPhaseError, 10, "Chyba fází", true, 0x0000FF);
    AddErrorCode(msSafetyCircuitError, 11, "Chyba hlavního bezpečnostního obvodu", true, 0x0000FF);
    AddErrorCode(msFireRideModeActivated, 12, "Aktivována požární jízda", true, 0x000000);
    AddErrorCode(msReporterMode, 13, "Režim HASIČ", true, 0x0000FF);
    AddErrorCode(msLiftDowntime, 14, "Odstavení výtahu", true, 0x0000FF);
    AddErrorCode(msCallerCommError, 15, "Chyba sériové linky vnějších přivolávačů", true, 0x000000);
    AddErrorCode(msPositionSensorsError, 20, "Chyba snímačů polohy", true, 0x0000FF);
    AddErrorCode(msFloorCrossoverOnStop, 21, "Po zastavení přejel patro", true, 0x0000FF);
    AddErrorCode(msWrongPosition, 22, "Zjištěna nesprávná poloha", true, 0x0000FF);
    AddErrorCode(msWrongPositionOnComparativeContact, 23, "Zjištěna nesprávná poloha na srovnávacím kontaktu", true, 0x0000FF);
    AddErrorCode(msWrongPositionOutOfComparativeContact, 24, "Zjištěna nesprávná poloha mimo srovnávací kontakt", true, 0x0000FF);
    AddErrorCode(msWrongPositionAtTopFloor, 25, "Zjištěna nesprávná poloha v nejvyšší stanici", true, 0x0000FF);
    AddErrorCode(msErrorSlowingDownAtTopFloor, 26, "Chyba zpomalení v horní krajní stanici", true, 0x0000FF);
    AddErrorCode(msErrorSlowingDownAtBottomFloor, 27, "Chyba zpomalení v dolní krajní stanici", true, 0x0000FF);
    AddErrorCode(msReachEndSwitch, 28, "Přejetí na koncový vypínač (pouze u hydraul. Výtahů)", true, 0x0000FF);
    AddErrorCode(msTopBottomFloorInSameTime, 29, "Zároveň aktivní dolní i horní srovnávací snímač", true, 0x0000FF);
    AddErrorCode(msOpenDoorResponseError, 30, "Nepřišlo hlášení o otevírání dveří", true, 0x0000FF);
    AddErrorCode(msCloseDoorTimeExceed, 31, "Překročena doba zavírání dveří", true, 0x0000FF);
    AddErrorCode(msOpenDoorTimeExceed, 32, "Překročena doba otevírání dveří", true, 0x0000FF);
    AddErrorCode(msSpontaneousDoorOpen, 33, "Samovolné otevření dveří", true, 0x0000FF);
    AddErrorCode(msShutterCloseFail, 34, "Neuzavřela se uzávěrka po povelu k jízdě", true, 0x0000FF);
    AddErrorCode(msShutterReleaseOnRun, 35, "Rozpojení uzávěrky za jízdy", true, 0x0000FF);
    AddErrorCode(msMotorOverheat, 40, "Přehřátý motor", true, 0x0000FF);
    AddErrorCode(msSlowDriveTimeExceed, 41, "Překročena doba pomalé jízdy", true, 0x0000FF);
    AddErrorCode(msDriveTimeExceed, 42, "Překročena doba jízdy", true, 0x0000FF);
    AddErrorCode(msContactorDropputErrorAfterRide, 43, "Nepřišlo hlášení o odpadu stykačů po jízdě", true, 0x0000FF);
    AddErrorCode(msContactorDropputErrorBeforeRide, 44, "Neodpadlé stykače před jízdou", true, 0x0000FF);
    AddErrorCode(msContactorDropputError, 45, "Nepřitáhly stykače", true, 0x0000FF);
    AddErrorCode(msContactorClosureResponseError, 46, "Nepřišlo hlášení o sepnutí stykačů", true, 0x0000FF);
    AddErrorCode(msContactorDroppoutOnRide, 47, "Stykače odpadly během jízdy", true, 0x0000FF);
    AddErrorCode(msContactorDroppoutOnRide2, 48, "Hlášení o jízdě deaktivováno během jízdy", true, 0x0000FF);
    AddErrorCode(msSchaftSealsOpen, 94, "Bezpečnostní obvod šachetních uzávěrů", true, 0x000000);
    AddErrorCode(msBlockingState, 95, "Stav blokování", true, 0x000000);
    AddErrorCode(msPositionLost, 96, "Ztráta polohy", true, 0x000000);
    AddErrorCode(msPhaseFailure, 97, "Výpadek fáze", true, 0x0000FF);
    AddErrorCode(msDataFrameReceiveBreak, 98, "Přerušení toku monitorovacích dat z karty", true, 0x0000FF);
    AddErrorCode(msTimeCut, 99, "Časový zlom", true, 0x000000);
}

std::string TErrorCodeList::CaptionOf(int error) const
{
    if (FItems.empty())
        return {};
    if (error >= 0 && error < LiftDeviceErrorCount && FLookup[static_cast<std::size_t>(error)] != nullptr)
        return FLookup[static_cast<std::size_t>(error)]->Caption;
    return FItems.front()->Caption;
}

std::string GetErrorMessage(const TErrorCodeList* codes, int error)
{
    return codes == nullptr ? std::string() : codes->CaptionOf(error);
}

TLiftDeviceError CardErrorNumberToError(std::uint8_t errorNumber)
{
    static constexpr TLiftDeviceError table[47] = {
        msNone,                            // 0: no error
        msColdReset,                       // 1
        msNone, msNone, msNone, msNone,    // 2..5
        msPositionSensorsError,            // 6
        msPositionSensorsError,            // 7
        msNone, msNone,                    // 8, 9
        msPositionSensors,                 // 10
        msSlowDriveTimeExceed,             // 11
        msCloseDoorTimeExceed,             // 12
        msOpenDoorTimeExceed,              // 13
        msFloorCrossoverOnStop,            // 14
        msOpenDoorResponseError,           // 15
        msDriveTimeExceed,                 // 16
        msOpenDoorBackResponseError,       // 17
        msSpontaneousDoorOpen,             // 18
        msContactorDropputErrorAfterRide,  // 19
        msContactorClosureResponseError,   // 20
        msContactorDroppoutOnRide,         // 21
        msSafetyCircuitBrakedownDuringRun, // 22
        msDoorCircuitBrakedownDuringRun,   // 23
        msNone, msNone, msNone, msNone, msNone, msNone,  // 24..29
        msWrongPosition,                   // 30
        msWrongPositionOnComparativeContact,     // 31
        msWrongPositionOutOfComparativeContact,  // 32
        msWrongPositionAtTopFloor,         // 33
        msFireRideModeActivated,           // 34
        msMotorOverheat,                   // 35
        msContactorDropputErrorBeforeRide, // 36
        msContactorDropputError,           // 37
        msShutterCloseFail,                // 38
        msShutterReleaseOnRun,             // 39
        msFireRideModeActivated,           // 40
        msLiftDowntime,                    // 41
        msContactorDroppoutOnRide,         // 42
        msErrorComparativeSensorTop,       // 43
        msErrorComparativeSensorBottom,    // 44
        msCallerCommError,                 // 45
        msTopBottomFloorInSameTime,        // 46
    };
    return errorNumber < 47 ? table[errorNumber] : msNone;
}

}  // namespace zentaro
