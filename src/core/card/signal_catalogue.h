#pragma once

#include "core/card/card_state.h"
#include "core/card/error_codes.h"

#include <memory>
#include <string>
#include <vector>

namespace zentaro {

enum TSignalDrawStyle : std::uint8_t { dsFill, dsNumber, dsStaircase };
enum TStateDirection : std::uint8_t { sdInput, sdOutput, sdInternal };
enum TStateControlType : std::uint8_t { sctSingle, sctGroup };

inline constexpr const char* SignalDrawStyleNames[] = {"Výplň", "Číslo", "Schodovitý tvar"};
inline constexpr const char* StateDirectionNames[] = {"Vstup", "Výstup", "Interní"};

inline constexpr int SignalRowHeight = 16;
inline constexpr int StaircaseStepHeight = 6;

inline constexpr TColor clHotLight = 0xFF00001A;  // the system hot-light colour

// One signal the user can see: which card-state value, how it is named, wired
// and drawn. Thread: the main thread.
class TCardOneState {
public:
    std::int32_t Index = 0;
    std::int32_t OriginalIndex = 0;
    TColor Color = 0;
    std::string Caption;
    std::int32_t StateCount = 2;
    bool Enable = true;
    TCardStateIndex StateIndex = siMachineState;
    TCardStateGroup StateGroup = sgOther;
    TStateControlType StateControlType = sctSingle;
    TSignalDrawStyle DrawStyle = dsFill;
    void* ColorBox = nullptr;  // the options window's colour picker; never owned
    TStateDirection Direction = sdInternal;
    std::string PinName;

    // Copies everything but the colour box and the control type; nullptr is ignored.
    void Assign(const TCardOneState* source);
    // Pixel height of the signal's chart row.
    int GetHeight() const;
};

// Owning list of signals, in chart order.
class TCardOneStateList {
public:
    TCardOneState& AddItem(std::int32_t index, const std::string& caption, TSignalDrawStyle drawStyle, bool enable,
                           TCardStateGroup group, TCardStateIndex stateIndex, std::int32_t stateCount, TColor color,
                           TStateDirection direction, const std::string& pinName);
    void Clear() { FItems.clear(); }
    std::size_t Count() const { return FItems.size(); }
    TCardOneState& operator[](std::size_t i) { return *FItems[i]; }
    const TCardOneState& operator[](std::size_t i) const { return *FItems[i]; }

    auto begin() { return FItems.begin(); }
    auto end() { return FItems.end(); }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    std::vector<std::unique_ptr<TCardOneState>> FItems;
};

// Rebuilds the list from the built-in catalogue (129 signals).
void InitCustomStateView(TCardOneStateList& list);

}  // namespace zentaro
