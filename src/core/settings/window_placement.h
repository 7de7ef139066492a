#pragma once

#include "core/settings/registry_ex.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zentaro {

// A rectangle in screen pixels.
struct TPlacementRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;

    friend bool operator==(const TPlacementRect&, const TPlacementRect&) = default;
};

// Where a top-level window is: its normal (restored) rectangle and whether it
// is maximised.
struct TFormPlacement {
    TPlacementRect Bounds;
    bool Maximized = false;

    friend bool operator==(const TFormPlacement&, const TFormPlacement&) = default;
};

// How much of a window's top-left corner must stay on a screen so that the
// user can still grab it.
inline constexpr std::int32_t ReachableMargin = 50;

// Key of a window's placement below the settings key.
std::string FormPlacementKey(const std::string& registryKey, const std::string& formName);

// The rectangle centred on a screen.
TPlacementRect CentredOn(std::int32_t width, std::int32_t height, const TPlacementRect& screen);

// A main window's first start: nine tenths of the screen's available area
// each way, centred, so that it is large also when it is restored from the
// maximised state it starts in.
TPlacementRect FirstStartBounds(const TPlacementRect& screen);

// Moves a window whose top-left corner is not within a screen's area (less
// ReachableMargin at the right and bottom) onto the nearest screen, clamping
// left and top separately; the size is kept. Screens are the available areas,
// the primary first; with none the rectangle is returned unchanged.
TPlacementRect KeepReachable(TPlacementRect bounds, const std::vector<TPlacementRect>& screens);

// A floating tool window shown again: on the screen nearest its top-left
// corner (as KeepReachable chooses it), as a whole, shrunk to that screen when
// it is larger. Unchanged without screens.
TPlacementRect KeepOnScreen(TPlacementRect bounds, const std::vector<TPlacementRect>& screens);

// Reads the placement from the open key of reg: "Width", "Height", "Top",
// "Left" and "Maximized". Missing values default to the current size centred
// on the primary screen, not maximised, and are written back; a stored size
// that is not positive counts as missing. The result is kept reachable.
TFormPlacement ReadFormPlacement(TRegistryEx& reg, std::int32_t currentWidth, std::int32_t currentHeight,
                                 const std::vector<TPlacementRect>& screens);
void WriteFormPlacement(TRegistryEx& reg, const TFormPlacement& placement);

}  // namespace zentaro
