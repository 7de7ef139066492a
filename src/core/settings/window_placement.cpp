/*
 * Places and restores windows against a list of screen work areas. TRange gives, per screen, where
 * a window's top-left corner may lie, with the right and bottom edges pulled in by
 * ReachableMargin. NearestScreen picks the screen whose range is closest to the corner;
 * KeepReachable then clamps only the corner into it, while KeepOnScreen fits the whole rectangle.
 * ReadFormPlacement combines defaults, stored values and KeepReachable.
 */
#include "core/settings/window_placement.h"

#include <algorithm>
#include <limits>

namespace zentaro {

namespace {

struct TRange {
    std::int32_t Low;
    std::int32_t High;

    // Lower bound first, so a screen narrower than the margin pins the corner
    // to its upper bound, as a single clamp after the other would.
    std::int32_t Clamp(std::int32_t v) const { return std::min(std::max(v, Low), High); }
    // How far v lies outside the range, 0 inside, in 64 bits because NearestScreen squares it; Low
    // 0, High 1870, v 2000 gives 130.
    std::int64_t Distance(std::int32_t v) const
    {
        if (v < Low)
            return std::int64_t{Low} - v;
        if (v > High)
            return std::int64_t{v} - High;
        return 0;
    }
};

TRange Horizontal(const TPlacementRect& s)
{
    // A screen at Left 0, Width 1920 allows corners from 0 to 1870.
    return {s.Left, s.Left + s.Width - ReachableMargin};
}
TRange Vertical(const TPlacementRect& s)
{
    return {s.Top, s.Top + s.Height - ReachableMargin};
}

}  // namespace

std::string FormPlacementKey(const std::string& registryKey, const std::string& formName)
{
    return registryKey + "\\Forms\\" + formName;
}

TPlacementRect CentredOn(std::int32_t width, std::int32_t height, const TPlacementRect& screen)
{
    // Integer halves: 800x600 on a 1920x1080 screen at 0,0 gives Left 560, Top 240; a window
    // larger than the screen gets a corner before the screen's start.
    return {screen.Left + (screen.Width - width) / 2, screen.Top + (screen.Height - height) / 2, width, height};
}

TPlacementRect FirstStartBounds(const TPlacementRect& screen)
{
    // A 1920x1080 screen gives 1728x972 at Left 96, Top 54.
    return CentredOn(screen.Width * 9 / 10, screen.Height * 9 / 10, screen);
}

namespace {

const TPlacementRect* NearestScreen(const TPlacementRect& bounds, const std::vector<TPlacementRect>& screens)
{
    const TPlacementRect* nearest = nullptr;
    std::int64_t nearestDistance = std::numeric_limits<std::int64_t>::max();
    for (const TPlacementRect& screen : screens) {
        const std::int64_t dx = Horizontal(screen).Distance(bounds.Left);
        const std::int64_t dy = Vertical(screen).Distance(bounds.Top);
        const std::int64_t distance = dx * dx + dy * dy;
        // The strict comparison keeps the earlier screen in the list on a tie; with no screens the
        // result is null.
        if (distance < nearestDistance) {
            nearest = &screen;
            nearestDistance = distance;
        }
    }
    return nearest;
}

}  // namespace

TPlacementRect KeepOnScreen(TPlacementRect bounds, const std::vector<TPlacementRect>& screens)
{
    const TPlacementRect* screen = NearestScreen(bounds, screens);
    if (screen == nullptr)
        return bounds;
    // The size is clamped first so that the upper bound for Left and Top never falls below the
    // screen's start; a window 2500 wide on a 1920-wide screen at 0 becomes 1920 wide at Left 0.
    bounds.Width = std::clamp(bounds.Width, 0, screen->Width);
    bounds.Height = std::clamp(bounds.Height, 0, screen->Height);
    bounds.Left = std::clamp(bounds.Left, screen->Left, screen->Left + screen->Width - bounds.Width);
    bounds.Top = std::clamp(bounds.Top, screen->Top, screen->Top + screen->Height - bounds.Height);
    return bounds;
}

TPlacementRect KeepReachable(TPlacementRect bounds, const std::vector<TPlacementRect>& screens)
{
    if (const TPlacementRect* nearest = NearestScreen(bounds, screens)) {
        bounds.Left = Horizontal(*nearest).Clamp(bounds.Left);
        bounds.Top = Vertical(*nearest).Clamp(bounds.Top);
    }
    return bounds;
}

TFormPlacement ReadFormPlacement(TRegistryEx& reg, std::int32_t currentWidth, std::int32_t currentHeight,
                                 const std::vector<TPlacementRect>& screens)
{
    TFormPlacement placement;
    TPlacementRect& b = placement.Bounds;
    b.Width = reg.ReadIntegerWithDefault("Width", currentWidth);
    // A non-positive size is replaced only in the result; the stored value stays.
    if (b.Width <= 0)
        b.Width = currentWidth;
    b.Height = reg.ReadIntegerWithDefault("Height", currentHeight);
    if (b.Height <= 0)
        b.Height = currentHeight;
    // The size is read first so that the default corner centres the final size; without screens it
    // centres on an all-zero rectangle, putting the corner at minus half the size.
    const TPlacementRect centred = CentredOn(b.Width, b.Height, screens.empty() ? TPlacementRect{} : screens.front());
    b.Top = reg.ReadIntegerWithDefault("Top", centred.Top);
    b.Left = reg.ReadIntegerWithDefault("Left", centred.Left);
    b = KeepReachable(b, screens);
    placement.Maximized = reg.ReadBoolWithDefault("Maximized", false);
    return placement;
}

void WriteFormPlacement(TRegistryEx& reg, const TFormPlacement& placement)
{
    reg.WriteInteger("Width", placement.Bounds.Width);
    reg.WriteInteger("Height", placement.Bounds.Height);
    reg.WriteInteger("Top", placement.Bounds.Top);
    reg.WriteInteger("Left", placement.Bounds.Left);
    reg.WriteBool("Maximized", placement.Maximized);
}

}  // namespace zentaro
