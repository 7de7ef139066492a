#pragma once

#include <QString>
#include <Qt>

#include <array>
#include <optional>

namespace zentaro {

// What happened to a docked tool window; drives the collapse and expand rules.
enum class TDockPanelAction { dpaUndock = 0, dpaDock = 1, dpaClose = 2, dpaShow = 3 };

// The four edges of the frame around the central area.
enum class TDockSide { Left, Top, Right, Bottom };

inline constexpr std::array<TDockSide, 4> kDockSides{TDockSide::Left, TDockSide::Top, TDockSide::Right,
                                                     TDockSide::Bottom};

// A place a tool window can be docked into: the centre, a side's panel (its
// windows side by side) or a side's tab set (its windows sharing tabs). The
// centre has no tab set, which is why the parts are not set one by one.
class TDockSite {
public:
    static constexpr TDockSite Center() { return TDockSite(); }
    static constexpr TDockSite Panel(TDockSide side) { return TDockSite(side, false); }
    static constexpr TDockSite TabSet(TDockSide side) { return TDockSite(side, true); }

    // nullopt for the centre.
    constexpr std::optional<TDockSide> Side() const { return FSide; }
    constexpr bool IsTabSet() const { return FTabSet; }

    constexpr bool operator==(const TDockSite&) const = default;

private:
    constexpr TDockSite() = default;
    constexpr TDockSite(TDockSide side, bool tabSet) : FSide(side), FTabSet(tabSet) {}

    std::optional<TDockSide> FSide;
    bool FTabSet = false;
};

// The name a site has in the settings ("PanelCenter", "PanelLeft", ...,
// "DockTabSetBottom"); these names are in users' settings files.
QString DockSiteName(TDockSite site);
// nullopt for a name that is no dock site (a foreign or damaged value).
std::optional<TDockSite> DockSiteFromName(const QString& name);

Qt::DockWidgetArea AreaOfSide(TDockSide side);
std::optional<TDockSide> SideOfArea(Qt::DockWidgetArea area);
// The direction in which a side's size is measured: width for left and right.
Qt::Orientation DepthOrientation(TDockSide side);
// The direction in which the windows of a side are lined up.
Qt::Orientation AlongOrientation(TDockSide side);

}  // namespace zentaro
