/*
 * Builds and sizes the signals shown in the chart. AddItem appends a new heap-owned signal. Assign
 * copies one signal's settings onto another. GetHeight gives the pixel height of a signal's row.
 * InitCustomStateView clears a list and refills it from a fixed catalogue. The catalogue numbers
 * its entries 1 to 48 and then 52 to 132. OriginalIndex is set last to each entry's position in
 * the list, so it is Index - 1 for the first 48 entries and Index - 4 after them.
 */
#include "core/card/signal_catalogue.h"

#include <cmath>

namespace zentaro {

void TCardOneState::Assign(const TCardOneState* source)
{
    if (source == nullptr)
        return;
    Index = source->Index;
    Direction = source->Direction;
    OriginalIndex = source->OriginalIndex;
    Color = source->Color;
    Caption = source->Caption;
    StateCount = source->StateCount;
    Enable = source->Enable;
    StateGroup = source->StateGroup;
    StateIndex = source->StateIndex;
    DrawStyle = source->DrawStyle;
    PinName = source->PinName;
}

// A disabled signal takes no room. Fill and number rows take SignalRowHeight. Only a staircase
// with at least two values grows with its value count.
int TCardOneState::GetHeight() const
{
    if (!Enable)
        return 0;
    if (DrawStyle != dsStaircase)
        return SignalRowHeight;
    const int n = StateCount - 1;
    if (n < 1)
        return SignalRowHeight;  // a one-value signal has no steps to draw
    // Each of the n steps gets StaircaseStepHeight pixels, plus 4 pixels of margin. For example, a
    // 4-value signal has n = 3 and h = 22, which is returned as it is.
    const int h = n * StaircaseStepHeight + 4;
    if (h >= SignalRowHeight)
        return h;
    // Rounds half to even.
    const auto steps = static_cast<int>(std::nearbyint(static_cast<double>(SignalRowHeight) / n));
    // Stretches the steps so the row is at least SignalRowHeight tall. With the present constants
    // only n = 1 reaches this line (h = 10): 16 / 1 gives 16 pixels per step, and the height is
    // 20.
    return steps * n + 4;
}

// The item lives behind a unique_ptr, so the returned reference stays valid while later items grow
// the vector. It lasts until the list is cleared. OriginalIndex starts at 0 and ColorBox keeps its
// null default.
TCardOneState& TCardOneStateList::AddItem(std::int32_t index, const std::string& caption, TSignalDrawStyle drawStyle,
                                          bool enable, TCardStateGroup group, TCardStateIndex stateIndex,
                                          std::int32_t stateCount, TColor color, TStateDirection direction,
                                          const std::string& pinName)
{
    auto item = std::make_unique<TCardOneState>();
    item->Index = index;
    item->Caption = caption;
    item->DrawStyle = drawStyle;
    item->Enable = enable;
    item->StateGroup = group;
    item->StateIndex = stateIndex;
    item->StateCount = stateCount;
    item->Color = color;
    item->Direction = direction;
    item->PinName = pinName;
    item->OriginalIndex = 0;
    item->StateControlType = sctSingle;
    FItems.push_back(std::move(item));
    return *FItems.back();
}

void InitCustomStateView(TCardOneStateList& list)
{
    // Clearing first makes a repeated call a rebuild rather than an append. Any reference from an
    // earlier AddItem dangles afterwards.
    list.Clear();
    // Puts AddItem's parameters in the order the table below lists them.
    auto add = [&list](std::int32_t index, const char* caption, const char* pin, TStateDirection direction,
                       TColor color, std::int32_t states, TCardStateGroup group, TCardStateIndex stateIndex,
                       bool enable, TSignalDrawStyle style) {
        list.AddItem(index, caption, style, enable, group, stateIndex, states, color, direction, pin);
    };
    // The station is a number with 24 possible values, so it is drawn as a number and not as a
    // fill.
    add(1, "Stanice", "", sdInternal, 0x000000, 24, sgPosition, siFloor, true, dsNumber);
    add(2, "Neznámá stanice", "", sdInternal, 0x000000, 2, sgPosition, siFloorUnknown, true, dsFill);
    add(3, "Cílová stanice", "", sdInternal, 0x000000, 24, sgPosition, siNextFloor, true, dsNumber);
    add(4, "Neznámá cílová stanice", "", sdInternal, 0x000000, 2, sgPosition, siNextFloorUnknown, false, dsFill);
    add(5, "Bezpečnostní obvod", "XA15.1", sdInput, 0x00FF00, 2, sgSafetryCircuit, siMainSafetryCircuit, true, dsFill);
    add(6, "Dveřní doteky", "XA15.2", sdInput, 0x00FF00, 2, sgSafetryCircuit, siSchaftSeals, true, dsFill);
    add(7, "Šachetní uzávěry", "XA15.3", sdInput, 0x00FF00, 2, sgSafetryCircuit, siDoorSeals, true, dsFill);
    add(8, "Nahoru", "XA8.1", sdOutput, 0xFFFF00, 2, sgReleOutputs, siUpward, true, dsFill);
    add(9, "Dolů", "XA8.2", sdOutput, 0xFFFF00, 2, sgReleOutputs, siDownward, true, dsFill);
    add(10, "Rychle", "XA8.3", sdOutput, 0xFFFF00, 2, sgReleOutputs, siFast, true, dsFill);
    add(11, "Pomalu", "XA8.4", sdOutput, 0xFFFF00, 2, sgReleOutputs, siSlow, true, dsFill);
    add(12, "Otevírej dveře", "XA8.6", sdOutput, 0xFF00FF, 2, sgReleOutputs, siOpenDoor, true, dsFill);
    add(13, "Zavírej dveře", "XA8.5", sdOutput, 0xFF00FF, 2, sgReleOutputs, siCloseDoor, true, dsFill);
    add(14, "Světlo v kabině", "XA8.7", sdOutput, 0x00FFFF, 2, sgReleOutputs, siLight, true, dsFill);
    add(15, "Srovnávací signál dole", "XA5.8", sdInput, clHotLight, 2, sgCabinSignalization, siComparativeSensorBottom, true, dsFill);
    add(16, "Polohový snímač dolů", "XA9.1", sdInput, clHotLight, 2, sgOther, siPositionSensorDown, true, dsFill);
    add(17, "Polohový snímač nahoru", "XA9.2", sdInput, clHotLight, 2, sgOther, siPositionSensorUp, true, dsFill);
    add(18, "Srovnávací signál nahoře", "XA7.4", sdInput, clHotLight, 2, sgOther, siComparativeUpSensor, true, dsFill);
    add(19, "Stykače v klidu", "XA7.3", sdInput, 0x800080, 2, sgOther, siContactorInactive, true, dsFill);
    add(20, "Stykače jízdy", "XA7.1", sdInput, 0x800080, 2, sgOther, siRideContactor, true, dsFill);
    // This entry has the same index as entry 12 but a different group. A value is identified by
    // its (group, index) pair, not by its index alone.
    add(21, "Fotobuňka", "XA5.1", sdInput, 0xA6CAF0, 2, sgCabinSignalization, siOpenDoor, true, dsFill);
    add(22, "Dveře se otvírají", "XA5.2", sdInput, 0xA6CAF0, 2, sgCabinSignalization, siOpeningDoor, true, dsFill);
    add(23, "Zatížená kabina", "XA5.3", sdInput, 0xA6CAF0, 2, sgCabinSignalization, siCabinBasicLoad, true, dsFill);
    add(24, "Plně zatížená kabina", "XA5.4", sdInput, 0xA6CAF0, 2, sgCabinSignalization, siCabinFullLoad, true, dsFill);
    add(25, "Přetížená kabina", "XA5.5", sdInput, 0xA6CAF0, 2, sgCabinSignalization, siCabinOverLoad, true, dsFill);
    add(26, "Zavři dveře", "XA5.6", sdInput, 0xA6CAF0, 2, sgCabinSignalization, siCloseDoor, true, dsFill);
    add(27, "Revizní jízda", "XA5.7", sdInput, 0x008080, 2, sgCabinSignalization, siRevisionRide, true, dsFill);
    add(28, "Požární nebo prioritní jízda", "XA7.2", sdInput, 0x008080, 2, sgOther, siFireRideInput, true, dsFill);
    add(29, "Reference 24V", "", sdInput, 0x00FF00, 2, sgOther, siReferenceVoltage24V, true, dsFill);
    add(30, "Studený restart", "", sdInternal, 0x0000FF, 2, sgOther, siWarmStart, true, dsFill);
    add(31, "Termistor", "XA17", sdInput, 0x0000FF, 2, sgOther, siThermistor, true, dsFill);
    add(32, "Přetíženo", "XA10.8", sdOutput, 0x0000FF, 2, sgOperationSignalisation, siCabinOverweight, true, dsFill);
    add(33, "Mimo provoz", "XA10.7", sdOutput, 0x0000FF, 2, sgOperationSignalisation, siOutOfService, true, dsFill);
    add(34, "Systém připraveno", "XA10.6", sdOutput, 0x00FF00, 2, sgOperationSignalisation, siSystemReady, true, dsFill);
    add(35, "Blokování dorozumívacího zařízení", "XA10.5", sdOutput, 0x000080, 2, sgOperationSignalisation, siVoiceDeviceBlocking, true, dsFill);
    add(36, "Krátké patro", "XA10.3", sdOutput, 0x000080, 2, sgOperationSignalisation, siRideBetweenShortFloor, true, dsFill);
    add(37, "Start hlášení pater", "XA10.2", sdOutput, 0x000080, 2, sgOperationSignalisation, siVoiceOutputControl, true, dsFill);
    add(38, "Gong", "XA8.8", sdOutput, 0x000080, 2, sgReleOutputs, siGong, true, dsFill);
    add(39, "Skupinová identifikace", "", sdInternal, 0x000080, 4, sgOther, siGroupIdentifier, false, dsFill);
    add(40, "Jízda", "", sdInternal, 0x808080, 2, sgPosition, siLiftMoving, false, dsFill);
    add(41, "Směr nahoru", "", sdInternal, 0x808080, 2, sgPosition, siUpDirection, false, dsFill);
    add(42, "Směr dolů", "", sdInternal, 0x808080, 2, sgPosition, siDownDirection, false, dsFill);
    add(43, "Brzdná zóna směrem nahoru", "", sdInternal, 0x808080, 2, sgPosition, siUpwardBrakingLane, false, dsFill);
    add(44, "Brzdná zóna směrem dolů", "", sdInternal, 0x808080, 2, sgPosition, siDownwardBrakingLane, false, dsFill);
    add(45, "Mikropoloha", "", sdInternal, 0x808080, 2, sgPosition, siOutsideOfFloor, false, dsFill);
    add(46, "Stav automatu", "", sdInternal, 0x808080, 26, sgOther, siMachineState, false, dsFill);
    add(47, "Tlačítko 1,3", "", sdInput, 0xC0C0C0, 2, sgOther, siButton13, true, dsFill);
    add(48, "Tlačítko 2,4", "", sdInput, 0xC0C0C0, 2, sgOther, siButton24, true, dsFill);
    // The cast assumes siBit0 to siBit7 are consecutive enumerators. The caption's temporary
    // string lives until the end of the full expression, so its c_str stays valid while AddItem
    // copies it.
    for (int k = 0; k <= 7; ++k)
        add(52 + k, ("Chyba info LED " + std::to_string(k)).c_str(), "", sdInput, 0x0000FF, 2, sgInfoLed,
            static_cast<TCardStateIndex>(siBit0 + k), true, dsFill);
    // Bits 0 to 23 of the cabin choices become entries 60 to 83.
    for (int k = 0; k <= 23; ++k)
        add(60 + k, ("Kabinové volby " + std::to_string(k)).c_str(), "", sdInput, 0xFFA100, 2, sgCabinChoices,
            static_cast<TCardStateIndex>(siBit0 + k), true, dsFill);
    // Bits 0 to 23 become entries 84 to 107.
    for (int k = 0; k <= 23; ++k)
        add(84 + k, ("Potvrzené volby nahoru " + std::to_string(k)).c_str(), "", sdInput, 0x800000, 2, sgExternalChoicesUpward,
            static_cast<TCardStateIndex>(siBit0 + k), true, dsFill);
    // Bits 0 to 23 become entries 108 to 131. This leaves 132 free for the error code.
    for (int k = 0; k <= 23; ++k)
        add(108 + k, ("Potvrzené volby dolů " + std::to_string(k)).c_str(), "", sdInput, 0x008000, 2, sgExternalChoicesDownward,
            static_cast<TCardStateIndex>(siBit0 + k), true, dsFill);
    // Up to 255 values are possible, so the code is drawn as a number.
    add(132, "Komunikační chybový kód", "", sdInternal, 0xC0C0C0, 255, sgOther, siErrorCode, true, dsNumber);
    // This runs after all additions because AddItem resets OriginalIndex to 0.
    for (std::size_t i = 0; i < list.Count(); ++i)
        list[i].OriginalIndex = static_cast<std::int32_t>(i);
}

}  // namespace zentaro
